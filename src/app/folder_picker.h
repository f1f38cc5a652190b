#pragma once

#include <QString>

class Dialogs;
class QLineEdit;

// The one folder picker: only folders can be confirmed; Cancel gives the empty text.
QString BrowseForFolder(Dialogs& dialogs, const QString& prompt, const QString& initialFolder);

inline const QString kFolderPrompt = QStringLiteral("Please select folder:");

// The output folder's "..." button: the chosen folder lands in the box with exactly one trailing
// separator, each change stored by the box's own change handling.
void PickOutputFolder(Dialogs& dialogs, QLineEdit& outputFolderBox);
