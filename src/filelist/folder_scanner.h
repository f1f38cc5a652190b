#pragma once

#include "base/busy_state.h"
#include "filelist/folder_walk.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <optional>

class Dialogs;
class FileList;

// Runs scan requests on a worker thread, one after the other in the order they were started, so the
// window repaints and takes input while a tree is walked. Each request's failures, and what its walks
// left out, are reported on this thread through the dialog service, then its paths are appended to the
// list as one block, then its busy hold (if any) is released and finished() is emitted.
class FolderScanner : public QObject
{
    Q_OBJECT

public:
    FolderScanner(FileList& list, Dialogs& dialogs, QObject* parent = nullptr);
    // Stops a walk under way and waits for it; requests not finished add nothing.
    ~FolderScanner() override;

    void Start(ScanRequest request, std::optional<BusyState::Hold> busy = std::nullopt);

    // True when no request is waiting or running.
    bool idle() const { return !m_current && m_queue.empty(); }

    // Attribute values from elsewhere than the file system (see FolderWalk::AttributeSource).
    void setAttributeSource(FolderWalk::AttributeSource source) { m_attributes = std::move(source); }

signals:
    // A request has been delivered: added paths were appended (possibly none).
    void finished(int added);

private:
    struct Job
    {
        ScanRequest request;
        std::optional<BusyState::Hold> busy;
    };

    void StartNext();
    void deliver();

    FileList& m_list;
    Dialogs& m_dialogs;
    FolderWalk::AttributeSource m_attributes;
    std::deque<Job> m_queue;
    std::optional<Job> m_current; // set from its start until its paths are in the list
    std::atomic<bool> m_cancelled{false};
    QThreadPool m_pool;
    QFutureWatcher<ScanOutcome> m_watcher;
};
