#include "generate/generation_run.h"

#include "base/app_error.h"
#include "base/application_title.h"
#include "base/dialogs.h"
#include "generate/process_runner.h"
#include "generate/progress_display.h"
#include "generate/rounding.h"
#include "generate/run_inputs.h"
#include "generate/run_workspace.h"
#include "generate/sheet_crop.h"
#include "paths/file_ops.h"
#include "paths/path_rules.h"
#include "paths/sheet_format.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QByteArray kNoSpace = "No space left on device";

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A whole number of rows or columns a sheet can have, blanks around it allowed.
bool IsCount(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= paths::kMostCellsPerSide;
}

// Takes the error report a step of the crop would show, instead of showing it: the run shows no box.
class CollectedReports : public Dialogs
{
public:
    QString first; // the first report's description

    int Message(const QString& text, const QString&, Buttons, Icon) override
    {
        if (first.isEmpty())
            first = text.section(QLatin1Char('\r'), 0, 0);
        return Ok;
    }
    QString InputBox(const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFiles(const QString&, const QString&) override { return {}; }
    QString BrowseForFolder(const QString&, const QString&) override { return {}; }
    bool OpenUrl(const QUrl&) override { return false; }
};

} // namespace

struct GenerationRun::Job
{
    int index = 0; // 1-based, in the list
    QString video;
    QString folder; // the job's own, in the run's folder
    QString made;   // where the thumbnailer leaves the sheet
    JobState state = JobState::Waiting;
    QString reason;  // why it gave no sheet
    double done = 0; // of its cells, while it runs
    bool retried = false;
    std::unique_ptr<ProcessRunner> runner;
};

GenerationRun::GenerationRun(ListedVideos listed, RunInputs& inputs, BusyState& busy, Dialogs& dialogs,
                             ProgressDisplay& display, QString applicationFolder, QString location,
                             QObject* parent)
    : QObject(parent), m_listed(std::move(listed)), m_inputs(inputs), m_busy(busy), m_dialogs(dialogs),
      m_display(display), m_applicationFolder(std::move(applicationFolder)),
      m_trap(dialogs, std::move(location)), m_mostAtOnce(std::max(1, QThread::idealThreadCount()))
{
    // The folders of runs whose program was killed.
    RunWorkspace::RemoveAbandoned();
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
        args << QStringLiteral("--progress") << QStringLiteral("-O") << call.sheetFolder;
    return args;
}

QString GenerationRun::WorkspaceParent()
{
    return RunWorkspace::DataParent();
}

QString GenerationRun::workspace() const
{
    return m_workspace ? m_workspace->path() : QString();
}

QString GenerationRun::ThumbnailerReason(const QByteArray& errorOutput, const QString& videoPath)
{
    const QByteArray prefix = "mtn: " + QFile::encodeName(videoPath) + ": ";
    QByteArray reason, last;
    for (const QByteArray& line : errorOutput.split('\n')) {
        if (line.startsWith(prefix))
            reason = line.mid(prefix.size()).trimmed();
        else if (!line.trimmed().isEmpty())
            last = line.trimmed();
    }
    // A line that does not name the video as expected (a name with a line break, an option refused)
    // still tells more than nothing.
    return QString::fromUtf8(reason.isEmpty() ? last : reason);
}

QString GenerationRun::JobFolder(const Job& job) const
{
    return workspace() + QLatin1Char('/') + QString::number(job.index);
}

bool GenerationRun::CountsValid()
{
    const QString& columns = m_inputs.columnsText();
    const QString& rows = m_inputs.rowsText();
    const QString range =
        QStringLiteral(" must be a whole number from 1 to %1.").arg(paths::kMostCellsPerSide);
    if (!IsCount(columns) || !IsCount(rows)) {
        m_dialogs.Message(
            (IsCount(columns) ? QStringLiteral("Number of Rows") : QStringLiteral("Number of Columns")) +
                range,
            ApplicationTitle());
        return false;
    }
    return true;
}

