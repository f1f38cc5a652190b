// The generation run with the real thumbnailer of the application folder on two short videos.
#include "base/busy_state.h"
#include "filelist/file_list.h"
#include "generate/generation_run.h"
#include "generate/sheet_crop.h"
#include "paths/path_rules.h"
#include "run_doubles.h"
#include "support/file_helpers.h"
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

    // Runs Start Generating over the videos into out; returns the messages shown.
    QStringList runOver(const QStringList& videoPaths, const QString& out, int check4)
    {
        FileList list;
        for (const QString& video : videoPaths)
            list.append(video);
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
            return {QStringLiteral("<the run did not end>")};
        return dialogs.messages();
    }

    // Runs Start Generating over both videos into a new output folder; returns that folder.
    QString runInto(const QString& name, int check4)
    {
        const QString out = m_dir.filePath(name);
        if (!QDir().mkpath(out))
            return {};
        QStringList paths;
        for (const QString& video : kVideos)
            paths << videos() + QLatin1Char('/') + video;
        const QStringList messages = runOver(paths, out, check4);
        if (messages != QStringList{QStringLiteral("Done.")}) {
            qWarning() << "final messages:" << messages;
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

    // An audio-only file gives no sheet: the user's picture that bears its sheet's name is neither cut,
    // nor moved, nor passed off as its sheet.
    void usersPictureAtTheMadePathLeftAlone()
    {
        QTemporaryDir dir;
        const QString song = dir.filePath(QStringLiteral("song.mp3"));
        QVERIFY(QFile::copy(QStringLiteral(TARNWICK_FIXTURES_DIR "/audio_only.mp3"), song));
        const QString photo = dir.filePath(QStringLiteral("song_thumbs.jpg"));
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(Qt::darkYellow);
        QVERIFY(picture.save(photo, "JPEG", 90));
        const QByteArray before = ReadFile(photo);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));

        const QStringList messages = runOver({song}, dir.filePath(QStringLiteral("out")), 0);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(
            messages[0].startsWith(QStringLiteral("Done.\r\n\r\nNothing created with following files: \r\n") +
                                   song + QStringLiteral("\r\n")),
            qPrintable(messages[0]));
        QCOMPARE(ReadFile(photo), before);
        QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files), QStringList{});
    }

    // A sheet left beside the video by an earlier run is replaced by the thumbnailer's new one.
    void earlierSheetBesideTheVideoReplaced()
    {
        QTemporaryDir dir;
        const QString video = dir.filePath(kVideos[0]);
        QVERIFY(QFile::copy(QStringLiteral(TARNWICK_FIXTURES_DIR "/") + kVideos[0], video));
        const QString sheet = paths::MadeSheetPath(video);

        QCOMPARE(runOver({video}, dir.path(), 1), QStringList{QStringLiteral("Done.")});
        const QImage first(sheet);
        QVERIFY(!first.isNull());
        QCOMPARE(runOver({video}, dir.path(), 0), QStringList{QStringLiteral("Done.")});
        QCOMPARE(QImage(sheet).size(), first.size() - QSize(0, kDetailsBandRows));
    }
};

QTEST_MAIN(TestRunWithMtn)
#include "test_run_with_mtn.moc"
