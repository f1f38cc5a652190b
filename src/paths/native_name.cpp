#include "paths/native_name.h"

namespace paths {

namespace {

constexpr char16_t kStrayBase = 0xDC00;
constexpr char16_t kReplacement = 0xFFFD;

bool IsStray(char16_t unit)
{
    return unit >= kStrayBase + 0x80 && unit <= kStrayBase + 0xFF;
}

// A low surrogate after a high one is half of a real character, not a stray byte.
bool IsStrayAt(const QString& name, qsizetype i)
{
    return IsStray(name[i].unicode()) && !(i > 0 && name[i - 1].isHighSurrogate());
}

// The length of the valid UTF-8 sequence at `at` and its code point; 0 when the byte there starts none.
int Utf8Sequence(const QByteArray& bytes, qsizetype at, char32_t& code)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    int length = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not valid UTF-8.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString NameFromBytes(const QByteArray& bytes)
{
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t code = 0;
        const int length = Utf8Sequence(bytes, at, code);
        if (length == 0) {
            name.append(QChar(char16_t(kStrayBase + static_cast<unsigned char>(bytes[at]))));
            ++at;
        } else {
            name.append(QString::fromUcs4(&code, 1));
            at += length;
        }
    }
    return name;
}

QByteArray BytesOfName(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype from = 0; // start of the text not yet encoded
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (IsStrayAt(name, i)) {
            bytes += QStringView(name).mid(from, i - from).toUtf8();
            bytes += char(name[i].unicode() - kStrayBase);
            from = i + 1;
        }
    }
    bytes += QStringView(name).mid(from).toUtf8();
    return bytes;
}

QString ShownName(const QString& name)
{
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (IsStrayAt(name, i))
            shown[i] = QChar(kReplacement);
    }
    return shown;
}

bool IsTextName(const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (IsStrayAt(name, i))
            return false;
    }
    return true;
}

} // namespace paths
