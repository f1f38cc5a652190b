// The generation run with the real thumbnailer of the application folder on two short videos.
#include "base/busy_state.h"
#include "base/error_trap.h"
#include "generate/generation_run.h"
#include "generate/sheet_crop.h"
#include "paths/path_rules.h"
#include "run_doubles.h"
#include "support/file_helpers.h"
#include "support/ordinary_user.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <unistd.h>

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

// The row where the band ends in a sheet as mtn drew it: the first whose right edge, where no text is
// drawn, has turned from the band's dark grey to the lighter grey of the grid's margin at the bottom.
int BandEnd(const QImage& sheet)
{
    const QImage grey = sheet.convertToFormat(QImage::Format_Grayscale8);
    auto level = [&](int y) {
        const uchar* row = grey.constScanLine(y);
        return (row[grey.width() - 1] + row[grey.width() - 2] + row[grey.width() - 3]) / 3.0;
    };
    const double middle = (level(0) + level(grey.height() - 1)) / 2;
    int y = 0;
    while (y < grey.height() && level(y) < middle)
        ++y;
    return y;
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
        TestInputs inputs;
        inputs.rows = QStringLiteral("3");
        inputs.columns = QStringLiteral("4");
        inputs.outputFolder = out;
        inputs.check4 = check4;
        BusyState busy;
        ScriptedDialogs dialogs;
        RecordingDisplay display;
        GenerationRun run([&] { return videoPaths; }, inputs, busy, dialogs, display,
                          QStringLiteral(TARNWICK_APP_DIR),
                          HandlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click")));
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
            QCOMPARE(cropped.height(), full.height() - paths::kBandRows);
            // The rows cut are exactly the band that mtn drew.
            QCOMPARE(BandEnd(full), paths::kBandRows);
            // The band came off the top: what is left matches the rest of the full sheet up to the JPEG
            // re-encoding, under a level on average (a cut anywhere else differs by tens of levels).
            const QImage rest = full.copy(0, paths::kBandRows, full.width(), cropped.height());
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
        QCOMPARE(messages[0], QStringLiteral("Done.\r\n\r\nNothing created with following files: \r\n") +
                                  song + QStringLiteral(": no video stream (audio only)"));
        QCOMPARE(ReadFile(photo), before);
        QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files), QStringList{});
    }

    // Videos in a folder the user cannot write (a disc, a share, another user's folder) get their
    // sheets, and nothing there changes; a sheet name of 255 bytes is cut and delivered too.
    void readOnlyVideoFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
        const QString folder = dir.filePath(QStringLiteral("disc"));
        QVERIFY(QDir().mkpath(folder));
        const QString longName = QString(81, QChar(0x6771)) + QStringLiteral("a.mkv"); // sheet: 255 bytes
        const QStringList names{kVideos[0], longName};
        QStringList videoPaths;
        for (const QString& name : names) {
            videoPaths << folder + QLatin1Char('/') + name;
            QVERIFY(QFile::copy(QStringLiteral(TARNWICK_FIXTURES_DIR "/") +
                                    (name == longName ? kVideos[1] : name),
                                videoPaths.last()));
            QVERIFY(QFile::setPermissions(videoPaths.last(), QFile::ReadOwner | QFile::ReadOther));
        }
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
        // The user's own home and output folder.
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString out = home + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(out));
        if (::geteuid() == 0)
            for (const QString& path : {home, out})
                QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        const QString report = home + QStringLiteral("/messages.txt");

        const bool ran = RunAsOrdinaryUser([&] {
            qputenv("HOME", QFile::encodeName(home));
            for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
                qunsetenv(name);
            WriteFile(report, runOver(videoPaths, out, 0).join(QLatin1Char('\n')).toUtf8());
        });
        if (!ran)
            QSKIP("cannot run as an ordinary user here");
        QCOMPARE(ReadFile(report), QByteArray("Done."));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
        for (const QString& video : videoPaths) {
            const QString sheet = out + QLatin1Char('/') + paths::FileNameOf(paths::MadeSheetPath(video));
            QVERIFY2(QImageReader(sheet).size().height() > 0, qPrintable(sheet));
        }
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), names.size());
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
        QCOMPARE(QImage(sheet).size(), first.size() - QSize(0, paths::kBandRows));
    }
};

QTEST_MAIN(TestRunWithMtn)
#include "test_run_with_mtn.moc"
