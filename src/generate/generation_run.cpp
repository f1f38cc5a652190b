#include "generate/generation_run.h"

#include "base/app_error.h"
#include "base/application_title.h"
#include "base/dialogs.h"
#include "base/product_info.h"
#include "filelist/file_list.h"
#include "generate/progress_display.h"
#include "generate/rounding.h"
#include "generate/run_inputs.h"
#include "generate/sheet_crop.h"
#include "paths/file_ops.h"
#include "paths/path_rules.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <system_error>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Leading and trailing blanks only; line breaks count as content.
QString TrimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

// The closing part of the final message for the sheets that were made but are not in the output folder.
QString UndeliveredText(QString entries)
{
    if (entries.isEmpty())
        return {};
    entries.chop(kCrLf.size());
    return kCrLf + kCrLf + QStringLiteral("Made but not delivered to the output folder: ") + kCrLf + entries;
}

} // namespace

GenerationRun::GenerationRun(FileList& list, RunInputs& inputs, BusyState& busy, Dialogs& dialogs,
                             ProgressDisplay& display, QString applicationFolder, QObject* parent)
    : QObject(parent), m_list(list), m_inputs(inputs), m_busy(busy), m_dialogs(dialogs), m_display(display),
      m_applicationFolder(std::move(applicationFolder)),
      m_trap(dialogs, HandlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click")))
{
    connect(&m_runner, &ProcessRunner::finished, this, [this] {
        if (m_running)
            finishVideo();
    });
    m_runner.setErrorHandler([this](const std::exception& error) { m_trap.Report(148, error); });
}

GenerationRun::~GenerationRun()
{
    abort();
}

QString GenerationRun::ThumbnailerPath(const QString& applicationFolder)
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("mtn.exe");
#else
    const QString name = QStringLiteral("mtn");
#endif
    return QDir::toNativeSeparators(applicationFolder + QLatin1Char('/') + name);
}

QString GenerationRun::CommandLine(const QString& thumbnailerPath, const ThumbnailerCall& call)
{
    return Quoted(thumbnailerPath) + QLatin1Char(' ') + Quoted(call.videoPath) + QStringLiteral(" -c ") +
           call.columns + QStringLiteral(" -r ") + call.rows +
           (call.blankFramePiece ? QStringLiteral(" -b 2") : QString()) +
           (call.stampPiece ? QStringLiteral(" -t ") : QString()) + QStringLiteral(" -P -o ") +
           Quoted(paths::kSheetSuffix);
}

QStringList GenerationRun::ThumbnailerArguments(const ThumbnailerCall& call)
{
    QStringList args{call.videoPath, QStringLiteral("-c"), call.columns, QStringLiteral("-r"), call.rows};
    if (call.blankFramePiece)
        args << QStringLiteral("-b") << QStringLiteral("2");
    if (call.stampPiece)
        args << QStringLiteral("-t");
    args << QStringLiteral("-P") << QStringLiteral("-o") << paths::kSheetSuffix;
    if (!call.sheetFolder.isEmpty())
        args << QStringLiteral("-O") << call.sheetFolder;
    return args;
}

QString GenerationRun::WorkspaceParent()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           product::kMakerName + QLatin1Char('/') + product::kProductName;
}

QString GenerationRun::workspace() const
{
    return m_workspace ? m_workspace->path() : QString();
}

QString GenerationRun::ThumbnailerReason(const QByteArray& errorOutput, const QString& videoPath)
{
    const QByteArray prefix = "mtn: " + QFile::encodeName(videoPath) + ": ";
    QByteArray reason;
    for (const QByteArray& line : errorOutput.split('\n'))
        if (line.startsWith(prefix))
            reason = line.mid(prefix.size()).trimmed();
    return QString::fromUtf8(reason);
}

// In the user's data folder rather than the temporary one, which may be cleared at the next start while
// it holds a sheet the final message points to; the temporary folder only when the other cannot be made.
void GenerationRun::makeWorkspace()
{
    m_workspaceError.clear();
    for (const QString& parent : {WorkspaceParent(), QDir::tempPath()}) {
        if (!QDir().mkpath(parent))
            continue;
        auto folder = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/run-XXXXXX"));
        if (folder->isValid()) {
            m_workspace = std::move(folder);
            return;
        }
        m_workspaceError = folder->errorString();
    }
}

