/*
 * Tests cropImage, which cuts the top 50 rows off a JPEG sheet and rewrites the file at quality
 * 100, and SaveAsJPG, which raises AppError when a save fails. Pattern draws rows that change
 * sharply in brightness, so Compare can tell a correct crop from one that is off by a single row.
 * QuantisationValues walks the JPEG segments to confirm that quality 100 was used. Errors from
 * cropImage are read from the calls ScriptedDialogs records; every test checks the folder listing
 * for leftover files, and init empties the folder before each row. The last test imitates a full
 * disk with a file-size limit.
 */
#include "base/app_error.h"
#include "generate/jpeg_writer.h"
#include "generate/sheet_crop.h"
#include "support/file_helpers.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

namespace {

// Each error report's second line begins with this location, followed by the line number the test
// expects.
const QString kCropLocation = QStringLiteral("in Quorlap2021/08/31.modCrop.cropImage ");

// Rows that differ strongly from their neighbours in brightness, with colour changing slowly across, so
// that JPEG keeps every row close even with its colour at half resolution.
QImage Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Grey follows a sine with a period of 16 rows, between 28 and 228. Row 0 gives 128, row 4
        // gives 228, and neighbouring rows differ by up to about 38 levels.
        const int grey = int(128 + 100 * std::sin(2 * M_PI * y / 16));
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(grey, grey, std::clamp(grey + x * 60 / width - 30, 0, 255)));
    }
    return image;
}

// How far result row r lies from original row r + offset: the mean and the largest difference of a colour
// channel.
struct Difference
{
    double mean;
    int largest;
};
Difference Compare(const QImage& result, const QImage& original, int offset)
{
    qint64 sum = 0;
    int largest = 0;
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x) {
            const QRgb a = result.pixel(x, y);
            // The caller must keep y + offset inside original, so the result height plus offset
            // may not exceed the original height.
            const QRgb b = original.pixel(x, y + offset);
            for (const int d : {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))}) {
                sum += d;
                largest = std::max(largest, d);
            }
        }
    // The mean runs over every channel of every pixel, hence the factor 3.
    return {double(sum) / (3.0 * result.width() * result.height()), largest};
}

// The quantisation tables of a JPEG; quality 100 makes every entry 1.
QList<int> QuantisationValues(const QByteArray& jpeg)
{
    QList<int> values;
    // Each segment is 0xFF, a marker byte and a two-byte big-endian length that counts itself but
    // not the marker.
    qsizetype at = 2; // after the start-of-image marker
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        if (marker == 0xDA) // start of scan: no tables after it
            break;
        if (marker == 0xDB) {
            // One segment can hold several tables. Each starts with a byte whose high four bits
            // choose 8-bit or 16-bit entries, followed by 64 entries; a single 8-bit table gives a
            // length of 2 + 1 + 64 = 67.
            for (qsizetype p = at + 4; p < at + 2 + length;) {
                const bool wide = (uchar(jpeg[p]) >> 4) != 0;
                ++p;
                for (int i = 0; i < 64; ++i, p += wide ? 2 : 1)
                    values << (wide ? (uchar(jpeg[p]) << 8 | uchar(jpeg[p + 1])) : uchar(jpeg[p]));
            }
        }
        // Skips the marker and its segment. The loop also stops at the first byte that is not
        // 0xFF, or when fewer than four bytes remain.
        at += 2 + length;
    }
    return values;
}

} // namespace

class TestSheetCrop : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString at(const QString& name) const { return m_dir.filePath(name); }
    // Hidden files are listed too, so a leftover temporary file starting with a dot would show up;
    // folders are not listed.
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // A sheet written by another JPEG writer at a lower quality, as the thumbnailer would.
    QString makeSheet(const QString& name, int width, int height)
    {
        const QString path = at(name);
        // The quantisation tables of a quality-85 file contain entries above 1, so finding only 1s
        // afterwards shows that cropImage rewrote the file.
        if (!Pattern(width, height).save(path, "JPEG", 85))
            return {};
        return path;
    }

