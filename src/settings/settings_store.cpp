#include "settings/settings_store.h"

#include "base/app_error.h"
#include "base/error_trap.h"
#include "base/product_info.h"

#include <QIODevice>
#include <QSettings>

namespace {

// The settings file is read and written here rather than by QSettings' INI parser, which turns commas
// into lists, cuts a value at ";" and reads typed UTF-8 as "?". One value per line, "key=value",
// under "[General]"; the value is plain UTF-8 with "%XX" for the bytes a line cannot carry as they are:
// "%" and '"', control characters (codes 1..31, 127..159, as the sample record holds them) and blanks
// at either end. Older files, every value "%XX"-escaped and blanks-around quoted, read the same way.

bool Escaped(const QByteArray& utf8, qsizetype i, qsizetype firstInner, qsizetype endInner)
{
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == ' ')
        return i < firstInner || i >= endInner;
    if (c == '%' || c == '"' || c < 0x20 || c == 0x7F)
        return true;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    const auto previous = i > 0 ? static_cast<unsigned char>(utf8[i - 1]) : 0;
    return (c == 0xC2 && next >= 0x80 && next <= 0x9F) || (previous == 0xC2 && c >= 0x80 && c <= 0x9F);
}

QByteArray EncodeValue(const QString& text)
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

QString DecodeValue(QByteArray value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

bool ReadSettingsFile(QIODevice& device, QSettings::SettingsMap& map)
{
    QByteArray content = device.readAll();
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    QString section;
    for (const QByteArray& raw : content.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = QString::fromUtf8(line.mid(1, line.size() - 2).trimmed());
            if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const qsizetype sign = line.indexOf('=');
        if (sign <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(sign).trimmed());
        map.insert(section.isEmpty() ? key : section + QLatin1Char('/') + key,
                   DecodeValue(line.mid(sign + 1)));
    }
    return true;
}

bool WriteSettingsFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    // Keys of the first level under "[General]", then every other section; the map keeps them sorted.
    QMap<QString, QByteArray> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QStringLiteral("General") : it.key().left(slash);
        sections[section] +=
            it.key().mid(slash + 1).toUtf8() + '=' + EncodeValue(it.value().toString()) + '\n';
    }
    QByteArray out;
    if (sections.contains(QStringLiteral("General")))
        out += "[General]\n" + sections.take(QStringLiteral("General"));
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        out += (out.isEmpty() ? "[" : "\n[") + it.key().toUtf8() + "]\n" + it.value();
    return device.write(out) == out.size();
}

QSettings::Format SettingsFileFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), ReadSettingsFile, WriteSettingsFile);
    return format;
}

} // namespace

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(SettingsFileFormat(), QSettings::UserScope, product::kMakerName,
                                             product::kProductName))
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::ReadSetting(const QString& key, const QString& defaultText) const
{
    const QVariant stored = m_settings->value(key);
    NoteFailure();
    return stored.isValid() ? stored.toString() : defaultText;
}

QString SettingsStore::ReadSetting(const QString& key, int defaultNumber) const
{
    return ReadSetting(key, QString::number(defaultNumber));
}

QString SettingsStore::ReadSetting(const QString& key, bool defaultFlag) const
{
    return ReadSetting(key, defaultFlag ? QStringLiteral("True") : QStringLiteral("False"));
}

void SettingsStore::WriteSetting(const QString& key, const QString& text)
{
    m_settings->setValue(key, text);
    m_settings->sync();
    NoteFailure();
    if (m_observer)
        m_observer(key, text);
}

void SettingsStore::NoteFailure() const
{
    if (m_failureReported || m_settings->status() == QSettings::NoError)
        return;
    m_failureReported =
        ReportInRunningHandler(AppError(75, QStringLiteral("Path/File access error: ") + fileName()));
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}
