#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

// The folder a run's thumbnailers write into: owner-only, one per run, with a mark naming the program
// that owns it (process, its start, the host). A folder whose owner is gone (the program was killed)
// is removed at the next start, unless it was kept because the final message names sheets in it.
class RunWorkspace
{
public:
    // Made under the first of the parents that works: the user's data folder for the program, else the
    // temporary folder.
    static std::unique_ptr<RunWorkspace> Make(QString& error, const QString& avoid = {});
    ~RunWorkspace();

    QString path() const;
    // Under which folder it was made.
    const QString& parent() const { return m_parent; }
    // The folder stays when the run ends, marked as kept.
    void keep();

    // The folders where workspaces are made, in the order they are tried.
    static QString DataParent();
    static QString TemporaryParent();
    // Removes the workspaces of runs whose program is gone and that were not kept.
    static void RemoveAbandoned();
    // Removes the folders made to hold workspaces where they are empty: the program keeps nothing but its
    // settings between runs.
    static void RemoveEmptyParents();

private:
    RunWorkspace(std::unique_ptr<QTemporaryDir> dir, QString parent);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_parent;
};
