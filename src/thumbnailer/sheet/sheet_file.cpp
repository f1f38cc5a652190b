#include "thumbnailer/sheet/sheet_file.h"

#include "paths/durable_write.h"
#include "paths/file_ops.h"
#include "paths/native_name.h"
#include "paths/path_rules.h"
#include "thumbnailer/media/media_error.h"
#include "thumbnailer/sheet/sheet_place.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <pthread.h>
#include <unistd.h>
#endif

namespace mtn {

namespace {

// The temporary file being written, if any. The lock is held while a temporary file comes into being
// or is renamed into place, so that the termination handler sees either no file or a registered one.
std::mutex g_pendingLock;
QByteArray g_pending;
QByteArray g_emptyFolder; // set once, before the watching thread starts

void RemoveLeftovers()
{
#ifndef Q_OS_WIN
    if (!g_emptyFolder.isEmpty())
        ::rmdir(g_emptyFolder.constData());
#endif
    if (g_pending.isEmpty())
        return;
#ifdef Q_OS_WIN
    DeleteFileW(reinterpret_cast<const wchar_t*>(QString::fromUtf8(g_pending).utf16()));
#else
    ::unlink(g_pending.constData());
#endif
}

#ifdef Q_OS_WIN
BOOL WINAPI OnConsoleEvent(DWORD)
{
    std::lock_guard<std::mutex> lock(g_pendingLock);
    RemoveLeftovers();
    ExitProcess(1);
    return TRUE;
}
#else
// Signals are blocked in every thread; this one waits for them and ends the process the way the signal
// would have, after removing the temporary file.
void WatchSignals(sigset_t set)
{
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    g_pendingLock.lock(); // never released: the process ends here
    RemoveLeftovers();
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    _exit(128 + signal);
}
#endif

} // namespace

namespace {

#ifdef Q_OS_WIN
// Creates the file only when nothing is at its path.
bool OpenNew(QFile& file, const QString& name)
{
    file.setFileName(name);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}
#endif

void RemoveFile(const QString& name)
{
    std::error_code ignored;
    std::filesystem::remove(paths::ToFsPath(name), ignored);
}

} // namespace

SheetFile::SheetFile(const QString& target)
{
    const QString folder = paths::FolderOf(target);
#ifdef Q_OS_WIN
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name =
            folder + QStringLiteral(".mtn-%1.tmp")
                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        std::lock_guard<std::mutex> lock(g_pendingLock);
        if (OpenNew(m_file, name)) {
            m_name = name;
            g_pending = name.toUtf8();
            return;
        }
        const int error = errno; // of the failed open
        if (paths::KindOf(name) ==
            paths::PathKind::Missing) // not a clash of names: trying again will not help
            throw MediaError("cannot write in the sheet's folder: " + std::generic_category().message(error));
    }
    throw MediaError("cannot write in the sheet's folder: no free temporary name");
#else
    std::lock_guard<std::mutex> lock(g_pendingLock);
    std::filesystem::path name;
    const int fd = paths::CreateTemporaryIn(paths::ToFsPath(folder), ".mtn-", name);
    if (fd < 0 && errno == EEXIST)
        throw MediaError("cannot write in the sheet's folder: no free temporary name");
    if (fd < 0)
        throw MediaError("cannot write in the sheet's folder: " + std::generic_category().message(errno));
    const QByteArray bytes(name.c_str());
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(bytes.constData());
        throw MediaError("cannot write in the sheet's folder: " + m_file.errorString().toStdString());
    }
    m_name = paths::NameFromBytes(bytes);
    g_pending = bytes;
#endif
}

SheetFile::~SheetFile()
{
    std::lock_guard<std::mutex> lock(g_pendingLock);
    if (!m_committed) {
        m_file.close();
        RemoveFile(m_name);
    }
    g_pending.clear();
}

void SheetFile::Write(QByteArrayView data)
{
    if (const std::error_code error = paths::WriteAndSync(m_file, data))
        throw MediaError("cannot write the sheet: " + error.message());
}

bool SheetFile::CommitAt(const QString& target, Existing existing)
{
    const bool replace = existing == Existing::Replace;
    m_file.close();
    {
        std::lock_guard<std::mutex> lock(g_pendingLock);
        std::error_code error;
        if (replace)
            std::filesystem::rename(paths::ToFsPath(m_name), paths::ToFsPath(target), error);
        else
            error = paths::RenameNoReplace(paths::ToFsPath(m_name), paths::ToFsPath(target));
        if (error == std::errc::file_exists && !replace)
            return false;
        if (error)
            throw MediaError("cannot put the sheet in place: " + error.message());
        m_committed = true;
        g_pending.clear();
    }
    // The new name reaches the disk too. Some file systems cannot flush a folder (EINVAL); the sheet is in
    // place all the same.
    paths::SyncFolder(paths::FolderOf(target));
    return true;
}

QByteArray EncodeSheet(const QImage& sheet, int quality)
{
    if (sheet.isNull())
        throw MediaError("the sheet is too large to draw");
    // Encoded in memory, then written: the JPEG writer tells a failing file only as "Unknown error", while
    // the system's own error ("No space left on device") is what a user can act on.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(sheet))
        throw MediaError("cannot encode the sheet: " + writer.errorString().toStdString());
    return jpeg;
}

QString PutSheet(const QByteArray& jpeg, const QString& video, const Options& options,
                 const SheetRecord& record)
{
    if (!options.treeRoot.isEmpty()) {
        std::error_code error;
        std::filesystem::create_directories(paths::ToFsPath(SheetFolderFor(video, options)), error);
        if (error)
            throw MediaError("cannot make the sheet's folder: " + error.message());
    }
    SheetFile out(SheetPathFor(video, options));
    out.Write(jpeg);
    for (int variant = 1;;) {
        const SheetPlace place = FindPlace(video, options, record, variant);
        if (place.ours) {
            out.CommitAt(place.path, SheetFile::Existing::Replace);
            return place.path;
        }
        if (out.CommitAt(place.path, SheetFile::Existing::Keep))
            return place.path;
        // Taken meanwhile: by this video's sheet from an mtn beside this one, which may be replaced, or by
        // anything else, which may not. A name that still looks free holds a link to nothing.
        const SheetPlace again = FindPlace(video, options, record, place.variant);
        if (again.ours) {
            out.CommitAt(again.path, SheetFile::Existing::Replace);
            return again.path;
        }
        variant = again.variant == place.variant ? place.variant + 1 : again.variant;
    }
}

void InstallTerminationCleanup(const QByteArray& emptyFolder)
{
    g_emptyFolder = emptyFolder;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
#else
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(WatchSignals, set).detach();
#endif
}

} // namespace mtn
