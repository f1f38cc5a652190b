#pragma once

#include <QString>

// The fixed texts of the four information buttons, with CR and CR LF where the boxes break lines.
namespace help_texts {

QString GridExamples();  // "?" in Grid Options
QString Help();          // Help
QString StampedFields(); // "?" in Stamp Option
QString BlankFrames();   // "?" in Blank Frames Option

} // namespace help_texts
