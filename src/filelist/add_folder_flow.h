#pragma once

#include <QString>

#include <functional>

class BusyState;
class Dialogs;
class FolderScanner;
class SettingsStore;

// "Add All Video File(s) In Folder": asks for an extension (remembered as "Extension"), then for a
// folder, and adds every file of that extension in the folder's tree to the list, breadth-first, while
// the window shows busy.
class AddFolderFlow
{
public:
    // location: the click handler's, for its error reports, also those of the files added after the walk.
    // additionsAllowed: false while nothing may be added to the list (a generation run); may be empty.
    AddFolderFlow(Dialogs& dialogs, SettingsStore& settings, BusyState& busy, FolderScanner& scanner,
                  QString location, std::function<bool()> additionsAllowed = {});

    // The click handler's work; returns once the scan has been started (or the user gave up).
    void Run();

    static const QString kPrompt;
    static const QString kExtensionKey;
    static const QString kDefaultExtension;

private:
    Dialogs& m_dialogs;
    SettingsStore& m_settings;
    BusyState& m_busy;
    FolderScanner& m_scanner;
    QString m_location;
    std::function<bool()> m_additionsAllowed;
};
