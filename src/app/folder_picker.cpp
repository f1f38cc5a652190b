/*
 * Lets the user pick the output folder in a dialog and writes the choice into the given box. Each
 * step runs under an error trap that reports under the output folder button's handler.
 */
#include "app/folder_picker.h"

#include "app/handler_locations.h"
#include "base/dialogs.h"
#include "base/error_trap.h"
#include "paths/file_ops.h"
#include "paths/path_rules.h"

#include <QDir>
#include <QLineEdit>

void PickOutputFolder(Dialogs& dialogs, QLineEdit& outputFolderBox)
{
    ErrorTrap trap(dialogs, handler_location::kOutputFolder);
    QString folder;
    // The picker opens where the box points, else at home, never at wherever the program was started.
    const QString start =
        paths::FolderExists(outputFolderBox.text()) ? outputFolderBox.text() : QDir::homePath();
    trap.Step(100, [&] { folder = dialogs.BrowseForFolder(Dialogs::kFolderPrompt, start); });
    // An empty result leaves the box as it was.
    if (folder.isEmpty())
        return;
    trap.Step(104, [&] { outputFolderBox.setText(folder); });
    // A separator is added only when the text lacks one, so it is never doubled.
    if (trap.Test(106, [&] { return !outputFolderBox.text().endsWith(paths::Separator()); }))
        trap.Step(108, [&] { outputFolderBox.setText(outputFolderBox.text() + paths::Separator()); });
}
