#pragma once

#include "base/deferred_trap.h"
#include "filelist/folder_listing.h"
#include "filelist/kernel_file_systems.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>

// The location text of the walk's own error trap.
inline const QString kWalkLocation =
    QStringLiteral("in DovrinTitle2021/08/31.AddFolder.GetSubDirectories2016 ");

// Attribute value of a hidden archive file: such files are left out of a scan.
inline constexpr int kHiddenArchive = HiddenAttribute | ArchiveAttribute;

// Why a scan left a matching file or a folder out, as its report says. Names beginning with "~" are
// editors' and office programs' temporary files; a hidden file that is not write-protected is a
// program's own; a name that is not text cannot be handed on as a path; a folder's name with "?" or a
// control character is one the walk does not trust to lead back to the folder.
inline const QString kTildeName = QStringLiteral("its name begins with \"~\"");
inline const QString kHiddenFile = QStringLiteral("a hidden file");
inline const QString kNameNotText = QStringLiteral("its name is not valid UTF-8");
inline const QString kFolderNameBadChars =
    QStringLiteral("its name holds \"?\", \"\ufffd\" or a control character");

// One walk of a folder tree. It shows nothing and may run on any thread: failures are recorded in the
// FailureLog and reported later on the user-interface thread. Use one object per walk: it remembers the
// folders it has met, so that each folder is walked once, under its real path where the tree holds one;
// only a folder outside the tree is walked under the path of the first link that leads to it.
class FolderWalk
{
public:
    // Stands in for FileAttributes where a platform has attributes Linux lacks (the system bit).
    using AttributeSource = std::function<int(const QString& path)>;

    explicit FolderWalk(FailureLog& failures, AttributeSource attributes = {},
                        const std::atomic<bool>* cancelled = nullptr);

    // Appends to folders, after the entries already there, every folder below them, breadth-first: the
    // subfolders of the first level grouped by parent, then theirs, and so on. Each path ends with a
    // separator. Folders whose attribute value is 22 or 1046 are left out with everything below them (a
    // start folder with that value stays, unlooked-into); folders that cannot be opened or that lie on the
    // kernel's own file systems drop out silently, start folders included; names over the length limit
    // are skipped, and names that are not text or hold bad characters are skipped and recorded as left
    // out.
    void GetSubDirectories2016(QStringList& folders, bool recurse);

    // The paths of the files in folders (each ending with a separator), folder by folder, whose names
    // match pattern, leaving out names that start with "~", hidden archive files and names that are not
    // text; ready for the list. What is left out is recorded as such, failures go to the caller's trap at
    // callerLine.
    QStringList AddFilesFromFolders(const QStringList& folders, const QString& pattern,
                                    DeferredTrap& callerTrap, int callerLine);

private:
    bool cancelled() const { return m_cancelled && m_cancelled->load(std::memory_order_relaxed); }
    bool MayLookInto(const QString& folder) const;
    bool IsHiddenArchive(const QString& path, const FolderFile& file) const;
    // Looks into the folders of level (those that cannot be opened leave it) and returns every folder
    // below them that passes the tests, level by level. Links to folders wait in m_links.
    QStringList FoldersBelow(QStringList& level, bool recurse);
    // The folders of found that pass the tests, followed by every folder below them.
    QStringList WithFoldersBelow(QStringList& found, bool recurse);
    // Puts folders in breadth-first order, by the places their paths were found at.
    void SortByPlace(QStringList& folders) const;

    struct Link
    {
        QString path;
        FolderIdentity target;
    };

    FailureLog& m_failures;
    AttributeSource m_attributes;
    const std::atomic<bool>* m_cancelled;
    KernelFileSystems m_kernel;
    QSet<FolderIdentity> m_seen;
    std::deque<Link> m_links; // met while walking; followed once the folders without links are known
    // Where each folder was found: the place of its start folder, then its position among its parent's
    // subfolders, at each level down.
    QHash<QString, QList<int>> m_places;
    QHash<QString, QList<FolderFile>> m_files; // the files of each folder looked into, for the adding step
};

// One piece of scanning work, in order: folders to walk and paths to add as they are.
struct ScanRequest
{
    struct Item
    {
        QString path;
        bool isFolder;
    };
    QList<Item> items;
    QString pattern;  // for the files of walked folders, "*." and an extension
    QString location; // the gesture's trap, for failures while files are added
    int line = 0;     // the gesture's line of the adding step
};

struct ScanOutcome
{
    QStringList paths; // in order, for the list as one block
    FailureLog failures;
};

// Does the work of a request: each folder walked on its own, files listed after the folders were found.
ScanOutcome RunScan(const ScanRequest& request, const FolderWalk::AttributeSource& attributes = {},
                    const std::atomic<bool>* cancelled = nullptr);
