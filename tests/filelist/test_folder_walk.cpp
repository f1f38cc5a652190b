// The folder walk and the file listing on real folder trees.
#include "filelist/folder_listing.h"
#include "filelist/folder_walk.h"
#include "filelist/kernel_file_systems.h"
#include "raw_names.h"
#include "support/file_helpers.h"
#include "support/file_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Folders of a walk from root, relative to it ("" is root itself, "A/" its subfolder A).
QStringList Walk(const QString& root, FailureLog& failures,
                 const FolderWalk::AttributeSource& attributes = {})
{
    FolderWalk walk(failures, attributes);
    QStringList folders{root + QLatin1Char('/')};
    walk.GetSubDirectories2016(folders, true);
    return RelativeTo(root, folders);
}

ScanOutcome Scan(const QString& root, const QString& pattern,
                 const FolderWalk::AttributeSource& attributes = {})
{
    ScanRequest request;
    request.items = {{root, true}};
    request.pattern = pattern;
    request.location = QStringLiteral("in Test.Scan ");
    request.line = 114;
    return RunScan(request, attributes);
}

QStringList ScanNames(const QString& root, const QString& pattern)
{
    return RelativeTo(root, Scan(root, pattern).paths);
}

// Makes the kernel check this thread's file access as an ordinary user's, also when the tests run as
// root, so that a folder without permissions really cannot be opened. Only this thread is affected.
class OrdinaryUserFileAccess
{
public:
    OrdinaryUserFileAccess()
    {
        if (::geteuid() != 0)
            return;
        m_previousGroup = ::setfsgid(kNobody);
        m_previousUser = ::setfsuid(kNobody);
    }
    ~OrdinaryUserFileAccess()
    {
        if (m_previousUser < 0)
            return;
        ::setfsuid(static_cast<uid_t>(m_previousUser));
        ::setfsgid(static_cast<gid_t>(m_previousGroup));
    }
    OrdinaryUserFileAccess(const OrdinaryUserFileAccess&) = delete;
    OrdinaryUserFileAccess& operator=(const OrdinaryUserFileAccess&) = delete;

private:
    static constexpr int kNobody = 65534;
    int m_previousUser = -1;
    int m_previousGroup = -1;
};

} // namespace

