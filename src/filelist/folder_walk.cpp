#include "filelist/folder_walk.h"

#include "paths/file_ops.h"
#include "paths/path_rules.h"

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

int FolderWalk::attributesOf(const QString& path, int known) const
{
    return m_attributes ? m_attributes(path) : known;
}

bool FolderWalk::mayLookInto(const QString& folder) const
{
    if (IsRootFolder(folder))
        return true;
    const int value = m_attributes ? m_attributes(folder) : FileAttributes(folder);
    return value != kHiddenSystemFolder && value != kHiddenSystemAlias;
}

void FolderWalk::GetSubDirectories2016(QStringList& folders, bool recurse)
{
    DeferredTrap trap(m_failures, kWalkLocation);
    const QChar separator = paths::Separator();
    QStringList found;
    const QStringList pass = folders; // folders that cannot be opened leave the list during the pass
    for (const QString& f : pass) {
        if (cancelled())
            return;
        if (trap.Test(kTestExists, [&] { return !paths::FolderExists(f); }))
            continue;
        if (trap.Test(kTestLength, [&] { return PathTooLong(f); }))
            continue;
        if (!trap.Test(kTestLookInto, [&] { return mayLookInto(f); }))
            continue;
        if (const auto self = IdentityOf(f))
            m_seen.insert(*self);

        const SubfolderListing listing = ListSubfolders(f);
        for (const Subfolder& sub : listing.subfolders) {
            // NameHasBadChars covers "?".
            if (NameTooLong(sub.name) || NameHasBadChars(sub.name) || sub.name == QLatin1String(".") ||
                sub.name == QLatin1String(".."))
                continue;
            if (m_seen.contains(sub.identity)) // reached before, through a link: walking it again would loop
                continue;
            m_seen.insert(sub.identity);
            found << f + sub.name + separator;
        }
        if (listing.end == ListingEnd::Refused)
            folders.removeOne(f); // f and its files drop out; a listing broken off later keeps what it found
    }

    if (recurse && !found.isEmpty())
        GetSubDirectories2016(found, true);

    for (const QString& g : found) {
        if (cancelled())
            return;
        if (trap.Test(kTestFoundExists, [&] { return paths::FolderExists(g); }) &&
            trap.Test(kTestFoundLookInto, [&] { return mayLookInto(g); }))
            folders << g;
    }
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
        callerTrap.Step(callerLine, [&] { files = ListFolderFileEntries(d, pattern); });
        for (const FolderFile& file : files) {
            if (file.name.startsWith(QLatin1Char('~')))
                continue;
            const QString path = d + separator + file.name;
            callerTrap.Step(callerLine, [&] {
                if (attributesOf(path, file.attributes) != kHiddenArchive)
                    added << paths::CollapseBackslashes(path);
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
