#include "filelist/folder_walk.h"

#include "paths/file_ops.h"
#include "paths/path_rules.h"

#include <algorithm>
#include <utility>

namespace {

// Numbered lines of the walk, for its error reports.
enum WalkLine {
    kTestExists = 102,
    kTestLength = 104,
    kTestLookInto = 108,
    kTestFoundExists = 116,
    kTestFoundLookInto = 118,
};

// Folders with exactly these attribute values (hidden + system + directory, and the same as an alias) are
// not looked into.
constexpr int kHiddenSystemFolder = HiddenAttribute | SystemAttribute | DirectoryAttribute;
constexpr int kHiddenSystemAlias = kHiddenSystemFolder | AliasAttribute;

} // namespace

FolderWalk::FolderWalk(FailureLog& failures, AttributeSource attributes, const std::atomic<bool>* cancelled)
    : m_failures(failures), m_attributes(std::move(attributes)), m_cancelled(cancelled)
{
}

bool FolderWalk::MayLookInto(const QString& folder) const
{
    // Without the system bit, which Linux lacks, no folder can have either value.
    if (!m_attributes || IsRootFolder(folder))
        return true;
    const int value = m_attributes(folder);
    return value != kHiddenSystemFolder && value != kHiddenSystemAlias;
}

bool FolderWalk::IsHiddenArchive(const QString& path, const FolderFile& file) const
{
    return m_attributes ? m_attributes(path) == kHiddenArchive : file.hiddenArchive;
}

void FolderWalk::GetSubDirectories2016(QStringList& folders, bool recurse)
{
    // Folders below are marked as met when they are found; the start folders here.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const std::optional<FolderIdentity> start = FolderIdentityOf(folders[i]);
        if (start && m_kernel.Holds(folders[i], *start)) {
            folders.removeAt(i--);
            continue;
        }
        if (start)
            m_seen.insert(*start);
        m_places.insert(folders[i], {int(i)});
    }
    QStringList below = FoldersBelow(folders, recurse);
    bool linksFollowed = false;
    // A link leads to a folder that the walk without links did not meet: outside the tree, so it is
    // walked here, under the link's path. Links to folders already met (their real paths are listed, or
    // the link leads back up) are passed over.
    while (!m_links.empty() && !cancelled()) {
        const Link link = m_links.front();
        m_links.pop_front();
        if (m_seen.contains(link.target))
            continue;
        m_seen.insert(link.target);
        QStringList found{link.path};
        below << WithFoldersBelow(found, recurse);
        linksFollowed = true;
    }
    if (cancelled())
        return;
    if (linksFollowed) // the walk without links comes in order already
        SortByPlace(below);
    folders << below;
}

QStringList FolderWalk::FoldersBelow(QStringList& level, bool recurse)
{
    DeferredTrap trap(m_failures, kWalkLocation);
    const QChar separator = paths::Separator();
    QStringList found;
    const QStringList pass = level; // folders that cannot be opened leave the list during the pass
    for (const QString& f : pass) {
        if (cancelled())
            return {};
        if (trap.Test(kTestExists, [&] { return !paths::FolderExists(f); }))
            continue;
        if (trap.Test(kTestLength, [&] { return PathTooLong(f); }))
            continue;
        if (!trap.Test(kTestLookInto, [&] { return MayLookInto(f); }))
            continue;

        FolderContents listing = ReadFolder(f);
        const QList<int> place = m_places.value(f);
        for (qsizetype i = 0; i < listing.subfolders.size(); ++i) {
            const Subfolder& sub = listing.subfolders[i];
            if (NameTooLong(sub.name) || sub.name == QLatin1String(".") || sub.name == QLatin1String(".."))
                continue;
            const QString path = f + sub.name + separator;
            if (m_seen.contains(sub.identity) || m_kernel.Holds(path, sub.identity))
                continue;
            // NameHasBadChars covers "?".
            if (!sub.textName || NameHasBadChars(sub.name)) {
                m_failures.LeaveOut(paths::CollapseBackslashes(path),
                                    sub.textName ? kFolderNameBadChars : kNameNotText);
                continue;
            }
            m_places.insert(path, place + QList<int>{int(i)});
            if (sub.isLink) {
                m_links.push_back({path, sub.identity});
                continue;
            }
            m_seen.insert(sub.identity);
            found << path;
        }
        if (listing.end == ListingEnd::Refused)
            level.removeOne(f); // f and its files drop out; a listing broken off later keeps what it found
        else
            m_files.insert(f, std::move(listing.files)); // one reading serves both steps
    }
    return WithFoldersBelow(found, recurse);
}

QStringList FolderWalk::WithFoldersBelow(QStringList& found, bool recurse)
{
    DeferredTrap trap(m_failures, kWalkLocation);
    // The deeper levels come back tested, so each folder is tested once, on the way back from its level.
    const QStringList deeper = recurse && !found.isEmpty() ? FoldersBelow(found, true) : QStringList();
    QStringList below;
    for (const QString& g : found) {
        if (cancelled())
            return {};
        if (trap.Test(kTestFoundExists, [&] { return paths::FolderExists(g); }) &&
            trap.Test(kTestFoundLookInto, [&] { return MayLookInto(g); }))
            below << g;
    }
    return below + deeper;
}

void FolderWalk::SortByPlace(QStringList& folders) const
{
    // Breadth-first: by depth, then by the places of the parents, then by the place among siblings.
    std::stable_sort(folders.begin(), folders.end(), [this](const QString& a, const QString& b) {
        const QList<int> pa = m_places.value(a);
        const QList<int> pb = m_places.value(b);
        return pa.size() != pb.size() ? pa.size() < pb.size() : pa < pb;
    });
}

QStringList FolderWalk::AddFilesFromFolders(const QStringList& folders, const QString& pattern,
                                            DeferredTrap& callerTrap, int callerLine)
{
    QStringList added;
    const QChar separator = paths::Separator();
    for (const QString& f : folders) {
        if (cancelled())
            break;
        const QString d = f.left(f.size() - 1);
        QList<FolderFile> files;
        callerTrap.Step(callerLine, [&] {
            const auto read = m_files.constFind(f);
            files = read != m_files.cend() ? *read : ListFolderFileEntries(d, pattern);
        });
        for (const FolderFile& file : files) {
            if (!MatchesWildcard(file.name, pattern))
                continue;
            const QString path = d + separator + file.name;
            const QString shown = paths::CollapseBackslashes(path);
            if (!file.textName || file.name.startsWith(QLatin1Char('~'))) {
                m_failures.LeaveOut(shown, file.textName ? kTildeName : kNameNotText);
                continue;
            }
            callerTrap.Step(callerLine, [&] {
                if (IsHiddenArchive(path, file))
                    m_failures.LeaveOut(shown, kHiddenFile);
                else
                    added << shown;
            });
        }
    }
    return added;
}

ScanOutcome RunScan(const ScanRequest& request, const FolderWalk::AttributeSource& attributes,
                    const std::atomic<bool>* cancelled)
{
    ScanOutcome out;
    DeferredTrap callerTrap(out.failures, request.location);
    for (const ScanRequest::Item& item : request.items) {
        if (!item.isFolder) {
            out.paths << item.path;
            continue;
        }
        FolderWalk walk(out.failures, attributes, cancelled); // each folder is a walk of its own
        QStringList folders{item.path + paths::Separator()};
        walk.GetSubDirectories2016(folders, true);
        out.paths << walk.AddFilesFromFolders(folders, request.pattern, callerTrap, request.line);
    }
    return out;
}
