/*
 * Runs the add-files dialog and appends the chosen paths to the list; each failure is reported
 * against its step number.
 */
#include "filelist/add_files.h"

#include "base/app_error.h"
#include "base/application_title.h"
#include "base/dialogs.h"
#include "base/error_trap.h"
#include "filelist/file_list.h"
#include "paths/path_rules.h"

namespace add_files {

void AddVideoFiles(Dialogs& dialogs, FileList& list, const QString& location)
{
    ErrorTrap trap(dialogs, location);
    QStringList chosen;
    try {
        chosen = dialogs.OpenFiles(kTitle, kFilter);
    } catch (const AppError& error) {
        if (error.number() == kSelectionTooLarge)
            dialogs.Message(kTooManyFiles, ApplicationTitle());
        else
            trap.Report(100, error);
        return;
    }
    if (chosen.isEmpty())
        return;
    // A single path is appended as returned. Several paths first pass through CollapseBackslashes
    // and are then appended in one call.
    if (chosen.size() == 1) {
        trap.Step(102, [&] { list.append(chosen.first()); });
        return;
    }
    trap.Step(104, [&] {
        QStringList cleaned;
        cleaned.reserve(chosen.size());
        for (const QString& path : std::as_const(chosen))
            cleaned << paths::CollapseBackslashes(path);
        list.append(cleaned);
    });
}

} // namespace add_files
