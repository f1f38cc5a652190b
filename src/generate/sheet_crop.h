#pragma once

#include "paths/sheet_format.h"

#include <QString>

class Dialogs;

// Cuts the details band off the sheet at path and writes the rest back under the same name as a JPEG of
// quality 100. Runs under its own error trap: a failing step shows the error report and the crop goes on,
// except that a file which cannot be decoded is reported and left alone. A sheet of no more rows than the
// band has is left as it is.
void cropImage(const QString& path, Dialogs& dialogs);
