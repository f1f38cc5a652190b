// Test programs started by hand, outside ctest, must leave the developer's own home alone: each of
// them clears the settings store, which would delete the real settings file.
#include "support/file_helpers.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every file under folder with its content, to see that nothing changed, appeared or vanished.
QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, it.fileInfo().isFile() ? ReadFile(path) : QByteArray("<folder>"));
    }
    return files;
}

} // namespace

class TestIsolatedHome : public QObject
{
    Q_OBJECT

private slots:
    void realSettingsSurviveAHandStartedRun_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("function"); // a quick one; the store is cleared before it runs
        QTest::newRow("settings store") << TARNWICK_TEST_BIN "/test_settings_store"
                                        << "defaultsForAbsentKeys";
        QTest::newRow("sample files") << TARNWICK_TEST_BIN "/test_sample_files"
                                      << "cipher";
        QTest::newRow("window fixture") << TARNWICK_TEST_BIN "/test_startup"
                                        << "firstStartWithEmptyStore";
        QTest::newRow("scan flows") << TARNWICK_TEST_BIN "/test_scan_flows"
                                    << "extensionQuestion";
    }
    void realSettingsSurviveAHandStartedRun()
    {
        QFETCH(QString, program);
        QFETCH(QString, function);
        QTemporaryDir realHome;
        QVERIFY(QDir(realHome.path()).mkpath(QStringLiteral(".config/Marwendt")));
        const QString settingsFile =
            realHome.filePath(QStringLiteral(".config/Marwendt/Tarnwick Software.ini"));
        QVERIFY(WriteFile(settingsFile, "[General]\nRow=7\nPath=/home/me/Videos/\n"));
        const auto before = Snapshot(realHome.path());

        // As a developer's shell has it: HOME set, no XDG folders, no harness.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : env.keys()) {
            if (name.startsWith(QLatin1String("XDG_")))
                env.remove(name);
        }
        env.insert(QStringLiteral("HOME"), realHome.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(program, {function});
        QVERIFY(run.waitForFinished(120000));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAll().constData());

        QCOMPARE(Snapshot(realHome.path()), before);
    }

    // The first test program of a fresh build finds no folder for the homes yet.
    void firstRunMakesTheFolderForHomes()
    {
        QTemporaryDir scratch;
        const QString homes = scratch.filePath(QStringLiteral("fresh/homes"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARNWICK_TEST_HOMES"), homes);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral(TARNWICK_TEST_BIN "/test_error_trap"));
        QVERIFY(run.waitForFinished(120000));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAll().constData());
        // Its own home is gone again.
        QVERIFY(QDir(homes).exists());
        QCOMPARE(QDir(homes).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestIsolatedHome)
#include "test_isolated_home.moc"
