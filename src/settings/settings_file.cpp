/*
 * Reads and edits an INI-style settings text while keeping every line it does not change byte for
 * byte. The constructor turns each line into a Line through Parse, holding its raw bytes, its
 * section and, for a key line, the full key and where its value starts. It also remembers a byte
 * order mark, the first line's ending and a final line feed for content(). value and values decode
 * with Decode. setValue rewrites a line in place or inserts one where PlaceFor points, encoding
 * with Encode.
 */
#include "settings/settings_file.h"

namespace {

const QByteArray kByteOrderMark = "\xEF\xBB\xBF";

// The bytes a value cannot carry as they are: "%" and '"', control characters (codes 1..31, 127..159,
// as the sample record holds them) and blanks at either end, which a reader trims.
bool Escaped(const QByteArray& utf8, qsizetype i, qsizetype firstInner, qsizetype endInner)
{
    const auto c = static_cast<unsigned char>(utf8[i]);
    // A space is escaped only in the leading or trailing run, so "  a b " becomes "%20%20a b%20".
    if (c == ' ')
        return i < firstInner || i >= endInner;
    if (c == '%' || c == '"' || c < 0x20 || c == 0x7F)
        return true;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    const auto previous = i > 0 ? static_cast<unsigned char>(utf8[i - 1]) : 0;
    // Both bytes of such a pair are escaped, checked from either side, so U+0085 is written
    // "%C2%85". A 0x80 byte after anything but 0xC2 stays as it is.
    return (c == 0xC2 && next >= 0x80 && next <= 0x9F) || (previous == 0xC2 && c >= 0x80 && c <= 0x9F);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsFirstLevel(const QString& section)
{
    // A [General] header in any letter case names the first level, the same as lines before any
    // header.
    return section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
}

} // namespace

QByteArray SettingsFileText::Encode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    qsizetype firstInner = 0;
    while (firstInner < utf8.size() && utf8[firstInner] == ' ')
        ++firstInner;
    qsizetype endInner = utf8.size();
    while (endInner > firstInner && utf8[endInner - 1] == ' ')
        --endInner;
    QByteArray out;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (Escaped(utf8, i, firstInner, endInner))
            out +=
                '%' +
                QByteArray::number(static_cast<unsigned char>(utf8[i]), 16).rightJustified(2, '0').toUpper();
        else
            out += utf8[i];
    }
    return out;
}

QString SettingsFileText::Decode(QByteArray value)
{
    // Trimming also drops a '\r' left by a CRLF line, which is why Encode escapes spaces at either
    // end.
    value = value.trimmed();
    // Older files quoted values with blanks at either end.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    // Only "%" and two hex digits stand for a byte; any other "%" is itself ("50%off", "%4").
    QByteArray bytes;
    bytes.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A "%" needs two characters after it that are both hex digits. "%41" becomes the byte
        // 0x41, while "%4" at the end and "%2G" stay literal.
        const int high = value[i] == '%' && i + 2 < value.size() ? HexDigit(value[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(value[i + 2]) : -1;
        if (low >= 0) {
            bytes += char(high * 16 + low);
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    // Escapes become bytes first and are only then read as UTF-8, so "%C2%85" rejoins into one
    // character.
    return QString::fromUtf8(bytes);
}

SettingsFileText::Line SettingsFileText::Parse(QByteArray bytes, const QString& section)
{
    // A line starts as a plain line of the current section. Comments, blanks and lines with no
    // name before "=" keep an empty key and are written back untouched.
    Line line{bytes, {}, false, section, -1};
    const QByteArray trimmed = bytes.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
        return line;
    if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
        line.header = true;
        line.section = QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2).trimmed());
        if (IsFirstLevel(line.section))
            line.section.clear();
        return line;
    }
    const qsizetype sign = bytes.indexOf('=');
    const QByteArray name = sign < 0 ? QByteArray() : bytes.left(sign).trimmed();
    if (name.isEmpty())
        return line;
    // Name "Window" in section "View" gives the key "View/Window". The name ends at the first "=",
    // so a value may itself contain "=".
    line.key =
        section.isEmpty() ? QString::fromUtf8(name) : section + QLatin1Char('/') + QString::fromUtf8(name);
    // valueAt points just past "=" in the untrimmed bytes. setValue keeps everything before it,
    // including blanks around the name.
    line.valueAt = sign + 1;
    return line;
}