bool GenerationRun::start()
{
    // A second pass over the list inside the first would run two thumbnailers on one sheet.
    if (m_running)
        return false;
    m_commandLines.clear();

    QStringList videos;
    if (m_trap.Test(100, [&] {
            videos = m_listed();
            return videos.isEmpty();
        })) {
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
    // Every video would be refused for the same reason.
    if (!CountsValid()) {
        emit finished();
        return true;
    }

    m_running = true;
    emit runningChanged(true);
    m_finishing = false;
    ++m_runId;
    m_busyHold.emplace(m_busy);
    // The run keeps what it was started with: a field being retyped meanwhile never reaches it.
    m_columns = m_inputs.columnsText();
    m_rows = m_inputs.rowsText();
    m_outputFolder = m_inputs.outputFolderText();
    m_blankFramePiece = m_inputs.check1Value() != 1;
    m_stampPiece = !m_inputs.option1Selected() && m_inputs.option2Selected();
    m_crop = m_inputs.check4Value() == 0;
    m_delivered.clear();
    m_shownValue = -1;
    m_shownText.clear();
    m_displayFailed = false;
    m_workspace = RunWorkspace::Make(m_workspaceError);
    m_trap.Step(104, [&] { m_report = RunReport{}; });
    m_jobs.clear();
    m_nextDelivery = 0;
    m_trap.Step(106, [&] {
        for (qsizetype i = 0; i < videos.size(); ++i) {
            auto job = std::make_unique<Job>();
            job->index = static_cast<int>(i) + 1;
            job->video = videos[i];
            m_jobs.push_back(std::move(job));
        }
    });
    LaunchMore();
    return true;
}

void GenerationRun::LaunchMore()
{
    const quint64 runId = m_runId;
    int running = 0;
    for (const auto& job : m_jobs)
        running += job->state == JobState::Running;
    for (const auto& job : m_jobs) {
        if (!IsCurrent(runId) || m_report.stopped || running >= m_mostAtOnce)
            break;
        if (job->state != JobState::Waiting)
            continue;
        ++running;
        Launch(*job);
    }
    if (IsCurrent(runId))
        DeliverInOrder();
}

void GenerationRun::Launch(Job& job)
{
    job.state = JobState::Running;
    job.done = 0;
    ShowProgress(110);
    job.folder = JobFolder(job);
    m_trap.Step(118, [&] { job.made = paths::TargetSheetPath(job.folder, paths::MadeSheetPath(job.video)); });
    // A fresh, empty folder per video: whatever is in it afterwards the thumbnailer wrote for this video.
    std::error_code noFolder;
    if (m_workspace) {
        const std::filesystem::path folder = paths::ToFsPath(job.folder);
        std::filesystem::create_directory(folder, noFolder);
        if (!noFolder)
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, noFolder);
    }
    if (!m_workspace || noFolder) {
        job.state = JobState::Failed;
        job.reason = QStringLiteral("no folder to make the sheet in: ") +
                     (m_workspace ? QString::fromStdString(noFolder.message()) : m_workspaceError);
        QTimer::singleShot(0, this, [this, runId = m_runId] {
            if (IsCurrent(runId))
                LaunchMore();
        });
        return;
    }
    QString program;
    m_trap.Step(130, [&] { program = ThumbnailerPath(m_applicationFolder); });
    const ThumbnailerCall call{job.video, m_columns, m_rows, m_blankFramePiece, m_stampPiece, job.folder};
    m_trap.Step(146, [&] {
        const QString commandLine = CommandLine(program, call);
        if (qEnvironmentVariableIntValue("TARNWICK_TRACE") != 0) // asked for from a terminal
            qInfo().noquote() << commandLine;
        m_commandLines << commandLine;
    });
    job.runner = std::make_unique<ProcessRunner>();
    connect(job.runner.get(), &ProcessRunner::progress, this, [this, &job](int done, int total) {
        job.done = double(done) / total;
        ShowProgress(148);
    });
    connect(job.runner.get(), &ProcessRunner::finished, this, [this, &job, runId = m_runId](int exitCode) {
        if (IsCurrent(runId))
            JobEnded(job, exitCode);
    });
    m_trap.Step(148, [&] { job.runner->Start(program, ThumbnailerArguments(call)); });
}

