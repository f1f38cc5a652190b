/*
 * Low-level steps for replacing a file durably: create a new temporary file exclusively, write all
 * of it and flush it to disk, rename it without overwriting, then flush the folder. The functions
 * hold no state. Each reports failure as a std::error_code in the generic category, taken from
 * errno or mapped from the Windows error.
 */
#include "paths/durable_write.h"

#include "paths/file_ops.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cstdio> // renameat2
#include <fcntl.h>
#include <unistd.h>
#endif

namespace paths {

namespace {

// This must be called right after the failing call, before anything else can change errno.
std::error_code LastError()
{
    return {errno, std::generic_category()};
}

} // namespace

#ifndef Q_OS_WIN
int CreateTemporaryIn(const std::filesystem::path& folder, const char* prefix, std::filesystem::path& name)
{
    // sizeof counts the terminating NUL, so bounded(62) never picks it.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Only a taken name leads to another try; any other error returns -1 with its errno. After 100
    // taken names, errno is the last EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string leaf = prefix;
        for (int i = 0; i < 8; ++i)
            leaf += kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
        name = folder / (leaf + ".tmp");
        // O_EXCL fails on any existing entry, a dangling link included. The mode 0666 is then
        // narrowed by umask.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}
#endif

std::error_code WriteAndSync(QFile& file, QByteArrayView data)
{
    // Writing the descriptor directly bypasses QFile's buffer, hence the precondition that nothing
    // is buffered.
    const int fd = file.handle();
    if (fd < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    const char* at = data.data();
    qsizetype left = data.size();
    while (left > 0) {
#ifdef Q_OS_WIN
        // _write takes an unsigned int count, so the data goes in chunks of at most 1 GiB.
        const int chunk = int(std::min<qsizetype>(left, 1 << 30));
        const int written = ::_write(fd, at, unsigned(chunk));
#else
        // A short write leaves the rest for the next pass, starting at the advanced pointer.
        const ssize_t written = ::write(fd, at, size_t(left));
#endif
        if (written < 0) {
            // An interrupted call wrote nothing, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (written == 0) // a file that takes nothing more: the disk is full
            return std::make_error_code(std::errc::no_space_on_device);
        at += written;
        left -= written;
    }
#ifdef Q_OS_WIN
    if (::_commit(fd) != 0)
        return LastError();
#else
    // The data must reach the disk before any rename makes it visible under the final name.
    if (::fsync(fd) != 0)
        return LastError();
#endif
    return {};
}

std::error_code SyncFolder(const QString& folder)
{
    // An empty folder stands for the current directory, where a bare file name lives.
    return SyncFolder(ToFsPath(folder.isEmpty() ? QStringLiteral(".") : folder));
}

std::error_code SyncFolder(const std::filesystem::path& folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    // Treated as success.
    return {};
#else
    // O_DIRECTORY makes the open fail for anything that is not a folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return LastError();
    std::error_code error;
    if (::fsync(fd) != 0)
        error = LastError();
    ::close(fd);
    return error;
#endif
}

std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists;
    // MOVEFILE_WRITE_THROUGH returns only after the move is flushed.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return {};
    const DWORD error = GetLastError();
    // Every other Windows error becomes EIO.
    return {error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EIO,
            std::generic_category()};
#else
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    // These errors mean the kernel or file system lacks RENAME_NOREPLACE; any other error, EEXIST
    // included, is returned.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return LastError();
    // Network and older file systems: a link fails on any entry at the name, atomically as well.
    if (::link(from.c_str(), to.c_str()) != 0)
        return LastError();
    ::unlink(from.c_str());
    return {};
#endif
}

} // namespace paths
