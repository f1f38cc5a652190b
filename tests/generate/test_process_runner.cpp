/*
 * Checks ProcessRunner by starting the program named by StandinProgram() in modes set through
 * SetStandinMode, or by starting a missing or non-executable file, and then watching its finished
 * and progress signals. runs covers exit codes, failed starts and progress reports.
 * abortEndsTheProgram checks that abort ends the process at once and that no finished signal
 * follows. The last test forks a process that owns a runner, kills it outright and waits for the
 * thumbnailer it started to end as well. Ended is the shared check that a pid no longer runs, and
 * it counts an unreaped zombie as ended.
 */
#include "generate/process_runner.h"
#include "standin.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every test passes these arguments. The first is the video path, and none of these tests ever
// creates that file.
QStringList Arguments(const QString& video)
{
    return {video, "-c", "4", "-r", "6", "-o", "_thumbs.jpg"};
}

// The process has ended: gone, or a zombie nobody has reaped yet.
bool Ended(qint64 pid)
{
    // Signal 0 only probes the process. Failure with ESRCH means no such process, while any other
    // error, such as EPERM, counts as still running.
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process that vanished between the probe and the open has ended.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter comes after the last ')' and a space, because the command name in
    // parentheses may itself contain ')'. For "1234 (prog) Z 1 ..." it reads "Z", a zombie that
    // kill still finds.
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

class TestProcessRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Every test starts this program, so the run stops at once if it is absent.
    void initTestCase() { QVERIFY(QFile::exists(StandinProgram())); }

    void runs_data()
    {
        QTest::addColumn<QString>("program"); // "<standin>" or a name in the temporary folder
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QList<int>>("progress"); // the cells done, as reported
        QTest::newRow("exits at once") << "<standin>"
                                       << "nothing" << 0 << QList<int>{};
        QTest::newRow("exit code passed on") << "<standin>"
                                             << "exit=3" << 3 << QList<int>{};
        QTest::newRow("crashes") << "<standin>"
                                 << "crash" << -1 << QList<int>{};
        // The missing program, the non-executable file and the crash all expect exit code -1.
        QTest::newRow("missing program") << "no such mtn"
                                         << "sheet" << -1 << QList<int>{};
        QTest::newRow("not executable") << "plain file"
                                        << "sheet" << -1 << QList<int>{};
        // Progress counts from 0 up to 4 cells, and the lambda requires each report to carry a
        // total of 4.
        QTest::newRow("reports its cells") << "<standin>"
                                           << "progress=4" << 0 << QList<int>{0, 1, 2, 3, 4};
    }
    void runs()
    {
        QFETCH(QString, program);
        QFETCH(QString, mode);
        QFETCH(int, exitCode);
        QFETCH(QList<int>, progress);
        // This file is recreated on every row so the "not executable" row finds an existing file.
        // Opened for writing only, it gets no execute bit.
        QFile plain(m_dir.filePath(QStringLiteral("plain file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        SetStandinMode(mode);

        ProcessRunner runner;
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        QList<int> reported;
        connect(&runner, &ProcessRunner::progress, this, [&](int done, int total) {
            QCOMPARE(total, 4);
            reported << done;
        });
        const QString path =
            program == QLatin1String("<standin>") ? StandinProgram() : m_dir.filePath(program);
        runner.Start(path, Arguments(m_dir.filePath(QStringLiteral("v.mp4"))));
        // running() is true right after Start even when the program cannot start, as the failure
        // rows show.
        QVERIFY(runner.running());
        QCOMPARE(finished.count(), 0); // never from inside the call
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        // The first argument of the single finished emission is the exit code.
        QCOMPARE(finished.first().first().toInt(), exitCode);
        QVERIFY(!runner.running());
        QCOMPARE(reported, progress);
    }

    void abortEndsTheProgram_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("partialLeft");
        // partialLeft is true only when the program ignores termination: once killed, it cannot
        // remove its partial file.
        QTest::newRow("terminated, cleans up") << "partial,sleep=60" << false;
        QTest::newRow("ignores terminate, killed") << "ignoreterm,partial,sleep=60" << true;
    }
    void abortEndsTheProgram()
    {
        QFETCH(QString, mode);
        QFETCH(bool, partialLeft);
        SetStandinMode(mode);
        const QString video = m_dir.filePath(QStringLiteral("abort.mp4"));
        const QString partial = m_dir.filePath(QStringLiteral("abort_thumbs.jpg.partial"));
        QFile::remove(partial);

        ProcessRunner runner;
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        runner.Start(StandinProgram(), Arguments(video));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(partial), 30000); // the stand-in is at work
        const qint64 pid = runner.processId();
        QVERIFY(pid > 0);

        // abort must return only after the process has ended, so the checks below do no waiting.
        runner.abort();
        QVERIFY(!runner.running());
        QVERIFY(Ended(pid));
        QCOMPARE(QFile::exists(partial), partialLeft);
        // Delivers any queued signals, so a finished signal posted during abort would be counted
        // here.
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
    }

    // Killed outright, a program that started a thumbnailer takes it with it.
    void theProgramEndsWithItsParent()
    {
        const QString pidFile = m_dir.filePath(QStringLiteral("child.pid"));
        SetStandinMode(QStringLiteral("pid=") + pidFile + QStringLiteral(",partial,sleep=60"));
        // The forked child never leaves its branch, so only this process runs the checks that
        // follow.
        const pid_t parent = ::fork();
        QVERIFY(parent >= 0);
        if (parent == 0) {
            // The parent to be killed: starts the stand-in and waits.
            ProcessRunner runner;
            runner.Start(StandinProgram(), Arguments(m_dir.filePath(QStringLiteral("orphan.mp4"))));
            for (;;) {
                QCoreApplication::processEvents();
                ::usleep(10000);
            }
        }
        // The program writes its pid to this file. The size stays 0 until it does, and a missing
        // file also reads as size 0.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 30000);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 child = file.readAll().toLongLong();
        QVERIFY(child > 0);
        // The thumbnailer is confirmed alive before the kill, so the later Ended check shows the
        // kill's effect.
        QVERIFY(!Ended(child));

        ::kill(parent, SIGKILL);
        ::waitpid(parent, nullptr, 0);
        // The thumbnailer was the killed process's child, not this one's. Because Ended accepts a
        // zombie, the check passes even if nothing here reaps it.
        QTRY_VERIFY_WITH_TIMEOUT(Ended(child), 60000);
        // It ended as asked to, cleaning up after itself.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("orphan_thumbs.jpg.partial"))));
    }
};

QTEST_MAIN(TestProcessRunner)
#include "test_process_runner.moc"
