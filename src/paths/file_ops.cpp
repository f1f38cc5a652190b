#include "paths/file_ops.h"

#include "paths/path_rules.h"

#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace paths {

fs::path ToFsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

namespace {

fs::file_status StatusOf(const QString& path)
{
    std::error_code ec;
    if (path.isEmpty())
        return fs::file_status(fs::file_type::not_found);
    return fs::status(ToFsPath(path), ec);
}

} // namespace

bool PathExists(const QString& path)
{
    return fs::exists(StatusOf(path));
}

bool IsExistingFile(const QString& path)
{
    const auto status = StatusOf(path);
    return fs::exists(status) && !fs::is_directory(status);
}

bool FolderExists(const QString& path)
{
    return fs::is_directory(StatusOf(path));
}

bool SameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    std::error_code ec;
    const bool same = fs::equivalent(ToFsPath(a), ToFsPath(b), ec);
    return !ec && same;
}

bool CopyFileChecked(const QString& source, const QString& target)
{
    if (source.trimmed().isEmpty() || target.trimmed().isEmpty())
        return false;
    const QString from = CollapseBackslashes(source);
    const QString to = CollapseBackslashes(target);
    // "?" and "*" are taken as they stand: Linux names may hold them, and where they are wildcards no
    // file has such a name, so the source is not an existing file and nothing is copied.
    if (!IsExistingFile(from) || !FolderExists(FolderOf(to)))
        return false;
    return CopyFileOver(from, to);
}

bool CopyFileOver(const QString& source, const QString& target)
{
    if (SameFile(source, target))
        return true;
    const auto targetStatus = StatusOf(target);
    if (fs::is_directory(targetStatus))
        return false;
    // Write-protection is read from the mode bits, so it holds for every user, the superuser included.
    if (fs::exists(targetStatus) && (targetStatus.permissions() & fs::perms::owner_write) == fs::perms::none)
        return false;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0) {
            out.cancelWriting();
            break;
        }
        if (got == 0)
            break;
        if (out.write(buffer.constData(), got) != got) {
            out.cancelWriting();
            break;
        }
    }
    return out.commit();
}

void DeleteFileQuietly(const QString& path)
{
    if (path.isEmpty() || FolderExists(path))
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
    if (fs::remove(p, ec))
        return;
    // A read-only file: make it writable and try once more.
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
    if (!fs::remove(p, ec) || ec)
        throw std::system_error(ec ? ec : std::make_error_code(std::errc::permission_denied));
}

} // namespace paths
