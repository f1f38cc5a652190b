/*
 * Drives the add-folder command: the extension question and its storage, the folder picker, and
 * the start of a background scan that carries the busy mark. Every step runs under one trap. The
 * mark's Hold goes to the scanner, so the mark stays until the scanner lets it go.
 */
#include "filelist/add_folder_flow.h"

#include "base/application_title.h"
#include "base/busy_state.h"
#include "base/dialogs.h"
#include "base/error_trap.h"
#include "filelist/folder_scanner.h"
#include "settings/settings_store.h"

#include <optional>

const QString AddFolderFlow::kPrompt = QStringLiteral(
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");
const QString AddFolderFlow::kExtensionKey = QStringLiteral("Extension");
const QString AddFolderFlow::kDefaultExtension = QStringLiteral("avi");

AddFolderFlow::AddFolderFlow(Dialogs& dialogs, SettingsStore& settings, BusyState& busy,
                             FolderScanner& scanner, QString location, std::function<bool()> additionsAllowed)
    : m_dialogs(dialogs), m_settings(settings), m_busy(busy), m_scanner(scanner),
      m_location(std::move(location)), m_additionsAllowed(std::move(additionsAllowed))
{
}

void AddFolderFlow::Run()
{
    // An empty callback counts as allowed; a refusal returns without showing anything.
    if (m_additionsAllowed && !m_additionsAllowed())
        return;
    ErrorTrap trap(m_dialogs, m_location);
    QString answer;
    trap.Step(100, [&] {
        // Proposes the last remembered extension, or "avi". If the box throws, answer stays empty
        // and step 104 ends the flow.
        answer = m_dialogs.InputBox(kPrompt, ApplicationTitle(),
                                    m_settings.ReadSetting(kExtensionKey, kDefaultExtension));
    });
    // Remembered before the folder is chosen, so a cancelled picker still keeps it.
    trap.Step(102, [&] {
        if (!answer.isEmpty())
            m_settings.WriteSetting(kExtensionKey, answer);
    });
    if (trap.Test(104, [&] { return answer.isEmpty(); }))
        return;
    QString folder;
    if (trap.Test(106, [&] {
            // Cancel gives the empty text and ends the flow; a throwing picker counts as true and
            // ends it too.
            folder = m_dialogs.BrowseForFolder(Dialogs::kFolderPrompt, QString());
            return folder.isEmpty();
        }))
        return;
    std::optional<BusyState::Hold> busy;
    // If taking the mark fails, busy stays empty and the scan starts without a mark.
    trap.Step(108, [&] { busy.emplace(m_busy); });
    // The walk (110, 112) and the adding of the files (114) run on the scanner's thread; the busy mark
    // goes (116) once the files are in the list.
    ScanRequest request;
    request.items = {{folder, true}};
    // Example: "mp4" gives "*.mp4"; "*" gives "*.*".
    request.pattern = QStringLiteral("*.") + answer;
    request.location = m_location;
    // The line under which the scanner's thread reports failures in adding the files.
    request.line = 114;
    // The request and the Hold are moved into the scanner; from here the flow keeps neither.
    trap.Step(110, [&] { m_scanner.Start(std::move(request), std::move(busy)); });
}
