#include "filelist/folder_listing.h"

#include "filelist/directory_reader.h"
#include "paths/native_name.h"
#include "paths/path_rules.h"

#include <QDir>
#include <QHash>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <climits>
#endif

namespace {

bool NameLessIgnoringCase(const QString& a, const QString& b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b; // names differing only in case keep one fixed order
}

template <typename Entry> void SortByName(QList<Entry>& entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return NameLessIgnoringCase(a.name, b.name); });
}

bool IsRefusal(const std::error_code& ec)
{
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
           ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

int AttributesFrom(const QString& name, const EntryStatus& target, bool isLink)
{
    int value = 0;
    if (name.startsWith(QLatin1Char('.')))
        value |= HiddenAttribute;
    if (isLink)
        value |= AliasAttribute;
    if (!target.exists)
        return value; // a link to nothing
    if (target.isFolder)
        value |= DirectoryAttribute;
    else if (target.isRegular)
        value |= ArchiveAttribute;
    if (!target.ownerWritable)
        value |= ReadOnlyAttribute;
    return value;
}

bool SameCharIgnoringCase(QChar a, QChar b)
{
    return a == b || a.toCaseFolded() == b.toCaseFolded();
}

bool MatchesWildcardExactly(QStringView name, QStringView pattern)
{
    qsizetype n = 0, p = 0, star = -1, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == QLatin1Char('?') || SameCharIgnoringCase(pattern[p], name[n]))) {
            ++n;
            ++p;
        } else if (star >= 0) { // let the last "*" take one more character
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace

size_t qHash(const FolderIdentity& id, size_t seed)
{
    return qHashMulti(seed, id.device, id.inode);
}

int FileAttributes(const QString& path)
{
    const EntryStatus own = StatusOf(path, false);
    if (!own.exists)
        return kNoAttributes;
    QString name = path;
    while (name.size() > 1 && name.endsWith(paths::Separator()))
        name.chop(1);
    return AttributesFrom(paths::FileNameOf(name), own.isLink ? StatusOf(path) : own, own.isLink);
}

std::optional<FolderIdentity> FolderIdentityOf(const QString& path)
{
    const EntryStatus status = StatusOf(path);
    if (!status.exists)
        return std::nullopt;
    return status.identity;
}

bool IsRootFolder(const QString& path)
{
    return !path.isEmpty() && QDir(path).isRoot();
}

bool NameHasBadChars(const QString& name)
{
    for (const QChar c : name) {
        ushort code = c.unicode();
#ifdef Q_OS_WIN
        // Windows hands such names on in its single-byte code page: what it lacks becomes "?".
        const QByteArray narrow = QString(c).toLocal8Bit();
        code = narrow.size() == 1 ? static_cast<uchar>(narrow[0]) : ushort('?');
#endif
        if (code < 32 || (code >= 127 && code <= 159) || code == '?' || code == QChar::ReplacementCharacter)
            return true;
    }
    return false;
}

bool MatchesWildcard(const QString& name, const QString& pattern)
{
    if (MatchesWildcardExactly(name, pattern))
        return true;
    return pattern.endsWith(QLatin1String(".*")) &&
           MatchesWildcardExactly(name, QStringView(pattern).chopped(2));
}

bool PathTooLong(const QString& path)
{
#ifdef Q_OS_UNIX
    return paths::BytesOfName(path).size() >= PATH_MAX;
#else
    return path.size() >= 260;
#endif
}

bool NameTooLong(const QString& name)
{
#ifdef Q_OS_UNIX
    return paths::BytesOfName(name).size() > NAME_MAX;
#else
    return name.size() >= 260;
#endif
}

FolderContents ReadFolder(const QString& folder)
{
    FolderContents out;
    DirectoryReader reader(folder);
    // A folder that may be read but not searched lists names whose files cannot be reached; once one
    // file has been reached, the kinds the folder records are trusted for the others.
    bool reachable = false;
    while (reader.next()) {
        const DirectoryReader::Kind kind = reader.kind();
        if (kind == DirectoryReader::Kind::Other) // pipes, sockets and devices are no files
            continue;
        const std::optional<QString> text = reader.name();
        const QString name = text ? *text : reader.shownName();
        // A regular file the folder records needs no look at the file itself; every other entry does.
        std::optional<EntryStatus> status;
        if (kind != DirectoryReader::Kind::File || !reachable) {
            status = reader.status();
            if (!status->exists) // a link to nothing, a loop of links, or a name that cannot be reached
                continue;
        }
        const bool isLink = kind == DirectoryReader::Kind::Link;
        if (status && status->isFolder) {
            out.subfolders.append({name, status->identity, isLink, text.has_value()});
            continue;
        }
        if (status && !status->isRegular)
            continue;
        reachable = true;
        // Only a hidden name can have the value 34; only then is the entry looked at.
        bool hiddenArchive = false;
        if (name.startsWith(QLatin1Char('.'))) {
            if (!status)
                status = reader.status();
            hiddenArchive = AttributesFrom(name, *status, isLink) == (HiddenAttribute | ArchiveAttribute);
        }
        out.files.append({name, hiddenArchive, text.has_value()});
    }
    if (const std::error_code ec = reader.error())
        out.end = IsRefusal(ec) ? ListingEnd::Refused : ListingEnd::Failed;
    SortByName(out.subfolders);
    SortByName(out.files);
    return out;
}

QList<FolderFile> ListFolderFileEntries(const QString& folder, const QString& pattern)
{
    QString dir = folder;
    if (!dir.endsWith(paths::Separator()))
        dir += paths::Separator();
    QList<FolderFile> files = ReadFolder(dir).files;
    files.removeIf([&](const FolderFile& file) { return !MatchesWildcard(file.name, pattern); });
    return files;
}

QStringList ListFolderFiles(const QString& folder, const QString& pattern)
{
    QStringList names;
    for (const FolderFile& file : ListFolderFileEntries(folder, pattern))
        if (file.textName)
            names << file.name;
    return names;
}
