#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class Dialogs;
class FileList;
class SettingsStore;

// The key of the sample record, compiled in, used both ways.
inline const QString kSampleKey = QStringLiteral("mildrove");

// The sample record's cipher on 8-bit codes: each code plus (encode) or minus (decode) the code of the
// key's next byte, the key taken round and round; a sum over 255 loses 255, a difference under 1 gains
// 255, so codes stay within 1..255 (a 0 comes back as 255). The result is as long as the input. An empty
// key raises AppError "Invalid procedure call or argument".
QByteArray KeyEncodeBytes(const QByteArray& codes, const QByteArray& key);
QByteArray KeyDecodeBytes(const QByteArray& codes, const QByteArray& key);

// The same on text: KeyEncode enciphers the UTF-8 bytes of text (of key too) and gives one character per
// code; KeyDecode takes such characters (codes 0..255; a larger one counts as "?") back to the text.
// Every text round-trips, whatever its characters.
QString KeyEncode(const QString& text, const QString& key);
QString KeyDecode(const QString& text, const QString& key);

// True when an entry of list has exactly the text path (letter case counts).
bool IsListed(const FileList& list, const QString& path);

// The sample videos of the samples folder: recorded at start-up, loaded into the list by the "Load
// Sample/Example Files" button.
class SampleFiles
{
public:
    // additionsAllowed: false while nothing may be added to the list (a generation run); may be empty.
    SampleFiles(FileList& list, SettingsStore& settings, Dialogs& dialogs, QString applicationFolder,
                std::function<bool()> additionsAllowed = {});

    // Records the paths of the samples folder's files, enciphered, as "Snapshot" (the empty text when
    // there are none). Start-up calls it while "Snapshot" reads empty.
    void RecordSampleFiles();

    // False when a recorded sample is gone or lies outside samplesFolder(): a record left by another
    // copy of the program (a build, before the installed one) or by an older layout. An empty record is
    // not current either.
    bool RecordIsCurrent() const;

    // Records again unless the record is current, then appends every recorded sample that still exists
    // and is not listed yet, in recorded order, then asks whether to open the samples folder and opens it
    // on Yes. Failures are thrown to the caller.
    void LoadSampleFiles();

    // The button: LoadSampleFiles under an error trap of the button's handler location, its one
    // statement on line 100. Does nothing while additions are not allowed.
    void LoadFromButton(const QString& location);

    // Where the samples are, with a trailing separator: the application folder's "Samples" in a build;
    // installed, where the application folder has none, the one among the shared data.
    QString samplesFolder() const;

    static const QString kSnapshotKey;
    static const QString kQuestion;

private:
    QStringList recorded() const;

    FileList& m_list;
    SettingsStore& m_settings;
    Dialogs& m_dialogs;
    QString m_applicationFolder;
    std::function<bool()> m_additionsAllowed;
};
