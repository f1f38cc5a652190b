/*
 * Turns stored or typed texts into numbers, check states and flags. ParseNumber rewrites a number
 * written in the system locale into C-locale form and converts it. IsNumeric, ToInteger16 and
 * ToFlag all go through it, so they accept the same numeric forms, and ToCheckState narrows what
 * ToInteger16 returns.
 */
#include "settings/value_conversions.h"

#include "base/app_error.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace conversions {
namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Parses the numeric forms IsNumeric accepts, in the system locale; nothing for anything else.
std::optional<double> ParseNumber(const QString& text)
{
    const QLocale locale = QLocale::system();
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    const QString s = text.trimmed();

    // Group separators are dropped and the decimal separator becomes "."; with "," as decimal and
    // "." as group, "1.234,5" becomes "1234.5".
    QString plain; // the number rewritten in the C locale for the conversion
    qsizetype i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        plain += s[i++];
    int digits = 0;
    while (i < s.size()) {
        if (IsDigit(s[i])) {
            plain += s[i++];
            ++digits;
        } else if (digits > 0 && !group.isEmpty() && QStringView(s).mid(i).startsWith(group) &&
                   group != decimal) {
            i += group.size();
        } else {
            break;
        }
    }
    if (i < s.size() && QStringView(s).mid(i).startsWith(decimal)) {
        i += decimal.size();
        plain += QLatin1Char('.');
        while (i < s.size() && IsDigit(s[i])) {
            plain += s[i++];
            ++digits;
        }
    }
    // Integer and fraction digits are counted together, so ".5" passes while "-" or "." alone
    // fails.
    if (digits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        plain += QLatin1Char('e');
        ++i;
        if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            plain += s[i++];
        int exponentDigits = 0;
        while (i < s.size() && IsDigit(s[i])) {
            plain += s[i++];
            ++exponentDigits;
        }
        // An "e" with no digits after it, as in "1e", is no number.
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    // A result outside the range of double, such as "1e999", is rejected.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

bool IsNumeric(const QString& text)
{
    return ParseNumber(text).has_value();
}

int ToInteger16(const QString& text)
{
    const auto number = ParseNumber(text);
    if (!number)
        throw AppError::typeMismatch();
    // 2.5 becomes 2 and 3.5 becomes 4.
    const double rounded = std::nearbyint(*number); // the default rounding mode: halves to even
    // The range is checked after rounding: 32767.4 passes, 32767.5 rounds to 32768 and overflows.
    if (rounded < -32768.0 || rounded > 32767.0)
        throw AppError::overflow();
    return static_cast<int>(rounded);
}

int ToCheckState(const QString& text)
{
    const int state = ToInteger16(text);
    if (state < 0 || state > 2)
        throw AppError::invalidPropertyValue();
    return state;
}

bool ToFlag(const QString& text)
{
    const QString s = text.trimmed();
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // The text is already trimmed, so " true " is a flag and "0.5" is true.
    const auto number = ParseNumber(s);
    if (!number)
        throw AppError::typeMismatch();
    return *number != 0.0;
}

} // namespace conversions
