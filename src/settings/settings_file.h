#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The settings file as a person editing it sees it: lines of bytes, kept as they stand. Values come from
// "key=value" lines; keys before any "[Section]" line or under "[General]" are of the first level, others
// are read as "Section/key". A change rewrites the one line of its key, or adds a line, so that comments,
// blank lines, keys of no use to the program, other sections and bytes that are not UTF-8 survive it.
class SettingsFileText
{
public:
    explicit SettingsFileText(const QByteArray& content = {});

    // The text of key, or nothing when no line holds it; of a key given twice, the last line counts.
    std::optional<QString> value(const QString& key) const;
    QHash<QString, QString> values() const;

    // Gives key that text. A line that already reads as that text is left as it stands, so a value read
    // and written back never changes the file. True when the content changed.
    bool setValue(const QString& key, const QString& text);

    QByteArray content() const;

    // A value as it stands in a line: plain UTF-8, where "%" and two hex digits stand for that byte.
    static QByteArray Encode(const QString& text);
    static QString Decode(QByteArray value);

private:
    struct Line
    {
        QByteArray bytes;       // without the line feed; a carriage return before it stays
        QString key;            // "Section/key" or "key"; empty for anything but a key line
        bool header = false;    // a "[Section]" line
        QString section;        // the section the line is in ("" for the first level)
        qsizetype valueAt = -1; // where the value starts in bytes, for a key line
    };

    static Line Parse(QByteArray bytes, const QString& section);
    qsizetype LastOf(const QString& key) const;
    qsizetype PlaceFor(const QString& section) const;

    QList<Line> m_lines;
    bool m_byteOrderMark = false;
    bool m_endsWithLineFeed = true;
    QByteArray m_lineEnd = "\n"; // as the file has it, for added lines
};
