#include "filelist/folder_listing.h"

#include "paths/path_rules.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#ifdef Q_OS_UNIX
#include <climits>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

fs::path ToFsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

// The entry's name as text, or nothing when the text would not lead back to the same file (bytes that
// are not valid in the file system's encoding): such a name cannot be handed on as a path.
std::optional<QString> NameOf(const fs::path& path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.filename().native());
#else
    const QByteArray raw = QByteArray::fromStdString(path.filename().native());
    QString name = QFile::decodeName(raw);
    if (name.contains(QChar::ReplacementCharacter) && QFile::encodeName(name) != raw)
        return std::nullopt;
    return name;
#endif
}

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

int AttributesFrom(const QString& name, const fs::file_status& target, bool isLink)
{
    int value = 0;
    if (name.startsWith(QLatin1Char('.')))
        value |= HiddenAttribute;
    if (isLink)
        value |= AliasAttribute;
    if (!fs::exists(target))
        return value; // a link to nothing
    if (fs::is_directory(target))
        value |= DirectoryAttribute;
    else if (fs::is_regular_file(target))
        value |= ArchiveAttribute;
    if ((target.permissions() & fs::perms::owner_write) == fs::perms::none)
        value |= ReadOnlyAttribute;
    return value;
}

bool IdentityOfPath(const fs::path& path, FolderIdentity& id)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
#else
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    if (ec)
        return false;
    id = {0, std::hash<fs::path::string_type>{}(canonical.native())};
    return true;
#endif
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
    if (path.isEmpty())
        return kNoAttributes;
    const fs::path p = ToFsPath(path);
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(p, ec);
    if (ec || !fs::exists(own))
        return kNoAttributes;
    const bool isLink = fs::is_symlink(own);
    const fs::file_status target = isLink ? fs::status(p, ec) : own;
    QString name = path;
    while (name.size() > 1 && name.endsWith(paths::Separator()))
        name.chop(1);
    return AttributesFrom(paths::FileNameOf(name), target, isLink);
}

std::optional<FolderIdentity> IdentityOf(const QString& path)
{
    FolderIdentity id;
    if (path.isEmpty() || !IdentityOfPath(ToFsPath(path), id))
        return std::nullopt;
    return id;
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
    return QFile::encodeName(path).size() >= PATH_MAX;
#else
    return path.size() >= 260;
#endif
}

bool NameTooLong(const QString& name)
{
#ifdef Q_OS_UNIX
    return QFile::encodeName(name).size() > NAME_MAX;
#else
    return name.size() >= 260;
#endif
}

SubfolderListing ListSubfolders(const QString& folder)
{
    SubfolderListing out;
    std::error_code ec;
    fs::directory_iterator it(ToFsPath(folder), ec);
    if (ec) {
        out.end = IsRefusal(ec) ? ListingEnd::Refused : ListingEnd::Failed;
        return out;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_directory(typeEc)) // follows links; a link to nothing or a loop is no folder
            continue;
        const auto name = NameOf(it->path());
        FolderIdentity id;
        if (name && IdentityOfPath(it->path(), id))
            out.subfolders.append({*name, id});
    }
    if (ec)
        out.end = ListingEnd::Failed;
    SortByName(out.subfolders);
    return out;
}

QList<FolderFile> ListFolderFileEntries(const QString& folder, const QString& pattern)
{
    QList<FolderFile> out;
    QString dir = folder;
    if (!dir.endsWith(paths::Separator()))
        dir += paths::Separator();
    std::error_code ec;
    fs::directory_iterator it(ToFsPath(dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const auto name = NameOf(it->path());
        if (!name || !MatchesWildcard(*name, pattern))
            continue;
        std::error_code statusEc;
        const fs::file_status target = it->status(statusEc);
        if (statusEc || !fs::exists(target) || fs::is_directory(target))
            continue;
        out.append({*name, AttributesFrom(*name, target, it->is_symlink(statusEc))});
    }
    SortByName(out);
    return out;
}

QStringList ListFolderFiles(const QString& folder, const QString& pattern)
{
    QStringList names;
    for (const FolderFile& file : ListFolderFileEntries(folder, pattern))
        names << file.name;
    return names;
}
