#include "settings/settings_store.h"

#include "base/app_error.h"
#include "base/error_trap.h"
#include "base/product_info.h"

#include <QSettings>

namespace {

// QSettings' INI reader treats some texts specially (commas make lists, a leading "@" a typed value);
// storing every value percent-encoded as UTF-8 keeps each character, code 1 and code 200 included,
// exactly as written, while numbers, flags and plain paths stay readable in the file.
QString Encode(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("/: ")));
}

QString Decode(const QString& stored)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(stored.toLatin1()));
}

} // namespace

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, product::kMakerName,
                                             product::kProductName))
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::ReadSetting(const QString& key, const QString& defaultText) const
{
    const QVariant stored = m_settings->value(key);
    NoteFailure();
    return stored.isValid() ? Decode(stored.toString()) : defaultText;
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
    m_settings->setValue(key, Encode(text));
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