class TestFolderWalk : public QObject
{
    Q_OBJECT

private slots:
    void filtersAndPatterns_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("* adds every file but ~ names")
            << QStringList{"a.avi", "b.txt", "~c.avi"} << "*.*" << QStringList{"a.avi", "b.txt"};
        QTest::newRow("avi ignores case") << QStringList{"X.AVI", "y.avi", "z.mkv", "w.avix", "noext"}
                                          << "*.avi" << QStringList{"X.AVI", "y.avi"};
        QTest::newRow("*.* takes names without a dot")
            << QStringList{"noext", "v.mp4"} << "*.*" << QStringList{"noext", "v.mp4"};
        QTest::newRow("? is one character")
            << QStringList{"a1.mp4", "a12.mp4", "b1.mp4"} << "a?.mp4" << QStringList{"a1.mp4"};
        QTest::newRow("the answer is used as typed")
            << QStringList{"a.avi", "a. avi"} << "*. avi" << QStringList{"a. avi"};
        QTest::newRow("names sorted ignoring case")
            << QStringList{"b.avi", "C.avi", "a.avi", "B2.avi", "A1.avi"} << "*.avi"
            << QStringList{"a.avi", "A1.avi", "b.avi", "B2.avi", "C.avi"};
    }
    void filtersAndPatterns()
    {
        QFETCH(QStringList, tree);
        QFETCH(QString, pattern);
        QFETCH(QStringList, added);
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), tree));
        QCOMPARE(ScanNames(dir.path(), pattern), added);
    }

    void listFolderFilesTakesEveryExistingFile()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"~c.avi", "a.avi", ".hidden.avi", "sub.avi/", "B.AVI"}));
        QVERIFY(QFile::link(dir.filePath("a.avi"), dir.filePath("link.avi")));
        QVERIFY(QFile::link(dir.filePath("gone.avi"), dir.filePath("dangling.avi")));
        const QStringList expected{".hidden.avi", "a.avi", "B.AVI", "link.avi", "~c.avi"};
        QCOMPARE(ListFolderFiles(dir.path(), QStringLiteral("*.avi")), expected);
        QCOMPARE(ListFolderFiles(dir.path() + QLatin1Char('/'), QStringLiteral("*.avi")), expected);
        QCOMPARE(ListFolderFiles(dir.filePath("missing"), QStringLiteral("*.*")), QStringList());
    }

    void breadthFirstOrder()
    {
        QTemporaryDir dir;
        // Made deepest first and in reverse, so neither creation order nor case decides the result.
        QVERIFY(MakeTree(dir.path(), {"b/B1/v.avi", "b/v.avi", "A/A1/v.avi", "A/v.avi", "v.avi", "A/A2/"}));
        FailureLog failures;
        QCOMPARE(Walk(dir.path(), failures), (QStringList{"", "A/", "b/", "A/A1/", "A/A2/", "b/B1/"}));
        QCOMPARE(ScanNames(dir.path(), "*.avi"),
                 (QStringList{"v.avi", "A/v.avi", "b/v.avi", "A/A1/v.avi", "b/B1/v.avi"}));
        QVERIFY(failures.isEmpty());
    }

    void attributeValues_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("value");
        QTest::newRow("file") << "f.avi" << false << 32;
        QTest::newRow("read-only file") << "f.avi" << true << 33;
        QTest::newRow("hidden file") << ".f.avi" << false << 34;
        QTest::newRow("hidden read-only file") << ".f.avi" << true << 35;
        QTest::newRow("folder") << "d/" << false << 16;
        QTest::newRow("hidden folder") << ".d/" << false << 18;
    }
    void attributeValues()
    {
        QFETCH(QString, entry);
        QFETCH(bool, readOnly);
        QFETCH(int, value);
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {entry}));
        const QString path = dir.filePath(entry);
        if (readOnly)
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        QCOMPARE(FileAttributes(path), value);
    }

    void linksAndMissingPaths()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"f.avi", "d/"}));
        QVERIFY(QFile::link(dir.filePath("f.avi"), dir.filePath("lf")));
        QVERIFY(QFile::link(dir.filePath("d"), dir.filePath("ld")));
        QCOMPARE(FileAttributes(dir.filePath("lf")), AliasAttribute | ArchiveAttribute);
        QCOMPARE(FileAttributes(dir.filePath("ld")), AliasAttribute | DirectoryAttribute);
        QCOMPARE(FileAttributes(dir.filePath("missing")), kNoAttributes);
        QCOMPARE(FileAttributes(QString()), kNoAttributes);
    }

    void hiddenFilesAndFolders()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {".h.avi", ".r.avi", "v.avi", ".hid/in.avi"}));
        QVERIFY(QFile::setPermissions(dir.filePath(".r.avi"), QFile::ReadOwner));
        // A hidden file whose value is exactly 34 stays out; read-only (35) it is added. A hidden folder
        // (18) is scanned.
        QCOMPARE(ScanNames(dir.path(), "*.avi"), (QStringList{".r.avi", "v.avi", ".hid/in.avi"}));
    }

    void hiddenSystemFoldersAreLeftOut()
    {
        // Linux has no system bit; a platform that has one reports it through the attribute source.
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"v.avi", "Sys/v.avi", "Sys/deep/v.avi", "Junction/v.avi",
                                      "Hidden/v.avi", "Open/v.avi", "Open/Sys/v.avi"}));
        const auto attributes = [](const QString& path) {
            const QString name = QDir(path).dirName();
            if (name == QLatin1String("Sys"))
                return 22;
            if (name == QLatin1String("Junction"))
                return 1046;
            if (name == QLatin1String("Hidden"))
                return 18;
            return FileAttributes(path);
        };
        FailureLog failures;
        QCOMPARE(Walk(dir.path(), failures, attributes), (QStringList{"", "Hidden/", "Open/"}));
        QVERIFY(failures.isEmpty());

        // A start folder with that value stays in the list, but nothing below it is looked into.
        const QString start = dir.filePath("Sys");
        QCOMPARE(RelativeTo(dir.path(), Scan(start, "*.avi", attributes).paths), QStringList{"Sys/v.avi"});
    }

    void namesWithBadCharacters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bad");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("plain") << "Clips 2021" << false;
        QTest::newRow("question mark") << "a?b" << true;
        QTest::newRow("control character") << QStringLiteral("a\x01"
                                                             "b")
                                           << true;
        QTest::newRow("unit separator") << QStringLiteral("\x1f") << true;
        QTest::newRow("delete") << QStringLiteral("\x7f") << true;
        QTest::newRow("first C1 control") << QStringLiteral("\u0080") << true;
        QTest::newRow("last C1 control") << QStringLiteral("\u009f") << true;
        QTest::newRow("no-break space") << QStringLiteral("\u00a0") << false;
        QTest::newRow("accented and CJK") << QStringLiteral("Vidéos 日本") << false;
        QTest::newRow("unreadable bytes") << QStringLiteral("a\ufffd") << true;
    }
    void namesWithBadCharacters()
    {
        QFETCH(QString, name);
        QFETCH(bool, bad);
        QCOMPARE(NameHasBadChars(name), bad);
    }

    void foldersWithBadNamesAreNotLookedInto()
    {
        ScratchDir dir;
        QVERIFY(MakeTree(dir.path(), {"q?x/v.avi",
                                      QStringLiteral("c\x01"
                                                     "d/v.avi"),
                                      QStringLiteral("Vidéos/v.avi"), "ok/v.avi"}));
        // Bytes that are not text, and the replacement character such bytes are read as.
        QVERIFY(MakeRawFolder(dir.path(), "bad\xff"));
        QVERIFY(MakeRawFile(dir.path(), "bad\xff/v.avi"));
        QVERIFY(MakeTree(dir.path(), {QStringLiteral("bad\ufffd/v.avi")}));
        // A file whose name cannot be read as text cannot be handed on as a path either.
        QVERIFY(MakeRawFile(dir.path(), "raw\xfe.avi"));
        QCOMPARE(ScanNames(dir.path(), "*.avi"), (QStringList{"ok/v.avi", QStringLiteral("Vidéos/v.avi")}));
    }

    // What the scan's rules leave out of the list is recorded with its reason, in the order met, each
    // file once; what does not match the pattern is none of it.
    void leftOutFilesAndFoldersAreRecorded()
    {
        ScratchDir dir;
        QVERIFY(MakeTree(dir.path(), {"v.mp4", "~x.mp4", "~x.txt", ".h.mp4", ".r.mp4", ".h.txt", "q?x/v.mp4",
                                      "Sub/~y.mp4", ".hid/in.mp4"}));
        QVERIFY(QFile::setPermissions(dir.filePath(".r.mp4"), QFile::ReadOwner));
        QVERIFY(MakeRawFile(dir.path(), "caf\xe9.mp4"));
        QVERIFY(MakeRawFile(dir.path(), "caf\xe9.txt"));
        QVERIFY(MakeRawFolder(dir.path(), "bad\xff"));
        QVERIFY(MakeRawFile(dir.path(), "bad\xff/v.mp4"));
        QVERIFY(QFile::link(dir.filePath("v.mp4"), dir.filePath(".link.mp4"))); // a link is no hidden file

        const ScanOutcome outcome = Scan(dir.path(), "*.mp4");
        QCOMPARE(RelativeTo(dir.path(), outcome.paths),
                 (QStringList{".link.mp4", ".r.mp4", "v.mp4", ".hid/in.mp4"}));
        QList<std::pair<QString, QString>> leftOut;
        for (const FailureLog::LeftOut& entry : outcome.failures.leftOut())
            leftOut.append({entry.path.mid(dir.path().size() + 1), entry.reason});
        // Folders as the walk meets them, then the files folder by folder.
        const QList<std::pair<QString, QString>> expected{
            {QStringLiteral("bad\ufffd/"), kNameNotText}, {QStringLiteral("q?x/"), kFolderNameBadChars},
            {QStringLiteral(".h.mp4"), kHiddenFile},      {QStringLiteral("caf\ufffd.mp4"), kNameNotText},
            {QStringLiteral("~x.mp4"), kTildeName},       {QStringLiteral("Sub/~y.mp4"), kTildeName},
        };
        QCOMPARE(leftOut, expected);
        QVERIFY(outcome.failures.isEmpty());
    }

    void unreadableFoldersDropOutSilently()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"A/a.avi", "A/A1/v.avi", "B/b.avi", "B/B1/v.avi", "C/c.avi", "D/d.avi",
                                      "D/D1/", "top.avi"}));
        const auto open =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
        for (const char* folder : {"", "A", "A/A1", "B", "B/B1", "C", "D", "D/D1"})
            QVERIFY(QFile::setPermissions(dir.filePath(folder), open));
        QVERIFY(QFile::setPermissions(dir.filePath("B"), {}));
        // D can be read but not searched: its names show, its files and folders cannot be reached.
        QVERIFY(QFile::setPermissions(dir.filePath("D"), QFile::ReadOwner | QFile::ReadOther));
        {
            OrdinaryUserFileAccess ordinaryUser;
            // (Asked with stat: Qt's own existence test asks as the real user.)
            const auto reachable = [&](const char* path) {
                struct stat st;
                return ::stat(QFile::encodeName(dir.filePath(path)).constData(), &st) == 0;
            };
            QVERIFY2(QDir(dir.filePath("B")).entryList(QDir::AllEntries).isEmpty() && !reachable("D/d.avi") &&
                         reachable("A/a.avi"),
                     "B must be unreadable, D unsearchable and A readable for this test");

            const ScanOutcome outcome = Scan(dir.path(), "*.avi");
            QCOMPARE(RelativeTo(dir.path(), outcome.paths),
                     (QStringList{"top.avi", "A/a.avi", "C/c.avi", "A/A1/v.avi"}));
            QVERIFY(outcome.failures.isEmpty());

            // Chosen itself, an unreadable folder adds nothing and reports nothing.
            const ScanOutcome chosen = Scan(dir.filePath("B"), "*.*");
            QVERIFY(chosen.paths.isEmpty());
            QVERIFY(chosen.failures.isEmpty());
        }
        for (const char* folder : {"B", "D"})
            QVERIFY(QFile::setPermissions(dir.filePath(folder), open));
    }

    void foldersReachedTwiceAreWalkedOnceUnderTheirRealPath()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"R/r.avi", "R/A/a.avi", "R/Z/deep/d.avi", "X/x.avi", "X/sub/s.avi"}));
        const QString r = dir.filePath("R");
        const QString x = dir.filePath("X");
        QVERIFY(QFile::link(r, r + "/A/loop"));          // back up to the start
        QVERIFY(QFile::link(r + "/A", r + "/A/self"));   // to itself
        QVERIFY(QFile::link(r + "/A", r + "/B"));        // sideways to a folder met before
        QVERIFY(QFile::link(r + "/Z", r + "/0sib"));     // to a sibling listed after the link
        QVERIFY(QFile::link(r + "/Z/deep", r + "/1up")); // a level above the folder's real place
        QVERIFY(QFile::link(x, r + "/l1"));              // two links to one folder outside
        QVERIFY(QFile::link(x, r + "/l2"));
        QVERIFY(QFile::link(x, x + "/back")); // loops inside the tree reached through l1
        QVERIFY(QFile::link(r, x + "/start"));

        // Folders inside the tree keep their real paths; one outside is reached once, through the first
        // link, and keeps its place in the breadth-first order.
        FailureLog failures;
        QCOMPARE(Walk(r, failures), (QStringList{"", "A/", "l1/", "Z/", "l1/sub/", "Z/deep/"}));
        QCOMPARE(ScanNames(r, "*.avi"),
                 (QStringList{"r.avi", "A/a.avi", "l1/x.avi", "l1/sub/s.avi", "Z/deep/d.avi"}));
        QVERIFY(failures.isEmpty());
    }

    void onlyRegularFilesAreListed()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"v.avi", "sub/w.avi"}));
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe.avi")).constData(), 0644) == 0);
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(sock >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(dir.filePath("socket.avi"));
        QVERIFY(size_t(socketPath.size()) < sizeof(address.sun_path));
        qstrcpy(address.sun_path, socketPath.constData());
        QVERIFY(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
        ::close(sock);
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), dir.filePath("device.avi")));
        QVERIFY(QFile::link(dir.filePath("v.avi"), dir.filePath("link.avi")));
        QVERIFY(QFile::link(dir.filePath("pipe.avi"), dir.filePath("linked pipe.avi")));

        // A link to a regular file counts as one.
        QCOMPARE(ScanNames(dir.path(), "*.*"), (QStringList{"link.avi", "v.avi", "sub/w.avi"}));
        QCOMPARE(ListFolderFiles(dir.path(), "*.avi"), (QStringList{"link.avi", "v.avi"}));
    }

    void kernelFileSystemsAreLeftOut()
    {
        // What the kernel shows as files (processes, devices, its settings) is not the user's files, and
        // paths below /proc stop working when their process ends.
        const QStringList kernelFolders{"/proc/sys/fs", "/sys/kernel/mm", "/dev"};
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"v.avi"}));
        int linked = 0;
        for (const QString& folder : kernelFolders)
            if (QFileInfo(folder).isDir() && QFile::link(folder, dir.filePath(QString::number(linked))))
                ++linked;
        if (linked == 0)
            QSKIP("no kernel file system is mounted here");

        FailureLog failures;
        QCOMPARE(Walk(dir.path(), failures), QStringList{""});
        QCOMPARE(ScanNames(dir.path(), "*.*"), QStringList{"v.avi"});
        for (const QString& folder : kernelFolders)
            QCOMPARE(Scan(folder, "*.*").paths, QStringList());

        // Without a mount table, each file system is asked for its type; proc and sysfs tell theirs.
        KernelFileSystems withoutTable(dir.filePath("no mount table"));
        for (const QString& folder : {QStringLiteral("/proc/sys"), QStringLiteral("/sys/kernel")})
            if (const auto identity = FolderIdentityOf(folder))
                QVERIFY2(withoutTable.Holds(folder, *identity), qPrintable(folder));
        QVERIFY(!withoutTable.Holds(dir.path(), *FolderIdentityOf(dir.path())));
    }

    // The mount table alone tells devtmpfs from tmpfs (both report tmpfs's type to statfs), and a device
    // mounted twice is the kernel's when any of its mounts is of a kernel type. Devices the table does
    // not name are not asked about once a table was read.
    void kernelFileSystemsFromAMountTable()
    {
        QTemporaryDir dir;
        const QString table = dir.filePath("mountinfo");
        QVERIFY(WriteFile(table, "21 1 0:20 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                 "22 21 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw,size=4k\n"
                                 "23 21 0:25 / /tmp rw shared:3 - tmpfs tmpfs rw\n"
                                 "24 21 0:26 / /run/a rw - tmpfs tmpfs rw\n"
                                 "25 21 0:26 / /run/b rw - proc proc rw\n"
                                 "26 21 0:27 / /media/x rw master:4 - ext4 /dev/sdb1 rw\n"
                                 "27 21 0:27 /sub /media/y rw - ext4 /dev/sdb1 rw\n"
                                 "broken line\n"
                                 "28 21 x:y / /bad rw - proc proc rw\n"));
        KernelFileSystems kernel(table);
        const auto holds = [&](unsigned major, unsigned minor) {
            return kernel.Holds(dir.path(), FolderIdentity{makedev(major, minor), 1});
        };
        QVERIFY(!holds(0, 20));
        QVERIFY(holds(0, 5));   // devtmpfs
        QVERIFY(!holds(0, 25)); // tmpfs
        QVERIFY(holds(0, 26));  // mounted as tmpfs and as proc
        QVERIFY(!holds(0, 27)); // one disk mounted twice
        QVERIFY(!holds(8, 99)); // not in the table: not looked at again
    }

    void platformLengthLimits()
    {
        // A chain of folders deeper than the longest path the platform opens, a file in each: the walk
        // goes as deep as paths can be used and stops there, quietly.
        ScratchDir dir;
        const QString component(NAME_MAX, QLatin1Char('d'));
        int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        QString path = dir.path();
        QStringList expected;
        for (int level = 0; level < 20; ++level) {
            const int file = ::openat(fd, "f.avi", O_CREAT | O_WRONLY, 0644);
            QVERIFY(file >= 0);
            ::close(file);
            if (QFile::encodeName(path + "/f.avi").size() < PATH_MAX &&
                QFile::encodeName(path + '/').size() < PATH_MAX)
                expected << path + "/f.avi";
            QVERIFY(::mkdirat(fd, component.toLatin1().constData(), 0755) == 0);
            const int next = ::openat(fd, component.toLatin1().constData(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            QVERIFY(next >= 0);
            fd = next;
            path += '/' + component;
        }
        ::close(fd);
        QVERIFY(QFile::encodeName(path).size() > PATH_MAX + NAME_MAX);

        const ScanOutcome outcome = Scan(dir.path(), "*.avi");
        QCOMPARE(outcome.paths, expected);
        QVERIFY(outcome.failures.isEmpty());
        QVERIFY(expected.size() > 10);
    }

    void rootFolderPathsAreNotDoubled()
    {
        // A chosen folder that already ends with a separator (as a file system's root does).
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"v.avi", "A/a.avi"}));
        const ScanOutcome outcome = Scan(dir.path() + QLatin1Char('/'), "*.avi");
        QCOMPARE(outcome.paths, (QStringList{dir.filePath("v.avi"), dir.filePath("A/a.avi")}));
        QVERIFY(IsRootFolder(QStringLiteral("/")));
        QVERIFY(IsRootFolder(QStringLiteral("//")));
        QVERIFY(!IsRootFolder(dir.path()));
    }

    void failuresGoToTheirTraps()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"a.avi", "bad.avi", "c.avi", "Sub/v.avi"}));
        const auto attributes = [](const QString& path) -> int {
            if (path.endsWith(QLatin1String("bad.avi")) || path.endsWith(QLatin1String("Sub/")))
                throw std::runtime_error("Device unavailable");
            return FileAttributes(path);
        };
        const ScanOutcome outcome = Scan(dir.path(), "*.avi", attributes);
        // A failing test counts as true: Sub is still looked into and kept; bad.avi is not added.
        QCOMPARE(RelativeTo(dir.path(), outcome.paths), (QStringList{"a.avi", "c.avi", "Sub/v.avi"}));
        QList<std::pair<QString, int>> met;
        for (const FailureLog::Failure& failure : outcome.failures.failures())
            met.append({failure.location, failure.line});
        const QList<std::pair<QString, int>> expected{
            {kWalkLocation, 108}, {kWalkLocation, 118}, {QStringLiteral("in Test.Scan "), 114}};
        QCOMPARE(met, expected);
    }
};

QTEST_GUILESS_MAIN(TestFolderWalk)
#include "test_folder_walk.moc"
