#pragma once

#include <QString>

// What the program and its thumbnailer agree on about a sheet file.
namespace paths {

// The end of a sheet's name: the video's name without its extension, then this.
inline const QString kSheetSuffix = QStringLiteral("_thumbs.jpg");

// The band with the video's file details: exactly the top rows of every sheet, which the program cuts
// off when the user does not want the details.
inline constexpr int kBandRows = 50;

// A sheet has 1 to this many rows, and as many columns.
inline constexpr int kMostCellsPerSide = 64;

} // namespace paths
