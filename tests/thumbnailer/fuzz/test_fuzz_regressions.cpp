// Replays every input the fuzzer ever found crashing mtn (tests/thumbnailer/fuzz/crashes/): each must now
// give a sheet or a reason, nothing worse (the sanitizer build catches the rest).
#include "fuzz_one_input.h"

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
        const QDir crashes(QStringLiteral(CRASHES_DIR));
        for (const QString& name : crashes.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
            QTest::newRow(qPrintable(name)) << crashes.filePath(name);
        if (crashes.entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty())
            QTest::newRow("no input kept yet") << QString();
    }
    void replay()
    {
        QFETCH(QString, input);
        if (input.isEmpty())
            QSKIP("the fuzzer has not found a crashing input");
        QFile f(input);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QTemporaryDir dir;
        mtn::FuzzOneInput(dir.filePath("input.bin"), f.readAll());
    }
};

QTEST_MAIN(TestFuzzRegressions)
#include "test_fuzz_regressions.moc"
