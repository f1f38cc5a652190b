/*
 * Turns a sheet width, a grid size and a display aspect into a SheetLayout, then tells where each
 * cell sits. MakeLayout starts from the widest cell the width allows, shrinks it until the sheet's
 * height and pixel count fit the caps, and centres the grid. cellRect places cells row by row
 * below the band.
 */
#include "thumbnailer/sheet/sheet_layout.h"

#include <algorithm>
#include <cmath>

namespace mtn {

namespace {

// JPEG holds at most 65535 rows; Qt's raster painting is safe well below that. The pixel cap keeps the
// sheet's memory (4 bytes a pixel) near 200 MB at the very most.
constexpr int kMaxHeight = 30000;
constexpr qint64 kMaxPixels = 50'000'000;

} // namespace

QRect SheetLayout::cellRect(int index) const
{
    const int row = index / columns;
    const int column = index % columns;
    return QRect(left + column * (cell.width() + gap), paths::kBandRows + gap + row * (cell.height() + gap),
                 cell.width(), cell.height());
}

int GapFor(int columns)
{
    return columns > 16 ? 2 : 4;
}

int MinimumSheetWidth(int columns)
{
    return columns * kMinCellWidth + (columns + 1) * GapFor(columns);
}

SheetLayout MakeLayout(int width, int columns, int rows, double displayAspect)
{
    SheetLayout l;
    l.width = width;
    l.columns = std::max(columns, 1);
    l.rows = std::max(rows, 1);
    l.gap = GapFor(l.columns);
    const double aspect = std::clamp(std::isfinite(displayAspect) ? displayAspect : 1.0, 0.1, 10.0);

    // With width 1920 and 4 columns (gap 4) this is (1920 − 5·4)/4 = 475; a width too narrow for
    // the gaps still gives 1.
    int cellWidth = std::max(1, (width - (l.columns + 1) * l.gap) / l.columns);
    auto heightFor = [&](int w) { return std::max(1, int(std::lround(w / aspect))); };
    auto sheetHeight = [&](int w) { return paths::kBandRows + l.gap + l.rows * (heightFor(w) + l.gap); };
    // Each pass keeps 9/10, rounded down (475 → 427 → 384); the floor of 1 ends the loop even when
    // the caps cannot be met.
    while (cellWidth > 1 &&
           (sheetHeight(cellWidth) > kMaxHeight || qint64(sheetHeight(cellWidth)) * width > kMaxPixels))
        cellWidth = std::max(1, cellWidth * 9 / 10);

    l.cell = QSize(cellWidth, heightFor(cellWidth));
    l.height = sheetHeight(cellWidth);
    const int gridWidth = l.columns * cellWidth + (l.columns - 1) * l.gap;
    l.left = (width - gridWidth) / 2;
    return l;
}

} // namespace mtn
