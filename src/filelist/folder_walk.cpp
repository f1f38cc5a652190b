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

bool FolderWalk::mayLookInto(const QString& folder) const
{
    // Without the system bit, which Linux lacks, no folder can have either value.
    if (!m_attributes || IsRootFolder(folder))
        return true;
    const int value = m_attributes(folder);
    return value != kHiddenSystemFolder && value != kHiddenSystemAlias;
}

bool FolderWalk::isHiddenArchive(const QString& path, const FolderFile& file) const
{
    return m_attributes ? m_attributes(path) == kHiddenArchive : file.hiddenArchive;
}

void FolderWalk::GetSubDirectories2016(QStringList& folders, bool recurse)
{
    // Folders below are marked as met when they are found; the start folders here.
    for (const QString& f : folders)
        if (const auto start = IdentityOf(f))
            m_seen.insert(*start);
    folders << foldersBelow(folders, recurse);
}

QStringList FolderWalk::foldersBelow(QStringList& level, bool recurse)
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
        if (!trap.Test(kTestLookInto, [&] { return mayLookInto(f); }))
            continue;

        FolderContents listing = ReadFolder(f);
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
            level.removeOne(f); // f and its files drop out; a listing broken off later keeps what it found
        else
            m_files.insert(f, std::move(listing.files)); // one reading serves both steps
    }

    // The deeper levels come back tested, so each folder is tested once, on the way back from its level.
    const QStringList deeper = recurse && !found.isEmpty() ? foldersBelow(found, true) : QStringList();
    QStringList below;
    for (const QString& g : found) {
        if (cancelled())
            return {};
        if (trap.Test(kTestFoundExists, [&] { return paths::FolderExists(g); }) &&
            trap.Test(kTestFoundLookInto, [&] { return mayLookInto(g); }))
            below << g;
    }
    return below + deeper;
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
            if (file.name.startsWith(QLatin1Char('~')) || !MatchesWildcard(file.name, pattern))
                continue;
            const QString path = d + separator + file.name;
            callerTrap.Step(callerLine, [&] {
                if (!isHiddenArchive(path, file))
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