private slots:
    void init()
    {
        // Only files are removed here; the folder made by saveFailures is removed by that test
        // itself.
        for (const QString& name : entries())
            QFile::remove(at(name));
    }

    void cropsTheBand_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("sheet") << 160 << 170;
        // Height 51 leaves a single row once 50 are cut.
        QTest::newRow("one row left, odd width") << 97 << 51;
    }
    void cropsTheBand()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const QString path = makeSheet(QStringLiteral("beach day_thumbs.jpg"), width, height);
        QVERIFY(!path.isEmpty());
        const QImage original(path);
        QVERIFY(!original.isNull());

        ScriptedDialogs dialogs;
        // cropImage reports problems through dialogs rather than throwing, so an empty call list
        // means it succeeded.
        cropImage(path, dialogs);

        QCOMPARE(dialogs.calls().size(), 0);
        QCOMPARE(entries(), QStringList{QStringLiteral("beach day_thumbs.jpg")}); // no temporary file left
        const QByteArray written = ReadFile(path);
        QVERIFY(written.startsWith("\xFF\xD8"));
        const QList<int> tables = QuantisationValues(written);
        QVERIFY(!tables.isEmpty());
        QCOMPARE(tables, QList<int>(tables.size(), 1)); // quality 100
        const QImage result = QImage::fromData(written);
        // Exactly 50 rows go: 170 becomes 120, and 51 becomes 1.
        QCOMPARE(result.size(), QSize(width, height - 50));
        // Only JPEG noise between the result and rows 50 and below of the decoded original.
        const Difference aligned = Compare(result, original, 50);
        // A difference of up to 8 levels in any channel is allowed for the second JPEG encoding.
        QVERIFY2(aligned.mean < 1 && aligned.largest <= 8,
                 qPrintable(QStringLiteral("mean %1, largest %2").arg(aligned.mean).arg(aligned.largest)));
        // A shift by one row would stand far above that noise.
        QVERIFY(Compare(result, original, 49).mean > 10);
    }

    void leftUnchanged_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("report"); // the error report's first line, empty for none
        QTest::newRow("not a picture") << "garbage"
                                       << "Invalid picture";
        QTest::newRow("empty file") << "empty"
                                    << "Invalid picture";
        QTest::newRow("truncated JPEG header") << "truncated"
                                               << "Invalid picture";
        QTest::newRow("missing") << "missing"
                                 << "File not found";
        // A sheet of 50 rows or fewer is left exactly as it is, and no report is shown.
        QTest::newRow("50 rows") << "50"
                                 << "";
        QTest::newRow("30 rows") << "30"
                                 << "";
    }
    void leftUnchanged()
    {
        QFETCH(QString, kind);
        QFETCH(QString, report);
        // The name starts with a dash and contains quotes, a space and non-ASCII letters, so any
        // handling of the path that mangles such names would show.
        const QString path = at(QStringLiteral("-odd 'name' ünï_thumbs.jpg"));
        if (kind == QLatin1String("garbage"))
            QVERIFY(WriteFile(path, "this is not a picture"));
        else if (kind == QLatin1String("empty"))
            QVERIFY(WriteFile(path, {}));
        else if (kind == QLatin1String("truncated"))
            QVERIFY(WriteFile(path, QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)));
        else if (kind != QLatin1String("missing"))
            QVERIFY(Pattern(40, kind.toInt()).save(path, "JPEG", 85));
        const QByteArray before = ReadFile(path);
        const QStringList filesBefore = entries();

        ScriptedDialogs dialogs;
        cropImage(path, dialogs);

        // Whatever the case, the file's bytes and the folder's listing must equal what they were
        // before the call.
        QCOMPARE(ReadFile(path), before);
        QCOMPARE(entries(), filesBefore);
        if (report.isEmpty()) {
            QCOMPARE(dialogs.calls().size(), 0);
        } else {
            QCOMPARE(dialogs.calls().size(), 1);
            QCOMPARE(dialogs.calls()[0].caption, QStringLiteral("Application Error"));
            // The report is the description, then a location line that ends in a line number and
            // two carriage returns.
            QVERIFY2(dialogs.calls()[0].text.startsWith(report + QStringLiteral("\r\n") + kCropLocation +
                                                        QStringLiteral("at line 108\r\r")),
                     qPrintable(dialogs.calls()[0].text));
        }
    }

    void saveFailures_data()
    {
        QTest::addColumn<QString>("target"); // relative to the temporary folder
        QTest::addColumn<bool>("nullImage");
        QTest::addColumn<QString>("description");
        QTest::newRow("missing folder") << "gone/a.jpg" << false << "Cannot save the image. GDI+ Error:1";
        QTest::newRow("target is a folder") << "folder" << false << "Cannot save the image. GDI+ Error:1";
        QTest::newRow("no picture") << "a.jpg" << true << "Cannot save the image. GDI+ Error:3";
    }
    void saveFailures()
    {
        QFETCH(QString, target);
        QFETCH(bool, nullImage);
        QFETCH(QString, description);
        // The folder is made on every row so the "target is a folder" row finds a folder where the
        // file should go. It is removed at the end of the row.
        QDir(m_dir.path()).mkpath(QStringLiteral("folder"));
        try {
            SaveAsJPG(nullImage ? QImage() : Pattern(20, 20), at(target), 100);
            QFAIL("no error raised");
        } catch (const AppError& error) {
            // Every save failure carries error number 5; only the description tells them apart.
            QCOMPARE(error.number(), 5);
            QCOMPARE(error.description(), description);
        }
        // A failed save leaves no file behind, not even a partial one.
        QCOMPARE(entries(), QStringList{});
        QDir(at(QStringLiteral("folder"))).removeRecursively();
    }

    // A disk that fills up while the cropped sheet is written: the report names line 122 and the sheet
    // stays whole. The file-size limit stands in for the full disk, as it binds the superuser too.
    void fullDiskKeepsTheSheet()
    {
        const QString path = makeSheet(QStringLiteral("full_thumbs.jpg"), 300, 300);
        QVERIFY(!path.isEmpty());
        const QByteArray before = ReadFile(path);

        // The limit and the SIGXFSZ handler are saved so both can be restored right after the
        // crop, before any check could fail and leave them in place.
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // test process.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = saved;
        // Only the soft limit is lowered, so it can be raised back to the saved value without
        // privilege.
        tight.rlim_cur = 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tight), 0);
        ScriptedDialogs dialogs;
        // The test requires the cropped 300 by 250 sheet, written at quality 100, to need more
        // than 4096 bytes, so its write stops part way.
        cropImage(path, dialogs);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(dialogs.calls().size(), 1);
        QVERIFY2(
            dialogs.calls()[0].text.startsWith(QStringLiteral("Cannot save the image. GDI+ Error:1\r\n") +
                                               kCropLocation + QStringLiteral("at line 122\r\r")),
            qPrintable(dialogs.calls()[0].text));
        // Although the write failed part way, the sheet must remain byte for byte as it was and no
        // temporary file may be left.
        QCOMPARE(ReadFile(path), before);
        QCOMPARE(entries(), QStringList{QStringLiteral("full_thumbs.jpg")});
    }
};

QTEST_MAIN(TestSheetCrop)
#include "test_sheet_crop.moc"
