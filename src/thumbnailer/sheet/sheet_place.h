#pragma once

#include "thumbnailer/sheet/options.h"
#include "thumbnailer/sheet/sheet_record.h"

#include <QByteArray>
#include <QString>

namespace mtn {

// Where a sheet goes. Its first name is the video's name with the suffix: beside the video, in -O's
// folder, or with --tree in -O's folder at the video's place below the root. A name held by anything but
// this video's own sheet is passed over for "NAME (2)SUFFIX", "NAME (3)SUFFIX" and on, so that nothing
// of anyone else is ever replaced.
inline constexpr int kMostNames = 1000;

// The video of the call that stands at path, the video itself first; empty when none does. No sheet is
// written there: the call's videos are all still to be read.
QString VideoOfCallAt(const QString& path, const QString& video, const Options& options);

// The folder the video's sheet goes into; empty: beside the video. Throws MediaError for a video outside
// --tree's root.
QString SheetFolderFor(const QString& video, const Options& options);

// The video's sheet name of that number, 1 being the plain one.
QString SheetPathFor(const QString& video, const Options& options, int variant = 1);

struct SheetPlace
{
    QString path;
    int variant = 1;
    bool ours = false;     // holds a sheet of this video
    bool upToDate = false; // ... made of the video as it is, with the same options
};

// The first of the video's names from `from` on that is free or holds its own sheet. Names holding one
// of the call's videos, a folder or any other file are passed over. Throws MediaError when all kMostNames
// are taken.
SheetPlace FindPlace(const QString& video, const Options& options, const SheetRecord& record, int from = 1);

// The video has a sheet made of it as it is now, with these options: its name; empty when it has none.
// Never throws: a video that cannot be looked at has no such sheet.
QString UpToDateSheet(const QString& video, const Options& options);

} // namespace mtn
