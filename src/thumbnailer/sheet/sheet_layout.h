#pragma once

#include "paths/sheet_format.h"

#include <QRect>
#include <QSize>

namespace mtn {

// The widths -w allows a sheet.
inline constexpr int kMinWidth = 160;
inline constexpr int kMaxWidth = 8192;

// The narrowest cell a sheet may have.
inline constexpr int kMinCellWidth = 8;

// Where everything sits on a sheet: the band, then rows x columns cells of one size, with equal gaps
// between the cells and around the grid.
struct SheetLayout
{
    int width = 0;
    int height = 0;
    int columns = 0;
    int rows = 0;
    int gap = 0;
    QSize cell;
    int left = 0; // x of the first column; the grid is centred

    QRect bandRect() const { return QRect(0, 0, width, paths::kBandRows); }
    QRect cellRect(int index) const;
};

// Gap between cells for a grid of this many columns.
int GapFor(int columns);

// The narrowest sheet that holds this many columns.
int MinimumSheetWidth(int columns);

// Lays out a sheet of the given width whose cells have the display aspect (width / height) of the video.
// Very tall or very large sheets get smaller cells, so that the JPEG stays writable.
SheetLayout MakeLayout(int width, int columns, int rows, double displayAspect);

} // namespace mtn
