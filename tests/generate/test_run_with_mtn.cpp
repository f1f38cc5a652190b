// The generation run with the real thumbnailer of the application folder on two short videos.
#include "base/busy_state.h"
#include "filelist/file_list.h"
#include "generate/generation_run.h"
#include "generate/sheet_crop.h"
#include "paths/path_rules.h"
#include "run_doubles.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace {

const QStringList kVideos{QStringLiteral("clip_a.mp4"), QStringLiteral("clip_b.mkv")};

// The mean difference of the grey levels of two images of one size.
double MeanGreyDifference(const QImage& a, const QImage& b)
{
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
    qint64 sum = 0;
    for (int y = 0; y < ga.height(); ++y) {
        const uchar* ra = ga.constScanLine(y);
        const uchar* rb = gb.constScanLine(y);
        for (int x = 0; x < ga.width(); ++x)
            sum += std::abs(int(ra[x]) - int(rb[x]));
    }
    return double(sum) / (qint64(ga.width()) * ga.height());
}

} // namespace

class TestRunWithMtn : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString videos() const { return m_dir.filePath(QStringLiteral("videos")); }

    // Runs Start Generating over both videos into a new output folder; returns that folder.
    QString runInto(const QString& name, int check4)
    {
        const QString out = m_dir.filePath(name);
        if (!QDir().mkpath(out))
            return {};
        FileList list;
        for (const QString& video : kVideos)
            list.append(videos() + QLatin1Char('/') + video);
        TestInputs inputs;
        inputs.rows = QStringLiteral("3");
        inputs.columns = QStringLiteral("4");
        inputs.outputFolder = out;
        inputs.check4 = check4;
        BusyState busy;
        ScriptedDialogs dialogs;
        RecordingDisplay display;
        GenerationRun run(list, inputs, busy, dialogs, display, QStringLiteral(TARNWICK_APP_DIR));
        QSignalSpy finished(&run, &GenerationRun::finished);
        if (!run.start() || (finished.isEmpty() && !finished.wait(120000)))
            return {};
        if (dialogs.messages() != QStringList{QStringLiteral("Done.")}) {
            qWarning() << "final messages:" << dialogs.messages();
            return {};
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(GenerationRun::ThumbnailerPath(QStringLiteral(TARNWICK_APP_DIR))));
        QVERIFY(QDir().mkpath(videos()));
        for (const QString& video : kVideos)
            QVERIFY(QFile::copy(QStringLiteral(TARNWICK_FIXTURES_DIR "/") + video,
                                videos() + QLatin1Char('/') + video));
    }

    // Both sheets are delivered and nothing stays beside the videos; without the details band each
    // sheet is the thumbnailer's own minus its top 50 rows.
    void bothSheetsDeliveredWithAndWithoutDetails()
    {
        const QString kept = runInto(QStringLiteral("kept"), 1);
        QVERIFY(!kept.isEmpty());
        const QString cut = runInto(QStringLiteral("cut"), 0);
        QVERIFY(!cut.isEmpty());

        QCOMPARE(QDir(videos()).entryList(QDir::Files | QDir::Hidden, QDir::Name), kVideos);
        for (const QString& video : kVideos) {
            const QString sheet =
                paths::FileNameOf(paths::MadeSheetPath(videos() + QLatin1Char('/') + video));
            const QImage full(kept + QLatin1Char('/') + sheet);
            const QImage cropped(cut + QLatin1Char('/') + sheet);
            QVERIFY2(!full.isNull() && !cropped.isNull(), qPrintable(sheet));
            QCOMPARE(cropped.width(), full.width());
            QCOMPARE(cropped.height(), full.height() - kDetailsBandRows);
            // The band came off the top: what is left matches the rest of the full sheet up to the JPEG
            // re-encoding, under a level on average (a cut anywhere else differs by tens of levels).
            const QImage rest = full.copy(0, kDetailsBandRows, full.width(), cropped.height());
            QVERIFY2(MeanGreyDifference(rest, cropped) < 6.0, qPrintable(sheet));
        }
    }
};

QTEST_MAIN(TestRunWithMtn)
#include "test_run_with_mtn.moc"
