// The sheet made in-process from the fixture videos: geometry, orientation, colours, blank frames,
// short videos, inputs that get no sheet, and the band.
#include "numbered_frames.h"
#include "thumbnailer/media/media_source.h"
#include "thumbnailer/media/video_decoder.h"
#include "thumbnailer/sheet/sheet_maker.h"
#include "thumbnailer/sheet/sheet_painter.h"
#include "thumbnailer/sheet/sheet_place.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace mtn;
using mtn_test::BytesRead;

namespace {

QString Fixture(const QString& name)
{
    return QStringLiteral(FIXTURES_DIR "/") + name;
}

Options GridOf(int columns, int rows, double threshold = 0.8)
{
    Options o;
    o.columns = columns;
    o.rows = rows;
    o.blankThreshold = threshold;
    return o;
}

// The mean colour of a small square around a point given as fractions of the image.
QColor ColourAt(const QImage& image, double fx, double fy)
{
    const int cx = int(fx * image.width());
    const int cy = int(fy * image.height());
    int r = 0, g = 0, b = 0, n = 0;
    for (int y = std::max(0, cy - 2); y <= std::min(image.height() - 1, cy + 2); ++y) {
        for (int x = std::max(0, cx - 2); x <= std::min(image.width() - 1, cx + 2); ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
        }
    }
    return QColor(r / n, g / n, b / n);
}

bool Near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Each cell's frame lies in its own share of the span, stamped from the first frame, in time order.
void CheckCellsInTheirShares(const GrabbedVideo& g, int cells)
{
    QCOMPARE(int(g.shots.size()), cells);
    const double share = g.facts.duration / cells;
    for (int i = 0; i < cells; ++i) {
        const Shot& shot = g.shots[size_t(i)];
        QCOMPARE(shot.cell, i);
        QVERIFY2(shot.seconds >= i * share && shot.seconds < (i + 1) * share,
                 qPrintable(QStringLiteral("cell %1 at %2 s").arg(i).arg(shot.seconds)));
    }
}

QString Describe(const QColor& c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

class TestSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }

