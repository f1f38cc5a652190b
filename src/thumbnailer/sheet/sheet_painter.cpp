/*
 * Draws a contact sheet into an image and builds the text of its band. DrawSheet fills the
 * background, lets DrawBand clip and write the three lines that BandLines composes from the
 * video's facts, then paints each shot, or an empty-cell fill, at the rectangle the layout gives,
 * with an optional outlined time stamp. The text helpers format sizes, durations, bit rates and
 * frame rates the same way in every locale. PrepareFonts draws a small throwaway sheet so that the
 * fonts are loaded before a real sheet is drawn.
 */
#include "thumbnailer/sheet/sheet_painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace mtn {

namespace {

const QColor kBackground(0x2e, 0x2e, 0x2e);
const QColor kBand(0x1f, 0x1f, 0x1f);
const QColor kText(0xf0, 0xf0, 0xf0);
const QColor kSubtleText(0xc8, 0xc8, 0xc8);
// A cell that no frame could be had for: a shade apart from the background, so the gap shows.
const QColor kEmptyCell(0x45, 0x45, 0x45);

// Pixel sizes rather than point sizes keep the text the same height whatever the screen's
// resolution; the SansSerif hint lets Qt fall back to another sans-serif family when DejaVu Sans
// is missing.
QFont SheetFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Thousands grouped with commas, whatever the user's locale: the sheet reads the same everywhere.
QString Grouped(qint64 n)
{
    QString digits = QString::number(n);
    // Commas go in every three digits from the right, stopping before the first digit, or before
    // the sign when n is negative: 1234567 inserts at 4 then 1, giving "1,234,567"; -1234 inserts
    // only at 2, giving "-1,234".
    for (qsizetype at = digits.size() - 3; at > (n < 0 ? 1 : 0); at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

void DrawBand(QPainter& p, const SheetLayout& layout, const VideoFacts& facts)
{
    p.save();
    p.setClipRect(layout.bandRect()); // nothing of the band may reach below its 50 rows
    p.fillRect(layout.bandRect(), kBand);
    const QStringList lines = BandLines(facts);
    const int margin = 8;
    const int textWidth = std::max(1, layout.width - 2 * margin);
    const QFont fonts[3] = {SheetFont(14, true), SheetFont(11, false), SheetFont(11, false)};
    // The first line starts 3 rows down; each line then moves down by its font's height, with one
    // extra row after the bold name.
    int y = 3;
    for (int i = 0; i < 3; ++i) {
        const QFontMetrics metrics(fonts[i]);
        const QString text =
            metrics.elidedText(lines.value(i), i == 0 ? Qt::ElideMiddle : Qt::ElideRight, textWidth);
        p.setFont(fonts[i]);
        p.setPen(i == 0 ? kText : kSubtleText);
        p.drawText(QRect(margin, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += metrics.height() + (i == 0 ? 1 : 0);
    }
    p.restore();
}

void DrawStamp(QPainter& p, const QRect& cell, double seconds)
{
    // The text is 12% of the cell's height, kept between 9 and 28 pixels: a 90-row cell gets
    // lround(10.8) = 11.
    const int pixelSize = std::clamp(int(std::lround(cell.height() * 0.12)), 9, 28);
    const QFont font = SheetFont(pixelSize, true);
    const QFontMetrics metrics(font);
    const QString text = ClockText(seconds);
    const int pad = std::max(2, pixelSize / 4);
    const int textWidth = metrics.horizontalAdvance(text);
    // A stamp that does not fit its cell would be unreadable: leave it off.
    if (textWidth + 2 * pad > cell.width() || metrics.height() + pad > cell.height())
        return;
    // The baseline sits so that the glyphs end pad pixels inside the cell's bottom-right corner;
    // right() + 1 and bottom() + 1 are the first pixels past the cell.
    const QPointF origin(cell.right() + 1 - pad - textWidth, cell.bottom() + 1 - pad - metrics.descent());
    QPainterPath path;
    path.addText(origin, font, text);
    // A dark outline under light text reads on black and on white frames alike.
    p.strokePath(path, QPen(QColor(0, 0, 0, 220), std::max(2.0, pixelSize / 5.0), Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
    // The fill goes on after the stroke, so the outline shows only around the glyphs' edges.
    p.fillPath(path, QColor(255, 255, 255));
}

QString DimensionsText(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

QString SizeText(qint64 bytes)
{
    static const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    // The result starts as the exact byte count; each pass that still finds 1024 or more divides
    // and takes the next unit, with two decimals below 10 and one above. For example,
    // 1,610,612,736 bytes ends as "1.50 GiB", and anything past 1024 TiB stays in TiB.
    QString human = QStringLiteral("%1 bytes").arg(Grouped(bytes));
    double value = double(bytes);
    for (const char* unit : units) {
        if (value < 1024)
            break;
        value /= 1024;
        human =
            QStringLiteral("%1 %2").arg(QString::number(value, 'f', value < 10 ? 2 : 1), QLatin1String(unit));
    }
    // Below 1 KiB only the byte count shows; above that, the exact count follows in brackets.
    if (bytes < 1024)
        return human;
    return QStringLiteral("%1 (%2 bytes)").arg(human, Grouped(bytes));
}

QString ClockText(double seconds)
{
    // Negative, NaN and infinite times show as 0:00:00, and fractions are cut rather than rounded
    // (59.9 s reads 0:00:59). Hours do not wrap: 100 hours reads 100:00:00.
    const qint64 total = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString BitRateText(qint64 bitsPerSecond)
{
    // This rounds to the nearest thousand: 1,499 b/s gives 1 kb/s, and 1,500 gives 2.
    return QStringLiteral("%1 kb/s").arg(Grouped((bitsPerSecond + 500) / 1000));
}

QString FrameRateText(double fps)
{
    // The value is printed with three decimals, then trailing zeros and any bare point are
    // dropped: 29.970 gives "29.97" and 25.000 gives "25".
    QString text = QString::number(fps, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QStringLiteral(" fps");
}

QString VideoText(const VideoFacts& facts)
{
    QString text = facts.videoCodec + QStringLiteral(", ");
    // Pixels that are not square: the stored size, then the size shown.
    if (facts.storedSize.isValid() && facts.storedSize != facts.displaySize)
        text += DimensionsText(facts.storedSize) + QStringLiteral(" \u2192 ");
    text += DimensionsText(facts.displaySize);
    if (facts.bitDepth > 8)
        text += QStringLiteral(", %1-bit").arg(facts.bitDepth);
    if (facts.hdr != Hdr::None)
        text += facts.hdr == Hdr::Pq ? QStringLiteral(" HDR (PQ)") : QStringLiteral(" HDR (HLG)");
    if (facts.frameRate > 0)
        text += QStringLiteral(", ") + FrameRateText(facts.frameRate);
    return text;
}

QString DurationText(const VideoFacts& facts)
{
    // The file's span is the longer of the two, so a file that runs past its video shows both.
    const QString file = ClockText(std::max(facts.fileDuration, facts.duration));
    const QString video = ClockText(facts.duration);
    // The two are compared as shown text, so durations that differ within the same whole second
    // (600.4 and 600.9) read as one.
    return file == video ? file : QStringLiteral("%1 (video %2)").arg(file, video);
}

QStringList BandLines(const VideoFacts& facts)
{
    const QString sep = QStringLiteral("    ");
    return {facts.fileName,
            QStringLiteral("Size: ") + SizeText(facts.fileSize) + sep + QStringLiteral("Duration: ") +
                DurationText(facts) + sep + QStringLiteral("Average bitrate: ") + BitRateText(facts.bitRate),
            QStringLiteral("Audio: ") + (facts.audio.isEmpty() ? QStringLiteral("none") : facts.audio) + sep +
                QStringLiteral("Video: ") + VideoText(facts)};
}

void PrepareFonts()
{
    VideoFacts facts;
    facts.fileName = QStringLiteral("Sample name.mp4");
    facts.videoCodec = QStringLiteral("h264");
    Shot shot;
    shot.image = QImage(160, 90, QImage::Format_RGB32);
    shot.image.fill(Qt::black);
    shot.seconds = 12345;
    // The layout is 320 wide with two 16:9 cells, and the stamp of 12345 s ("3:25:45") uses the
    // stamp font beside both band fonts.
    const SheetLayout layout = MakeLayout(320, 2, 1, 16.0 / 9);
    DrawSheet(layout, facts, {shot, shot}, true);
}

QImage DrawSheet(const SheetLayout& layout, const VideoFacts& facts, const std::vector<Shot>& shots,
                 bool timeStamps)
{
    QImage sheet(layout.width, layout.height, QImage::Format_RGB32);
    // A null image means it could not be allocated; it is returned as is, and EncodeSheet turns it
    // into a MediaError.
    if (sheet.isNull())
        return sheet;
    sheet.fill(kBackground);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    DrawBand(p, layout, facts);
    // Shot i lands in row i / columns and column i % columns; an empty shot still gets its time
    // stamp.
    for (size_t i = 0; i < shots.size(); ++i) {
        const QRect cell = layout.cellRect(int(i));
        // Frames are drawn unscaled from the cell's corner; GrabVideo asks PickFrames for images
        // of layout.cell's size.
        if (shots[i].image.isNull())
            p.fillRect(cell, kEmptyCell);
        else
            p.drawImage(cell.topLeft(), shots[i].image);
        if (timeStamps)
            DrawStamp(p, cell, shots[i].seconds);
    }
    return sheet;
}

} // namespace mtn
