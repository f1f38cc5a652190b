#include "settings/settings_store.h"

#include "base/app_error.h"
#include "base/error_trap.h"
#include "base/product_info.h"
#include "paths/file_ops.h"
#include "paths/native_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Nothing, a regular file, or a link that ends at one or at nothing yet. A loop of links, a folder, a
// named pipe or a device is left alone: opening a pipe would wait for a writer, and writing in place of
// any of them would destroy what stands there.
bool UsablePath(const QString& path)
{
    std::error_code ec;
    const fs::file_type type = fs::status(paths::ToFsPath(path), ec).type();
    return type == fs::file_type::not_found || type == fs::file_type::regular;
}

// The whole file; empty when nothing is there (a link to nothing included), nothing when it cannot be
// read.
std::optional<QByteArray> ReadWhole(const QString& path)
{
    QFile file;
    if (paths::OpenRegularFile(file, path)) {
        QByteArray content = file.readAll();
        return file.error() == QFileDevice::NoError ? std::optional(content) : std::nullopt;
    }
    std::error_code ec;
    if (fs::status(paths::ToFsPath(path), ec).type() == fs::file_type::not_found)
        return QByteArray();
    return std::nullopt;
}

// A file made read-only keeps its settings: the replacing rename would not ask. Read from the mode
// bits, so that it holds for the superuser too.
bool WriteProtected(const QString& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(paths::ToFsPath(path), ec);
    return fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Where a link at path leads, through every link on the way: a link is written through, never replaced.
// The path itself when it is no link.
QString WrittenPath(const QString& path)
{
    fs::path at = paths::ToFsPath(path);
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec)))
            break;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec)
            break;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return paths::NameFromBytes(QByteArray::fromStdString(at.string()));
}

#ifndef Q_OS_WIN
// The file name of the executable running as pid, as QLockFile names a lock's owner; empty when it
// cannot be told (no such process, or one of another user).
std::string ProgramName(pid_t pid)
{
    std::error_code ec;
    std::string exe = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", ec).string();
    // A program whose file was replaced by an update while it ran is still the same program.
    constexpr std::string_view kReplaced = " (deleted)";
    if (exe.ends_with(kReplaced))
        exe.resize(exe.size() - kReplaced.size());
    return ec ? std::string() : fs::path(exe).filename().string();
}

enum class LockOwner { Live, Gone, NotYetNamed };

