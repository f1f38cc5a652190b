/*
 * Lists a folder's entries one at a time, leaving out "." and "..". Each entry's kind comes from
 * the listing itself; its name and full status are fetched on request. POSIX builds use opendir,
 * readdir and fstatat; other builds use std::filesystem. name, shownName and status describe the
 * entry of the last next() that returned true.
 */
#include "filelist/directory_reader.h"

#include "paths/native_name.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#else
#include <filesystem>
#endif

#ifdef Q_OS_UNIX

namespace {

EntryStatus FromStat(const struct stat& st)
{
    EntryStatus out;
    out.exists = true;
    out.isFolder = S_ISDIR(st.st_mode);
    out.isRegular = S_ISREG(st.st_mode);
    out.isLink = S_ISLNK(st.st_mode);
    // Only the owner's write bit, not whether this process may write.
    out.ownerWritable = (st.st_mode & S_IWUSR) != 0;
    // Device and inode together identify the file, so two paths to one file compare equal.
    out.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return out;
}

} // namespace

EntryStatus StatusOf(const QString& path, bool followLinks)
{
    struct stat st;
    const QByteArray encoded = paths::BytesOfName(path);
    // The empty path is refused before any system call. followLinks chooses stat, which reports
    // the target, or lstat, which reports a link itself.
    if (path.isEmpty() ||
        (followLinks ? ::stat(encoded.constData(), &st) : ::lstat(encoded.constData(), &st)) != 0)
        return {};
    return FromStat(st);
}

struct DirectoryReader::Handle
{
    DIR* dir = nullptr;
    // Stays valid only until the next readdir or closedir on dir.
    const char* name = nullptr; // of the current entry, owned by dir
    ~Handle()
    {
        if (dir)
            ::closedir(dir);
    }
};

DirectoryReader::DirectoryReader(const QString& folder) : m_handle(std::make_unique<Handle>())
{
    m_handle->dir = ::opendir(paths::BytesOfName(folder).constData());
    // On failure the errno is kept in m_error, and next() then returns false at once.
    if (!m_handle->dir)
        m_error = std::error_code(errno, std::generic_category());
}

DirectoryReader::~DirectoryReader() = default;

bool DirectoryReader::next()
{
    if (!m_handle->dir)
        return false;
    for (;;) {
        // readdir returns null both at the end and on error; only an errno reset beforehand tells
        // the two apart.
        errno = 0;
        const dirent* entry = ::readdir(m_handle->dir);
        if (!entry) {
            if (errno != 0)
                m_error = std::error_code(errno, std::generic_category());
            return false;
        }
        const char* n = entry->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        m_handle->name = n;
        switch (entry->d_type) {
        case DT_DIR:
            m_kind = Kind::Folder;
            break;
        case DT_REG:
            m_kind = Kind::File;
            break;
        case DT_LNK:
            m_kind = Kind::Link;
            break;
        // Some file systems give no type; the caller must use status() to learn it.
        case DT_UNKNOWN:
            m_kind = Kind::Unknown;
            break;
        default:
            // Sockets, pipes and devices.
            m_kind = Kind::Other;
        }
        return true;
    }
}

std::optional<QString> DirectoryReader::name() const
{
    const QString name = paths::NameFromBytes(QByteArray(m_handle->name));
    // Names that are not text by IsTextName give nothing; shownName still gives a form to display.
    if (!paths::IsTextName(name))
        return std::nullopt;
    return name;
}

QString DirectoryReader::shownName() const
{
    return paths::ShownName(paths::NameFromBytes(QByteArray(m_handle->name)));
}

EntryStatus DirectoryReader::status() const
{
    struct stat st;
    // Flags 0 follow links, and the name is taken relative to the open folder.
    if (::fstatat(::dirfd(m_handle->dir), m_handle->name, &st, 0) != 0)
        return {};
    return FromStat(st);
}

#else // the same through the standard library, where there is no POSIX

namespace fs = std::filesystem;

namespace {

EntryStatus FromFsStatus(const fs::path& path, const fs::file_status& st)
{
    EntryStatus out;
    // A missing entry returns early with only exists set.
    out.exists = fs::exists(st);
    if (!out.exists)
        return out;
    out.isFolder = fs::is_directory(st);
    out.isRegular = fs::is_regular_file(st);
    out.isLink = fs::is_symlink(st);
    out.ownerWritable = (st.permissions() & fs::perms::owner_write) != fs::perms::none;
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    // Without a canonical path the identity stays as default-constructed. Device is 0, so only the
    // path hash tells files apart.
    if (!ec)
        out.identity = {0, std::hash<fs::path::string_type>{}(canonical.native())};
    return out;
}

} // namespace

EntryStatus StatusOf(const QString& path, bool followLinks)
{
    if (path.isEmpty())
        return {};
    const fs::path p(path.toStdWString());
    std::error_code ec;
    // With the error_code forms, any error reported gives the empty status instead of throwing.
    const fs::file_status st = followLinks ? fs::status(p, ec) : fs::symlink_status(p, ec);
    return ec ? EntryStatus{} : FromFsStatus(p, st);
}

struct DirectoryReader::Handle
{
    fs::directory_iterator it;
    // The iterator already stands on the first entry once built, so the first next() must not
    // advance it.
    bool started = false;
};

DirectoryReader::DirectoryReader(const QString& folder) : m_handle(std::make_unique<Handle>())
{
    m_handle->it = fs::directory_iterator(fs::path(folder.toStdWString()), m_error);
}

DirectoryReader::~DirectoryReader() = default;

bool DirectoryReader::next()
{
    // Also stops after a failed open, whose error the constructor left in m_error.
    if (m_error)
        return false;
    if (m_handle->started)
        m_handle->it.increment(m_error);
    m_handle->started = true;
    if (m_error || m_handle->it == fs::directory_iterator())
        return false;
    std::error_code ec;
    // The link test comes first, so a link to a folder is reported as Link, as the POSIX branch
    // reports it. Errors of these tests are ignored, and this branch never gives Kind::Unknown.
    m_kind = m_handle->it->is_symlink(ec)        ? Kind::Link
             : m_handle->it->is_directory(ec)    ? Kind::Folder
             : m_handle->it->is_regular_file(ec) ? Kind::File
                                                 : Kind::Other;
    return true;
}

std::optional<QString> DirectoryReader::name() const
{
    return QString::fromStdWString(m_handle->it->path().filename().native());
}

QString DirectoryReader::shownName() const
{
    // name() here always holds a value.
    return *name();
}

EntryStatus DirectoryReader::status() const
{
    std::error_code ec;
    // directory_entry::status follows links, as fstatat does in the POSIX branch.
    const fs::file_status st = m_handle->it->status(ec);
    return ec ? EntryStatus{} : FromFsStatus(m_handle->it->path(), st);
}

#endif
