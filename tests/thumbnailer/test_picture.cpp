// What the cells show of pictures that need more than scaling: HDR video tone mapped to SDR, interlaced
// frames made progressive; and the band stating the video's real size and HDR transfer.
#include "thumbnailer/filter_library.h"
#include "thumbnailer/sheet_maker.h"
#include "thumbnailer/sheet_painter.h"

#include <QTest>

#include <cmath>

using namespace mtn;

namespace {

QString Fixture(const QString& name)
{
    return QStringLiteral(FIXTURES_DIR "/") + name;
}

// One cell as large as the fixtures' pictures, blank frames kept.
QImage OneCell(const QString& file, int width, bool toneMap = true)
{
    Options o;
    o.columns = 1;
    o.rows = 1;
    o.blankThreshold = 2;
    o.width = width;
    o.toneMap = toneMap;
    return GrabVideo(Fixture(file), o).shots.at(0).image;
}

// The seven upper bars of the SMPTE pattern, each the mean colour of a patch in its middle.
std::vector<QColor> Bars(const QImage& cell)
{
    std::vector<QColor> bars;
    for (int i = 0; i < 7; ++i) {
        const double fx = 0.125 + (i + 0.5) * 0.75 / 7;
        const int cx = int(fx * cell.width()), cy = int(0.3 * cell.height());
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

    // The HDR versions of the bars come out close to the SDR bars they were made from; unmapped they
    // are clearly off, so the mapping cannot have been skipped.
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
        const std::vector<QColor> sdr = Bars(OneCell("bars_sdr.mp4", 328));
        const std::vector<QColor> mapped = Bars(OneCell(file, 328));
        const std::vector<QColor> raw = Bars(OneCell(file, 328, false));
        double worstMapped = 0, meanRaw = 0;
        for (size_t i = 0; i < sdr.size(); ++i) {
            worstMapped = std::max(worstMapped, Distance(sdr[i], mapped[i]));
            meanRaw += Distance(sdr[i], raw[i]) / double(sdr.size());
        }
        QVERIFY2(worstMapped < 30, qPrintable(QStringLiteral("mapped bar off by %1").arg(worstMapped)));
        QVERIFY2(meanRaw > 60, qPrintable(QStringLiteral("unmapped bars off by only %1").arg(meanRaw)));

        Options o;
        o.columns = o.rows = 1;
        QVERIFY(BandLines(GrabVideo(Fixture(file), o).facts).at(2).contains(band));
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
