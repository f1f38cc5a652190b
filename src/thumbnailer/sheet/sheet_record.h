#pragma once

#include "thumbnailer/sheet/options.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace mtn {

// What a sheet was made of, kept in the sheet itself as a JPEG comment: mtn replaces a file at a sheet's
// name only when it holds a record of the same video, and a sheet whose record matches the video and the
// options in every part is up to date.
struct SheetRecord
{
    QByteArray video; // the video's absolute path, as the system's bytes
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    QString options; // those that change the picture, in one spelling

    bool operator==(const SheetRecord&) const = default;
};

// The record of the video as it is now. Throws MediaError when it cannot be read.
SheetRecord RecordOf(const QString& video, const Options& options);

// The options that shape the picture, as mtn would be called with them ("-c 4 -r 4 -b 0.8 ...").
QString PictureOptions(const Options& options);

// The JPEG with the record as a comment after its first segments; the image data stays as it was.
QByteArray WithRecord(const QByteArray& jpeg, const SheetRecord& record);

// The record in the sheet at the path; none for anything else, a JPEG of another program included.
// Reads only the first segments of the file, never its image data.
std::optional<SheetRecord> ReadRecord(const QString& path);

} // namespace mtn
