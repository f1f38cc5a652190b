#pragma once

#include <QString>

// The conversions the window applies to stored texts and typed entries. Failures raise AppError with
// the description the error report shows.
namespace conversions {

// A number in the user's locale: blanks around it, an optional sign, digits with optional group
// separators, an optional decimal separator and fraction, an optional exponent.
bool IsNumeric(const QString& text);

// A 16-bit signed integer from a number text; fractions round to the nearest, halves to the even one.
// Throws "Type mismatch" for a non-number and "Overflow" outside -32768..32767.
int ToInteger16(const QString& text);

// A check box state (0 unchecked, 1 checked, 2 greyed); other numbers throw "Invalid property value".
int ToCheckState(const QString& text);

// "True"/"False" in any letter case, or a number (0 false, any other true); otherwise "Type mismatch".
bool ToFlag(const QString& text);

} // namespace conversions
