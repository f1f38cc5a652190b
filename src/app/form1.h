#pragma once

#include "base/busy_state.h"
#include "filelist/file_list.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;
class Dialogs;
class JobOptions;
class ProgressBar;
class SettingsStore;

// The main window. Its controls carry the names every handler speaks of; the handlers stay thin and
// call the objects that hold the logic.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    Form1(SettingsStore& settings, Dialogs& dialogs, QWidget* parent = nullptr);
    ~Form1() override;

    static constexpr int kClientWidth = 536;  // 8040 twips
    static constexpr int kClientHeight = 644; // 9660 twips

    FileList& fileList() { return m_fileList; }
    BusyState& busyState() { return m_busy; }
    JobOptions& jobOptions() { return *m_jobOptions; }

    // Handlers of the push buttons.
    void PushButton1_Click(); // Add Video File(s)
    void PushButton8_Click(); // the output folder's "..."

    // The controls, named as everywhere in the program.
    QPushButton* PushButton1;
    QPushButton* PushButton2;
    QPushButton* PushButton3;
    QPushButton* PushButton4;
    QPushButton* PushButton5;
    QPushButton* PushButton6;
    QPushButton* PushButton7;
    QPushButton* PushButton8;
    QPushButton* PushButton9;
    QPushButton* PushButton10;
    QTreeView* ListView1;
    QGroupBox* Frame1;
    QGroupBox* Frame2;
    QGroupBox* Frame3;
    QGroupBox* Frame4;
    QGroupBox* Frame5;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QCheckBox* Check1;
    QCheckBox* Check4;
    QRadioButton* Option1;
    QRadioButton* Option2;
    ProgressBar* ProgressBar1;

    static inline const QString kListHint = QStringLiteral(
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to "
        "reveal full names.");

private:
    void createControls();
    void setTabOrder();
    void connectHandlers();

    SettingsStore& m_settings;
    Dialogs& m_dialogs;
    FileList m_fileList;
    BusyState m_busy;
    std::unique_ptr<JobOptions> m_jobOptions;
};
