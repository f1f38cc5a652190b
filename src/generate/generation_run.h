#pragma once

#include "base/busy_state.h"
#include "base/error_trap.h"
#include "generate/run_report.h"
#include "paths/file_ops.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Dialogs;
class ProcessRunner;
class ProgressDisplay;
class RunInputs;
class RunWorkspace;

// Start Generating: runs the thumbnailer for every listed video, several at once, crops the details band
// off when it is not wanted, delivers each sheet into the output folder in the list's order and reports
// the videos that gave none and the sheets that could not be delivered.
//
// The options are taken when the run starts: changing them during a run changes the next run. The
// thumbnailer writes into a folder of the run's own (owner-only, one subfolder per video), never beside
// the video: nothing there is touched, a read-only video folder works, and no other writer can put a
// file where the run looks for the sheet. The folder is removed when the run ends, is stopped or is
// aborted; a sheet that could not be delivered stays in it, and the final message names it.
//
// Asynchronous on the event loop: start() returns once the first thumbnailers run, and finished()
// follows once the final message has been shown. Every step runs, with its line number, under the error
// trap of the location the run is made with: the handler of the button that starts it.
class GenerationRun : public QObject
{
    Q_OBJECT

public:
    // What one video's thumbnailer is told, apart from the program itself.
    struct ThumbnailerCall
    {
        QString videoPath;
        QString columns;          // as typed
        QString rows;             // as typed
        bool blankFramePiece;     // "-b 2": blank frames are not skipped
        bool stampPiece;          // "-t": no time stamp
        QString sheetFolder = {}; // "-O": where the sheet is written; beside the video when empty
    };

    // The videos listed when a run starts, in the list's order.
    using ListedVideos = std::function<QStringList()>;

    GenerationRun(ListedVideos listed, RunInputs& inputs, BusyState& busy, Dialogs& dialogs,
                  ProgressDisplay& display, QString applicationFolder, QString location,
                  QObject* parent = nullptr);
    ~GenerationRun() override;

    // Checks the list, the output folder and the counts (their messages are shown before this returns,
    // and end the run with finished()) and starts the run. Refuses, returning false and showing nothing,
    // while a run is in progress.
    bool start();

    // True from a start that passed its checks until finished(); the window refuses list additions then.
    bool running() const { return m_running; }

    // Stops a run: the thumbnailers running are ended and their sheets dropped, the sheets made so far
    // are delivered, and the final message says the run was stopped and what was not done.
    void stop();

    // Ends a run at once when the window closes: the thumbnailers are ended, no closing step runs, no
    // message is shown and finished() is not emitted.
    void abort();

    // How many thumbnailers run at once; the machine's cores by default.
    void setMostAtOnce(int count) { m_mostAtOnce = std::max(1, count); }

    // The thumbnailer in the application folder.
    static QString ThumbnailerPath(const QString& applicationFolder);
    // The command line for the log: every piece quoted and joined exactly as it has always been written,
    // without the run's own folder. It is never parsed; the program is started from
    // ThumbnailerArguments(), which add "--progress", "-O" and that folder.
    static QString CommandLine(const QString& thumbnailerPath, const ThumbnailerCall& call);
    static QStringList ThumbnailerArguments(const ThumbnailerCall& call);

    // The command lines of the current or the last run, one per video started.
    const QStringList& commandLines() const { return m_commandLines; }

    // The folder the current run's thumbnailers write into; empty when no run holds one.
    QString workspace() const;
    // Where the folders of runs are made: the user's data folder for the program.
    static QString WorkspaceParent();

    // The reason the thumbnailer gave on its error output for a video: its line naming the video, else
    // its last line; "" when it wrote nothing.
    static QString ThumbnailerReason(const QByteArray& errorOutput, const QString& videoPath);

signals:
    // From a start that passed its checks until its end (or its abort).
    void runningChanged(bool running);
    void finished();

private:
    struct Job;
    enum class JobState { Waiting, Running, Made, Failed, Dropped, Delivered };

    bool CountsValid();
    void LaunchMore();
    void Launch(Job& job);
    void JobEnded(Job& job, int exitCode);
    void CropSheet(Job& job);
    bool RetryElsewhere(Job& job, const QString& reason);
    void DeliverInOrder();
    void DeliverSheet(Job& job);
    void KeepSheet(Job& job, const QString& reason);
    void ShowProgress(int line);
    void FinishRun();
    void EndThumbnailers();
    void DropRunner(Job& job);
    QString JobFolder(const Job& job) const;
    bool IsCurrent(quint64 runId) const { return m_running && runId == m_runId; }

    ListedVideos m_listed;
    RunInputs& m_inputs;
    BusyState& m_busy;
    Dialogs& m_dialogs;
    ProgressDisplay& m_display;
    QString m_applicationFolder;
    ErrorTrap m_trap;
    int m_mostAtOnce;

    bool m_running = false;
    bool m_finishing = false;
    quint64 m_runId = 0; // a queued step of an aborted run sees another id and stops
    std::optional<BusyState::Hold> m_busyHold;
    // What the run was started with.
    QString m_columns, m_rows, m_outputFolder;
    bool m_blankFramePiece = false, m_stampPiece = false, m_crop = false;
    std::vector<std::unique_ptr<Job>> m_jobs; // in the list's order
    size_t m_nextDelivery = 0;
    std::unique_ptr<RunWorkspace> m_workspace;
    std::unique_ptr<RunWorkspace> m_spentWorkspace; // one that was full, holding sheets made before
    QString m_workspaceError;
    RunReport m_report;
    // The sheets delivered by this run, with the video each came from. Another video's sheet never
    // replaces one of them; the same video listed again delivers again.
    struct Delivery
    {
        paths::FileIdentity sheet;
        paths::FileIdentity video;
        QString videoPath;
    };
    QList<Delivery> m_delivered;
    int m_shownValue = -1;
    bool m_displayFailed = false;
    QString m_shownText;
    QStringList m_commandLines;
};