// The bar stands at the videos done and the shares of those running; the text names what runs.
void GenerationRun::ShowProgress(int line)
{
    double done = 0;
    QStringList running;
    int finished = 0;
    for (const auto& job : m_jobs) {
        if (job->state == JobState::Running) {
            done += job->done;
            running << paths::FileNameOf(job->video);
        } else if (job->state != JobState::Waiting) {
            done += 1;
            ++finished;
        }
    }
    const int value = m_jobs.empty() ? 0 : RoundHalfEven(done / double(m_jobs.size()) * 100);
    const QString text = running.isEmpty()
                             ? m_shownText
                             : QStringLiteral("Processing: ") + running.join(QStringLiteral(", ")) +
                                   QStringLiteral(" (%1 of %2 done)").arg(finished).arg(m_jobs.size());
    // Written only when it changes; a display that failed once is not written again this run.
    if (m_displayFailed || (value == m_shownValue && text == m_shownText))
        return;
    const bool shown = m_trap.Step(line, [&] {
        if (value != m_shownValue)
            m_display.setValue(value);
        if (text != m_shownText)
            m_display.setText(text);
    });
    m_shownValue = value;
    m_shownText = text;
    m_displayFailed = !shown;
}

void GenerationRun::JobEnded(Job& job, int exitCode)
{
    const quint64 runId = m_runId;
    const QByteArray errors = job.runner->errorOutput();
    const bool made = paths::IsExistingFile(job.made);
    QString reason;
    if (!made) {
        m_trap.Step(166, [&] { reason = ThumbnailerReason(errors, job.video); });
        if (reason.isEmpty() && exitCode < 0)
            reason = job.runner->started() ? QStringLiteral("the thumbnailer ended without finishing")
                                           : QStringLiteral("the thumbnailer could not be started");
        if (RetryElsewhere(job, reason))
            return;
    }
    DropRunner(job);
    if (made) {
        job.state = JobState::Made;
        if (m_trap.Test(150, [&] { return m_crop; }) && m_trap.Test(152, [&] { return made; }))
            m_trap.Step(154, [&] { CropSheet(job); });
    } else {
        job.state = JobState::Failed;
        job.reason = reason;
    }
    if (!IsCurrent(runId))
        return;
    ShowProgress(148);
    LaunchMore();
}

// Cuts the band off without showing a box mid-run: a sheet that could not be cut is not delivered, and
// the final message says why.
void GenerationRun::CropSheet(Job& job)
{
    CollectedReports reports;
    cropImage(job.made, reports);
    if (reports.first.isEmpty())
        return;
    job.state = JobState::Failed;
    job.reason = QStringLiteral("the file details could not be cut off: ") + reports.first;
}

// A data folder that is full fails every video alike: the run goes on in another folder.
bool GenerationRun::RetryElsewhere(Job& job, const QString& reason)
{
    if (job.retried || !reason.toUtf8().contains(kNoSpace) || !m_workspace)
        return false;
    if (m_report.fullFolder.isEmpty()) {
        QString error;
        std::unique_ptr<RunWorkspace> other = RunWorkspace::Make(error, m_workspace->parent());
        if (!other)
            return false;
        m_report.fullFolder = m_workspace->parent();
        m_report.madeInstead = other->parent();
        // Sheets made there wait for their delivery in their own folders: both are kept until the end.
        m_spentWorkspace = std::move(m_workspace);
        m_workspace = std::move(other);
    }
    DropRunner(job);
    job.retried = true;
    job.state = JobState::Waiting;
    QTimer::singleShot(0, this, [this, runId = m_runId] {
        if (IsCurrent(runId))
            LaunchMore();
    });
    return true;
}

// Sheets go into the output folder in the list's order, so that of two videos with one sheet name the
// earlier one's is delivered, whichever thumbnailer ends first.
void GenerationRun::DeliverInOrder()
{
    while (m_nextDelivery < m_jobs.size()) {
        Job& job = *m_jobs[m_nextDelivery];
        if (job.state == JobState::Made) {
            m_trap.Step(164, [&] { DeliverSheet(job); });
        } else if (job.state == JobState::Failed) {
            m_trap.Step(166, [&] {
                m_report.failed << job.video +
                                       (job.reason.isEmpty() ? QString() : QStringLiteral(": ") + job.reason);
                m_report.adviseColumns = m_report.adviseColumns || job.reason.isEmpty();
            });
        } else if (job.state != JobState::Dropped) {
            break;
        }
        job.state = JobState::Delivered;
        ++m_nextDelivery;
    }
    if (m_nextDelivery == m_jobs.size() && !m_finishing)
        FinishRun();
}

