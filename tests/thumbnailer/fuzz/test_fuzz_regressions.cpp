// Replays every input the fuzzer ever found crashing or holding up mtn (tests/thumbnailer/fuzz/crashes/):
// each must now give a sheet or a reason, nothing worse (the sanitizer build catches the rest), reading no
// more than a few times the input, and soon (the test's time limit catches a hang).
#include "fuzz_one_input.h"
#include "numbered_frames.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }

    void replay_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("width");
        const QDir crashes(QStringLiteral(CRASHES_DIR));
        // At the fuzzer's small sheet and at the program's own width: the cell size changes how the
        // frames decode, and so which ways the readers take through a damaged file.
        for (const QString& name : crashes.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
            for (int width : {240, 1024})
                QTest::addRow("%s@%d", qPrintable(name), width) << crashes.filePath(name) << width;
        }
        if (crashes.entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty())
            QTest::newRow("no input kept yet") << QString() << 0;
    }
    void replay()
    {
        QFETCH(QString, input);
        QFETCH(int, width);
        if (input.isEmpty())
            QSKIP("the fuzzer has not found a crashing input");
        QFile f(input);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QTemporaryDir dir;
        const QByteArray bytes = f.readAll();
        const qint64 before = mtn_test::BytesRead();
        mtn::FuzzOneInput(dir.filePath("input.bin"), bytes, width);
        const qint64 read = mtn_test::BytesRead() - before;
        const qint64 bound = 4 * bytes.size() + (1 << 20);
        QVERIFY2(read <= bound,
                 qPrintable(QStringLiteral("read %1 bytes, more than %2").arg(read).arg(bound)));
    }
};

QTEST_MAIN(TestFuzzRegressions)
#include "test_fuzz_regressions.moc"
