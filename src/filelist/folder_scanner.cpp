#include "filelist/folder_scanner.h"

#include "filelist/file_list.h"

#include <QtConcurrent/QtConcurrentRun>

FolderScanner::FolderScanner(FileList& list, Dialogs& dialogs, QObject* parent)
    : QObject(parent), m_list(list), m_dialogs(dialogs)
{
    m_pool.setMaxThreadCount(1);
    connect(&m_watcher, &QFutureWatcher<ScanOutcome>::finished, this, &FolderScanner::deliver);
}

FolderScanner::~FolderScanner()
{
    m_cancelled = true;
    m_watcher.disconnect(this);
    m_pool.waitForDone();
}

void FolderScanner::Start(ScanRequest request, std::optional<BusyState::Hold> busy)
{
    m_queue.push_back(Job{std::move(request), std::move(busy)});
    StartNext();
}

void FolderScanner::StartNext()
{
    // While a request is being delivered (its reports may wait in a modal box), the next one waits too,
    // so that blocks reach the list in the order their requests were started.
    if (m_current || m_queue.empty())
        return;
    m_current.emplace(std::move(m_queue.front()));
    m_queue.pop_front();
    m_watcher.setFuture(QtConcurrent::run(
        &m_pool, [request = m_current->request, attributes = m_attributes, cancelled = &m_cancelled] {
            return RunScan(request, attributes, cancelled);
        }));
}

void FolderScanner::deliver()
{
    const ScanOutcome outcome = m_watcher.result();
    outcome.failures.Report(m_dialogs);
    m_list.append(outcome.paths);
    m_current.reset(); // releases its busy hold
    emit finished(static_cast<int>(outcome.paths.size()));
    StartNext();
}
