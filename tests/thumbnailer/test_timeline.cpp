// Which frame each cell shows, read back from clips that carry their frame numbers: every cell inside its
// own share, no frame twice, stamps equal to the frames' own times, on files whose timeline is not what
// their header says (clock jumps, cut-off AVIs, damage) and on grids denser than the keyframes.
#include "numbered_frames.h"
#include "thumbnailer/sheet/sheet_maker.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTest>

#include <cmath>

using namespace mtn;
using mtn_test::BytesRead;
using mtn_test::OneRead;

namespace {

constexpr double kFps = 25;

QString Fixture(const QString& name)
{
    return QStringLiteral(FIXTURES_DIR "/") + name;
}

} // namespace

class TestTimeline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }

    void everyCellShowsAFrameOfItsShare_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("grid"); // columns and rows
        QTest::addColumn<double>("threshold");
        QTest::addColumn<double>("minSpan"); // seconds the sheet must span
        QTest::addColumn<double>("maxSpan");
        QTest::addColumn<double>("maxRead"); // bytes read, as a share of one read of the file
        QTest::addColumn<bool>("damaged");   // cells whose share lies in the damage may stay empty
        // Frames between keyframes where each cell must show the first keyframe at or after its aim; 0: any.
        QTest::addColumn<int>("keyEvery");

        // Two minutes, a keyframe every 10 s, B-frames: the index's times are decoding times.
        QTest::newRow("MP4, 4x4, blank frames kept")
            << "numbered.mp4" << 4 << 2.0 << 120.0 << 120.0 << 0.5 << false << 0;
        QTest::newRow("MP4, 4x4") << "numbered.mp4" << 4 << 0.8 << 120.0 << 120.0 << 0.5 << false << 0;
        // Shares of 1.2 s and 0.3 s, far shorter than the keyframe gap: never more than one pass.
        QTest::newRow("MP4, 10x10") << "numbered.mp4" << 10 << 0.8 << 120.0 << 120.0 << 1.05 << false << 0;
        QTest::newRow("MP4, 20x20") << "numbered.mp4" << 20 << 2.0 << 120.0 << 120.0 << 1.05 << false << 0;
        // The same in Matroska, whose cues are read only once a seek asks for them; its end is read, not
        // indexed.
        QTest::newRow("Matroska, 4x4") << "numbered.mkv" << 4 << 0.8 << 120.0 << 120.0 << 0.7 << false << 0;
        QTest::newRow("Matroska written to a pipe, 4x4")
            << "numbered_piped.mkv" << 4 << 0.8 << 120.0 << 120.0 << 2.05 << false << 0;
        // Without an index: opening a stream without a header and sampling its clock for jumps read about a
        // tenth of a file this short (a hundredth of a ten-minute one); beyond that, one pass at most.
        // At 4x4 the keyframes lie 10 s apart, found by searches that cost about as much as the stretch of
        // this low-rate file they skip, until the seeking budget (half the file) goes to the pass; how far
        // the two readers get before then varies with the machine's load (a file this short is read
        // through in use).
        QTest::newRow("TS, 4x4") << "numbered.ts" << 4 << 0.8 << 120.0 << 120.0 << 1.55 << false << 0;
        QTest::newRow("TS, 10x10") << "numbered.ts" << 10 << 0.8 << 120.0 << 120.0 << 1.25 << false << 0;
        QTest::newRow("TS, 20x20") << "numbered.ts" << 20 << 2.0 << 120.0 << 120.0 << 1.25 << false << 0;
        // Searched by decoding time, which runs behind the presentation time: a keyframe shown right at an
        // aim lies before the packet the search lands on.
        QTest::newRow("TS, keyframes on the aims")
            << "numbered_gop2.ts" << 5 << 0.8 << 120.0 << 120.0 << 1.25 << false << 50;
        QTest::newRow("program stream, 4x4")
            << "numbered.mpg" << 4 << 0.8 << 120.0 << 120.0 << 0.8 << false << 0;
        // Two recordings joined, the second's clock 30 s ahead: the sheet follows the playing time.
        QTest::newRow("TS, clock jumps 30 s")
            << "numbered_jump.ts" << 4 << 0.8 << 120.0 << 120.0 << 1.25 << false << 0;
        QTest::newRow("program stream, clock jumps 30 s")
            << "numbered_jump.mpg" << 4 << 0.8 << 120.0 << 120.0 << 1.25 << false << 0;
        // Cut off at 70 %: the ordinary AVI's header still states every frame of the whole.
        // Nothing tells where their frames lie but reading them through: then the cells are read again.
        QTest::newRow("cut-off AVI") << "numbered_cut.avi" << 4 << 0.8 << 80.0 << 86.0 << 2.05 << false << 0;
        QTest::newRow("cut-off AVI, 10x10")
            << "numbered_cut.avi" << 10 << 0.8 << 80.0 << 86.0 << 2.05 << false << 0;
        QTest::newRow("cut-off AVI with B-frames, written to a pipe")
            << "numbered_cut_bframes.avi" << 4 << 0.8 << 80.0 << 86.0 << 2.05 << false << 0;
        QTest::newRow("cut-off MPEG-4 AVI, written to a pipe")
            << "numbered_cut_mpeg4.avi" << 4 << 0.8 << 80.0 << 86.0 << 2.05 << false << 0;
        // Noise over a fifth of the file from 40 % on: read once by the pass and, for the cells it leaves,
        // once more in order from before the damage.
        QTest::newRow("damaged TS") << "numbered_damaged.ts" << 4 << 0.8 << 120.0 << 120.0 << 2.05 << true
                                    << 0;
        QTest::newRow("damaged TS, 10x10")
            << "numbered_damaged.ts" << 10 << 0.8 << 120.0 << 120.0 << 2.05 << true << 0;
    }
    void everyCellShowsAFrameOfItsShare()
    {
        QFETCH(QString, file);
        QFETCH(int, grid);
        QFETCH(double, threshold);
        QFETCH(double, minSpan);
        QFETCH(double, maxSpan);
        QFETCH(double, maxRead);
        QFETCH(bool, damaged);
        QFETCH(int, keyEvery);
        Options options;
        options.columns = options.rows = grid;
        options.blankThreshold = threshold;
        // MPEG streams this short are read through; sampled, their clock and search are what is tested.
        options.readThroughBytes = 0;
        const qint64 before = BytesRead();
        const GrabbedVideo g = GrabVideo(Fixture(file), options);
        const double read = double(BytesRead() - before) / OneRead(Fixture(file));

        const double span = g.facts.duration;
        // Whole frames: 3,000 frames at 25 fps last 2:00, not a frame less.
        QVERIFY2(span >= minSpan - 1e-3 && span <= maxSpan + 0.5 / kFps,
                 qPrintable(QString::number(span, 'f', 3)));
        const int cells = grid * grid;
        QCOMPARE(int(g.shots.size()), cells);
        const double share = span / cells;
        QSet<int> seen;
        QStringList wrongStamps;
        int empty = 0;
        for (int i = 0; i < cells; ++i) {
            const Shot& shot = g.shots[size_t(i)];
            QCOMPARE(shot.cell, i);
            // The damage covers about 48 s to 72 s; what follows it decodes from the keyframe at 80 s.
            if (shot.image.isNull()) {
                ++empty;
                const double from = i * share, to = (i + 1) * share;
                QVERIFY2(
                    damaged && to > 44 && from < 80,
                    qPrintable(QStringLiteral("cell %1 (%2 s to %3 s) is empty").arg(i).arg(from).arg(to)));
                continue;
            }
            const int n = mtn_test::NumberOf(shot.image).value_or(-1);
            const double t = n / kFps;
            const QString where = QStringLiteral("cell %1 (%2 s to %3 s) shows frame %4 (%5 s) stamped %6 s")
                                      .arg(i)
                                      .arg(i * share)
                                      .arg((i + 1) * share)
                                      .arg(n)
                                      .arg(t)
                                      .arg(shot.seconds);
            QVERIFY2(t >= i * share - 1e-6 && t < (i + 1) * share, qPrintable(where));
            if (std::abs(shot.seconds - t) >= 0.5 / kFps)
                wrongStamps << where;
            QVERIFY2(n > 0, qPrintable(where)); // never the very first frame
            if (keyEvery > 0) {
                const int aim = int(std::lround((i + 0.5) * share * kFps));
                QVERIFY2(n == (aim + keyEvery - 1) / keyEvery * keyEvery,
                         qPrintable(where + " for the keyframe at or after the aim"));
            }
            QVERIFY2(!seen.contains(n), qPrintable(where + " twice"));
            seen.insert(n);
        }
        QVERIFY2(wrongStamps.isEmpty(), qPrintable(wrongStamps.join(QLatin1Char('\n'))));
        QCOMPARE(g.emptyCells, empty);
        if (damaged)
            QVERIFY(empty < cells / 2);
        QVERIFY2(read <= maxRead,
                 qPrintable(QStringLiteral("read %1 times what one read of the file takes").arg(read)));
    }

    // Inputs that once made a reader run away (found by fuzzing): each gives its sheet reading no more than
    // a few times the file.
    void boundedReadsOnInputsThatRanAway_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // A keyframe's presentation time of 0 in a program stream: a search for it went on for minutes.
        QTest::newRow("program stream, a keyframe at time 0") << "ps_zero_time.mpg" << 3 << 2;
        QTest::newRow("program stream, a keyframe at time 0, 5x5") << "ps_zero_time.mpg" << 5 << 5;
        // More cells than the frames of a group: a share after a group's last frame was sought again and
        // again.
        QTest::newRow("eight seconds, 16x16") << "eight_seconds.mp4" << 16 << 16;
        QTest::newRow("eight seconds, 20x20") << "eight_seconds.mp4" << 20 << 20;
        QTest::newRow("thirty-frame slideshow, 20x20") << "slideshow.mp4" << 20 << 20;
        QTest::newRow("clip_a, 12x12") << "clip_a.mp4" << 12 << 12;
        // A transport stream whose start is missing.
        QTest::newRow("transport stream without its start") << "ts_cut_start.ts" << 4 << 4;
    }
    void boundedReadsOnInputsThatRanAway()
    {
        QFETCH(QString, file);
        QFETCH(int, columns);
        QFETCH(int, rows);
        Options options;
        options.columns = columns;
        options.rows = rows;
        const qint64 before = BytesRead();
        const GrabbedVideo g = GrabVideo(Fixture(file), options);
        const qint64 read = BytesRead() - before;
        QVERIFY(!g.shots.empty());
        QCOMPARE(g.emptyCells, 0);
        const qint64 bound = 4 * QFileInfo(Fixture(file)).size() + (1 << 20);
        QVERIFY2(read <= bound,
                 qPrintable(QStringLiteral("read %1 bytes, more than %2").arg(read).arg(bound)));
    }

    // Black but for 0.18 s of picture in each 4-s share, after its aim between the spaced tries: every cell
    // finds it.
    void aMomentOfPictureInABlankShare()
    {
        Options options;
        const GrabbedVideo g = GrabVideo(Fixture("brief_pictures.mp4"), options);
        QCOMPARE(int(g.shots.size()), 16);
        for (const Shot& shot : g.shots) {
            const double into = shot.seconds - 4 * shot.cell;
            QVERIFY2(shot.flatShare < 0.8 && into >= 2.75 && into < 2.97,
                     qPrintable(QStringLiteral("cell %1 at %2 s, %3 flat")
                                    .arg(shot.cell)
                                    .arg(shot.seconds)
                                    .arg(shot.flatShare)));
        }
    }

    // Plain white and black fill the last two thirds of two shares, the keyframes and aims included: those
    // cells find the picture before their aims, keyframe spacing regardless.
    void blankSkippingLooksBackToTheShareStart()
    {
        Options options;
        options.columns = 4;
        options.rows = 1;
        const GrabbedVideo g = GrabVideo(Fixture("flat_late.mp4"), options);
        QCOMPARE(int(g.shots.size()), 4);
        for (int i = 0; i < 4; ++i) {
            const Shot& shot = g.shots[size_t(i)];
            QVERIFY2(shot.seconds >= 10 * i && shot.seconds < 10 * (i + 1),
                     qPrintable(QString::number(shot.seconds)));
            QVERIFY2(shot.flatShare < 0.8,
                     qPrintable(QStringLiteral("cell %1 at %2 s is blank").arg(i).arg(shot.seconds)));
        }
    }
};

QTEST_MAIN(TestTimeline)
#include "test_timeline.moc"
