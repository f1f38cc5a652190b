// File names as bytes: every byte string comes back unchanged, valid UTF-8 reads as its text, and a
// stray byte shows as U+FFFD.
#include "paths/file_ops.h"
#include "paths/native_name.h"

#include <QTest>

class TestNativeName : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        // Each rejected byte becomes its own U+FFFD, as the expected strings in the rows below
        // show.
        const QString bad(QChar(0xFFFD));
        QTest::newRow("plain") << QByteArray("clip.mp4") << "clip.mp4";
        QTest::newRow("valid UTF-8") << QByteArray("caf\xc3\xa9 \xf0\x9f\x8e\xac.mp4")
                                     << QStringLiteral("café 🎬.mp4");
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9.mp4") << "caf" + bad + ".mp4";
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << "a" + bad + bad;
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << bad + bad + bad;
        QTest::newRow("cut-off sequence") << QByteArray("\xe6\x97") << bad + bad;
        QTest::newRow("stray byte before a pair")
            << QByteArray("\xff\xf0\x9f\x8e\xac") << bad + QStringLiteral("🎬");
        QTest::newRow("past Unicode") << QByteArray("\xf4\x90\x80\x80") << bad + bad + bad + bad;
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        // Every row, invalid ones included, must round-trip: BytesOfName returns the exact
        // original bytes, while ShownName replaces what is not valid UTF-8.
        const QString name = paths::NameFromBytes(bytes);
        QCOMPARE(paths::BytesOfName(name), bytes);
        QCOMPARE(paths::ShownName(name), shown);
        // The bytes from ToFsPath's c_str must equal the original, so the file system gets the
        // same name back.
        QCOMPARE(QByteArray(paths::ToFsPath(name).c_str()), bytes);
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestNativeName)
#include "test_native_name.moc"
