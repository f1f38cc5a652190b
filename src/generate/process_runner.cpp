#include "generate/process_runner.h"

#include "generate/progress_display.h"
#include "generate/rounding.h"

#include <QDebug>
#include <QProcess>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

constexpr int kTextFromPoll = 50;
constexpr int kNudgeEveryPolls = 150;
// How long a program asked to terminate gets to clean up before it is killed.
constexpr int kTerminateWaitMs = 2000;
constexpr int kKillWaitMs = 1000;
constexpr qsizetype kErrorOutputKept = 64 * 1024;

} // namespace

void ShowWaitPoll(ProgressDisplay& display, const QString& caption, int poll, int startValue, int total)
{
    if (poll < kTextFromPoll)
        return;
    const int counter = poll - kTextFromPoll;
    display.setText(caption + QStringLiteral(", ") + QStringLiteral("Please wait.. ") +
                    QString::number(counter));
    if (counter % kNudgeEveryPolls != 0)
        return;
    const double share = 100.0 / std::max(total, 1);
    const int step = RoundHalfEven(share / 10);
    const int cap = RoundHalfEven(share + startValue - step);
    const double nudged = double(counter / kNudgeEveryPolls) * step + startValue;
    const int value = nudged < cap ? RoundHalfEven(nudged) : cap;
    // The last video's share reaches past the bar's end; the bar stays full instead.
    display.setValue(std::clamp(value, 0, 100));
}

ProcessRunner::ProcessRunner(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(kPollMilliseconds);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ProcessRunner::poll);
}

ProcessRunner::~ProcessRunner()
{
    abort();
}

void ProcessRunner::RunAndWait(const QString& program, const QStringList& arguments, ProgressDisplay& display,
                               const QString& caption, int startValue, int total)
{
    Q_ASSERT(!m_active);
    if (m_active)
        return;
    m_active = true;
    m_display = &display;
    m_caption = caption;
    m_startValue = startValue;
    m_total = total;
    m_polls = 0;
    m_displayFailed = false;
    m_errorOutput.clear();

    auto* process = new QProcess(this);
    m_process = process;
    process->setProgram(program);
    process->setArguments(arguments);
    // Nothing reads the program's output: it would only fill a buffer. Its errors are kept for the
    // caller, which names the reason a video gave no sheet, and go to ours.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process, &QProcess::readyReadStandardError, this, [this, process] { takeErrorOutput(process); });
#ifdef Q_OS_WIN
    process->setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif
    connect(process, &QProcess::started, &m_timer, qOverload<>(&QTimer::start));
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        end(process, status == QProcess::NormalExit ? exitCode : -1, true);
    });
    // Queued: a start failure may be reported from inside start(), and the caller must not be re-entered.
    connect(
        process, &QProcess::errorOccurred, this,
        [this, process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                end(process, -1, false);
        },
        Qt::QueuedConnection);
    process->start();
}

qint64 ProcessRunner::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void ProcessRunner::poll()
{
    ++m_polls;
    writeDisplay([this] { ShowWaitPoll(*m_display, m_caption, m_polls, m_startValue, m_total); });
}

void ProcessRunner::end(QProcess* process, int exitCode, bool started)
{
    if (!m_active || process != m_process)
        return;
    m_timer.stop();
    takeErrorOutput(process);
    if (started)
        writeDisplay([this] { m_display->setText(m_caption); });
    m_active = false;
    m_display = nullptr;
    m_process = nullptr;
    process->deleteLater();
    emit finished(exitCode);
}

void ProcessRunner::takeErrorOutput(QProcess* process)
{
    const QByteArray text = process->readAllStandardError();
    if (text.isEmpty())
        return;
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
    m_errorOutput += text.left(std::max<qsizetype>(0, kErrorOutputKept - m_errorOutput.size()));
}

void ProcessRunner::writeDisplay(const std::function<void()>& write)
{
    if (m_displayFailed || !m_display)
        return;
    try {
        write();
    } catch (const std::exception& error) {
        // Exceptions must not cross the event loop; the caller's trap reports it once.
        m_displayFailed = true;
        if (m_errorHandler)
            m_errorHandler(error);
        else
            qWarning() << "progress display failed:" << error.what();
    }
}

void ProcessRunner::abort()
{
    m_timer.stop();
    m_active = false;
    m_display = nullptr;
    QProcess* process = m_process;
    m_process = nullptr;
    if (!process)
        return;
    // Also from the timer: waiting for a starting program reports its start, which would start the polls.
    process->disconnect(this);
    process->disconnect(&m_timer);
    if (process->state() == QProcess::Starting)
        process->waitForStarted(kKillWaitMs);
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(kTerminateWaitMs)) {
            process->kill();
            process->waitForFinished(kKillWaitMs);
        }
    }
    process->deleteLater();
}
