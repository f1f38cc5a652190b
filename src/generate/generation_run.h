#pragma once

#include "base/busy_state.h"
#include "base/error_trap.h"
#include "generate/process_runner.h"
#include "paths/file_ops.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Dialogs;
class FileList;
class ProgressDisplay;
class QTemporaryDir;
class RunInputs;

// Start Generating: runs the thumbnailer once per listed video, one after another, crops the details band
// off when it is not wanted, delivers each sheet into the output folder and reports the videos that gave
// none and the sheets that could not be delivered.
//
// The thumbnailer writes into a folder of the run's own (owner-only, one subfolder per video), never
// beside the video: nothing there is touched, a read-only video folder works, and no other writer can
// put a file where the run looks for the sheet. The folder is removed when the run ends or is aborted;
// a sheet that could not be delivered stays in it, and the final message names it.
//
// Asynchronous on the event loop: start() returns once the first video shows on the display, the
// thumbnailers run while the event loop turns, and finished() follows once the final message has been
// shown. Every step runs under the error trap of PushButton2_Click with its line number.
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

    GenerationRun(FileList& list, RunInputs& inputs, BusyState& busy, Dialogs& dialogs,
                  ProgressDisplay& display, QString applicationFolder, QObject* parent = nullptr);
    ~GenerationRun() override;

    // Checks the list and the output folder (their messages are shown before this returns, and end the
    // run with finished()) and starts the run. Refuses, returning false and showing nothing, while a run
    // is in progress.
    bool start();

    // True from a start that passed its checks until finished(); the window refuses list additions then.
    bool running() const { return m_running; }

    // Ends a run at once when the window closes: the thumbnailer is ended, no closing step runs, no
    // message is shown and finished() is not emitted.
    void abort();

    // The thumbnailer in the application folder.
    static QString ThumbnailerPath(const QString& applicationFolder);
    // The command line for the log: every piece quoted and joined exactly as it has always been written,
    // without the run's own folder. It is never parsed; the program is started from
    // ThumbnailerArguments(), which add "-O" and that folder.
    static QString CommandLine(const QString& thumbnailerPath, const ThumbnailerCall& call);
    static QStringList ThumbnailerArguments(const ThumbnailerCall& call);

    // The command lines of the current or the last run, one per video started.
    const QStringList& commandLines() const { return m_commandLines; }

    // The folder the current run's thumbnailer writes into; empty when no run holds one.
    QString workspace() const;
    // Where the folders of runs are made: the user's data folder for the program.
    static QString WorkspaceParent();

    // The reason the thumbnailer gave on its error output for a video, "" when it gave none.
    static QString ThumbnailerReason(const QByteArray& errorOutput, const QString& videoPath);

signals:
    void finished();

private:
    void beginVideo();
    void runVideo();
    void finishVideo();
    void nextVideo();
    void finishRun();
    void listFailure();
    void makeWorkspace();
    QString videoFolder() const; // the current video's folder in the workspace
    QString madePath() const;    // where the thumbnailer writes the current video's sheet
    void deliverSheet();
    void keepSheet(const QString& reason);
    bool current(quint64 runId) const { return m_running && runId == m_runId; }

    FileList& m_list;
    RunInputs& m_inputs;
    BusyState& m_busy;
    Dialogs& m_dialogs;
    ProgressDisplay& m_display;
    QString m_applicationFolder;
    ErrorTrap m_trap;
    ProcessRunner m_runner;

    bool m_running = false;
    quint64 m_runId = 0; // a queued step of an aborted run sees another id and stops
    std::optional<BusyState::Hold> m_busyHold;
    QString m_failures;
    // Videos whose sheet was made but not delivered: why, and where the sheet stays.
    QString m_undelivered;
    std::unique_ptr<QTemporaryDir> m_workspace;
    QString m_workspaceError;
    // The sheets delivered by this run, as they were delivered, with the video each came from. Another
    // video's sheet never replaces one of them; the same video listed again delivers again.
    struct Delivery
    {
        paths::FileIdentity sheet;
        paths::FileIdentity video;
        QString videoPath;
    };
    QList<Delivery> m_delivered;
    int m_index = 0;
    int m_count = 0;
    double m_progress = 0;
    bool m_stampPiece = false; // kept from the previous video when neither stamp option is selected
    QString m_videoPath;
    QString m_madePath;
    QString m_targetPath;
    QStringList m_commandLines;
};
