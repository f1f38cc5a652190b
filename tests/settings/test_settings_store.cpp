#include "base/app_error.h"
#include "base/error_trap.h"
#include "settings/settings_store.h"
#include "settings/value_conversions.h"
#include "support/file_helpers.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

namespace {

QString ConfigFolder()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Marwendt");
}

// Clears the store and whatever took the place of its folder.
void ClearStore()
{
    QFile::remove(ConfigFolder());
    QDir(ConfigFolder()).removeRecursively();
}

QString LoadLocation()
{
    return HandlerLocation(QStringLiteral("Form1"), QStringLiteral("Form_Load"));
}

// A start of the program on the store: a read, three writes and a read, under the start-up handler.
// Returns the messages shown and what the last read gave.
QStringList StartOnStore(QString& readBack)
{
    ScriptedDialogs dialogs;
    SettingsStore store;
    ErrorTrap trap(dialogs, LoadLocation());
    trap.Step(132, [&] { store.ReadSetting(QStringLiteral("Row"), 5); });
    trap.Step(134, [&] { store.WriteSetting(QStringLiteral("Row"), QStringLiteral("7")); });
    trap.Step(136, [&] { store.WriteSetting(QStringLiteral("Path"), QStringLiteral("/out/")); });
    trap.Step(138, [&] { readBack = store.ReadSetting(QStringLiteral("Row"), 5); });
    return dialogs.messages();
}

// StartOnStore in a child process, which is ended if it waits: a store stuck on a named pipe would hang
// the test. False when it had to be ended.
bool StartOnStoreInChild(QString& readBack, QStringList& messages)
{
    const QString report = ConfigFolder() + QStringLiteral("/report");
    const pid_t child = ::fork();
    if (child == 0) {
        QString back;
        const QStringList shown = StartOnStore(back);
        ::_exit(WriteFile(report, (QStringList{back} + shown).join(QChar(0x1f)).toUtf8()) ? 0 : 1);
    }
    int status = 0;
    const bool ended = QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60000);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return false;
    }
    messages = QString::fromUtf8(ReadFile(report)).split(QChar(0x1f));
    readBack = messages.takeFirst();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sets a file's modification time this many seconds into the past.
