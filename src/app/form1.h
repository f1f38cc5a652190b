#pragma once

#include "app/app_environment.h"
#include "base/busy_state.h"
#include "filelist/file_list.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;
class AddFolderFlow;
class ControlsRunInputs;
class FileDrop;
class FolderScanner;
class ListEditor;
class SampleFiles;
class Dialogs;
class GenerationRun;
class JobOptions;
class PointerShapes;
class ProgressBar;
class SettingsStore;

// The main window. Its controls carry the names every handler speaks of; the handlers stay thin and
// call the objects that hold the logic.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    Form1(SettingsStore& settings, Dialogs& dialogs, AppEnvironment environment, QWidget* parent = nullptr);
    ~Form1() override;

    static constexpr int kClientWidth = 536;  // 8040 twips
    static constexpr int kClientHeight = 644; // 9660 twips
    // The window is laid out in twips, 15 to the pixel at 96 dpi.
    static int Px(int twips) { return qRound(twips / 15.0); }

    FileList& fileList() { return m_fileList; }
    BusyState& busyState() { return m_busy; }
    JobOptions& jobOptions() { return *m_jobOptions; }
    PointerShapes& pointerShapes() { return *m_pointers; }
    GenerationRun& generationRun() { return *m_run; }
    FolderScanner& folderScanner() { return *m_scanner; }
    ListEditor& listEditor() { return *m_listEditor; }

    // List additions (add buttons, drops, samples) wait until a run is over.
    bool additionsAllowed() const;
    const AppEnvironment& environment() const { return m_env; }

    // Prepares everything before the window first shows: caption and title, the optional hand cursor,
    // the occasional visit to the maker's site, the list's column and the options restored from the
    // settings, each restore written back through its control's handler.
    void Form_Load();

    // Places the window, frame included, in the middle of the screen it opens on; when called before
    // the window shows, once more when its frame is known.
    void CentreOnScreen();

    // Handlers of the push buttons.
    void PushButton1_Click();  // Add Video File(s)
    void PushButton2_Click();  // Start Generating
    void PushButton3_Click();  // Add All Video File(s) In Folder
    void PushButton4_Click();  // "?" in Grid Options
    void PushButton5_Click();  // Help
    void PushButton6_Click();  // Load Sample/Example Files
    void PushButton7_Click();  // Clear List
    void PushButton8_Click();  // the output folder's "..."
    void PushButton9_Click();  // "?" in Stamp Option
    void PushButton10_Click(); // "?" in Blank Frames Option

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

protected:
    // The list's drag and drop, mouse and key events go to the list's gestures.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Closing the window ends the program at once; nothing is saved, since every option was saved when
    // it changed.
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // A new colour scheme: the forced backgrounds are chosen again.
    bool event(QEvent* event) override;

private:
    void CreateControls();
    void SetTabOrder();
    void ConnectHandlers();

    SettingsStore& m_settings;
    Dialogs& m_dialogs;
    AppEnvironment m_env;
    FileList m_fileList;
    BusyState m_busy;
    std::unique_ptr<JobOptions> m_jobOptions;
    std::unique_ptr<PointerShapes> m_pointers;
    std::unique_ptr<ControlsRunInputs> m_runInputs;
    std::unique_ptr<GenerationRun> m_run;
    std::unique_ptr<FolderScanner> m_scanner; // stops its walk before the busy state goes
    std::unique_ptr<AddFolderFlow> m_addFolder;
    std::unique_ptr<FileDrop> m_fileDrop;
    std::unique_ptr<ListEditor> m_listEditor;
    std::unique_ptr<SampleFiles> m_samples;
    std::optional<QPoint> m_centredAt; // where the frame was put before its size was known
};
