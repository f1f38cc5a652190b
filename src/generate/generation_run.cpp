#include "generate/generation_run.h"

#include "base/app_error.h"
#include "base/application_title.h"
#include "base/dialogs.h"
#include "filelist/file_list.h"
#include "generate/progress_display.h"
#include "generate/rounding.h"
#include "generate/run_inputs.h"
#include "generate/sheet_crop.h"
#include "paths/file_ops.h"
#include "paths/path_rules.h"

#include <QDebug>
#include <QDir>
#include <QTimer>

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

// The closing part of the final message for the videos whose sheet name was taken by an earlier video
// of the same run.
QString SameNameText(const QString& videos)
{
    if (videos.isEmpty())
        return {};
    return kCrLf + kCrLf +
           QStringLiteral("Not delivered, another file of this run gave a sheet of the same name: ") + kCrLf +
           videos + kCrLf + QStringLiteral("A sheet made for such a file stays beside it.");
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
    return args;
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
    m_sameName.clear();
    m_delivered.clear();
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
    m_trap.Step(118, [&] { m_madePath = paths::MadeSheetPath(m_videoPath); });
    // The thumbnailer would write over a sheet this run has delivered there (a.mkv and a.mp4 delivered
    // into their own folder): it is not started, and the video is named.
    if (deliveredThisRun(m_madePath)) {
        m_sameName += m_videoPath + kCrLf;
        nextVideo();
        return;
    }
    m_madeBefore = paths::IdentityOf(m_madePath);
    QString program;
    m_trap.Step(130, [&] { program = ThumbnailerPath(m_applicationFolder); });
    ThumbnailerCall call{m_videoPath, {}, {}, false, false};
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
    m_failures += m_videoPath + kCrLf;
}

bool GenerationRun::deliveredThisRun(const QString& path) const
{
    const paths::FileIdentity identity = paths::IdentityOf(path);
    return identity.exists && m_delivered.contains(identity);
}

void GenerationRun::finishVideo()
{
    const quint64 runId = m_runId;
    // Only a regular file the thumbnailer has written or replaced is this video's sheet; whatever lay
    // there before (the user's own picture, another video's sheet) is left alone.
    const paths::FileIdentity after = paths::IdentityOf(m_madePath);
    const bool made = after.exists && after != m_madeBefore && paths::IsExistingFile(m_madePath);
    if (m_trap.Test(150, [&] { return m_inputs.check4Value() == 0; }) &&
        m_trap.Test(152, [&] { return made; }))
        m_trap.Step(154, [&] { cropImage(m_madePath, m_dialogs); });
    m_trap.Step(156, [&] { m_madePath = paths::MadeSheetPath(m_videoPath); });
    // The output box may have been emptied or changed while the run yielded: without an existing folder
    // there is no target (an empty box would name the file system's root).
    m_trap.Step(158, [&] {
        const QString folder = m_inputs.outputFolderText();
        m_targetPath = paths::FolderExists(folder) ? paths::TargetSheetPath(folder, m_madePath) : QString();
    });
    // The sheet beside the video goes only once the target holds it: it may be the only copy.
    bool delivered = false;
    bool inPlace = false;
    if (m_trap.Test(162, [&] { return made; })) {
        m_trap.Step(164, [&] { deliverSheet(delivered, inPlace); });
    } else {
        m_trap.Step(166, [&] { listFailure(); });
    }
    if (delivered && !inPlace)
        m_trap.Step(168, [&] { paths::DeleteFileQuietly(m_madePath); });
    if (!current(runId))
        return;
    nextVideo();
}

void GenerationRun::deliverSheet(bool& delivered, bool& inPlace)
{
    inPlace = !m_targetPath.isEmpty() && paths::SameFile(m_madePath, m_targetPath);
    // The first sheet of a name that this run delivered is never replaced; the later one stays beside
    // its video. A sheet left by an earlier run is replaced as always.
    if (!inPlace && deliveredThisRun(m_targetPath)) {
        m_sameName += m_videoPath + kCrLf;
        return;
    }
    delivered = inPlace || (!m_targetPath.isEmpty() && paths::CopyFileChecked(m_madePath, m_targetPath));
    if (delivered)
        m_delivered << paths::IdentityOf(m_targetPath);
    else
        listFailure();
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
    m_trap.Step(176, [&] { m_busyHold.reset(); });
    m_trap.Step(178, [&] { m_display.setValue(0); });
    m_trap.Step(180, [&] { m_display.setText(QStringLiteral("Progress Bar")); });
    const quint64 runId = m_runId;
    m_trap.Step(182, [&] {
        m_dialogs.Message(QStringLiteral("Done.") + m_failures + SameNameText(m_sameName),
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
    m_busyHold.reset();
}