QString GenerationRun::videoFolder() const
{
    return workspace() + QLatin1Char('/') + QString::number(m_index);
}

QString GenerationRun::madePath() const
{
    return paths::TargetSheetPath(videoFolder(), paths::MadeSheetPath(m_videoPath));
}

bool GenerationRun::start()
{
    // A second pass over the list inside the first would run two thumbnailers on one sheet.
    if (m_running)
        return false;
    m_commandLines.clear();

    if (m_trap.Test(100, [&] { return m_list.count() == 0; })) {
        m_trap.Step(186, [&] { m_dialogs.Message(QStringLiteral("No files added."), ApplicationTitle()); });
        emit finished();
        return true;
    }
    if (m_trap.Test(102, [&] { return !paths::FolderExists(m_inputs.outputFolderText()); })) {
        m_trap.Step(184, [&] {
            m_dialogs.Message(QStringLiteral("Folder does not exist. Please select another folder."),
                              ApplicationTitle());
        });
        emit finished();
        return true;
    }

    m_running = true;
    ++m_runId;
    // Held from here rather than from the first video's line 116, so that no removal from the list can
    // slip into the yield before it.
    m_busyHold.emplace(m_busy);
    m_stampPiece = false;
    m_undelivered.clear();
    m_delivered.clear();
    makeWorkspace();
    m_trap.Step(104, [&] { m_failures.clear(); });
    m_trap.Step(106, [&] {
        m_count = m_list.count();
        m_index = 1;
    });
    beginVideo();
    return true;
}

void GenerationRun::beginVideo()
{
    if (m_index > m_count) {
        finishRun();
        return;
    }
    m_trap.Step(108, [&] {
        if (m_index > m_list.count())
            throw AppError(35600, QStringLiteral("Index out of bounds"));
        m_videoPath = m_list.text(m_index);
    });
    m_trap.Step(110, [&] {
        if (m_list.count() == 0)
            throw AppError(11, QStringLiteral("Division by zero"));
        m_progress = double(m_index) / m_list.count() * 100;
        m_display.setValue(RoundHalfEven(m_progress));
    });
    m_trap.Step(112,
                [&] { m_display.setText(QStringLiteral("Processing: ") + paths::FileNameOf(m_videoPath)); });
    // Line 114 lets the window repaint before the thumbnailer starts.
    QTimer::singleShot(0, this, [this, runId = m_runId] {
        if (current(runId))
            runVideo();
    });
}

void GenerationRun::runVideo()
{
    const quint64 runId = m_runId;
    // Line 116 shows the busy mark; it has been held since the start (see there).
    m_trap.Step(118, [&] { m_madePath = madePath(); });
    // A fresh, empty folder per video: whatever is in it afterwards the thumbnailer wrote for this video.
    std::error_code noFolder;
    if (m_workspace) {
        const std::filesystem::path folder = paths::ToFsPath(videoFolder());
        std::filesystem::create_directory(folder, noFolder);
        if (!noFolder)
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, noFolder);
    }
    if (!m_workspace || noFolder) {
        m_failures += m_videoPath + QStringLiteral(": no folder to make the sheet in: ") +
                      (m_workspace ? QString::fromStdString(noFolder.message()) : m_workspaceError) + kCrLf;
        nextVideo();
        return;
    }
    QString program;
    m_trap.Step(130, [&] { program = ThumbnailerPath(m_applicationFolder); });
    ThumbnailerCall call{m_videoPath, {}, {}, false, false, videoFolder()};
    m_trap.Step(132, [&] { call.blankFramePiece = m_inputs.check1Value() != 1; });
    m_trap.Step(138, [&] {
        if (m_inputs.option1Selected())
            m_stampPiece = false;
        else if (m_inputs.option2Selected())
            m_stampPiece = true;
    });
    m_trap.Step(146, [&] {
        call.columns = m_inputs.columnsText();
        call.rows = m_inputs.rowsText();
        call.stampPiece = m_stampPiece;
        const QString commandLine = CommandLine(program, call);
        if (qEnvironmentVariableIntValue("TARNWICK_TRACE") != 0) // asked for from a terminal
            qInfo().noquote() << commandLine;
        m_commandLines << commandLine;
    });
    if (!current(runId)) // the window closed while a step's error report was open
        return;
    m_trap.Step(148, [&] {
        m_runner.RunAndWait(program, ThumbnailerArguments(call), m_display, m_display.text(),
                            RoundHalfEven(m_progress), m_list.count());
    });
    if (!m_runner.running()) // the thumbnailer was never asked to start
        finishVideo();
}

