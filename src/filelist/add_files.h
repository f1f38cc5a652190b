#pragma once

#include <QString>

class Dialogs;
class FileList;

// "Add Video File(s)": the multi-select file dialog, its chosen files appended in the dialog's order.
namespace add_files {

inline const QString kTitle = QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files");
inline const QString kFilter =
    QStringLiteral("Supported Video Files "
                   "(*.avi;*.mpg;*.mp4;*.3gp;*.dat;*.mkv;*.wmv;*.flv)|*.avi;*.mpg;*.mp4;*.3gp;*.dat;*.mkv;"
                   "*.wmv;*.flv|AVI Files (*.avi)|*.avi|MPEG Files (*.mpg;*.mpeg)|*.mpg;*.mpeg|MP4 Files "
                   "(*.mp4)|*.mp4|3GP Files "
                   "(*.3gp)|*.3gp|DAT Files (*.dat)|*.dat|MKV Files (*.mkv)|*.mkv|WMV Files "
                   "(*.wmv)|*.wmv|FLV Files (*.flv)|*.flv");
// What a dialog reports when the chosen names overflow its selection buffer.
inline constexpr int kSelectionTooLarge = 20476;
inline const QString kTooManyFiles = QStringLiteral("You've selected too many files to add.") +
                                     QStringLiteral("\r\r") +
                                     QStringLiteral("Please try adding via the \"Add All\" button.");

// The click handler's work, under an error trap of the handler's location.
void AddVideoFiles(Dialogs& dialogs, FileList& list, const QString& location);

} // namespace add_files
