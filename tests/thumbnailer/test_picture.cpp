// What the cells show of pictures that need more than scaling: HDR video tone mapped to SDR, interlaced
// frames made progressive; and the band stating the video's real size and HDR transfer.
#include "thumbnailer/picture/filter_library.h"
#include "thumbnailer/sheet/sheet_maker.h"
#include "thumbnailer/sheet/sheet_painter.h"

#include <QTest>

#include <cmath>

using namespace mtn;

namespace {

QString Fixture(const QString& name)
{
    return QStringLiteral(FIXTURES_DIR "/") + name;
}

// The cells of a sheet of columns x columns, blank frames kept.
std::vector<QImage> Cells(const QString& file, int columns, int width, bool toneMap = true)
{
    Options o;
    o.columns = columns;
    o.rows = columns;
    o.blankThreshold = 2;
    o.width = width;
    o.toneMap = toneMap;
    std::vector<QImage> cells;
    for (const Shot& shot : GrabVideo(Fixture(file), o).shots)
        cells.push_back(shot.image);
    return cells;
}

// One cell as large as the fixtures' pictures.
QImage OneCell(const QString& file, int width, bool toneMap = true)
{
    return Cells(file, 1, width, toneMap).at(0);
}

// The mean colours of patches in the middle of `count` bars side by side between `left` and `right` (shares
// of the width), at the height `top` (a share of the height).
std::vector<QColor> Bars(const QImage& cell, int count = 7, double left = 0.125, double right = 0.875,
                         double top = 0.3)
{
    std::vector<QColor> bars;
    for (int i = 0; i < count; ++i) {
        const double fx = left + (i + 0.5) * (right - left) / count;
        const int cx = int(fx * cell.width()), cy = int(top * cell.height());
        int r = 0, g = 0, b = 0, n = 0;
        for (int y = cy - 3; y <= cy + 3; ++y) {
            for (int x = cx - 3; x <= cx + 3; ++x) {
                const QRgb p = cell.pixel(x, y);
                r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
            }
        }
        bars.emplace_back(r / n, g / n, b / n);
    }
    return bars;
}

double Distance(const QColor& a, const QColor& b)
{
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

// The SDR picture with its light multiplied by `light`, which in BT.709's gamma 2.4 scales every level.
QColor Dimmed(const QColor& sdr, double light)
{
    const double k = std::pow(light, 1 / 2.4);
    return QColor(int(std::lround(sdr.red() * k)), int(std::lround(sdr.green() * k)),
                  int(std::lround(sdr.blue() * k)));
}

// The largest difference of one channel between two lists of bars.
int WorstChannel(const std::vector<QColor>& a, const std::vector<QColor>& b)
{
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        worst = std::max({worst, std::abs(a[i].red() - b[i].red()), std::abs(a[i].green() - b[i].green()),
                          std::abs(a[i].blue() - b[i].blue())});
    }
    return worst;
}

// The largest difference of one channel between two lists of bars in linear light (gamma 2.4), white 1.
double WorstLinear(const std::vector<QColor>& a, const std::vector<QColor>& b)
{
    auto linear = [](int level) { return std::pow(level / 255.0, 2.4); };
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        worst = std::max({worst, std::abs(linear(a[i].red()) - linear(b[i].red())),
                          std::abs(linear(a[i].green()) - linear(b[i].green())),
                          std::abs(linear(a[i].blue()) - linear(b[i].blue()))});
    }
    return worst;
}

// The mean grey difference of the row of two same-sized pictures where they differ most: a line lost or
// a letter cut shows as one row far apart, which the mean over the whole picture would hide.
double WorstRow(const QImage& a, const QImage& b)
{
    double worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        double sum = 0;
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        worst = std::max(worst, sum / a.width());
    }
    return worst;
}