void GenerationRun::DeliverSheet(Job& job)
{
    const qsizetype keptBefore = m_report.undelivered.size();
    [&] {
        // The output folder was checked when the run started; it may have gone since.
        if (!paths::FolderExists(m_outputFolder)) {
            KeepSheet(job, QStringLiteral("the output folder is gone: ") + m_outputFolder);
            return;
        }
        const QString target = paths::TargetSheetPath(m_outputFolder, paths::MadeSheetPath(job.video));
        // A sheet this run delivered from another video is never replaced; the same video again delivers
        // again. A sheet left by an earlier run is replaced as always.
        const paths::FileIdentity video = paths::IdentityOf(job.video);
        const paths::FileIdentity there = paths::IdentityOf(target);
        for (const Delivery& earlier : m_delivered) {
            const bool sameVideo = video.exists ? earlier.video == video : earlier.videoPath == job.video;
            if (there.exists && earlier.sheet == there && !sameVideo) {
                KeepSheet(job, QStringLiteral("another file of this run gave a sheet of the same name: ") +
                                   earlier.videoPath);
                return;
            }
        }
        const paths::FileResult copied = paths::CopyFileChecked(job.made, target);
        if (!copied) {
            KeepSheet(job, copied.reason);
            return;
        }
        m_delivered << Delivery{paths::IdentityOf(target), video, job.video};
        const QString whole = paths::FileNameOf(paths::StripExtension(job.video)) + paths::kSheetSuffix;
        if (paths::FileNameOf(target) != whole)
            m_report.shortened << job.video + kCrLf + QStringLiteral("    as ") + paths::FileNameOf(target);
    }();
    // A sheet that was not delivered stays where it is, and the final message names it.
    if (m_report.undelivered.size() == keptBefore)
        m_trap.Step(168, [&] { QDir(job.folder).removeRecursively(); });
}

void GenerationRun::KeepSheet(Job& job, const QString& reason)
{
    m_report.undelivered << job.video + QStringLiteral(": ") + reason + kCrLf +
                                QStringLiteral("    its sheet is kept as ") +
                                QDir::toNativeSeparators(job.made);
}

// The runner is deleted from the event loop: this may run inside its own signal.
void GenerationRun::DropRunner(Job& job)
{
    if (!job.runner)
        return;
    job.runner->disconnect(this);
    job.runner.release()->deleteLater();
}

void GenerationRun::EndThumbnailers()
{
    for (const auto& job : m_jobs)
        if (job->runner)
            job->runner->RequestEnd();
    for (const auto& job : m_jobs) {
        if (job->runner)
            job->runner->abort();
        DropRunner(*job);
    }
}

void GenerationRun::stop()
{
    if (!m_running || m_finishing)
        return;
    m_report.stopped = true;
    EndThumbnailers();
    for (const auto& job : m_jobs) {
        if (job->state == JobState::Running || job->state == JobState::Waiting) {
            m_report.notDone << job->video;
            if (job->state == JobState::Running)
                QDir(job->folder).removeRecursively();
            job->state = JobState::Dropped;
        }
    }
    // What was made before the stop is delivered as far as the list's order allows.
    DeliverInOrder();
}

void GenerationRun::FinishRun()
{
    m_finishing = true;
    // The run's folders go unless they hold a sheet the message names.
    if (!m_report.undelivered.isEmpty()) {
        for (RunWorkspace* folder : {m_workspace.get(), m_spentWorkspace.get()})
            if (folder)
                folder->keep();
    }
    m_workspace.reset();
    m_spentWorkspace.reset();
    RunWorkspace::RemoveEmptyParents();
    m_trap.Step(176, [&] { m_busyHold.reset(); });
    m_trap.Step(178, [&] { m_display.setValue(0); });
    m_trap.Step(180, [&] { m_display.setText(QStringLiteral("Progress Bar")); });
    const quint64 runId = m_runId;
    bool open = false;
    m_trap.Step(182, [&] {
        open =
            m_dialogs.RunReport(m_report.summary(), m_report.details(), ApplicationTitle(), m_outputFolder);
    });
    if (!IsCurrent(runId))
        return;
    if (open)
        m_dialogs.OpenUrl(QUrl::fromLocalFile(m_outputFolder));
    m_running = false;
    emit runningChanged(false);
    emit finished();
}

void GenerationRun::abort()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_runId;
    EndThumbnailers();
    m_jobs.clear();
    m_workspace.reset();
    m_spentWorkspace.reset();
    RunWorkspace::RemoveEmptyParents();
    m_busyHold.reset();
    emit runningChanged(false);
}
