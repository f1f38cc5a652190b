/*
 * Runs one external program through a QProcess owned by this object and turns its signals into
 * progress() and finished(). Start() resets the per-run state and wires every signal of the new
 * process. Each ending path goes through End(), which ignores any process that is no longer
 * m_process, reads what output is left, clears the state and emits finished(). abort() disconnects
 * first, so no finished() follows, and then ends the program with bounded waits.
 */
#include "generate/process_runner.h"

#include <QProcess>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {

// How long a program asked to terminate gets to clean up before it is killed.
constexpr int kTerminateWaitMs = 2000;
// How long to wait after kill(), and how long a process still starting gets to start.
constexpr int kKillWaitMs = 1000;
// Cap on the error output kept in m_errorOutput; output past it is still echoed.
constexpr qsizetype kErrorOutputKept = 64 * 1024;
// Bytes of one output line past this are dropped, so an endless line cannot grow without bound.
constexpr qsizetype kOutputLineKept = 256;

} // namespace

ProcessRunner::ProcessRunner(QObject* parent) : QObject(parent) {}

ProcessRunner::~ProcessRunner()
{
    // Ending the program here means the object never emits finished() while it is being destroyed.
    abort();
}

void ProcessRunner::Start(const QString& program, const QStringList& arguments)
{
    // With asserts compiled out, a second Start() while a program is active does nothing.
    Q_ASSERT(!m_active);
    if (m_active)
        return;
    m_active = true;
    m_started = false;
    m_errorOutput.clear();
    m_outputLine.clear();

    // The process is parented to this runner, and m_process is a QPointer, so it reads null once
    // the process is deleted.
    auto* process = new QProcess(this);
    m_process = process;
    process->setProgram(program);
    process->setArguments(arguments);
    // A program that reads its input gets end-of-file at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_LINUX
    // Killed, crashed or cut off from its display, this program takes the thumbnailer with it. Checked
    // again after the request, as the parent may have died just before it.
    const pid_t parent = ::getpid();
    // This runs in the child between fork and exec.
    process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
    });
#endif
    connect(process, &QProcess::started, this, [this] { m_started = true; });
    connect(process, &QProcess::readyReadStandardError, this, [this, process] { TakeErrorOutput(process); });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] { TakeOutput(process); });
    // A crash gives -1 whatever exit code QProcess reports.
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        End(process, status == QProcess::NormalExit ? exitCode : -1);
    });
    // Queued: a start failure may be reported from inside start(), and the caller must not be re-entered.
    connect(
        process, &QProcess::errorOccurred, this,
        [this, process](QProcess::ProcessError error) {
            // QProcess emits no finished() after FailedToStart, so that case ends the run here;
            // other errors are followed by finished().
            if (error == QProcess::FailedToStart)
                End(process, -1);
        },
        Qt::QueuedConnection);
    process->start();
}

qint64 ProcessRunner::processId() const
{
    // This is 0 after End() or abort(), and also while the process is still starting.
    return m_process ? m_process->processId() : 0;
}

void ProcessRunner::End(QProcess* process, int exitCode)
{
    // This turns away calls for a process left behind by abort() or a later Start(), and lets
    // finished() come only once per run.
    if (!m_active || process != m_process)
        return;
    // Reading what is still buffered before deleting the process keeps a last progress line and
    // error text from being lost.
    TakeOutput(process);
    TakeErrorOutput(process);
    m_active = false;
    m_process = nullptr;
    // deleteLater, because End() is called from one of this process's own signals.
    process->deleteLater();
    emit finished(exitCode);
}

void ProcessRunner::TakeErrorOutput(QProcess* process)
{
    const QByteArray text = process->readAllStandardError();
    if (text.isEmpty())
        return;
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
    // For example, with 60 KiB kept and 10 KiB arriving, only the first 4 KiB are added.
    m_errorOutput += text.left(std::max<qsizetype>(0, kErrorOutputKept - m_errorOutput.size()));
}

void ProcessRunner::TakeOutput(QProcess* process)
{
    // The unfinished line stays in m_outputLine across reads, so a line split between two reads is
    // still parsed.
    for (const char c : process->readAllStandardOutput()) {
        if (c != '\n') {
            if (m_outputLine.size() < kOutputLineKept)
                m_outputLine += c;
            continue;
        }
        // "progress 3 10" emits progress(3, 10). "progress 11 10", "progress 3 0", a double space,
        // or a trailing "\r" (which makes toInt fail) is ignored.
        const QList<QByteArray> words = m_outputLine.split(' ');
        m_outputLine.clear();
        bool doneOk = false, totalOk = false;
        if (words.size() != 3 || words[0] != "progress")
            continue;
        const int done = words[1].toInt(&doneOk);
        const int total = words[2].toInt(&totalOk);
        if (doneOk && totalOk && total > 0 && done >= 0 && done <= total)
            emit progress(done, total);
    }
}

void ProcessRunner::RequestEnd()
{
    // A program that is still starting is not asked to end.
    if (m_process && m_process->state() == QProcess::Running)
        m_process->terminate();
}

void ProcessRunner::abort()
{
    m_active = false;
    QProcess* process = m_process;
    m_process = nullptr;
    if (!process)
        return;
    process->disconnect(this);
    // A program still starting is given time to start, so it can then be terminated.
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
