// mtn run from a terminal in awkward surroundings: a session that names a windowing platform but has no
// display, no runtime folder, and names that are not valid UTF-8.
#include "mtn_process.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using mtn_test::RunMtn;

class TestProgramEnvironment : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString Copy(const QString& fixture, const QString& name)
    {
        const QString to = m_dir.filePath(name);
        QFile::remove(to);
        if (!QFile::copy(QStringLiteral(FIXTURES_DIR "/") + fixture, to))
            qFatal("cannot copy %s", qPrintable(fixture));
        return to;
    }
    QStringList Entries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void init()
    {
        for (const QString& name : Entries(m_dir.path()))
            std::filesystem::remove_all(
                std::filesystem::path(QFile::encodeName(m_dir.filePath(name)).toStdString()));
    }

    // Whatever platform the session names, mtn draws offscreen; without a runtime folder it leaves
    // nothing in the temporary folder.
    void anyPlatformNoDisplay_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::newRow("xcb") << "xcb";
        QTest::newRow("wayland") << "wayland";
        QTest::newRow("none named") << "";
    }
    void anyPlatformNoDisplay()
    {
        QFETCH(QString, platform);
        const QString video = Copy("clip_a.mp4", "clip.mp4");
        QTemporaryDir tmp;
        QProcessEnvironment env = mtn_test::Headless();
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        const mtn_test::Run r = RunMtn({video, "-c", "2", "-r", "2"}, env);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.code, 0);
        QCOMPARE(QImage(m_dir.filePath("clip_thumbs.jpg")).width(), 1024);
        QCOMPARE(Entries(tmp.path()), QStringList());
    }

    // The name reaches the file system as the bytes given; the sheet's name keeps them too.
    void nameThatIsNotUtf8()
    {
        namespace fs = std::filesystem;
        const fs::path folder(QFile::encodeName(m_dir.path()).toStdString());
        fs::copy_file(QFile::encodeName(QStringLiteral(FIXTURES_DIR "/clip_a.mp4")).toStdString(),
                      folder / "caf\xe9.mp4");
        const mtn_test::Run r = mtn_test::RunShell(
            QStringLiteral("exec \"$MTN\" -c 2 -r 1 -- \"$(printf 'caf\\351.mp4')\""), m_dir.path());
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.code, 0);
        QVERIFY(fs::is_regular_file(folder / "caf\xe9_thumbs.jpg"));

        // A failure names the file by its own bytes.
        const mtn_test::Run missing =
            mtn_test::RunShell(QStringLiteral("exec \"$MTN\" \"$(printf 'gon\\351.mp4')\""), m_dir.path());
        QCOMPARE(missing.code, 1);
        QCOMPARE(missing.err, QByteArray("mtn: gon\xe9.mp4: no such file\n"));
    }
};

QTEST_GUILESS_MAIN(TestProgramEnvironment)
#include "test_program_environment.moc"
