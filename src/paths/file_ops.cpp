#include "paths/file_ops.h"

#include "paths/durable_write.h"

#include "paths/native_name.h"
#include "paths/path_rules.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#ifdef Q_OS_WIN
#include <chrono>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace paths {

fs::path ToFsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(BytesOfName(path).toStdString());
#endif
}

namespace {

// What is at the path: with followLinks, what a link there points to; without, the name's own entry.
fs::file_status StatusOf(const QString& path, bool followLinks = true)
{
    std::error_code ec;
    if (path.isEmpty())
        return fs::file_status(fs::file_type::not_found);
    return followLinks ? fs::status(ToFsPath(path), ec) : fs::symlink_status(ToFsPath(path), ec);
}

} // namespace

bool OpenRegularFile(QFile& file, const QString& path)
{
#ifdef Q_OS_WIN
    if (!fs::is_regular_file(StatusOf(path)))
        return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
#else
    const int fd = ::open(ToFsPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#endif
}

namespace {

#ifndef Q_OS_WIN
// A new temporary file in a folder, made with O_EXCL so that nothing already there (a link included)
// is opened. Closed, and removed unless it was renamed into place, when it goes.
class TemporaryFile
{
public:
    explicit TemporaryFile(const fs::path& folder)
        : m_fd(CreateTemporaryIn(folder, ".tw", m_name)), m_made(m_fd >= 0)
    {
    }
    ~TemporaryFile()
    {
        Close();
        if (m_made && !m_placed)
            ::unlink(m_name.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd; }

    // The errno of closing it, or 0.
    int Close()
    {
        if (m_fd < 0)
            return 0;
        return ::close(std::exchange(m_fd, -1)) == 0 ? 0 : errno;
    }

    // Closes it and renames it to target; the errno of the first failure, or 0. rename() replaces the
    // entry of that name, a link included, and never writes where a link points.
    int RenameTo(const fs::path& target)
    {
        if (const int error = Close())
            return error;
        if (::rename(m_name.c_str(), target.c_str()) != 0)
            return errno;
        m_placed = true;
        return 0;
    }

private:
    fs::path m_name;
    int m_fd;
    const bool m_made; // m_name is a file this made, not one found there
    bool m_placed = false;
};
#endif

} // namespace

PathKind KindOf(const QString& path)
{
    const auto status = StatusOf(path);
    if (fs::is_regular_file(status))
        return PathKind::File;
    if (fs::is_directory(status))
        return PathKind::Folder;
    return fs::exists(status) ? PathKind::Other : PathKind::Missing;
}

bool PathExists(const QString& path)
{
    const PathKind kind = KindOf(path);
    return kind == PathKind::File || kind == PathKind::Folder;
}

bool IsExistingFile(const QString& path)
{
    return KindOf(path) == PathKind::File;
}

FileIdentity IdentityOf(const QString& path)
{
    FileIdentity identity;
    if (path.isEmpty())
        return identity;
#ifdef Q_OS_WIN
    std::error_code ec;
    const fs::path p = ToFsPath(path);
    if (!fs::exists(p, ec) || ec)
        return identity;
    identity.exists = true;
    if (fs::is_regular_file(p, ec))
        identity.size = std::int64_t(fs::file_size(p, ec));
    identity.modifiedNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(fs::last_write_time(p, ec).time_since_epoch())
            .count();
#else
    struct stat info
    {
    };
    if (::stat(ToFsPath(path).c_str(), &info) != 0)
        return identity;
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
#endif
    return identity;
}

bool FolderExists(const QString& path)
{
    return KindOf(path) == PathKind::Folder;
}

bool SameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    std::error_code ec;
    const bool same = fs::equivalent(ToFsPath(a), ToFsPath(b), ec);
    return !ec && same;
}

QString SystemMessage(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

FileResult Failed(int error)
{
    return {false, SystemMessage(error)};
}

FileResult ReplaceFile(const QString& target, const std::function<bool(QFileDevice&)>& write)
{
#ifdef Q_OS_WIN
    // QSaveFile writes where a link at the target points; the link goes first, so the file takes its name.
    std::error_code ec;
    const fs::path name = ToFsPath(target);
    if (fs::is_symlink(fs::symlink_status(name, ec)) && !fs::remove(name, ec))
        return {false, QString::fromStdString(ec.message())};
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || !write(out)) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return {false, reason};
    }
    return out.commit() ? FileResult{} : FileResult{false, out.errorString()};
#else
    const fs::path final = ToFsPath(target);
    const fs::path folder = final.has_parent_path() ? final.parent_path() : fs::path(".");
    TemporaryFile temporary(folder);
    if (temporary.fd() < 0)
        return Failed(errno);
    int error = 0;
    // The mode of the file of that name, never that of a file a link there points to.
    struct stat existing
    {
    };
    if (::lstat(final.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(temporary.fd(), existing.st_mode & 07777);
    {
        // Unbuffered: a failing write is seen, with its errno, where it happens.
        QFile file;
        if (!file.open(temporary.fd(), QIODevice::WriteOnly | QIODevice::Unbuffered,
                       QFileDevice::DontCloseHandle))
            error = EIO;
        else if (errno = 0; !write(file) || file.error() != QFileDevice::NoError)
            error = errno != 0 ? errno : EIO;
    }
    if (error == 0 && ::fsync(temporary.fd()) != 0)
        error = errno;
    if (error == 0)
        error = temporary.RenameTo(final);
    if (error != 0)
        return Failed(error);
    SyncFolder(folder);
    return {};
#endif
}

FileResult CopyFileChecked(const QString& source, const QString& target)
{
    if (source.trimmed().isEmpty() || target.trimmed().isEmpty())
        return Failed(ENOENT);
    const QString from = CollapseBackslashes(source);
    const QString to = CollapseBackslashes(target);
    // "?" and "*" are taken as they stand: Linux names may hold them, and where they are wildcards no
    // file has such a name, so the source is not an existing file and nothing is copied.
    if (!IsExistingFile(from) || !FolderExists(FolderOf(to)))
        return Failed(ENOENT);
    return CopyFileOver(from, to);
}

FileResult CopyFileOver(const QString& source, const QString& target)
{
    // The target is judged by its name: a link there is replaced like a missing file, whatever it points
    // to, so a link planted in a shared folder never leads the copy onto someone's file.
    const auto targetStatus = StatusOf(target, false);
    const bool link = fs::is_symlink(targetStatus);
    if (!link && SameFile(source, target))
        return {};
    if (fs::is_directory(targetStatus))
        return Failed(EISDIR);
    if (fs::exists(targetStatus) && !link && !fs::is_regular_file(targetStatus))
        return {false, QStringLiteral("Not a regular file")};
    // Write-protection is read from the mode bits, so it holds for every user, the superuser included.
    if (fs::is_regular_file(targetStatus) &&
        (targetStatus.permissions() & fs::perms::owner_write) == fs::perms::none)
        return Failed(EACCES);

    QFile in;
    errno = 0;
    if (!OpenRegularFile(in, source))
        return Failed(errno != 0 ? errno : EINVAL);
    return ReplaceFile(target, [&](QFileDevice& out) {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 got = in.read(buffer.data(), buffer.size());
            if (got <= 0)
                return got == 0;
            if (out.write(buffer.constData(), got) != got)
                return false;
        }
    });
}

void DeleteFileQuietly(const QString& path)
{
    if (!IsExistingFile(path))
        return;
    if (QFile::remove(path))
        return;
    try {
        ForceDeleteFile(path);
    } catch (const std::system_error&) {
        // A file that cannot be deleted stays; the caller has nothing to report.
    }
}

void ForceDeleteFile(const QString& path)
{
    const fs::path p = ToFsPath(path);
    std::error_code ec;
    const auto status = fs::symlink_status(p, ec);
    if (ec)
        throw std::system_error(ec);
    if (fs::is_directory(status))
        throw std::system_error(std::make_error_code(std::errc::is_a_directory));
    if (!IsExistingFile(path))
        throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    if (fs::remove(p, ec))
        return;
    const std::error_code first = ec;
    // A link's own entry has no permissions to change here; changing them would reach its target.
    if (fs::is_symlink(status))
        throw std::system_error(first);
    // A read-only file: make it writable and try once more; put its protection back if that fails too.
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec)
        throw std::system_error(first);
    if (fs::remove(p, ec) && !ec)
        return;
    std::error_code ignored;
    fs::permissions(p, status.permissions(), fs::perm_options::replace, ignored);
    throw std::system_error(ec ? ec : first);
}

} // namespace paths