// Whose lock it is, by what QLockFile writes in it: process id, program, host name, machine id and boot
// id, a line each. Only a running copy of this program on this machine since its last start holds it;
// anything else (what a crash left, a lock from another machine sharing the home, a process id now
// used by another program) would keep QLockFile waiting half a minute for nothing.
LockOwner OwnerOf(const QByteArray& content)
{
    const QList<QByteArray> lines = content.split('\n');
    bool number = false;
    const qint64 pid = lines.value(0).toLongLong(&number);
    // Up to the end of the host name's line; a crash can leave zero bytes or nothing at all.
    if (lines.size() < 4 || !number || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return LockOwner::NotYetNamed;
    const QByteArray machine = lines[3];
    const QByteArray boot = lines.value(4);
    if (QString::fromUtf8(lines[2]) != QSysInfo::machineHostName() ||
        (!machine.isEmpty() && machine != QSysInfo::machineUniqueId()) ||
        (!boot.isEmpty() && boot != QSysInfo::bootUniqueId()))
        return LockOwner::Gone;
    // This process writes the file only while it holds the lock (another thread of it might, which
    // RemoveLock tells by its flock).
    if (pid == ::getpid() || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
        return LockOwner::Gone;
    const std::string mine = ProgramName(::getpid());
    return mine.empty() || ProgramName(pid_t(pid)) == mine ? LockOwner::Live : LockOwner::Gone;
}

// Removes the lock open as file unless a writer holds it after all: QLockFile keeps an flock on its lock
// while it is live, and a file put at the path since it was read is someone else's.
void RemoveLock(const QFile& file, const fs::path& path)
{
    struct stat opened
    {
    };
    struct stat named
    {
    };
    if ((::flock(file.handle(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) &&
        ::fstat(file.handle(), &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        ::unlink(path.c_str());
}
#endif

// The writer's lock beside the file: nothing, or a regular file. One that is not a live lock of this
// program on this machine is removed within kStaleEmptyLockSeconds, so that a write does not wait half
// a minute for QLockFile to call it stale: at once when its content says so, after a wait when it names
// no owner yet (a writer between making it and writing in it takes a moment).
bool UsableLock(const QString& path)
{
    const fs::path lock = paths::ToFsPath(path);
    const auto patience = std::chrono::seconds(SettingsStore::kStaleEmptyLockSeconds);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        std::error_code ec;
        const auto status = fs::symlink_status(lock, ec);
        if (status.type() == fs::file_type::not_found)
            return true;
        if (!fs::is_regular_file(status))
            return false;
#ifdef Q_OS_WIN
        // A live lock is held open without leave to delete it, so only one that is not can go.
        Q_UNUSED(deadline);
        fs::remove(lock, ec);
        return true;
#else
        QFile file;
        if (!paths::OpenRegularFile(file, path))
            return true; // gone meanwhile, or unreadable: QLockFile judges it
        switch (OwnerOf(file.read(4096))) {
        case LockOwner::Live:
            return true;
        case LockOwner::Gone:
            RemoveLock(file, lock);
            return true;
        case LockOwner::NotYetNamed:
            break;
        }
        const auto age = fs::file_time_type::clock::now() - fs::last_write_time(lock, ec);
        if (ec)
            return true;
        if (age > patience || std::chrono::steady_clock::now() > deadline) {
            RemoveLock(file, lock);
            return true;
        }
        file.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
#endif
    }
}

} // namespace

SettingsStore::SettingsStore()
    : m_fileName(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
                 product::kMakerName + QLatin1Char('/') + product::kProductName + QStringLiteral(".ini"))
{
    if (!FileUsable())
        return;
    if (const std::optional<QByteArray> content = ReadWhole(m_fileName))
        m_text = SettingsFileText(*content);
    else
        m_fileFailed = m_failed = true; // what cannot be read cannot be kept by a rewrite
}

bool SettingsStore::FileUsable()
{
    if (!m_fileFailed && !(UsablePath(m_fileName) && UsableLock(m_fileName + QStringLiteral(".lock"))))
        m_fileFailed = m_failed = true; // the values so far stay in m_text
    return !m_fileFailed;
}

bool SettingsStore::Save()
{
    if (!QDir().mkpath(QFileInfo(m_fileName).path()))
        return false;
    QLockFile lock(m_fileName + QStringLiteral(".lock"));
    if (!lock.lock())
        return false;
    // Another copy of the program, or a person, may have changed the file since it was read.
    const std::optional<QByteArray> content = ReadWhole(m_fileName);
    if (!content) {
        m_fileFailed = true;
        return false;
    }
    SettingsFileText now(*content);
    for (const auto& [key, text] : std::as_const(m_pending))
        now.setValue(key, text);
    const QByteArray written = now.content();
    if (written != *content) {
        const QString target = WrittenPath(m_fileName);
        if (WriteProtected(target) || !paths::ReplaceFile(target, [&](QFileDevice& out) {
                return out.write(written) == written.size();
            }))
            return false;
    }
    m_text = std::move(now);
    m_pending.clear();
    return true;
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::ReadSetting(const QString& key, const QString& defaultText) const
{
    const std::optional<QString> stored = m_text.value(key);
    NoteFailure();
    return stored.value_or(defaultText);
}

QString SettingsStore::ReadSetting(const QString& key, int defaultNumber) const
{
    return ReadSetting(key, QString::number(defaultNumber));
}

QString SettingsStore::ReadSetting(const QString& key, bool defaultFlag) const
{
    return ReadSetting(key, defaultFlag ? QStringLiteral("True") : QStringLiteral("False"));
}

void SettingsStore::WriteSetting(const QString& key, const QString& text)
{
    m_text.setValue(key, text);
    const auto same = std::find_if(m_pending.begin(), m_pending.end(),
                                   [&](const QPair<QString, QString>& write) { return write.first == key; });
    if (same != m_pending.end())
        same->second = text;
    else
        m_pending.append({key, text});
    if (FileUsable() && !Save())
        m_failed = true;
    NoteFailure();
    if (m_observer)
        m_observer(key, text);
}

void SettingsStore::NoteFailure() const
{
    if (m_failureReported || !m_failed)
        return;
    m_failureReported = ReportInRunningHandler(AppError::pathFileAccess(fileName()));
}

QString SettingsStore::fileName() const
{
    return m_fileName;
}
