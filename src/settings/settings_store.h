#pragma once

#include "settings/settings_file.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// The per-user key/value store: texts under the maker "Marwendt" and the section "Tarnwick Software",
// written the moment a control changes and read with a default. On Linux it is a file in the user's
// configuration folder; every character of a value, control characters included, comes back unchanged,
// and a write changes only the line of its key (see SettingsFileText). Only a regular file (or a link to
// one, which is written through) is read or written: anything else at its path (a device, a named pipe,
// a loop of links) or a file that cannot be read is a failure of the store, left as it is, and the values
// then live in memory until the program ends.
class SettingsStore
{
public:
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored text of key, or the default turned into text when the key is absent. The empty text
    // is a present value.
    QString ReadSetting(const QString& key, const QString& defaultText) const;
    QString ReadSetting(const QString& key, int defaultNumber) const; // 5 reads as "5"
    QString ReadSetting(const QString& key, bool defaultFlag) const;  // false reads as "False"
    QString ReadSetting(const QString& key, const char*) const = delete;

    // Creates or replaces the value; durable when it returns, unless the store cannot be written.
    void WriteSetting(const QString& key, const QString& text);

    // Called after every write, in order; lets a log or a test follow the writes.
    void setWriteObserver(std::function<void(const QString& key, const QString& text)> observer)
    {
        m_observer = std::move(observer);
    }

    // Where the values live (for the README and for tests).
    QString fileName() const;

    // A lock left on the file by a program that ended while writing it and that has not been written
    // for this long is taken over; a live writer holds it for milliseconds.
    static constexpr int kStaleEmptyLockSeconds = 3;

private:
    // Checks the file and its lock before they are touched; stops using the file when either is
    // something else than a regular file.
    bool FileUsable();

    // Writes the changes not yet in the file into the file as it now stands, under the lock that
    // writers share. False when the file could not be written.
    bool Save();

    // The first failure to read or write the file is reported by the handler that met it; a store that
    // stays broken is not reported again until the next start. Readers then get their defaults.
    void NoteFailure() const;

    QString m_fileName;
    SettingsFileText m_text;                  // the file as last read or written, with the later writes
    QList<QPair<QString, QString>> m_pending; // writes the file has not taken yet, in order
    bool m_fileFailed = false;                // the file is not touched again
    bool m_failed = false;                    // a failure met this start, to be reported once
    mutable bool m_failureReported = false;
    std::function<void(const QString&, const QString&)> m_observer;
};
