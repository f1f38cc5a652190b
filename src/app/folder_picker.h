#pragma once

class Dialogs;
class QLineEdit;

// The output folder's "..." button: opens at the folder in the box when it exists, else at the home
// folder; the chosen folder lands in the box with exactly one trailing separator, each change stored by
// the box's own change handling.
void PickOutputFolder(Dialogs& dialogs, QLineEdit& outputFolderBox);
