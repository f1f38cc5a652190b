#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QProcess;

// Runs one external program and reports its end the moment it comes. The program is started from its
// path and an argument list, never from a string a shell would split, and it ends with this program
// (asked to terminate when this one dies, on Linux). Lines "progress DONE TOTAL" on its standard output
// are passed on as progress(); its error output is kept for the caller and passed on to ours.
class ProcessRunner : public QObject
{
    Q_OBJECT

public:
    explicit ProcessRunner(QObject* parent = nullptr);
    ~ProcessRunner() override;

    // Starts the program and returns; finished() follows when it has ended. A program that cannot be
    // started finishes at once (from the event loop). Only one program at a time.
    void Start(const QString& program, const QStringList& arguments);

    bool running() const { return m_active; }
    // The current or the last program did start.
    bool started() const { return m_started; }
    // The running program's process id, 0 when none runs.
    qint64 processId() const;
    // What the current or the last program wrote to its error output (its first 64 KiB).
    const QByteArray& errorOutput() const { return m_errorOutput; }

    // Asks the running program to end, without waiting; abort() then finds it ending.
    void RequestEnd();
    // Ends the running program (asked to terminate, a short wait, then killed) without finished().
    void abort();

signals:
    void progress(int done, int total);
    // The program's exit code; -1 when it crashed, was killed or could not be started.
    void finished(int exitCode);

private:
    void End(QProcess* process, int exitCode);
    void TakeErrorOutput(QProcess* process);
    void TakeOutput(QProcess* process);

    QPointer<QProcess> m_process;
    QByteArray m_errorOutput;
    QByteArray m_outputLine; // an output line not yet ended
    bool m_active = false;
    bool m_started = false;
};