    // Cells have the display shape of the video: sample aspect ratio and display matrix honoured.
    void cellShapes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("aspect");
        QTest::newRow("square pixels") << "clip_a.mp4" << 16.0 / 9;
        QTest::newRow("anamorphic PAL shows 16:9") << "anamorphic.mpg" << 16.0 / 9;
        QTest::newRow("rotated phone clip shows portrait") << "rotated.mp4" << 9.0 / 16;
        QTest::newRow("4:3") << "clip_b.mkv" << 4.0 / 3;
    }
    void cellShapes()
    {
        QFETCH(QString, file);
        QFETCH(double, aspect);
        const GrabbedVideo g = GrabVideo(Fixture(file), GridOf(3, 2));
        const QSize cell = g.layout.cell;
        QVERIFY2(std::abs(double(cell.width()) / cell.height() - aspect) < 0.02,
                 qPrintable(QStringLiteral("%1x%2").arg(cell.width()).arg(cell.height())));
        QCOMPARE(int(g.shots.size()), 6);
        for (const Shot& shot : g.shots)
            QCOMPARE(shot.image.size(), cell);
        const QRect grid = g.layout.cellRect(0).united(g.layout.cellRect(5));
        QVERIFY(grid.top() > paths::kBandRows);
        QVERIFY(QRect(0, 0, g.layout.width, g.layout.height).contains(grid));
    }

    // The band is exactly the top 50 rows: its colour ends at row 49 and the grid's background starts
    // at row 50, on a narrow sheet too. A name far too long for the band is elided short of its right
    // margin instead of running off.
    void bandIsTheTopFiftyRows_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("default width") << 1024;
        QTest::newRow("narrowest") << kMinWidth;
    }
    void bandIsTheTopFiftyRows()
    {
        QFETCH(int, width);
        Options o = GridOf(2, 1);
        o.width = width;
        GrabbedVideo g = GrabVideo(Fixture("clip_a.mp4"), o);
        g.facts.fileName =
            QStringLiteral("Очень длинное имя 東京の夜 🎬 ").repeated(20) + QStringLiteral(".mp4");
        const QImage sheet = DrawSheet(g.layout, g.facts, g.shots, true);
        QCOMPARE(sheet.size(), QSize(g.layout.width, g.layout.height));
        const QRgb band = sheet.pixel(sheet.width() - 1, 0);
        const QRgb background = sheet.pixel(sheet.width() - 1, paths::kBandRows);
        QVERIFY(band != background);
        for (int x = 0; x < sheet.width(); ++x) {
            QCOMPARE(sheet.pixel(x, paths::kBandRows - 1), band);
            QCOMPARE(sheet.pixel(x, paths::kBandRows), background);
        }
        for (int y = 0; y < paths::kBandRows; ++y) {
            for (int x = sheet.width() - 6; x < sheet.width(); ++x)
                QCOMPARE(sheet.pixel(x, y), band);
        }
        // Text was drawn in the band.
        int bright = 0;
        for (int y = 0; y < paths::kBandRows; ++y)
            for (int x = 0; x < sheet.width(); ++x)
                bright += qGray(sheet.pixel(x, y)) > 160;
        QVERIFY(bright > 50);
    }

    void bandTellsTheFileDetails()
    {
        const GrabbedVideo g = GrabVideo(Fixture("clip_a.mp4"), GridOf(2, 2));
        const QStringList lines = BandLines(g.facts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("clip_a.mp4"));
        QVERIFY2(lines[1].contains(QRegularExpression("^Size: \\d+\\.\\d+ KiB \\([\\d,]+ bytes\\)    "
                                                      "Duration: 0:00:04    Average bitrate: [\\d,]+ kb/s$")),
                 qPrintable(lines[1]));
        QVERIFY2(
            lines[2].contains(QRegularExpression("^Audio: aac( \\(LC\\))?, 44100 Hz, mono    Video: h264.*, "
                                                 "320x180, 25 fps$")),
            qPrintable(lines[2]));
        QCOMPARE(SizeText(512), QStringLiteral("512 bytes"));
        QCOMPARE(SizeText(1610612736), QStringLiteral("1.50 GiB (1,610,612,736 bytes)"));
        QCOMPARE(ClockText(3725.9), QStringLiteral("1:02:05"));
        QCOMPARE(FrameRateText(30000.0 / 1001), QStringLiteral("29.97 fps"));
    }

    // The stored top half is red, the bottom half blue; turned a quarter clockwise, red is on the right.
    void rotationTurnsThePicture()
    {
        const GrabbedVideo g = GrabVideo(Fixture("rotated.mp4"), GridOf(1, 1));
        const QImage& cell = g.shots.at(0).image;
        QVERIFY(Near(ColourAt(cell, 0.25, 0.5), QColor(0, 0, 255), 30));
        QVERIFY(Near(ColourAt(cell, 0.75, 0.5), QColor(255, 0, 0), 30));
    }

    // White, black and two colours come out as they went in: the stream's matrix and range are used
    // (BT.709 for untagged HD, BT.601 for untagged SD, full range JPEG, 10-bit).
    void coloursAndLevels_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("HD, untagged") << "levels_hd_untagged.mp4";
        QTest::newRow("SD, untagged") << "levels_sd_untagged.mp4";
        QTest::newRow("full range MJPEG") << "levels_full_range.avi";
        QTest::newRow("10-bit HEVC, tagged BT.709") << "levels_10bit.mkv";
    }
    void coloursAndLevels()
    {
        QFETCH(QString, file);
        const GrabbedVideo g = GrabVideo(Fixture(file), GridOf(1, 1, 2));
        const QImage& cell = g.shots.at(0).image;
        const struct
        {
            double x, y;
            QColor expected;
            int tolerance;
        } spots[] = {{0.25, 0.25, QColor(255, 255, 255), 6},
                     {0.75, 0.25, QColor(0, 0, 0), 6},
                     {0.25, 0.75, QColor(0xC8, 0x3C, 0x28), 10},
                     {0.75, 0.75, QColor(0x28, 0x78, 0xDC), 10}};
        for (const auto& spot : spots) {
            const QColor seen = ColourAt(cell, spot.x, spot.y);
            QVERIFY2(Near(seen, spot.expected, spot.tolerance),
                     qPrintable(Describe(seen) + " instead of " + Describe(spot.expected)));
        }
        if (file.contains(QLatin1String("10bit")))
            QCOMPARE(g.facts.bitDepth, 10);
    }

    // A blank candidate gives way to the next non-blank frame of its share; when none is found the least
    // blank one stays, so there is still a sheet; with -b 2 blank frames are kept.
    void blankFrames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<int>("cell");
        QTest::addColumn<double>("from"); // that cell's frame lies in [from, to)
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("blank");
        // 8 s, black for the first 3. Two cells are read by seeking; the first aims at 2 s.
        QTest::newRow("replaced, seeking") << "black_opening.mp4" << 2 << 0.8 << 0 << 3.0 << 4.0 << false;
        QTest::newRow("kept with -b 2") << "black_opening.mp4" << 2 << 2.0 << 0 << 1.5 << 2.5 << true;
        // Fifty cells are read in one pass; cell 18 covers 2.88 s to 3.04 s and aims into the black.
        QTest::newRow("replaced, one pass") << "black_opening.mp4" << 50 << 0.8 << 18 << 3.0 << 3.04 << false;
        QTest::newRow("kept in one pass with -b 2")
            << "black_opening.mp4" << 50 << 2.0 << 18 << 2.88 << 3.0 << true;
        // No picture in the share: the least blank frame stays.
        QTest::newRow("none in the share") << "black_opening.mp4" << 50 << 0.8 << 0 << 0.0 << 0.16 << true;
        QTest::newRow("all black") << "all_black.mp4" << 2 << 0.8 << 1 << 2.0 << 4.0 << true;
    }
    void blankFrames()
    {
        QFETCH(QString, file);
        QFETCH(int, columns);
        QFETCH(double, threshold);
        QFETCH(int, cell);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, blank);
        const GrabbedVideo g = GrabVideo(Fixture(file), GridOf(columns, 1, threshold));
        QCOMPARE(int(g.shots.size()), columns);
        const Shot& shot = g.shots.at(size_t(cell));
        QVERIFY2(shot.seconds >= from - 1e-6 && shot.seconds < to, qPrintable(QString::number(shot.seconds)));
        QCOMPARE(shot.flatShare >= 0.8, blank);
    }

    // Plain stretches open three of four shares, each on a keyframe: however far apart the keyframes
    // are, every cell finds a picture within its own share.
    void blankSkippingIgnoresTheKeyframeSpacing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("keyframe every second") << "flat_gop1.mp4";
        QTest::newRow("keyframe every ten seconds") << "flat_gop10.mp4";
    }
    void blankSkippingIgnoresTheKeyframeSpacing()
    {
        QFETCH(QString, file);
        const GrabbedVideo g = GrabVideo(Fixture(file), GridOf(4, 1));
        CheckCellsInTheirShares(g, 4);
        for (const Shot& shot : g.shots)
            QVERIFY2(shot.flatShare < 0.8, qPrintable(QString::number(shot.seconds)));
    }

    // No frame appears twice: a video with fewer frames than cells fills fewer rows, and frames come in
    // time order.
    void framesAreDistinct_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("shots");
        QTest::addColumn<int>("sheetRows");
        QTest::newRow("5 frames, 5x5") << "short.mp4" << 5 << 5 << 5 << 1;
        QTest::newRow("5 frames, 2x5") << "short.mp4" << 2 << 5 << 5 << 3;
        QTest::newRow("100 frames, 9x9") << "clip_a.mp4" << 9 << 9 << 81 << 9;
        QTest::newRow("100 frames, 12x12") << "clip_a.mp4" << 12 << 12 << 100 << 9;
        QTest::newRow("by seeking") << "clip_a.mp4" << 4 << 2 << 8 << 2;
    }
    void framesAreDistinct()
    {
        QFETCH(QString, file);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, shots);
        QFETCH(int, sheetRows);
        const GrabbedVideo g = GrabVideo(Fixture(file), GridOf(columns, rows, 2));
        QCOMPARE(int(g.shots.size()), shots);
        QCOMPARE(g.layout.rows, sheetRows);
        QCOMPARE(g.layout.height, g.layout.cellRect((sheetRows - 1) * columns).bottom() + 1 + g.layout.gap);
        for (size_t i = 1; i < g.shots.size(); ++i)
            QVERIFY2(g.shots[i].time > g.shots[i - 1].time, qPrintable(QString::number(i)));
    }

    // Every container the window offers, and webm and mov, through FFmpeg's demuxers.
    void inputKinds_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* name : {"format.avi", "format.dat", "format.3gp", "format.wmv", "format.flv",
                                 "format.webm", "format.mov", "anamorphic.mpg", "clip_a.mp4", "clip_b.mkv"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void inputKinds()
    {
        QFETCH(QString, file);
        const GrabbedVideo g = GrabVideo(Fixture(file), GridOf(3, 2));
        QCOMPARE(int(g.shots.size()), 6);
        QVERIFY(g.facts.duration > 1.5 && g.facts.duration < 4.5);
        for (const Shot& shot : g.shots)
            QVERIFY2(shot.flatShare < 0.8, qPrintable(QString::number(shot.seconds)));
    }

    // A stated duration that is wrong or missing: the cells spread over what is really there.
    void realSpan_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("seconds");
        QTest::newRow("cut in half, header says 8 s") << "cut_in_half.mkv" << 4.0;
        QTest::newRow("no duration") << "no_duration.mkv" << 6.0;
    }
    void realSpan()
    {
        QFETCH(QString, file);
        QFETCH(double, seconds);
        const GrabbedVideo g = GrabVideo(Fixture(file), GridOf(4, 1));
        QVERIFY2(std::abs(g.facts.duration - seconds) < 0.5, qPrintable(QString::number(g.facts.duration)));
        QCOMPARE(int(g.shots.size()), 4);
        QVERIFY(g.shots.back().seconds > seconds * 0.6);
        QVERIFY(g.shots.back().seconds < seconds);
    }

    // Containers without an index: transport streams whose clock starts ten hours in, wraps, or jumps
    // between two recordings cut together, a program stream, and an AVI cut off before its header and
    // index were written. The sheet spans the real playing time, and only a seekable file is read in part.
    void unindexedContainers_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("maxRead"); // bytes read, as a share of the file
        QTest::newRow("transport stream, late start") << "ts_late_start.ts" << 120.0 << 0.5;
        QTest::newRow("transport stream, wrapping clock") << "ts_wrapping.ts" << 120.0 << 0.5;
        QTest::newRow("program stream") << "program_stream.mpg" << 120.0 << 0.5;
        // Only reading these through finds their frames, but once is enough.
        QTest::newRow("cut-off AVI") << "cut_off.avi" << 120.0 << 1.5;
        QTest::newRow("transport stream, two recordings") << "ts_joined.ts" << 60.0 << 1.5;
    }
    void unindexedContainers()
    {
        QFETCH(QString, file);
        QFETCH(double, seconds);
        QFETCH(double, maxRead);
        Options options = GridOf(5, 1, 2);
        // Short streams are read through, which would tell nothing of seeking in the seekable ones.
        if (maxRead < 1)
            options.readThroughBytes = 0;
        const qint64 before = BytesRead();
        const GrabbedVideo g = GrabVideo(Fixture(file), options);
        const double read = double(BytesRead() - before) / QFileInfo(Fixture(file)).size();
        QVERIFY2(std::abs(g.facts.duration - seconds) < 1, qPrintable(QString::number(g.facts.duration)));
        CheckCellsInTheirShares(g, 5);
        QCOMPARE(g.emptyCells, 0);
        QVERIFY2(read < maxRead, qPrintable(QString::number(read)));
    }

    // A further reader of a stream without a header finds the first reader's video stream after a short
    // look instead of a second full analysis, and gets that reader's parameters. A stream it does not
    // meet there (here one of another file) sends it back to the full analysis.
    void furtherReaderOfAProgramStream()
    {
        ReadGuard guard;
        const QString file = Fixture("program_stream.mpg");
        MediaSource first(file, &guard, true);
        QVERIFY(first.video());
        const int64_t firstRead = first.format()->pb->bytes_read;

        MediaSource again(file, &guard, true, first.video());
        QVERIFY(again.video());
        QCOMPARE(again.video()->id, first.video()->id);
        QCOMPARE(again.video()->codecpar->codec_id, first.video()->codecpar->codec_id);
        QCOMPARE(again.video()->codecpar->width, first.video()->codecpar->width);
        QVERIFY2(again.format()->pb->bytes_read * 2 < firstRead,
                 qPrintable(QStringLiteral("%1 of %2").arg(again.format()->pb->bytes_read).arg(firstRead)));
        // Its packets decode with the parameters taken over.
        VideoDecoder decoder(again.video(), VideoDecoder::Use::Stream, 1);
        PacketPtr packet = NewPacket();
        FramePtr frame = NewFrame();
        bool decoded = false;
        for (int i = 0; i < 100 && !decoded && again.NextVideoPacket(packet.get()); ++i) {
            decoder.Send(packet.get());
            decoded = decoder.Receive(frame.get()) >= 0;
        }
        QVERIFY(decoded);
        QCOMPARE(frame->width, first.video()->codecpar->width);

        MediaSource other(Fixture("clip_b.mkv"), &guard, false);
        MediaSource fallback(file, &guard, true, other.video());
        QVERIFY(fallback.video());
        QCOMPARE(fallback.video()->codecpar->codec_id, first.video()->codecpar->codec_id);
        QCOMPARE(fallback.video()->codecpar->width, first.video()->codecpar->width);
    }

    // Keyframes every half second from 20 s to 30 s and every 10 s elsewhere: the cells do not crowd
    // into that stretch.
    void clusteredKeyframes()
    {
        const GrabbedVideo g = GrabVideo(Fixture("clustered_keyframes.mp4"), GridOf(5, 4, 2));
        CheckCellsInTheirShares(g, 20);
    }

    // A damaged stretch gets no frames, yet the grid keeps its shape: those cells stay in their places,
    // empty, stamped with the times they aimed at.
    void damagedStretchKeepsTheGrid()
    {
        const GrabbedVideo g = GrabVideo(Fixture("damaged.mp4"), GridOf(3, 3));
        QCOMPARE(int(g.shots.size()), 9);
        const double share = g.facts.duration / 9;
        int empty = 0;
        for (int i = 0; i < 9; ++i) {
            const Shot& shot = g.shots[size_t(i)];
            QCOMPARE(shot.cell, i);
            if (shot.image.isNull()) {
                ++empty;
                QVERIFY2(std::abs(shot.seconds - (i + 0.5) * share) < 0.05,
                         qPrintable(QString::number(shot.seconds)));
            }
        }
        QVERIFY(empty > 0 && empty < 9);
        QCOMPARE(g.emptyCells, empty);
    }

    void noSheet_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("audio with cover art") << "audio_only.mp3"
                                              << "no video stream (audio only)";
        QTest::newRow("empty") << "empty.avi"
                               << "empty file";
        QTest::newRow("text") << "text.avi"
                              << "not a video file";
        QTest::newRow("hopeless") << "hopeless.avi"
                                  << "damaged or incomplete file";
        QTest::newRow("missing") << "nothing here.mp4"
                                 << "no such file";
        QTest::newRow("folder") << ""
                                << "is a folder";
    }
    void noSheet()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        try {
            GrabVideo(Fixture(file), GridOf(2, 2));
            QFAIL("a sheet was made");
        } catch (const MediaError& e) {
            QVERIFY2(QString::fromStdString(e.what()).startsWith(reason), e.what());
        }
    }

    void unicodeName()
    {
        const QString name = QStringLiteral("Кино 東京 🎬.mp4");
        const GrabbedVideo g = GrabVideo(Fixture(name), GridOf(2, 1));
        QCOMPARE(g.facts.fileName, name);
        QCOMPARE(SheetPathFor(g.video, GridOf(2, 1)), Fixture(QStringLiteral("Кино 東京 🎬_thumbs.jpg")));
    }
};

QTEST_MAIN(TestSheet)
#include "test_sheet.moc"
