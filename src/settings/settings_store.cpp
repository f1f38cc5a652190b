#include "settings/settings_store.h"

#include "base/app_error.h"
#include "base/error_trap.h"
#include "base/product_info.h"
#include "paths/file_ops.h"

#include <QFile>
#include <QIODevice>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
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

// The settings file is read and written here rather than by QSettings' INI parser, which turns commas
// into lists, cuts a value at ";" and reads typed UTF-8 as "?". One value per line, "key=value",
// under "[General]"; the value is plain UTF-8 with "%XX" for the bytes a line cannot carry as they are:
// "%" and '"', control characters (codes 1..31, 127..159, as the sample record holds them) and blanks
// at either end. Older files, every value "%XX"-escaped and blanks-around quoted, read the same way.

bool Escaped(const QByteArray& utf8, qsizetype i, qsizetype firstInner, qsizetype endInner)
{
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == ' ')
        return i < firstInner || i >= endInner;
    if (c == '%' || c == '"' || c < 0x20 || c == 0x7F)
        return true;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    const auto previous = i > 0 ? static_cast<unsigned char>(utf8[i - 1]) : 0;
    return (c == 0xC2 && next >= 0x80 && next <= 0x9F) || (previous == 0xC2 && c >= 0x80 && c <= 0x9F);
}

QByteArray EncodeValue(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    qsizetype firstInner = 0;
    while (firstInner < utf8.size() && utf8[firstInner] == ' ')
        ++firstInner;
    qsizetype endInner = utf8.size();
    while (endInner > firstInner && utf8[endInner - 1] == ' ')
        --endInner;
    QByteArray out;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (Escaped(utf8, i, firstInner, endInner))
            out +=
                '%' +
                QByteArray::number(static_cast<unsigned char>(utf8[i]), 16).rightJustified(2, '0').toUpper();
        else
            out += utf8[i];
    }
    return out;
}

QString DecodeValue(QByteArray value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

bool ReadSettingsFile(QIODevice& device, QSettings::SettingsMap& map)
{
    QByteArray content = device.readAll();
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    QString section;
    for (const QByteArray& raw : content.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = QString::fromUtf8(line.mid(1, line.size() - 2).trimmed());
            if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const qsizetype sign = line.indexOf('=');
        if (sign <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(sign).trimmed());
        map.insert(section.isEmpty() ? key : section + QLatin1Char('/') + key,
                   DecodeValue(line.mid(sign + 1)));
    }
    return true;
}

bool WriteSettingsFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    // Keys of the first level under "[General]", then every other section; the map keeps them sorted.
    QMap<QString, QByteArray> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QStringLiteral("General") : it.key().left(slash);
        sections[section] +=
            it.key().mid(slash + 1).toUtf8() + '=' + EncodeValue(it.value().toString()) + '\n';
    }
    QByteArray out;
    if (sections.contains(QStringLiteral("General")))
        out += "[General]\n" + sections.take(QStringLiteral("General"));
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        out += (out.isEmpty() ? "[" : "\n[") + it.key().toUtf8() + "]\n" + it.value();
    return device.write(out) == out.size();
}

QSettings::Format SettingsFileFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), ReadSettingsFile, WriteSettingsFile);
    return format;
}

namespace fs = std::filesystem;

// Nothing, or a regular file (a link to one counts): opening a named pipe would wait for a writer, and
// replacing a device would destroy it.
bool RegularOrAbsent(const QString& path)
{
    const paths::PathKind kind = paths::KindOf(path);
    return kind == paths::PathKind::Missing || kind == paths::PathKind::File;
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
    // Opened by its path, Qt reads only the file checked here, not the maker-wide and system-wide
    // fallbacks it reads when opened by name.
    if (fileUsable())
        m_settings = std::make_unique<QSettings>(m_fileName, SettingsFileFormat());
}

bool SettingsStore::fileUsable()
{
    if (!m_fileFailed && !(RegularOrAbsent(m_fileName) && UsableLock(m_fileName + QStringLiteral(".lock")))) {
        m_fileFailed = true;
        // Every write so far was synced: nothing is lost by letting the file go.
        if (m_settings)
            for (const QString& key : m_settings->allKeys())
                m_memory.insert(key, m_settings->value(key).toString());
        m_settings.reset();
    }
    return !m_fileFailed;
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::ReadSetting(const QString& key, const QString& defaultText) const
{
    const QVariant stored = m_settings ? m_settings->value(key) : QVariant(m_memory.value(key, defaultText));
    NoteFailure();
    return stored.isValid() ? stored.toString() : defaultText;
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
    if (fileUsable()) {
        m_settings->setValue(key, text);
        m_settings->sync();
    } else {
        m_memory.insert(key, text);
    }
    NoteFailure();
    if (m_observer)
        m_observer(key, text);
}

void SettingsStore::NoteFailure() const
{
    if (m_failureReported || (!m_fileFailed && m_settings->status() == QSettings::NoError))
        return;
    m_failureReported =
        ReportInRunningHandler(AppError(75, QStringLiteral("Path/File access error: ") + fileName()));
}

QString SettingsStore::fileName() const
{
    return m_fileName;
}
