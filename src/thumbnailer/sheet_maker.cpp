#include "thumbnailer/sheet_maker.h"

#include "paths/file_ops.h"
#include "paths/path_rules.h"
#include "thumbnailer/sheet_file.h"
#include "thumbnailer/sheet_painter.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace mtn {

namespace {

// The last line of defence against inputs that would keep the reader busy: after this long the sheet is
// made from what has been read.
constexpr std::chrono::minutes kFileDeadline(5);

void CheckVideoPath(const QString& video)
{
    const QFileInfo info(video);
    if (!info.exists())
        throw MediaError("no such file");
    if (info.isDir())
        throw MediaError("is a folder");
#ifndef Q_OS_WIN
    // Opening a named pipe or a device could wait forever.
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(video).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw MediaError("not a regular file");
#endif
    if (info.size() == 0)
        throw MediaError("empty file");
}

void CheckSheetPath(const QString& video, const QString& sheet)
{
    const QString folder = paths::FolderOf(sheet);
    if (!folder.isEmpty() && !paths::FolderExists(folder))
        throw MediaError("the sheet's folder does not exist: " + folder.toStdString());
    if (sheet == video || paths::SameFile(sheet, video))
        throw MediaError("the sheet would replace the video itself");
    if (QFileInfo(sheet).isDir())
        throw MediaError("a folder stands at the sheet's path " + sheet.toStdString());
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
