#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <functional>
#include <utility>

class ProgressDisplay;
class QProcess;

// What the display shows at one poll of a wait: from poll 50 on, the caption with a ", Please wait.. "
// counter; at poll 50 and every 150 polls after it, the bar nudged a tenth of the video's share further,
// never past the end of that share and never outside 0..100.
void ShowWaitPoll(ProgressDisplay& display, const QString& caption, int poll, int startValue, int total);

// Runs one external program and reports its end, keeping the window live meanwhile. The program is
// started from its path and an argument list, never from a string a shell would split. The end of the
// process moves the caller on at once; a 100 ms timer counts the polls that drive the display.
class ProcessRunner : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPollMilliseconds = 100;

    explicit ProcessRunner(QObject* parent = nullptr);
    ~ProcessRunner() override;

    // Starts the program and returns; finished() follows when it has ended. A program that cannot be
    // started finishes at once (from the event loop) and leaves the display alone. Otherwise the
    // display's text is set back to the caption at the end. Only one program at a time.
    void RunAndWait(const QString& program, const QStringList& arguments, ProgressDisplay& display,
                    const QString& caption, int startValue, int total);

    bool running() const { return m_active; }
    // Polls counted during the current or the last wait.
    int polls() const { return m_polls; }
    // The running program's process id, 0 when none runs.
    qint64 processId() const;
    // What the current or the last program wrote to its error output (its first 64 KiB). It is passed
    // on to ours as well.
    const QByteArray& errorOutput() const { return m_errorOutput; }

    // Ends the running program (asked to terminate, a short wait, then killed) without finished() and
    // without touching the display. Used when the window closes mid-run.
    void abort();

    // Receives an error raised by the display during the wait; the wait goes on without writing to the
    // display again. Without a handler the error is logged.
    void setErrorHandler(std::function<void(const std::exception&)> handler)
    {
        m_errorHandler = std::move(handler);
    }

signals:
    // The program's exit code; -1 when it crashed or could not be started.
    void finished(int exitCode);

private:
    void poll();
    void end(QProcess* process, int exitCode, bool started);
    void writeDisplay(const std::function<void()>& write);
    void takeErrorOutput(QProcess* process);

    QTimer m_timer;
    QPointer<QProcess> m_process;
    ProgressDisplay* m_display = nullptr;
    QString m_caption;
    int m_startValue = 0;
    int m_total = 1;
    int m_polls = 0;
    QByteArray m_errorOutput;
    bool m_active = false;
    bool m_displayFailed = false;
    std::function<void(const std::exception&)> m_errorHandler;
};
