/*
 * Qt test cases that run the paths file helpers against real files in temporary folders. They
 * cover existence checks over files, folders, links, pipes, sockets and a device; checked copies
 * that must replace a file, or a link planted at the target; refusals with their error texts; and
 * quiet and forced deletes. The helpers in the anonymous namespace create files, pipes and sockets
 * and read back contents and permission bits. ReturnsWithoutWaiting guards calls that might block
 * on a pipe. Each copy and delete case builds its own QTemporaryDir, while the existence table
 * shares the member folder m_dir and recreates its entries on every row.
 */
#include "paths/file_ops.h"
#include "paths/path_rules.h"
#include "support/ordinary_user.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace {

// Creates or truncates the file at path and writes content; if opening fails, the test is marked
// failed with the path as its message.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
}

// The marker "<missing>" stands in for an unreadable file, so a failed comparison prints a
// recognisable value instead of an empty array.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Sets the whole permission set to read for owner, group and others, which clears every write and
// execute bit.
void MakeReadOnly(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

bool MakeFifo(const QString& path)
{
    // mkfifo fails when anything already exists at path, which is why callers check for existence
    // before creating the pipe.
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// A listening local socket bound at path; the descriptor stays open for the test's life.
bool MakeSocket(const QString& path)
{
    // The descriptor is created before the length check, so it is also opened when the path turns
    // out too long.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The name must leave room in sun_path for a terminating zero byte, which the zero-initialised
    // address supplies; a too-long name or a failed socket gives false.
    if (fd < 0 || size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    // bind is what creates the socket entry at path, which is all the existence tests look at.
    return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

// Runs a file operation that must not wait on a named pipe. If it blocks, a writer is attached so that
// it comes back, and the test fails.
template <typename Op> bool ReturnsWithoutWaiting(const QString& fifo, Op op)
{
    // The operation runs on its own thread, so a call blocked opening the pipe cannot hang the
    // test thread; five seconds is the limit after which it counts as blocked.
    auto done = std::async(std::launch::async, op);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return true;
    // A briefly opened writer lets a reader blocked in open on the pipe return; with O_NONBLOCK
    // this open fails at once instead of waiting when no reader is there.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    // The thread must finish before returning, because op captures the caller's locals by
    // reference.
    done.wait();
    return false;
}

mode_t ModeOf(const QString& path)
{
    struct stat info
    {
    };
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits; 0 means stat failed, and stat follows links, so a link reports its target's mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

// Each private slot is one test case; a slot with a _data twin runs once per row of that table.
class TestFileOps : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of name inside the shared folder, which lives as long as the test object, so entries
    // made for one row are still there for the next.
    QString at(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void existenceTests_data()
    {
        QTest::addColumn<QString>("name"); // relative to the temporary folder; "<empty>" for ""
        // The three bool columns are the expected results of PathExists, IsExistingFile and
        // FolderExists, in that order.
        QTest::addColumn<bool>("pathExists");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<bool>("isFolder");
        QTest::newRow("file") << "a.mp4" << true << true << false;
        QTest::newRow("file with spaces and quotes") << "it's \"odd\" name.avi" << true << true << false;
        // Quotes, spaces, a leading dash and non-Latin characters must all be treated as ordinary
        // parts of the name.
        QTest::newRow("leading dash") << "-c 5.mkv" << true << true << false;
        QTest::newRow("unicode") << "Видео 日本 🎬.mkv" << true << true << false;
        QTest::newRow("folder") << "sub" << true << false << true;
        // A trailing separator after a real folder still counts as that folder.
        QTest::newRow("folder, trailing separator") << "sub/" << true << false << true;
        QTest::newRow("missing") << "nothing.avi" << false << false << false;
        // A trailing separator after a regular file names it as a folder, which the system
        // rejects, so all three checks are false.
        QTest::newRow("file as folder") << "a.mp4/" << false << false << false;
        QTest::newRow("empty") << "<empty>" << false << false << false;
        // A link whose target is absent counts as nothing; links to a file or folder count as what
        // they point at.
        QTest::newRow("dangling link") << "dangling" << false << false << false;
        QTest::newRow("link to a file") << "link.mp4" << true << true << false;
        QTest::newRow("link to a folder") << "link-sub" << true << false << true;
        // Only regular files and folders count: reading a pipe or a device would wait or never end.
        QTest::newRow("named pipe") << "pipe.mp4" << false << false << false;
        QTest::newRow("socket") << "socket.mp4" << false << false << false;
        // This name starts with a slash, so it is used as an absolute path rather than joined to
        // the temporary folder.
        QTest::newRow("device") << "/dev/null" << false << false << false;
    }
    void existenceTests()
    {
        QFETCH(QString, name);
        QFETCH(bool, pathExists);
        QFETCH(bool, isFile);
        QFETCH(bool, isFolder);
        QVERIFY(m_dir.isValid());
        // Every row rebuilds the fixtures: WriteFile truncates, and QFile::link does not overwrite
        // an existing entry, so repeating these steps is harmless.
        for (const char* f : {"a.mp4", "it's \"odd\" name.avi", "-c 5.mkv", "Видео 日本 🎬.mkv"})
            WriteFile(at(QString::fromUtf8(f)), "x");
        QDir(m_dir.path()).mkpath(QStringLiteral("sub"));
        QFile::link(at(QStringLiteral("gone")), at(QStringLiteral("dangling")));
        QFile::link(at(QStringLiteral("a.mp4")), at(QStringLiteral("link.mp4")));
        QFile::link(at(QStringLiteral("sub")), at(QStringLiteral("link-sub")));
        // The pipe and socket cannot be created over an existing entry, so they are made only on
        // the first row that reaches here.
        if (!QFileInfo::exists(at(QStringLiteral("pipe.mp4"))))
            QVERIFY(MakeFifo(at(QStringLiteral("pipe.mp4"))));
        if (!QFileInfo::exists(at(QStringLiteral("socket.mp4"))))
            QVERIFY(MakeSocket(at(QStringLiteral("socket.mp4"))));

        // The marker <empty> becomes an empty QString, a leading slash keeps an absolute path such
        // as /dev/null, and anything else is joined to the shared folder.
        const QString path = name == QLatin1String("<empty>") ? QString()
                             : name.startsWith('/')           ? name
                                                              : at(name);
        QCOMPARE(paths::PathExists(path), pathExists);
        QCOMPARE(paths::IsExistingFile(path), isFile);
        QCOMPARE(paths::FolderExists(path), isFolder);
    }

    void copyReplacesTarget()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("sheet.jpg"));
        const QString target = dir.filePath(QStringLiteral("out/sheet.jpg"));
        WriteFile(source, "new sheet");
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        // The old content is longer than the new, so the comparison below also proves that no tail
        // of it survives the copy.
        WriteFile(target, "an older, longer sheet");

        // The target is spelled with doubled separators and must still reach out/sheet.jpg.
        QVERIFY(paths::CopyFileChecked(source, dir.path() + QStringLiteral("//out//sheet.jpg")));
        QCOMPARE(ReadFile(target), QByteArray("new sheet"));
        QCOMPARE(ReadFile(source), QByteArray("new sheet"));
        // Nothing but the sheet is left in the target folder: the temporary copy was renamed into place.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("sheet.jpg")});
    }

    // A link at the target, planted there by whoever can write in a shared folder, is replaced by the
    // sheet itself; what it points to is never written, nor does its mode reach the sheet.
    void copyReplacesLinkAtTarget_data()
    {
        QTest::addColumn<QString>("pointsTo"); // relative to the temporary folder
        QTest::newRow("link to a file elsewhere") << "elsewhere/precious.mp4";
        QTest::newRow("dangling link") << "elsewhere/gone.mp4";
        QTest::newRow("link to a folder") << "elsewhere/folder";
        // The link may point back at the copy's own source, whose content is checked again after
        // the copy.
        QTest::newRow("link to the sheet being copied") << "sheet.jpg";
    }
    void copyReplacesLinkAtTarget()
    {
        QFETCH(QString, pointsTo);
        QTemporaryDir dir;
        const QString sheet = dir.filePath(QStringLiteral("sheet.jpg"));
        const QString precious = dir.filePath(QStringLiteral("elsewhere/precious.mp4"));
        const QString inFolder = dir.filePath(QStringLiteral("elsewhere/folder/inside.avi"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("elsewhere/folder")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("shared")));
        WriteFile(sheet, "new sheet");
        WriteFile(precious, "precious video");
        // Mode 0600 on the linked-to file lets the test check afterwards that its mode is
        // untouched and was not carried over to the new target.
        QVERIFY(QFile::setPermissions(precious, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        WriteFile(inFolder, "video");
        const QString target = dir.filePath(QStringLiteral("shared/one_thumbs.jpg"));
        // The target is a link inside shared, created before the copy, aimed at whatever pointsTo
        // names.
        QVERIFY(QFile::link(dir.filePath(pointsTo), target));

        const paths::FileResult copied = paths::CopyFileChecked(sheet, target);
        // FileResult converts to true on success and carries a reason text, printed if the check
        // fails.
        QVERIFY2(copied, qPrintable(copied.reason));
        QVERIFY(!QFileInfo(target).isSymLink());
        QVERIFY(QFileInfo(target).isFile());
        QCOMPARE(ReadFile(target), QByteArray("new sheet"));
        // A newly written file shows the mode any new file gets here; the replaced target must
        // match it instead of the linked file's 0600.
        const QString fresh = dir.filePath(QStringLiteral("fresh"));
        WriteFile(fresh, "x");
        QCOMPARE(ModeOf(target), ModeOf(fresh));
        // Only the target name may remain in shared, with no leftover temporary file or link.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("shared")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("one_thumbs.jpg")});

        QCOMPARE(ReadFile(sheet), QByteArray("new sheet"));
        QCOMPARE(ReadFile(precious), QByteArray("precious video"));
        QCOMPARE(ModeOf(precious), mode_t(0600));
        QCOMPARE(ReadFile(inFolder), QByteArray("video"));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("elsewhere/folder"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("inside.avi")});
        // In the dangling case, the copy must not create the file the link pointed at.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere/gone.mp4"))));
    }

    // A copy onto a name of 255 bytes replaces the file there: the temporary name is short.
    void copyToTheLongestName()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("sheet.jpg"));
        // 81 three-byte UTF-8 characters (243 bytes) plus the 12 bytes of a_thumbs.jpg make
        // exactly 255 bytes, as the next assertion confirms.
        const QString target = dir.filePath(QString(81, QChar(0x6771)) + QStringLiteral("a_thumbs.jpg"));
        QCOMPARE(QFile::encodeName(paths::FileNameOf(target)).size(), 255);
        WriteFile(source, "new sheet");
        WriteFile(target, "old sheet");
        const paths::FileResult copied = paths::CopyFileChecked(source, target);
        QVERIFY2(copied, qPrintable(copied.reason));
        QCOMPARE(ReadFile(target), QByteArray("new sheet"));
        // Exactly two files remain, source and target, so no temporary copy is left beside them.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void copyRefusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("target folder missing") << "sheet.jpg"
                                               << "missing/sheet.jpg"
                                               << "No such file or directory";
        QTest::newRow("source missing") << "none.jpg"
                                        << "out/none.jpg"
                                        << "No such file or directory";
        // A folder as source gets the same reason text as a missing source.
        QTest::newRow("source is a folder") << "out"
                                            << "out2.jpg"
                                            << "No such file or directory";
        // A whitespace-only path is passed to the copy unchanged, not joined to the folder; see
        // resolve below.
        QTest::newRow("blank source") << "  "
                                      << "out/x.jpg"
                                      << "No such file or directory";
        QTest::newRow("blank target") << "sheet.jpg"
                                      << " "
                                      << "No such file or directory";
        QTest::newRow("target is a folder") << "sheet.jpg"
                                            << "out"
                                            << "Is a directory";
        // The protected file is made read-only before the call, and replacing it must be refused
        // with this reason.
        QTest::newRow("write-protected target") << "sheet.jpg"
                                                << "out/protected.jpg"
                                                << "Permission denied";
    }
    void copyRefusals()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("sheet.jpg")), "sheet");
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        WriteFile(dir.filePath(QStringLiteral("out/protected.jpg")), "keep me");
        MakeReadOnly(dir.filePath(QStringLiteral("out/protected.jpg")));

        // Whitespace-only names stay as they are so the copy sees a blank path; every other name
        // becomes a path inside the test folder.
        const auto resolve = [&](const QString& p) { return p.trimmed().isEmpty() ? p : dir.filePath(p); };
        const paths::FileResult copied = paths::CopyFileChecked(resolve(source), resolve(target));
        QVERIFY(!copied);
        QCOMPARE(copied.reason, reason);
        // A refused copy must never create the missing target folder.
        QVERIFY(!QDir(dir.filePath(QStringLiteral("missing"))).exists());
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("out/protected.jpg"))), QByteArray("keep me"));
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("sheet.jpg"))), QByteArray("sheet"));
        // After any refusal, out holds only the protected file, so no temporary or partial copy is
        // left.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("protected.jpg")});
    }

    void copyOntoItselfKeepsFile()
    {
        QTemporaryDir dir;
        const QString sheet = dir.filePath(QStringLiteral("sheet.jpg"));
        WriteFile(sheet, "only copy");
        // Another spelling of the same folder.
        QVERIFY(paths::CopyFileChecked(sheet, dir.path() + QStringLiteral("/./sheet.jpg")));
        // SameFile must treat both spellings as one file, and copying onto itself must keep the
        // content.
        QVERIFY(paths::SameFile(sheet, dir.path() + QStringLiteral("/./sheet.jpg")));
        QCOMPARE(ReadFile(sheet), QByteArray("only copy"));
    }

    // Copy and delete touch regular files only; a link to a regular file counts as that file.
    void specialFilesLeftAlone()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        // The pipe carries a sheet-like name, so only its file type sets it apart from a real
        // sheet.
        const QString pipe = dir.filePath(QStringLiteral("a_thumbs.jpg"));
        QVERIFY(MakeFifo(pipe));
        const QString target = dir.filePath(QStringLiteral("out/a_thumbs.jpg"));

        bool copied = true;
        // copied starts true so that only a real false from the call passes; reading a pipe with
        // no writer would block, which ReturnsWithoutWaiting turns into a failure.
        QVERIFY(ReturnsWithoutWaiting(pipe, [&] { copied = paths::CopyFileChecked(pipe, target); }));
        QVERIFY(!copied);
        QVERIFY(ReturnsWithoutWaiting(pipe, [&] { copied = paths::CopyFileOver(pipe, target); }));
        QVERIFY(!copied);
        // Neither copy created a target from the pipe.
        QVERIFY(!QFileInfo::exists(target));

        // A pipe as the target is not replaced either.
        const QString sheet = dir.filePath(QStringLiteral("sheet.jpg"));
        WriteFile(sheet, "sheet");
        // A pipe at the target must not be replaced: it remains, still not a regular file.
        QVERIFY(!paths::CopyFileOver(sheet, pipe));
        QVERIFY(QFileInfo::exists(pipe) && !QFileInfo(pipe).isFile());

        // DeleteFileQuietly leaves the pipe without reporting anything, while ForceDeleteFile
        // raises std::system_error and also leaves it.
        paths::DeleteFileQuietly(pipe);
        QVERIFY(QFileInfo::exists(pipe));
        QVERIFY_THROWS_EXCEPTION(std::system_error, paths::ForceDeleteFile(pipe));
        QVERIFY(QFileInfo::exists(pipe));

        // Through a link the copy reads the file it points at.
        const QString link = dir.filePath(QStringLiteral("link.jpg"));
        QVERIFY(QFile::link(sheet, link));
        QVERIFY(paths::CopyFileChecked(link, dir.filePath(QStringLiteral("out/link.jpg"))));
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("out/link.jpg"))), QByteArray("sheet"));
    }

    // A file or link in a write-protected folder cannot be deleted; trying never makes the user's
    // read-only file writable, whether it is named directly or through a link.
    void forceDeleteKeepsProtection_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the file") << false;
        QTest::newRow("a link to it") << true;
    }
    void forceDeleteKeepsProtection()
    {
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        // The temporary root keeps owner write, but locked gets only read and execute, so no entry
        // inside it can be removed.
        const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadOther;
        const auto open = readOnly | QFileDevice::ExeOwner | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(dir.path(), open | QFileDevice::WriteOwner));
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        // With a link, the file lives outside locked and only the link is inside it; otherwise the
        // file itself is inside.
        const QString file = throughLink ? dir.filePath(QStringLiteral("mine.jpg")) : folder + "/mine.jpg";
        const QString named = throughLink ? folder + "/link.jpg" : file;
        WriteFile(file, "my own picture");
        if (throughLink)
            QVERIFY(QFile::link(file, named));
        MakeReadOnly(file);
        // The folder is locked only after its entries exist.
        QVERIFY(QFile::setPermissions(folder, open));
        // Owned by the user who deletes, as the user's own files are.
        const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
        QVERIFY(::chown(QFile::encodeName(file).constData(), owner, gid_t(-1)) == 0);
        QVERIFY(::chown(QFile::encodeName(folder).constData(), owner, gid_t(-1)) == 0);
        // The mode before the attempt; it must be unchanged afterwards even though the delete
        // fails.
        const mode_t before = ModeOf(file);

        // If the delete cannot be run through RunAsOrdinaryUser here, the case is skipped rather
        // than failed.
        if (!RunAsOrdinaryUser([&] { paths::DeleteFileQuietly(named); }))
            QSKIP("cannot run as an ordinary user here");
        QCOMPARE(ModeOf(file), before);
        QVERIFY(QFileInfo(named).exists());
        QCOMPARE(ReadFile(file), QByteArray("my own picture"));
    }

    void deleteQuietly()
    {
        QTemporaryDir dir;
        const QString readOnly = dir.filePath(QStringLiteral("ro.jpg"));
        WriteFile(readOnly, "x");
        MakeReadOnly(readOnly);
        // A read-only file in a writable folder is still removed.
        paths::DeleteFileQuietly(readOnly);
        QVERIFY(!QFile::exists(readOnly));

        paths::DeleteFileQuietly(dir.filePath(QStringLiteral("missing.jpg"))); // no error
        // A missing file and an empty path are both accepted without any error.
        paths::DeleteFileQuietly(QString());

        QDir(dir.path()).mkpath(QStringLiteral("folder"));
        WriteFile(dir.filePath(QStringLiteral("folder/inside.avi")), "video");
        // A folder path is ignored, and its contents stay intact.
        paths::DeleteFileQuietly(dir.filePath(QStringLiteral("folder")));
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("folder/inside.avi"))), QByteArray("video"));
    }

    void forceDeleteRaises()
    {
        QTemporaryDir dir;
        // Unlike DeleteFileQuietly, a missing file raises std::system_error.
        QVERIFY_THROWS_EXCEPTION(std::system_error,
                                 paths::ForceDeleteFile(dir.filePath(QStringLiteral("missing.jpg"))));
        QDir(dir.path()).mkpath(QStringLiteral("folder"));
        // A folder also raises, and is left in place.
        QVERIFY_THROWS_EXCEPTION(std::system_error,
                                 paths::ForceDeleteFile(dir.filePath(QStringLiteral("folder"))));
        QVERIFY(QDir(dir.filePath(QStringLiteral("folder"))).exists());
        // Wildcards are never expanded.
        WriteFile(dir.filePath(QStringLiteral("a.jpg")), "x");
        // The pattern is taken as a literal name that does not exist, so the call raises and a.jpg
        // survives.
        QVERIFY_THROWS_EXCEPTION(std::system_error,
                                 paths::ForceDeleteFile(dir.filePath(QStringLiteral("*.jpg"))));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("a.jpg"))));
    }
};

// QTEST_APPLESS_MAIN runs the test object without creating any application object.
QTEST_APPLESS_MAIN(TestFileOps)
#include "test_file_ops.moc"