bool Age(const QString& path, int seconds)
{
    const time_t then = ::time(nullptr) - seconds;
    const utimbuf times{then, then};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

// A process of its own for a lock to name, killed when it goes: a copy of this program, or the program
// named, which runs by the time the constructor returns.
class Bystander
{
public:
    explicit Bystander(const char* program = nullptr)
    {
        int started[2];
        if (::pipe2(started, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            if (!program) {
                ::close(started[1]);
                for (;;)
                    ::pause();
            }
            ::execlp(program, program, "60", static_cast<char*>(nullptr));
            const char failed = 1;
            ::_exit(::write(started[1], &failed, 1) == 1 ? 127 : 126);
        }
        ::close(started[1]);
        // The write end closes on exec: end of file says the program runs, a byte that it could not.
        char failed = 0;
        if (::read(started[0], &failed, 1) != 0)
            End();
        ::close(started[0]);
    }
    ~Bystander() { End(); }
    Bystander(const Bystander&) = delete;
    Bystander& operator=(const Bystander&) = delete;

    pid_t pid() const { return m_pid; }

private:
    void End()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    pid_t m_pid = -1;
};

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every test program runs in a fresh home of its own (support/isolated_home.cpp), never the user's.
        QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
        QVERIFY(QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME")));
        ClearStore();
    }
    void cleanup() { ClearStore(); }

    // The store's folder is a file: nothing can be written. The first failure of this start is reported
    // by the handler step that wrote, later ones stay quiet, and the next start reports again.
    void unwritableStoreIsReportedOncePerStart()
    {
        QVERIFY(WriteFile(ConfigFolder(), "not a folder"));
        for (int start = 1; start <= 2; ++start) {
            ScriptedDialogs dialogs;
            SettingsStore store;
            ErrorTrap trap(dialogs, LoadLocation());
            trap.Step(132,
                      [&] { QCOMPARE(store.ReadSetting(QStringLiteral("Row"), 5), QStringLiteral("5")); });
            QVERIFY(dialogs.messages().isEmpty()); // an absent file is no failure
            trap.Step(136, [&] { store.WriteSetting(QStringLiteral("Path"), QStringLiteral("/out/")); });
            trap.Step(138, [&] { store.WriteSetting(QStringLiteral("Check1"), QStringLiteral("1")); });
            store.WriteSetting(QStringLiteral("Row"), QStringLiteral("7"));
            const QStringList messages = dialogs.messages();
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].startsWith(QStringLiteral("Path/File access error: ") + store.fileName() +
                                            QStringLiteral("\r\n") + LoadLocation() +
                                            QStringLiteral("at line 136\r\r")),
                     qPrintable(messages[0]));
            QCOMPARE(dialogs.calls()[0].caption, QStringLiteral("Application Error"));
            QCOMPARE(trap.failures(), 1);
        }
    }

    // A failure noticed while no handler runs is kept until one does, so it is not lost.
    void failureOutsideAHandlerIsReportedByTheNextOne()
    {
        QVERIFY(WriteFile(ConfigFolder(), "not a folder"));
        ScriptedDialogs dialogs;
        SettingsStore store;
        store.WriteSetting(QStringLiteral("Row"), QStringLiteral("7"));
        QVERIFY(dialogs.messages().isEmpty());
        ErrorTrap trap(dialogs, LoadLocation());
        trap.Step(108, [&] { store.ReadSetting(QStringLiteral("Snapshot"), QString()); });
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY2(dialogs.messages()[0].startsWith(QStringLiteral("Path/File access error: ") +
                                                  store.fileName() + QStringLiteral("\r\n") + LoadLocation() +
                                                  QStringLiteral("at line 108\r\r")),
                 qPrintable(dialogs.messages()[0]));
    }

    // The settings file cannot be read (here a folder stands in its place): reported at the first read,
    // and every reader gets its default.
    void unreadableStoreGivesDefaults()
    {
        QVERIFY(QDir().mkpath(SettingsStore().fileName()));
        ScriptedDialogs dialogs;
        SettingsStore store;
        ErrorTrap trap(dialogs, LoadLocation());
        QString row;
        trap.Step(132, [&] { row = store.ReadSetting(QStringLiteral("Row"), 5); });
        QCOMPARE(row, QStringLiteral("5"));
        trap.Step(134, [&] { store.WriteSetting(QStringLiteral("Row"), QStringLiteral("6")); });
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY2(dialogs.messages()[0].startsWith(QStringLiteral("Path/File access error: ") +
                                                  store.fileName() + QStringLiteral("\r\n") + LoadLocation() +
                                                  QStringLiteral("at line 132\r\r")),
                 qPrintable(dialogs.messages()[0]));
    }

    // Anything but a regular file at the store's path is not opened (a pipe would wait for ever) nor
    // replaced (a device would be destroyed): it is reported once, and the values live in memory.
    void specialFileAtTheStore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("link to a named pipe") << "link to fifo";
        QTest::newRow("link to a device") << "link to device";
        QTest::newRow("named pipe as the lock") << "fifo lock";
    }
    void specialFileAtTheStore()
    {
        QFETCH(QString, kind);
        QVERIFY(QDir().mkpath(ConfigFolder()));
        const QString file = SettingsStore().fileName();
        const QString special = ConfigFolder() + QStringLiteral("/special");
        const QByteArray specialName = QFile::encodeName(special);
        if (kind == QLatin1String("link to device")) {
            // A null device of its own, so that nothing of the system's is at stake.
            if (::mknod(specialName.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("cannot make a device node here");
        } else {
            QCOMPARE(::mkfifo(specialName.constData(), 0600), 0);
        }
        const QString at = kind == QLatin1String("fifo lock") ? file + QStringLiteral(".lock") : file;
        if (kind.startsWith(QLatin1String("link")))
            QVERIFY(QFile::link(special, at));
        else
            QVERIFY(QFile::rename(special, at));
        const QString kept = kind.startsWith(QLatin1String("link")) ? special : at;
        const mode_t type = kind == QLatin1String("link to device") ? S_IFCHR : S_IFIFO;

        QString readBack;
        QStringList messages;
        QVERIFY2(StartOnStoreInChild(readBack, messages), "the store waited on the named pipe");
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("Path/File access error: ") + file +
                                        QStringLiteral("\r\n") + LoadLocation() + QStringLiteral("at line ")),
                 qPrintable(messages[0]));
        QCOMPARE(readBack, QStringLiteral("7"));
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(kept).constData(), &info), 0);
        QCOMPARE(info.st_mode & S_IFMT, type);
        QVERIFY(QFileInfo(at).isSymLink() == kind.startsWith(QLatin1String("link")));
    }

    // Only the store's own file is read: a named pipe where a maker-wide settings file could stand is
    // none of its business.
    void pipeBesideTheStore()
    {
        QVERIFY(QDir().mkpath(ConfigFolder()));
        const QString beside = ConfigFolder() + QStringLiteral(".ini");
        QCOMPARE(::mkfifo(QFile::encodeName(beside).constData(), 0600), 0);
        QString readBack;
        QStringList messages;
        const bool ended = StartOnStoreInChild(readBack, messages);
        QFile::remove(beside);
        QVERIFY2(ended, "the store waited on the named pipe");
        QCOMPARE(messages, QStringList{});
        QCOMPARE(readBack, QStringLiteral("7"));
    }

    // A lock beside the file that no running copy of this program on this machine holds is taken over
    // within a few seconds, not after the half minute QLockFile waits; the content is what QLockFile
    // writes ($-names filled in by the test). A live lock of another copy is waited for.
    void lockBesideTheFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("live");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("zero bytes, as a crash leaves it") << QByteArray(64, '\0') << false;
        QTest::newRow("its owner has ended") << QByteArray("$ENDED\n$NAME\n$HOST\n") << false;
        QTest::newRow("written on another host")
            << QByteArray("$COPY\n$NAME\nelsewhere\n$MACHINE\n$BOOT\n") << false;
        QTest::newRow("another machine of the same name")
            << QByteArray("$COPY\n$NAME\n$HOST\n0123456789abcdef0123456789abcdef\n$BOOT\n") << false;
        QTest::newRow("before the system last started")
            << QByteArray("$COPY\n$NAME\n$HOST\n$MACHINE\nan-earlier-boot\n") << false;
        QTest::newRow("a live process of another program")
            << QByteArray("$OTHER\nsleep\n$HOST\n$MACHINE\n$BOOT\n") << false;
        QTest::newRow("this process, which does not hold it")
            << QByteArray("$SELF\n$NAME\n$HOST\n$MACHINE\n$BOOT\n") << false;
        QTest::newRow("another running copy of this program")
            << QByteArray("$COPY\n$NAME\n$HOST\n$MACHINE\n$BOOT\n") << true;
        // As another thread writing the file holds it: it names this process, and QLockFile's flock says
        // it is held.
        QTest::newRow("held by this process") << QByteArray("$HELD") << true;
    }
    void lockBesideTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, live);
        QVERIFY(QDir().mkpath(ConfigFolder()));
        const QString lock = SettingsStore().fileName() + QStringLiteral(".lock");
        const Bystander copy;
        const Bystander other("sleep");
        QVERIFY(copy.pid() > 0 && other.pid() > 0);
        const pid_t ended = ::fork();
        if (ended == 0)
            ::_exit(0);
        QVERIFY(ended > 0);
        ::waitpid(ended, nullptr, 0);
        content.replace("$COPY", QByteArray::number(copy.pid()))
            .replace("$OTHER", QByteArray::number(other.pid()))
            .replace("$ENDED", QByteArray::number(ended))
            .replace("$SELF", QByteArray::number(::getpid()))
            .replace("$NAME",
                     QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUtf8())
            .replace("$HOST", QSysInfo::machineHostName().toUtf8())
            .replace("$MACHINE", QSysInfo::machineUniqueId())
            .replace("$BOOT", QSysInfo::bootUniqueId());
        std::optional<QLockFile> held;
        if (content == "$HELD") {
            held.emplace(lock);
            QVERIFY(held->tryLock());
            content = ReadFile(lock);
        }
        QVERIFY(held || WriteFile(lock, content));
        // Left over from a start some seconds ago; a live lock is as fresh as its writer.
        if (!live)
            QVERIFY(Age(lock, 10));

        // The live copy ends its write after a while; its lock must still be there then.
        bool intact = true;
        std::thread copyWriting;
        if (live)
            copyWriting = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                intact = ReadFile(lock) == content;
                if (held)
                    held->unlock();
                else
                    QFile::remove(lock);
            });
        QElapsedTimer timer;
        timer.start();
        QString readBack;
        const QStringList messages = StartOnStore(readBack);
        const qint64 elapsed = timer.elapsed();
        if (copyWriting.joinable())
            copyWriting.join();

        QCOMPARE(messages, QStringList{});
        QCOMPARE(readBack, QStringLiteral("7"));
        // Well below the half minute that QLockFile would wait for a stale lock, with room for a busy
        // machine.
        QVERIFY2(elapsed < 25000, qPrintable(QString::number(elapsed)));
        QVERIFY2(intact, "the live lock was taken over");
        QVERIFY2(!live || elapsed >= 1500, qPrintable(QString::number(elapsed)));
        QCOMPARE(SettingsStore().ReadSetting(QStringLiteral("Path"), QString()), QStringLiteral("/out/"));
        QVERIFY(!QFileInfo::exists(lock));
    }

    void storedTextsComeBackUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty text is a present value") << QString("");
        QTest::newRow("code 1 and code 200") << QString(QChar(1)) + QChar(200) + QStringLiteral("x");
        QTest::newRow("every code 1..255") << [] {
            QString s;
            for (int c = 1; c <= 255; ++c)
                s += QChar(c);
            return s;
        }();
        QTest::newRow("unicode") << QStringLiteral("Видео/日本 🎬");
        QTest::newRow("comma, semicolon, at") << QStringLiteral("@a,b;c=d");
        QTest::newRow("blanks around") << QStringLiteral("  5  ");
        QTest::newRow("line breaks and quotes") << QStringLiteral("a\r\nb\"c\\d");
        QTest::newRow("path") << QStringLiteral("/home/me/Desktop/");
        QTest::newRow("true word") << QStringLiteral("true");
        QTest::newRow("quoted") << QStringLiteral("\"/home/me/\"");
        QTest::newRow("percent signs") << QStringLiteral("100%41 %zz %");
        QTest::newRow("comment marks") << QStringLiteral("; # [General]");
    }
    void storedTextsComeBackUnchanged()
    {
        QFETCH(QString, text);
        {
            SettingsStore store;
            store.WriteSetting(QStringLiteral("Snapshot"), text);
        }
        // A second store reads the file afresh: the write was durable.
        SettingsStore again;
        QCOMPARE(again.ReadSetting(QStringLiteral("Snapshot"), QStringLiteral("default")), text);
    }

    // What a person types into the file with a text editor reads back as typed, bar "%" and two hex
    // digits, which stand for that byte; files the program wrote before keep reading as they were written.
    void fileTextReadsAs_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray(
                                      "[General]\nPath=/home/me/\xd0\x92\xd0\xb8\xd0\xb4\xd0\xb5\xd0\xbe/\n")
                               << "Path" << QStringLiteral("/home/me/Видео/");
        QTest::newRow("comma") << QByteArray("[General]\nRow=3,4\n") << "Row"
                               << "3,4";
        QTest::newRow("comma and blank") << QByteArray("[General]\nRow=3, 4\n") << "Row"
                                         << "3, 4";
        QTest::newRow("semicolon") << QByteArray("[General]\nExtension=mp4;mkv\n") << "Extension"
                                   << "mp4;mkv";
        QTest::newRow("at sign") << QByteArray("[General]\nExtension=@avi\n") << "Extension"
                                 << "@avi";
        QTest::newRow("blanks around the sign")
            << QByteArray("[General]\r\nPath = /my videos/ \r\n") << "Path"
            << "/my videos/";
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[General]\nRow=4\n") << "Row"
                                         << "4";
        QTest::newRow("other section") << QByteArray("[General]\nRow=4\n[Other]\nRow=9\n") << "Row"
                                       << "4";
        // As the program wrote them so far.
        QTest::newRow("old: blanks around") << QByteArray("[General]\nRow=\"  5  \"\n") << "Row"
                                            << "  5  ";
        QTest::newRow("old: empty") << QByteArray("[General]\nRow=\n") << "Row"
                                    << "";
        QTest::newRow("old: codes 1 and 200") << QByteArray("[General]\nSnapshot=%01%C3%88x\n") << "Snapshot"
                                              << QString(QChar(1)) + QChar(200) + QLatin1Char('x');
        QTest::newRow("old: unicode")
            << QByteArray("[General]\nPath=%D0%92%D0%B8%D0%B4%D0%B5%D0%BE/%E6%97%A5%E6%9C%AC %F0%9F%8E%AC\n")
            << "Path" << QStringLiteral("Видео/日本 🎬");
        QTest::newRow("old: escaped marks")
            << QByteArray("[General]\nE=%40a%2Cb%3Bc%3Dd\nF=a%0D%0Ab%22c%5Cd\n") << "F"
            << "a\r\nb\"c\\d";
    }
    void fileTextReadsAs()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QVERIFY(QDir().mkpath(ConfigFolder()));
        QVERIFY(WriteFile(SettingsStore().fileName(), file));
        QCOMPARE(SettingsStore().ReadSetting(key, QStringLiteral("<absent>")), text);
    }

    // A write keeps what a person typed elsewhere in the file, and the file stays plain to read.
    void writingKeepsHandWrittenValues()
    {
        QVERIFY(QDir().mkpath(ConfigFolder()));
        const QString file = SettingsStore().fileName();
        QVERIFY(WriteFile(file, "[General]\nPath=/home/me/\xd0\x92/\nRow=3, 4\n[Other]\nKeep=1\n"));
        SettingsStore().WriteSetting(QStringLiteral("Column"), QStringLiteral("6"));
        const QByteArray written = ReadFile(file);
        QVERIFY2(written.contains("Path=/home/me/\xd0\x92/\n") && written.contains("Row=3, 4\n") &&
                     written.contains("Column=6\n") && written.contains("[Other]\nKeep=1\n"),
                 written.constData());
        SettingsStore again;
        QCOMPARE(again.ReadSetting(QStringLiteral("Row"), 5), QStringLiteral("3, 4"));
        QCOMPARE(again.ReadSetting(QStringLiteral("Path"), QString()), QStringLiteral("/home/me/В/"));
    }

    // What a person wrote keeps its bytes: a value read and written back leaves the file as it is, and
    // a change of another key changes that key's line alone (or adds one to the first level).
    void roundTripsThroughTheFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");     // "<absent>" when no line holds the key
        QTest::addColumn<QByteArray>("after"); // the file once Row is 9
        const auto row = [](const QByteArray& line) {
            return std::pair(QByteArray("[General]\n" + line + "\nRow=5\n"),
                             QByteArray("[General]\n" + line + "\nRow=9\n"));
        };
        const auto add = [&](const char* name, const QByteArray& line, const QString& text) {
            const auto [file, after] = row(line);
            QTest::newRow(name) << file << "Path" << text << after;
        };
        add("% before letters", "Path=/tmp/50%off", "/tmp/50%off");
        add("% and one hex digit at the end", "Path=%4", "%4");
        add("% before non-hex", "Path=%zz", "%zz");
        add("% and two hex digits is that byte", "Path=%41", "A");
        add("lone % kept when the line is kept", "Path=100% ", "100%");
        add("not UTF-8", "Path=/tmp/caf\xe9/", QStringLiteral("/tmp/caf\ufffd/"));
        add("not UTF-8 through %XX", "Path=/tmp/caf%E9/", QStringLiteral("/tmp/caf\ufffd/"));
        add("blanks around the sign", "Path = /my videos/ ", "/my videos/");
        add("comment line", "; Path=/not/read", "<absent>");
        add("hash comment", "#Path=/not/read", "<absent>");
        QTest::newRow("blank lines, unknown keys, other sections")
            << QByteArray("[General]\nPath=/v/\n\nMine=x,y;z\nRow=5\n\n; theirs\n[Other]\nRow=1\n") << "Mine"
            << "x,y;z"
            << QByteArray("[General]\nPath=/v/\n\nMine=x,y;z\nRow=9\n\n; theirs\n[Other]\nRow=1\n");
        QTest::newRow("carriage returns and byte order mark")
            << QByteArray("\xef\xbb\xbf[General]\r\nPath=50%off\r\nRow=5\r\n") << "Path"
            << "50%off" << QByteArray("\xef\xbb\xbf[General]\r\nPath=50%off\r\nRow=9\r\n");
        QTest::newRow("added after the last key of the first level")
            << QByteArray("[General]\n; mine\nPath=/v/\n\n; theirs\n[Other]\nKeep=1\n") << "Path"
            << "/v/" << QByteArray("[General]\n; mine\nPath=/v/\nRow=9\n\n; theirs\n[Other]\nKeep=1\n");
        QTest::newRow("first level added before the first section")
            << QByteArray("; notes\n[Other]\nPath=/elsewhere/") << "Path"
            << "<absent>" << QByteArray("; notes\n[General]\nRow=9\n\n[Other]\nPath=/elsewhere/");
        QTest::newRow("the last of a key given twice counts")
            << QByteArray("[General]\nRow=1\nRow=5\n") << "Row"
            << "5" << QByteArray("[General]\nRow=1\nRow=9\n");
    }
    void roundTripsThroughTheFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QByteArray, after);
        QVERIFY(QDir().mkpath(ConfigFolder()));
        const QString path = SettingsStore().fileName();
        QVERIFY(WriteFile(path, file));
        {
            SettingsStore store;
            QCOMPARE(store.ReadSetting(key, QStringLiteral("<absent>")), text);
            if (text != QLatin1String("<absent>")) {
                // As the window does at every start.
                store.WriteSetting(key, text);
                QCOMPARE(ReadFile(path), file);
            }
            store.WriteSetting(QStringLiteral("Row"), QStringLiteral("9"));
            QCOMPARE(ReadFile(path), after);
        }
        SettingsStore again;
        QCOMPARE(again.ReadSetting(key, QStringLiteral("<absent>")),
                 key == "Row" ? QStringLiteral("9") : text);
    }

    // A link is followed, never replaced: a link to a file, or to nothing yet in a folder that exists, is
    // written through. One that leads nowhere usable (round in a loop, into a folder that is not there)
    // is reported once and left as it stands; the values then live in memory.
    void linkAtTheStore_data()
    {
        QTest::addColumn<QString>("target"); // relative to the config folder
        QTest::addColumn<bool>("usable");
        QTest::newRow("link to a file") << "real.ini" << true;
        QTest::newRow("link to nothing yet") << "later.ini" << true;
        QTest::newRow("link to itself") << "Tarnwick Software.ini" << false;
        QTest::newRow("loop of two links") << "other.ini" << false;
        QTest::newRow("into a missing folder") << "gone/x.ini" << false;
    }
    void linkAtTheStore()
    {
        QFETCH(QString, target);
        QFETCH(bool, usable);
        QVERIFY(QDir().mkpath(ConfigFolder()));
        const QString file = SettingsStore().fileName();
        const QString pointed = ConfigFolder() + QLatin1Char('/') + target;
        if (target == QLatin1String("real.ini"))
            QVERIFY(WriteFile(pointed, "; mine\n[General]\nRow=3\n"));
        if (target == QLatin1String("other.ini"))
            QVERIFY(QFile::link(file, pointed));
        QVERIFY(QFile::link(pointed, file));

        QString readBack;
        const QStringList messages = StartOnStore(readBack);
        QCOMPARE(readBack, QStringLiteral("7"));
        QVERIFY(QFileInfo(file).isSymLink());
        QCOMPARE(QFileInfo(file).symLinkTarget(), pointed);
        if (usable) {
            QCOMPARE(messages, QStringList{});
            const QByteArray written = ReadFile(pointed);
            QVERIFY2(written.contains("Row=7\n") && written.contains("Path=/out/\n"), written.constData());
            QVERIFY(target != QLatin1String("real.ini") || written.startsWith("; mine\n[General]\n"));
            QCOMPARE(SettingsStore().ReadSetting(QStringLiteral("Path"), QString()), QStringLiteral("/out/"));
        } else {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].startsWith(QStringLiteral("Path/File access error: ") + file +
                                            QStringLiteral("\r\n") + LoadLocation()),
                     qPrintable(messages[0]));
            QCOMPARE(QDir(ConfigFolder()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size(),
                     target == QLatin1String("other.ini") ? 2 : 1);
        }
    }

    // A settings file made read-only is not written over, also by the superuser: the change is reported
    // and lives in memory.
    void writeProtectedFileIsLeftAsItIs()
    {
        QVERIFY(QDir().mkpath(ConfigFolder()));
        const QString file = SettingsStore().fileName();
        const QByteArray content = "[General]\nRow=3\n";
        QVERIFY(WriteFile(file, content));
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
        QString readBack;
        const QStringList messages = StartOnStore(readBack);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(QStringLiteral("Path/File access error: ") + file));
        QCOMPARE(readBack, QStringLiteral("7"));
        QCOMPARE(ReadFile(file), content);
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    }

    void defaultsForAbsentKeys()
    {
        SettingsStore store;
        QCOMPARE(store.ReadSetting(QStringLiteral("AbsentRow"), 5), QStringLiteral("5"));
        QCOMPARE(store.ReadSetting(QStringLiteral("AbsentExt"), QStringLiteral("avi")),
                 QStringLiteral("avi"));
        QCOMPARE(store.ReadSetting(QStringLiteral("AbsentFlag"), false), QStringLiteral("False"));
        QCOMPARE(store.ReadSetting(QStringLiteral("AbsentEmpty"), QString()), QString());
        store.WriteSetting(QStringLiteral("Row"), QString());
        QCOMPARE(store.ReadSetting(QStringLiteral("Row"), 5), QString(""));
        QVERIFY(store.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        QVERIFY(store.fileName().contains(QStringLiteral("Marwendt")));
    }

    void numericTest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("fraction") << "2.5" << true;
        QTest::newRow("blanks around") << " 4 " << true;
        QTest::newRow("negative") << "-3" << true;
        QTest::newRow("exponent") << "1e3" << true;
        QTest::newRow("plus sign") << "+7" << true;
        QTest::newRow("leading decimal") << ".5" << true;
        QTest::newRow("group separator") << "1,000" << true;
        QTest::newRow("bare exponent") << "1e" << false;
        QTest::newRow("inner blank") << "5 -o x" << false;
        QTest::newRow("infinity word") << "inf" << false;
        QTest::newRow("sign only") << "-" << false;
        QTest::newRow("blank only") << "   " << false;
    }
    void numericTest()
    {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QCOMPARE(conversions::IsNumeric(text), numeric);
    }

    void checkStates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state"); // -1: raises
        QTest::newRow("one") << "1" << 1;
        QTest::newRow("zero, blanks ignored") << " 0 " << 0;
        QTest::newRow("greyed") << "2" << 2;
        QTest::newRow("half to even, down") << "0.5" << 0;
        QTest::newRow("half to even, up") << "1.5" << 2;
        QTest::newRow("letters") << "yes" << -1;
        QTest::newRow("not a state") << "3" << -1;
        QTest::newRow("overflow") << "40000" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void checkStates()
    {
        QFETCH(QString, text);
        QFETCH(int, state);
        if (state < 0)
            QVERIFY_THROWS_EXCEPTION(AppError, conversions::ToCheckState(text));
        else
            QCOMPARE(conversions::ToCheckState(text), state);
    }

    void flags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flag"); // -1: raises
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("false any case") << "fALSE" << 0;
        QTest::newRow("number one") << "1" << 1;
        QTest::newRow("number zero") << "0" << 0;
        QTest::newRow("other number") << "-2" << 1;
        QTest::newRow("word") << "maybe" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void flags()
    {
        QFETCH(QString, text);
        QFETCH(int, flag);
        if (flag < 0) {
            try {
                conversions::ToFlag(text);
                QFAIL("no error raised");
            } catch (const AppError& error) {
                QCOMPARE(error.description(), QStringLiteral("Type mismatch"));
            }
        } else {
            QCOMPARE(conversions::ToFlag(text), flag == 1);
        }
    }
};

QTEST_APPLESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"