// How far each line stands from its neighbour against the line two below: far above 1 for combing,
// below 1 for a progressive picture, whose nearer lines are the more alike.
double CombEnergy(const QImage& cell)
{
    double near = 0, far = 0;
    for (int y = 0; y + 2 < cell.height(); ++y) {
        for (int x = 0; x < cell.width(); ++x) {
            const int g0 = qGray(cell.pixel(x, y));
            near += std::abs(g0 - qGray(cell.pixel(x, y + 1)));
            far += std::abs(g0 - qGray(cell.pixel(x, y + 2)));
        }
    }
    return near / std::max(1.0, far);
}

} // namespace

class TestPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }

    // The HDR versions of the bars, made with SDR white at 100 nits, come out as the SDR bars they were
    // made from at 100/203 of their light (HDR reference white is SDR white); unmapped they are clearly off,
    // so the mapping cannot have been skipped.
    void hdrIsToneMapped_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("band");
        QTest::newRow("HLG") << "bars_hlg.mkv"
                             << "10-bit HDR (HLG)";
        QTest::newRow("PQ with light level") << "bars_pq.mp4"
                                             << "10-bit HDR (PQ)";
    }
    void hdrIsToneMapped()
    {
        QFETCH(QString, file);
        QFETCH(QString, band);
        std::vector<QColor> sdr = Bars(OneCell("bars_sdr.mp4", 328));
        const std::vector<QColor> mapped = Bars(OneCell(file, 328));
        const std::vector<QColor> raw = Bars(OneCell(file, 328, false));
        double meanRaw = 0;
        for (size_t i = 0; i < sdr.size(); ++i) {
            meanRaw += Distance(sdr[i], raw[i]) / double(sdr.size());
            sdr[i] = Dimmed(sdr[i], 100.0 / 203);
        }
        const double worstMapped = WorstLinear(sdr, mapped);
        QVERIFY2(worstMapped < 0.025, qPrintable(QStringLiteral("mapped bar off by %1").arg(worstMapped)));
        QVERIFY2(meanRaw > 60, qPrintable(QStringLiteral("unmapped bars off by only %1").arg(meanRaw)));

        Options o;
        o.columns = o.rows = 1;
        QVERIFY(BandLines(GrabVideo(Fixture(file), o).facts).at(2).contains(band));
    }

    // SDR white is HDR reference white (203 nits): 75 % colour bars over grey steps up to 100 % white,
    // converted to HDR at reference white, come back as the SDR pattern. The PQ file states the pattern's
    // own peak, so no shoulder is needed and every level stays; HLG states none and is taken to reach
    // 1,000 nits, so what lies above 90 % of reference white is rolled off and white comes out at 250.
    // Converted with SDR white at 100 nits, the pattern shows at 100/203 of its light, as on an HDR
    // display beside reference white. Colours are compared in linear light (0.025: 3 levels at 75 %),
    // where the 10-bit coding of a zero channel next to a full one weighs what it does on screen.
    void hdrReferenceWhiteIsSdrWhite_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("light");
        QTest::addColumn<int>("white");
        QTest::newRow("PQ, white at 203 nits") << "white_bars_smpte2084_203.mkv" << 1.0 << 255;
        QTest::newRow("HLG, white at 203 nits") << "white_bars_arib-std-b67_203.mkv" << 1.0 << 250;
        QTest::newRow("PQ, white at 100 nits") << "white_bars_smpte2084_100.mkv" << 100.0 / 203 << 190;
        QTest::newRow("HLG, white at 100 nits") << "white_bars_arib-std-b67_100.mkv" << 100.0 / 203 << 190;
    }
    void hdrReferenceWhiteIsSdrWhite()
    {
        QFETCH(QString, file);
        QFETCH(double, light);
        QFETCH(int, white);
        const QImage sdr = OneCell("white_bars_sdr.mp4", 328);
        const QImage mapped = OneCell(file, 328);
        std::vector<QColor> steps = Bars(sdr, 8, 0, 1, 0.75);
        std::vector<QColor> colours = Bars(sdr, 8, 0, 1, 0.25);
        for (size_t i = 0; i < steps.size(); ++i) {
            steps[i] = Dimmed(steps[i], light);
            colours[i] = Dimmed(colours[i], light);
        }
        steps.back() = QColor(white, white, white);
        const int worstStep = WorstChannel(steps, Bars(mapped, 8, 0, 1, 0.75));
        QVERIFY2(worstStep <= 3, qPrintable(QStringLiteral("a grey step off by %1 levels").arg(worstStep)));
        const double worstColour = WorstLinear(colours, Bars(mapped, 8, 0, 1, 0.25));
        QVERIFY2(worstColour < 0.025, qPrintable(QStringLiteral("a colour bar off by %1").arg(worstColour)));
    }

    // SDR pictures never pass through the mapping: with it on or off they are the same pixels.
    void sdrIsLeftAlone()
    {
        QCOMPARE(OneCell("bars_sdr.mp4", 328), OneCell("bars_sdr.mp4", 328, false));
        QCOMPARE(OneCell("clip_a.mp4", 328), OneCell("clip_a.mp4", 328, false));
    }

    // The filter library is loaded only complete: one that is missing, or lacks a function the mapping
    // calls, is refused with the reason (and pictures then stay unmapped).
    void filterLibraryIsRefusedUnlessComplete_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "libavfilter.so.999"
                                 << "libavfilter.so.999";
        QTest::newRow("without the functions")
            << QStringLiteral("libavutil.so.%1").arg(LIBAVUTIL_VERSION_MAJOR)
            << "has no avfilter_graph_alloc";
    }
    void filterLibraryIsRefusedUnlessComplete()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        std::string error;
        QVERIFY(!FilterLibrary::Load(name.toStdString(), error));
        QVERIFY2(QString::fromStdString(error).contains(reason), error.c_str());
        QVERIFY2(FilterLibrary::Get(), FilterLibrary::LoadError().c_str());
    }

    // Fast motion woven into interlaced frames combs every moving edge; the cell, as large as the
    // picture, has no more comb energy than the same motion filmed progressive.
    void interlacedIsMadeProgressive()
    {
        const double progressive = CombEnergy(OneCell("progressive.mkv", 392));
        const double interlaced = CombEnergy(OneCell("interlaced.mkv", 392));
        QVERIFY2(progressive < 1, qPrintable(QString::number(progressive)));
        QVERIFY2(interlaced < progressive * 1.1,
                 qPrintable(QStringLiteral("%1 against %2").arg(interlaced).arg(progressive)));
    }

    // Where nothing moves both fields stay: a still picture woven interlaced keeps the full height's
    // detail (about 0.3 grey levels from the progressive picture; rebuilding one field everywhere gives 0.9).
    void stillInterlacedKeepsItsDetail()
    {
        const QImage interlaced = OneCell("still_interlaced.mkv", 392);
        const QImage progressive = OneCell("still_progressive.mkv", 392);
        QCOMPARE(interlaced.size(), progressive.size());
        double difference = 0;
        for (int y = 0; y < interlaced.height(); ++y)
            for (int x = 0; x < interlaced.width(); ++x)
                difference += std::abs(qGray(interlaced.pixel(x, y)) - qGray(progressive.pixel(x, y)));
        difference /= double(interlaced.width()) * interlaced.height();
        QVERIFY2(difference < 0.6, qPrintable(QString::number(difference)));
    }

    // Fine still detail woven interlaced (1-pixel lines on odd and even rows, 14-pixel text) comes out as
    // in the progressive picture, in a cell as large as the picture and in a 4x4 sheet's cells: frames
    // read as a keyframe alone, decoded forward from one, in one pass over the video, and as MPEG-2 in a
    // transport stream.
    void stillDetailSurvivesDeinterlacing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("width");
        QTest::newRow("H.264, native size") << "still_lines_interlaced.mkv" << 1 << 392;
        QTest::newRow("H.264, 4x4") << "still_lines_interlaced.mkv" << 4 << 1024;
        QTest::newRow("H.264, one pass") << "still_lines_short_interlaced.mkv" << 1 << 392;
        QTest::newRow("H.264, one pass, 4x4") << "still_lines_short_interlaced.mkv" << 4 << 1024;
        QTest::newRow("MPEG-2 TS, native size") << "still_lines_interlaced.ts" << 1 << 392;
        QTest::newRow("MPEG-2 TS, 4x4") << "still_lines_interlaced.ts" << 4 << 1024;
    }
    void stillDetailSurvivesDeinterlacing()
    {
        QFETCH(QString, file);
        QFETCH(int, columns);
        QFETCH(int, width);
        const QImage progressive = Cells("still_lines_progressive.mkv", columns, width).at(0);
        const std::vector<QImage> interlaced = Cells(file, columns, width);
        QCOMPARE(int(interlaced.size()), columns * columns);
        for (size_t i = 0; i < interlaced.size(); ++i) {
            QCOMPARE(interlaced[i].size(), progressive.size());
            const double worst = WorstRow(interlaced[i], progressive);
            QVERIFY2(worst < 6, qPrintable(QStringLiteral("cell %1: a row off by %2").arg(i).arg(worst)));
        }
    }

    // Colour tags outside FFmpeg's lists (34 and 40 in an MPEG-2 stream's colour description, as in a
    // damaged or fuzzed file) count as unstated: the cell is the one the same file gets with that tag
    // unspecified. (The sanitizer build stops at the load of such a value into the enum.)
    void oddColourTagsCountAsUnstated_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::newRow("transfer 34") << "transfer";
        QTest::newRow("primaries 40") << "primaries";
        QTest::newRow("matrix 40") << "matrix";
    }
    void oddColourTagsCountAsUnstated()
    {
        QFETCH(QString, tag);
        const QImage odd = OneCell(QStringLiteral("odd_%1.mov").arg(tag), 328);
        QVERIFY(!odd.isNull());
        QCOMPARE(odd, OneCell(QStringLiteral("unstated_%1.mov").arg(tag), 328));
    }

    // The band states the size the video is shown at, however extreme, with the stored size before it
    // when the pixels are not square, and how long it lasts.
    void bandStatesTheRealSize_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("duration");
        QTest::newRow("16:1") << "shape_wide.mp4"
                              << ", 1920x120, 5 fps"
                              << "0:00:01";
        QTest::newRow("1:30") << "shape_tall.mp4"
                              << ", 64x1920, 5 fps"
                              << "0:00:01";
        QTest::newRow("anamorphic PAL") << "anamorphic.mpg"
                                        << ", 720x576 \u2192 1024x576, 25 fps"
                                        << "0:00:02";
        QTest::newRow("turned a quarter") << "rotated.mp4"
                                          << ", 180x320, 10 fps"
                                          << "0:00:02";
        // Its header states time in units of half a frame.
        QTest::newRow("cut-off AVI") << "cut_off.avi"
                                     << ", 320x180, 10 fps"
                                     << "0:02:00";
        QTest::newRow("a minute and a second") << "minute.mp4"
                                               << ", 64x36, 1 fps"
                                               << "0:01:01";
    }
    void bandStatesTheRealSize()
    {
        QFETCH(QString, file);
        QFETCH(QString, size);
        QFETCH(QString, duration);
        Options o;
        o.columns = o.rows = 1;
        const QStringList lines = BandLines(GrabVideo(Fixture(file), o).facts);
        QVERIFY2(lines.at(2).endsWith(size), qPrintable(lines.at(2)));
        QVERIFY2(lines.at(1).contains(QStringLiteral("Duration: ") + duration + QStringLiteral(" ")),
                 qPrintable(lines.at(1)));
    }
};

QTEST_GUILESS_MAIN(TestPicture)
#include "test_picture.moc"
