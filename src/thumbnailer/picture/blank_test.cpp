/*
 * Scores how flat a picture is: each pixel's weighted brightness goes into a 256-level histogram,
 * and the fullest run of 2*kTolerance+1 adjacent levels, divided by the pixel count, is the share
 * returned.
 */
#include "thumbnailer/picture/blank_test.h"

#include <array>

namespace mtn {

namespace {

// Levels on either side of a peak that still count as the same flat level.
constexpr int kTolerance = 3;

} // namespace

double FlatShare(const QImage& image)
{
    // An empty image scores 1.0, fully flat, and never reaches the division by its area.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return 1.0;
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            // The weights sum to 256, so the shift leaves an index from 0 to 255.
            ++histogram[(qRed(p) * 77 + qGreen(p) * 150 + qBlue(p) * 29) >> 8];
        }
    }
    qint64 window = 0;
    for (int level = 0; level <= 2 * kTolerance && level < 256; ++level)
        window += histogram[level];
    qint64 best = window;
    for (int level = 2 * kTolerance + 1; level < 256; ++level) {
        // Slides the 7-level window up by one: with kTolerance 3, reaching level 7 adds
        // histogram[7] and drops histogram[0].
        window += histogram[level] - histogram[level - 2 * kTolerance - 1];
        best = std::max(best, window);
    }
    return double(best) / (qint64(rgb.width()) * rgb.height());
}

} // namespace mtn
