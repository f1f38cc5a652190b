#include "thumbnailer/sheet/sheet_maker.h"

#include "paths/file_ops.h"
#include "paths/native_name.h"
#include "paths/path_rules.h"
#include "thumbnailer/sheet/sheet_file.h"
#include "thumbnailer/sheet/sheet_painter.h"
#include "thumbnailer/sheet/sheet_place.h"

#include <chrono>
#include <cstdio>
#include <optional>

namespace mtn {

namespace {

// The last line of defence against inputs that would keep the reader busy: after this long the sheet is
// made from what has been read.
constexpr std::chrono::minutes kFileDeadline(5);

void CheckVideoPath(const QString& video)
{
    switch (paths::KindOf(video)) {
    case paths::PathKind::Missing:
        throw MediaError("no such file");
    case paths::PathKind::Folder:
        throw MediaError("is a folder");
    case paths::PathKind::Other: // opening a named pipe or a device could wait forever
        throw MediaError("not a regular file");
    case paths::PathKind::File:
        break;
    }
    if (paths::IdentityOf(video).size == 0)
        throw MediaError("empty file");
}

// The sheet may replace an earlier sheet, never one of the call's videos: they are all still to be read.
void CheckSheetPath(const QString& video, const QString& sheet, const Options& options)
{
    // With --tree the folders below -O's are made when the sheet is written.
    QString folder = options.treeRoot.isEmpty() ? paths::FolderOf(sheet) : options.outputFolder;
    while (folder.size() > 1 && folder.endsWith(paths::Separator()))
        folder.chop(1);
    switch (folder.isEmpty() ? paths::PathKind::Folder : paths::KindOf(folder)) {
    case paths::PathKind::Missing:
        throw MediaError("the sheet's folder does not exist: " + paths::ShownName(folder).toStdString());
    case paths::PathKind::File:
    case paths::PathKind::Other:
        throw MediaError("the sheet's folder is not a folder: " + paths::ShownName(folder).toStdString());
    case paths::PathKind::Folder:
        break;
    }
    const QString other = VideoOfCallAt(sheet, video, options);
    if (other == video)
        throw MediaError("the sheet would replace the video itself");
    if (!other.isEmpty())
        throw MediaError("the sheet would replace " + paths::ShownName(other).toStdString() +
                         ", another video of this call");
}

// Read through a pipe while the sheet is made: each line goes out at once.
void PrintProgress(int settled, int cells)
{
    std::printf("progress %d %d\n", settled, cells);
    std::fflush(stdout);
}

} // namespace

GrabbedVideo GrabVideo(const QString& video, const Options& options)
{
    GrabbedVideo grabbed;
    grabbed.video = video;
    const QString sheet = SheetPathFor(video, options);
    CheckVideoPath(video);
    CheckSheetPath(video, sheet, options);
    grabbed.record = RecordOf(video, options);

    ReadGuard guard;
    guard.deadline = std::chrono::steady_clock::now() + kFileDeadline;
    ProbedVideo probed = ProbeVideo(video, guard, {options.readThroughBytes, options.columns * options.rows});
    const QSize shown = probed.facts.displaySize;
    SheetLayout layout = MakeLayout(options.width, options.columns, options.rows,
                                    double(shown.width()) / std::max(1, shown.height()));

    PickRequest request;
    request.cells = options.columns * options.rows;
    request.cellSize = layout.cell;
    request.blankThreshold = options.blankThreshold;
    request.workers = options.workers;
    request.toneMap = options.toneMap;
    request.readThroughBytes = options.readThroughBytes;
    request.groupBytes = options.groupBytes;
    std::optional<CellProgress> progress;
    if (options.progress)
        progress.emplace(request.cells, &PrintProgress);
    request.progress = progress ? &*progress : nullptr;
    grabbed.shots = PickFrames(video, probed, request, guard);
    grabbed.facts = probed.facts;

    // A video with fewer frames than cells fills fewer rows.
    const int shots = int(grabbed.shots.size());
    const int rows = (shots + layout.columns - 1) / layout.columns;
    layout.height -= (layout.rows - rows) * (layout.cell.height() + layout.gap);
    layout.rows = rows;
    grabbed.layout = layout;

    // The header may not tell the pixel format; the decoded pictures do.
    for (const Shot& shot : grabbed.shots) {
        if (shot.image.isNull())
            ++grabbed.emptyCells;
        else
            grabbed.facts.bitDepth = std::max(grabbed.facts.bitDepth, shot.bitDepth);
    }
    return grabbed;
}

QString DrawAndWrite(const GrabbedVideo& grabbed, const Options& options)
{
    const QImage sheet = DrawSheet(grabbed.layout, grabbed.facts, grabbed.shots, options.timeStamps);
    const QByteArray jpeg = WithRecord(EncodeSheet(sheet, options.quality), grabbed.record);
    return PutSheet(jpeg, grabbed.video, options, grabbed.record);
}

} // namespace mtn