void GenerationRun::listFailure()
{
    const QString reason = ThumbnailerReason(m_runner.errorOutput(), m_videoPath);
    m_failures += m_videoPath + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) + kCrLf;
}

void GenerationRun::finishVideo()
{
    const quint64 runId = m_runId;
    const bool made = paths::IsExistingFile(m_madePath);
    if (m_trap.Test(150, [&] { return m_inputs.check4Value() == 0; }) &&
        m_trap.Test(152, [&] { return made; }))
        m_trap.Step(154, [&] { cropImage(m_madePath, m_dialogs); });
    m_trap.Step(156, [&] { m_madePath = madePath(); });
    // The output box may have been emptied or changed while the run yielded: without an existing folder
    // there is no target (an empty box would name the file system's root).
    m_trap.Step(158, [&] {
        const QString folder = m_inputs.outputFolderText();
        m_targetPath = paths::FolderExists(folder) ? paths::TargetSheetPath(folder, m_madePath) : QString();
    });
    const qsizetype keptBefore = m_undelivered.size();
    if (m_trap.Test(162, [&] { return made; })) {
        m_trap.Step(164, [&] { deliverSheet(); });
    } else {
        m_trap.Step(166, [&] { listFailure(); });
    }
    // A sheet that was not delivered stays where it is, and the final message names it.
    if (m_undelivered.size() == keptBefore)
        m_trap.Step(168, [&] { QDir(videoFolder()).removeRecursively(); });
    if (!current(runId))
        return;
    nextVideo();
}

void GenerationRun::deliverSheet()
{
    // A sheet this run delivered from another video is never replaced; the same video again delivers
    // again. A sheet left by an earlier run is replaced as always.
    const paths::FileIdentity video = paths::IdentityOf(m_videoPath);
    const paths::FileIdentity there = paths::IdentityOf(m_targetPath);
    for (const Delivery& earlier : m_delivered) {
        const bool sameVideo = video.exists ? earlier.video == video : earlier.videoPath == m_videoPath;
        if (there.exists && earlier.sheet == there && !sameVideo) {
            keepSheet(QStringLiteral("another file of this run gave a sheet of the same name: ") +
                      earlier.videoPath);
            return;
        }
    }
    const paths::FileResult copied = paths::CopyFileChecked(m_madePath, m_targetPath);
    if (!copied) {
        keepSheet(copied.reason);
        return;
    }
    m_delivered << Delivery{paths::IdentityOf(m_targetPath), video, m_videoPath};
}

void GenerationRun::keepSheet(const QString& reason)
{
    m_undelivered += m_videoPath + QStringLiteral(": ") + reason + kCrLf +
                     QStringLiteral("    its sheet is kept as ") + QDir::toNativeSeparators(m_madePath) +
                     kCrLf;
}

void GenerationRun::nextVideo()
{
    ++m_index; // line 170
    beginVideo();
}

void GenerationRun::finishRun()
{
    if (m_trap.Test(172, [&] { return !TrimBlanks(m_failures).isEmpty(); })) {
        m_trap.Step(174, [&] {
            m_failures =
                kCrLf + kCrLf + QStringLiteral("Nothing created with following files: ") + kCrLf +
                m_failures + kCrLf +
                QStringLiteral(
                    "Please try to increase Number of Columns calue or uncheck Skip blank frames option.");
        });
    }
    // The run's folder goes unless it holds a sheet the message names.
    if (m_workspace && !m_undelivered.isEmpty())
        m_workspace->setAutoRemove(false);
    m_workspace.reset();
    m_trap.Step(176, [&] { m_busyHold.reset(); });
    m_trap.Step(178, [&] { m_display.setValue(0); });
    m_trap.Step(180, [&] { m_display.setText(QStringLiteral("Progress Bar")); });
    const quint64 runId = m_runId;
    m_trap.Step(182, [&] {
        m_dialogs.Message(QStringLiteral("Done.") + m_failures + UndeliveredText(m_undelivered),
                          ApplicationTitle());
    });
    if (!current(runId))
        return;
    m_running = false;
    emit finished();
}

void GenerationRun::abort()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_runId;
    m_runner.abort();
    m_workspace.reset();
    m_busyHold.reset();
}
