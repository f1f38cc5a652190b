#include "thumbnailer/sheet_maker.h"

#include "paths/path_rules.h"
#include "thumbnailer/native_name.h"
#include "thumbnailer/sheet_file.h"
#include "thumbnailer/sheet_painter.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace mtn {

namespace {

// The last line of defence against inputs that would keep the reader busy: after this long the sheet is
// made from what has been read.
constexpr std::chrono::minutes kFileDeadline(5);

namespace fs = std::filesystem;

// The checks go to the system with the name's own bytes, so that a name that is not valid UTF-8 works.
void CheckVideoPath(const QString& video)
{
    std::error_code ec;
    const fs::file_status status = fs::status(FsPathOf(video), ec);
    if (!fs::exists(status))
        throw MediaError("no such file");
    if (fs::is_directory(status))
        throw MediaError("is a folder");
    // Opening a named pipe or a device could wait forever.
    if (!fs::is_regular_file(status))
        throw MediaError("not a regular file");
    if (fs::file_size(FsPathOf(video), ec) == 0 && !ec)
        throw MediaError("empty file");
}

void CheckSheetPath(const QString& video, const QString& sheet)
{
    const QString folder = paths::FolderOf(sheet);
    std::error_code ec;
    if (!folder.isEmpty() && !fs::is_directory(FsPathOf(folder), ec))
        throw MediaError("the sheet's folder does not exist: " + ShownName(folder).toStdString());
    if (sheet == video || fs::equivalent(FsPathOf(sheet), FsPathOf(video), ec))
        throw MediaError("the sheet would replace the video itself");
    if (fs::is_directory(FsPathOf(sheet), ec))
        throw MediaError("a folder stands at the sheet's path " + ShownName(sheet).toStdString());
}

} // namespace

QString SheetPathFor(const QString& video, const Options& options)
{
    const QString made = paths::MadeSheetPath(video, options.suffix);
    return options.outputFolder.isEmpty() ? made : paths::TargetSheetPath(options.outputFolder, made);
}

GrabbedVideo GrabVideo(const QString& video, const Options& options)
{
    GrabbedVideo grabbed;
    grabbed.sheetPath = SheetPathFor(video, options);
    CheckVideoPath(video);
    CheckSheetPath(video, grabbed.sheetPath);

    ReadGuard guard;
    guard.deadline = std::chrono::steady_clock::now() + kFileDeadline;
    ProbedVideo probed = ProbeVideo(video, guard);
    const QSize shown = probed.facts.displaySize;
    SheetLayout layout = MakeLayout(options.width, options.columns, options.rows,
                                    double(shown.width()) / std::max(1, shown.height()));

    PickRequest request;
    request.cells = options.columns * options.rows;
    request.cellSize = layout.cell;
    request.blankThreshold = options.blankThreshold;
    request.workers = options.workers;
    request.toneMap = options.toneMap;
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

void DrawAndWrite(const GrabbedVideo& grabbed, const Options& options)
{
    const QImage sheet = DrawSheet(grabbed.layout, grabbed.facts, grabbed.shots, options.timeStamps);
    WriteSheet(sheet, grabbed.sheetPath, options.quality);
}

} // namespace mtn