SettingsFileText::SettingsFileText(const QByteArray& content)
{
    QByteArray text = content;
    m_byteOrderMark = text.startsWith(kByteOrderMark);
    if (m_byteOrderMark)
        text.remove(0, kByteOrderMark.size());
    if (text.isEmpty())
        return;
    QList<QByteArray> lines = text.split('\n');
    m_endsWithLineFeed = text.endsWith('\n');
    if (m_endsWithLineFeed)
        lines.removeLast();
    // The first line's ending is used for every line setValue adds.
    m_lineEnd = lines.first().endsWith('\r') ? "\r\n" : "\n";
    QString section;
    for (const QByteArray& bytes : lines) {
        m_lines.append(Parse(bytes, section));
        section = m_lines.last().section;
    }
}

qsizetype SettingsFileText::LastOf(const QString& key) const
{
    // Searched from the end, so of a repeated key the last one is read and rewritten, just as
    // values() lets the later one win in the hash.
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i)
        if (m_lines[i].key == key)
            return i;
    return -1;
}

std::optional<QString> SettingsFileText::value(const QString& key) const
{
    const qsizetype at = LastOf(key);
    if (at < 0)
        return std::nullopt;
    return Decode(m_lines[at].bytes.mid(m_lines[at].valueAt));
}

QHash<QString, QString> SettingsFileText::values() const
{
    QHash<QString, QString> out;
    for (const Line& line : m_lines)
        if (!line.key.isEmpty())
            out.insert(line.key, Decode(line.bytes.mid(line.valueAt)));
    return out;
}

qsizetype SettingsFileText::PlaceFor(const QString& section) const
{
    // After the last key of the section, so that comments and blank lines before the next section stay
    // with it; in a section without keys, after its header.
    qsizetype header = -1;
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
        const Line& line = m_lines[i];
        if (line.section != section)
            continue;
        if (!line.key.isEmpty())
            return i + 1;
        // Scanning backward, the first header met is the section's last one. It is used only when
        // no key of the section turns up.
        if (line.header && header < 0)
            header = i + 1;
    }
    // -1 when no line belongs to the section, which makes setValue add a header.
    return header;
}

bool SettingsFileText::setValue(const QString& key, const QString& text)
{
    if (const qsizetype at = LastOf(key); at >= 0) {
        Line& line = m_lines[at];
        if (Decode(line.bytes.mid(line.valueAt)) == text)
            return false;
        const bool carriageReturn = line.bytes.endsWith('\r');
        // A trailing '\r' lies within the value part, so it is put back after the new value to
        // keep a CRLF line as it was.
        line.bytes = line.bytes.left(line.valueAt) + Encode(text) + (carriageReturn ? "\r" : "");
        return true;
    }
    // content() adds each '\n' itself, so a new line keeps only the '\r' of a CRLF file, or
    // nothing.
    const QByteArray lineEnd = m_lineEnd.chopped(1); // what a line keeps of its end
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    const QString section = slash < 0 ? QString() : key.left(slash);
    const Line added = Parse(key.mid(slash + 1).toUtf8() + '=' + Encode(text) + lineEnd, section);
    if (const qsizetype place = PlaceFor(section); place >= 0) {
        m_lines.insert(place, added);
        return true;
    }
    const Line header =
        Parse('[' + (section.isEmpty() ? QByteArray("General") : section.toUtf8()) + ']' + lineEnd, section);
    const Line blank = Parse(lineEnd, section);
    if (section.isEmpty()) {
        // The first level goes before the first section, as a reader expects it.
        qsizetype first = 0;
        while (first < m_lines.size() && !m_lines[first].header)
            ++first;
        if (first < m_lines.size())
            m_lines.insert(first, blank);
        // Inserted in reverse at one index, the lines read header, key, then the blank line before
        // the next section.
        m_lines.insert(first, added);
        m_lines.insert(first, header);
        return true;
    }
    if (!m_lines.isEmpty() && !m_lines.last().bytes.trimmed().isEmpty())
        m_lines.append(blank);
    m_lines << header << added;
    return true;
}

QByteArray SettingsFileText::content() const
{
    QByteArray out = m_byteOrderMark ? kByteOrderMark : QByteArray();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i].bytes;
        // '\n' goes between lines, and after the last only when the text read had one there, so an
        // unedited text comes back as it was read.
        if (i + 1 < m_lines.size() || m_endsWithLineFeed)
            out += '\n';
    }
    return out;
}
