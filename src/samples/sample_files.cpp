/*
 * Keeps a record of the sample videos in the settings and loads them into the file list.
 * RecordSampleFiles lists the samples folder, joins the full paths with '|' and stores them
 * enciphered under kSnapshotKey; recorded() reads them back. LoadSampleFiles records again when
 * RecordIsCurrent finds the record stale, then appends the samples that still exist and are not
 * listed yet, then offers to open the folder. LoadFromButton runs it under an ErrorTrap, after the
 * additions check.
 */
#include "samples/sample_files.h"

#include "base/app_error.h"
#include "base/application_title.h"
#include "base/dialogs.h"
#include "base/error_trap.h"
#include "filelist/file_list.h"
#include "filelist/folder_listing.h"
#include "paths/file_ops.h"
#include "paths/path_rules.h"
#include "settings/settings_store.h"

#include <QDir>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {

enum class Direction { Encode, Decode };

QByteArray Cipher(const QByteArray& codes, const QByteArray& key, Direction direction)
{
    // Checked before the loop, so even an empty input throws with an empty key, and the key index
    // below never takes a modulo of zero.
    if (key.isEmpty())
        throw AppError::invalidArgument();
    QByteArray out(codes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const int c = static_cast<uchar>(codes[i]);
        const int k = static_cast<uchar>(key[i % key.size()]);
        int s = direction == Direction::Encode ? c + k : c - k;
        // Arithmetic modulo 255 on 1..255. Encoding 250 with key byte 10 gives 260, less 255 is 5.
        // Decoding 5 with 10 gives -5, plus 255 is 250 again.
        if (s > 255)
            s -= 255;
        else if (s < 1)
            s += 255;
        out[i] = static_cast<char>(s);
    }
    return out;
}

} // namespace

QByteArray KeyEncodeBytes(const QByteArray& codes, const QByteArray& key)
{
    return Cipher(codes, key, Direction::Encode);
}

QByteArray KeyDecodeBytes(const QByteArray& codes, const QByteArray& key)
{
    return Cipher(codes, key, Direction::Decode);
}

QString KeyEncode(const QString& text, const QString& key)
{
    // fromLatin1 makes one character per enciphered byte, and toLatin1 in KeyDecode turns each
    // back into that byte, so any code 0..255 passes through a QString.
    return QString::fromLatin1(KeyEncodeBytes(text.toUtf8(), key.toUtf8()));
}

QString KeyDecode(const QString& text, const QString& key)
{
    return QString::fromUtf8(KeyDecodeBytes(text.toLatin1(), key.toUtf8()));
}

bool IsListed(const FileList& list, const QString& path)
{
    return list.contains(path);
}

const QString SampleFiles::kSnapshotKey = QStringLiteral("Snapshot");
const QString SampleFiles::kQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so that "
    "you can view them before working with them)?");

SampleFiles::SampleFiles(FileList& list, SettingsStore& settings, Dialogs& dialogs, QString applicationFolder,
                         std::function<bool()> additionsAllowed)
    : m_list(list), m_settings(settings), m_dialogs(dialogs),
      m_applicationFolder(std::move(applicationFolder)), m_additionsAllowed(std::move(additionsAllowed))
{
}

QString SampleFiles::samplesFolder() const
{
    const QString own =
        m_applicationFolder + paths::Separator() + QStringLiteral("Samples") + paths::Separator();
    // A build's own Samples folder wins. The installed one is tried only when it is missing, and
    // own is returned even when neither exists, so the result always ends in a separator.
    if (paths::FolderExists(own))
        return own;
    // Installed, the samples are architecture-independent data, at a fixed place from the program's folder
    // whatever the prefix.
    const QString installed = QDir::toNativeSeparators(
        QDir::cleanPath(m_applicationFolder + QStringLiteral("/" TARNWICK_SAMPLES_FROM_APP)) +
        QLatin1Char('/'));
    return paths::FolderExists(installed) ? installed : own;
}

QStringList SampleFiles::recorded() const
{
    // A missing or empty setting decodes to the empty text, which split turns into one empty entry
    // rather than none.
    return KeyDecode(m_settings.ReadSetting(kSnapshotKey, QString()), kSampleKey).split(QLatin1Char('|'));
}

bool SampleFiles::RecordIsCurrent() const
{
    const QString folder = samplesFolder();
    // An empty record is one empty entry whose folder is empty and never equals samplesFolder(),
    // so it counts as stale and is recorded again.
    return std::ranges::all_of(recorded(), [&](const QString& sample) {
        return paths::FolderOf(sample) == folder && paths::PathExists(sample);
    });
}

void SampleFiles::RecordSampleFiles()
{
    const QString folder = samplesFolder();
    QStringList samples;
    // Only file names come back. Each is prefixed with the folder, so the record holds full paths
    // that RecordIsCurrent can compare by folder.
    for (const QString& name : ListFolderFiles(folder, QStringLiteral("*.*")))
        samples << folder + name;
    m_settings.WriteSetting(kSnapshotKey, KeyEncode(samples.join(QLatin1Char('|')), kSampleKey));
}

void SampleFiles::LoadSampleFiles()
{
    if (!RecordIsCurrent())
        RecordSampleFiles();
    // recorded() is read again after a possible new record, so the loop sees the fresh one.
    for (const QString& sample : recorded()) {
        if (paths::PathExists(sample) && !IsListed(m_list, sample))
            m_list.append(sample);
    }
    if (m_dialogs.Message(kQuestion, ApplicationTitle(), Dialogs::Buttons::YesNo) == Dialogs::Yes)
        m_dialogs.OpenUrl(QUrl::fromLocalFile(samplesFolder())); // a failure to open stays silent
}

void SampleFiles::LoadFromButton(const QString& location)
{
    // An empty callback means additions are always allowed.
    if (m_additionsAllowed && !m_additionsAllowed())
        return;
    ErrorTrap trap(m_dialogs, location);
    trap.Step(100, [&] { LoadSampleFiles(); });
}
