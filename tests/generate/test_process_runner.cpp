#include "generate/process_runner.h"
#include "run_doubles.h"
#include "standin.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <stdexcept>

using Nudges = QList<QPair<int, int>>; // poll, value set

namespace {

const QString kCaption = QStringLiteral("Processing: beach day.mp4");

QStringList Arguments(const QString& video)
{
    return {video, "-c", "4", "-r", "6", "-o", "_thumbs.jpg"};
}

// Drives the display through the given polls and returns the values set, each with its poll.
Nudges DriveWait(int polls, int startValue, int total)
{
    RecordingDisplay display;
    Nudges nudges;
    for (int k = 1; k <= polls; ++k) {
        const qsizetype before = display.values.size();
        ShowWaitPoll(display, kCaption, k, startValue, total);
        if (display.values.size() != before)
            nudges << qMakePair(k, display.values.last());
    }
    return nudges;
}

Nudges Steps(int fromPoll, const QList<int>& values)
{
    Nudges out;
    for (int i = 0; i < values.size(); ++i)
        out << qMakePair(fromPoll + 150 * i, values[i]);
    return out;
}

} // namespace

class TestProcessRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(QFile::exists(StandinProgram())); }

    void counterTextFromPollFifty()
    {
        RecordingDisplay display;
        for (int k = 1; k <= 49; ++k)
            ShowWaitPoll(display, kCaption, k, 50, 4);
        QVERIFY(display.texts.isEmpty());
        QVERIFY(display.values.isEmpty());
        for (int k = 50; k <= 87; ++k)
            ShowWaitPoll(display, kCaption, k, 50, 4);
        QCOMPARE(display.texts.size(), 38);
        QCOMPARE(display.texts.first(), QStringLiteral("Processing: beach day.mp4, Please wait.. 0"));
        QCOMPARE(display.texts.last(), QStringLiteral("Processing: beach day.mp4, Please wait.. 37"));
    }

    void nudges_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("startValue");
        QTest::addColumn<Nudges>("expected");
        // step round(2.5) = 2, cap round(25 + 50 - 2) = 73
        QTest::newRow("4 videos, second")
            << 4 << 50 << Steps(50, {50, 52, 54, 56, 58, 60, 62, 64, 66, 68, 70, 72, 73, 73});
        // step 10, cap 190: every value past the bar's end stays at 100
        QTest::newRow("single video, clamped") << 1 << 100 << Steps(50, QList<int>(14, 100));
        // step round(1.25) = 1, cap round(12.5 + 25 - 1) = round(36.5) = 36
        QTest::newRow("8 videos, cap rounds half to even")
            << 8 << 25 << Steps(50, {25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 36, 36});
    }
    void nudges()
    {
        QFETCH(int, total);
        QFETCH(int, startValue);
        QFETCH(Nudges, expected);
        QCOMPARE(DriveWait(2000, startValue, total), expected);
    }

    void shortRuns_data()
    {
        QTest::addColumn<QString>("program"); // "<standin>" or a name in the temporary folder
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("texts"); // display texts written
        QTest::newRow("exits at once") << "<standin>"
                                       << "nothing" << 0 << QStringList{kCaption};
        QTest::newRow("exit code passed on") << "<standin>"
                                             << "exit=3" << 3 << QStringList{kCaption};
        QTest::newRow("crashes") << "<standin>"
                                 << "crash" << -1 << QStringList{kCaption};
        QTest::newRow("missing program") << "no such mtn"
                                         << "sheet" << -1 << QStringList{};
        QTest::newRow("not executable") << "plain file"
                                        << "sheet" << -1 << QStringList{};
    }
    void shortRuns()
    {
        QFETCH(QString, program);
        QFETCH(QString, mode);
        QFETCH(int, exitCode);
        QFETCH(QStringList, texts);
        QFile plain(m_dir.filePath(QStringLiteral("plain file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        SetStandinMode(mode);

        ProcessRunner runner;
        RecordingDisplay display;
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        const QString path =
            program == QLatin1String("<standin>") ? StandinProgram() : m_dir.filePath(program);
        runner.RunAndWait(path, Arguments(m_dir.filePath(QStringLiteral("v.mp4"))), display, kCaption, 50, 4);
        QVERIFY(runner.running());
        QCOMPARE(finished.count(), 0); // never from inside the call
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(finished.first().first().toInt(), exitCode);
        QVERIFY(!runner.running());
        QCOMPARE(display.texts, texts);
        QVERIFY(display.values.isEmpty());
    }

    void sixSecondRun()
    {
        SetStandinMode(QStringLiteral("sleep=6"));
        ProcessRunner runner;
        RecordingDisplay display;
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        runner.RunAndWait(StandinProgram(), Arguments(m_dir.filePath(QStringLiteral("v.mp4"))), display,
                          kCaption, 50, 4);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QVERIFY2(runner.polls() >= 50, qPrintable(QString::number(runner.polls())));

        QStringList expected;
        for (int k = 50; k <= runner.polls(); ++k)
            expected << kCaption + QStringLiteral(", Please wait.. ") + QString::number(k - 50);
        expected << kCaption;
        QCOMPARE(display.texts, expected);
        QCOMPARE(display.values, QList<int>{50}); // set once, at poll 50
    }

    void displayErrorGoesToTheHandler()
    {
        SetStandinMode(QStringLiteral("nothing"));
        ProcessRunner runner;
        RecordingDisplay display;
        display.onSetText = [](const QString&) { throw std::runtime_error("display gone"); };
        QStringList errors;
        runner.setErrorHandler(
            [&](const std::exception& error) { errors << QString::fromUtf8(error.what()); });
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        runner.RunAndWait(StandinProgram(), Arguments(m_dir.filePath(QStringLiteral("v.mp4"))), display,
                          kCaption, 50, 4);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(errors, QStringList{QStringLiteral("display gone")});
    }

    void abortWhileStartingStopsThePolls()
    {
        SetStandinMode(QStringLiteral("sleep=60"));
        ProcessRunner runner;
        RecordingDisplay display;
        runner.RunAndWait(StandinProgram(), Arguments(m_dir.filePath(QStringLiteral("starting.mp4"))),
                          display, kCaption, 50, 4);
        runner.abort(); // the program has not reported its start yet
        // Let the event loop turn for a few poll intervals.
        QTimer later;
        later.setSingleShot(true);
        QSignalSpy turned(&later, &QTimer::timeout);
        later.start(3 * ProcessRunner::kPollMilliseconds);
        QVERIFY(turned.wait());
        QCOMPARE(runner.polls(), 0);
    }

    void abortEndsTheProgram_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("partialLeft");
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
        RecordingDisplay display;
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        runner.RunAndWait(StandinProgram(), Arguments(video), display, kCaption, 50, 4);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(partial), 30000); // the stand-in is at work
        const qint64 pid = runner.processId();
        QVERIFY(pid > 0);

        runner.abort();
        QVERIFY(!runner.running());
        errno = 0;
        QCOMPARE(::kill(pid_t(pid), 0), -1);
        QCOMPARE(errno, ESRCH);
        QCOMPARE(QFile::exists(partial), partialLeft);
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        QCOMPARE(display.texts, QStringList{});
    }
};

QTEST_MAIN(TestProcessRunner)
#include "test_process_runner.moc"
