#include "paths/file_ops.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <system_error>

namespace {

void WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void MakeReadOnly(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

} // namespace

class TestFileOps : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString at(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void existenceTests_data()
    {
        QTest::addColumn<QString>("name"); // relative to the temporary folder; "<empty>" for ""
        QTest::addColumn<bool>("pathExists");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<bool>("isFolder");
        QTest::newRow("file") << "a.mp4" << true << true << false;
        QTest::newRow("file with spaces and quotes") << "it's \"odd\" name.avi" << true << true << false;
        QTest::newRow("leading dash") << "-c 5.mkv" << true << true << false;
        QTest::newRow("unicode") << "Видео 日本 🎬.mkv" << true << true << false;
        QTest::newRow("folder") << "sub" << true << false << true;
        QTest::newRow("folder, trailing separator") << "sub/" << true << false << true;
        QTest::newRow("missing") << "nothing.avi" << false << false << false;
        QTest::newRow("file as folder") << "a.mp4/" << false << false << false;
        QTest::newRow("empty") << "<empty>" << false << false << false;
        QTest::newRow("dangling link") << "dangling" << false << false << false;
    }
    void existenceTests()
    {
        QFETCH(QString, name);
        QFETCH(bool, pathExists);
        QFETCH(bool, isFile);
        QFETCH(bool, isFolder);
        QVERIFY(m_dir.isValid());
        for (const char* f : {"a.mp4", "it's \"odd\" name.avi", "-c 5.mkv", "Видео 日本 🎬.mkv"})
            WriteFile(at(QString::fromUtf8(f)), "x");
        QDir(m_dir.path()).mkpath(QStringLiteral("sub"));
        QFile::link(at(QStringLiteral("gone")), at(QStringLiteral("dangling")));

        const QString path = name == QLatin1String("<empty>") ? QString() : at(name);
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
        WriteFile(target, "an older, longer sheet");

        QVERIFY(paths::CopyFileChecked(source, dir.path() + QStringLiteral("//out//sheet.jpg")));
        QCOMPARE(ReadFile(target), QByteArray("new sheet"));
        QCOMPARE(ReadFile(source), QByteArray("new sheet"));
        // Nothing but the sheet is left in the target folder: the temporary copy was renamed into place.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("sheet.jpg")});
    }

    void copyRefusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::newRow("target folder missing") << "sheet.jpg"
                                               << "missing/sheet.jpg";
        QTest::newRow("source missing") << "none.jpg"
                                        << "out/none.jpg";
        QTest::newRow("source is a folder") << "out"
                                            << "out2.jpg";
        QTest::newRow("blank source") << "  "
                                      << "out/x.jpg";
        QTest::newRow("blank target") << "sheet.jpg"
                                      << " ";
        QTest::newRow("target is a folder") << "sheet.jpg"
                                            << "out";
        QTest::newRow("write-protected target") << "sheet.jpg"
                                                << "out/protected.jpg";
    }
    void copyRefusals()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("sheet.jpg")), "sheet");
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        WriteFile(dir.filePath(QStringLiteral("out/protected.jpg")), "keep me");
        MakeReadOnly(dir.filePath(QStringLiteral("out/protected.jpg")));

        const auto resolve = [&](const QString& p) { return p.trimmed().isEmpty() ? p : dir.filePath(p); };
        QVERIFY(!paths::CopyFileChecked(resolve(source), resolve(target)));
        QVERIFY(!QDir(dir.filePath(QStringLiteral("missing"))).exists());
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("out/protected.jpg"))), QByteArray("keep me"));
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("sheet.jpg"))), QByteArray("sheet"));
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
        QVERIFY(paths::SameFile(sheet, dir.path() + QStringLiteral("/./sheet.jpg")));
        QCOMPARE(ReadFile(sheet), QByteArray("only copy"));
    }

    void deleteQuietly()
    {
        QTemporaryDir dir;
        const QString readOnly = dir.filePath(QStringLiteral("ro.jpg"));
        WriteFile(readOnly, "x");
        MakeReadOnly(readOnly);
        paths::DeleteFileQuietly(readOnly);
        QVERIFY(!QFile::exists(readOnly));

        paths::DeleteFileQuietly(dir.filePath(QStringLiteral("missing.jpg"))); // no error
        paths::DeleteFileQuietly(QString());

        QDir(dir.path()).mkpath(QStringLiteral("folder"));
        WriteFile(dir.filePath(QStringLiteral("folder/inside.avi")), "video");
        paths::DeleteFileQuietly(dir.filePath(QStringLiteral("folder")));
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("folder/inside.avi"))), QByteArray("video"));
    }

    void forceDeleteRaises()
    {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(std::system_error,
                                 paths::ForceDeleteFile(dir.filePath(QStringLiteral("missing.jpg"))));
        QDir(dir.path()).mkpath(QStringLiteral("folder"));
        QVERIFY_THROWS_EXCEPTION(std::system_error,
                                 paths::ForceDeleteFile(dir.filePath(QStringLiteral("folder"))));
        QVERIFY(QDir(dir.filePath(QStringLiteral("folder"))).exists());
        // Wildcards are never expanded.
        WriteFile(dir.filePath(QStringLiteral("a.jpg")), "x");
        QVERIFY_THROWS_EXCEPTION(std::system_error,
                                 paths::ForceDeleteFile(dir.filePath(QStringLiteral("*.jpg"))));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("a.jpg"))));
    }
};

QTEST_APPLESS_MAIN(TestFileOps)
#include "test_file_ops.moc"
