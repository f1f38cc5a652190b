#pragma once

#include <QString>

class Dialogs;

// The rows at the top of every sheet that carry the video's file details.
inline constexpr int kDetailsBandRows = 50;

// Cuts the details band off the sheet at path and writes the rest back under the same name as a JPEG of
// quality 100. Runs under its own error trap: a failing step shows the error report and the crop goes on,
// except that a file which cannot be decoded is reported and left alone. A sheet of no more rows than the
// band has is left as it is.
void cropImage(const QString& path, Dialogs& dialogs);
