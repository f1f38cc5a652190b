#pragma once

#include "paths/sheet_format.h"

#include <QString>

// Pure string rules on paths, shared by the program and the thumbnailer so that both always agree on
// where a sheet is made. Every routine takes the separator style as a parameter: the backslash form is
// the one the stored settings and the help texts speak of, the slash form is what Linux uses.
namespace paths {

enum class Style { Backslash, Slash };

#ifdef Q_OS_WIN
inline constexpr Style kNative = Style::Backslash;
#else
inline constexpr Style kNative = Style::Slash;
#endif

QChar Separator(Style style = kNative);

// The text after the last separator; the whole text without one; empty when it ends with one.
QString FileNameOf(const QString& path, Style style = kNative);

// The text up to and including the last separator; empty without one.
QString FolderOf(const QString& path, Style style = kNative);

// The path without the extension of its file name. Only the file name is searched for the dot, so a
// dotted folder name is never cut; a name whose only dot is its first character is left whole.
QString StripExtension(const QString& path, Style style = kNative);

// Collapses doubled separators in one left-to-right pass (pairs do not overlap). With backslashes a
// leading run becomes exactly two, keeping network paths; with slashes a leading run is collapsed like
// any other.
QString CollapseBackslashes(const QString& path, Style style = kNative);

// Where the thumbnailer leaves the sheet of a video: beside it, extension replaced by the suffix; the end
// of the video's name is cut where the sheet's name would pass the longest a file name may be.
inline constexpr qsizetype kLongestName = 255; // bytes
QString MadeSheetPath(const QString& videoPath, const QString& suffix = kSheetSuffix, Style style = kNative);

// The sheet's path in the output folder: folder, one separator, file name, doubled separators collapsed.
QString TargetSheetPath(const QString& outputFolder, const QString& madePath, Style style = kNative);

} // namespace paths
