// The window's handlers: each passes its event on to the object that does the work.
#include "app/form1.h"

#include "app/file_drop.h"
#include "app/folder_picker.h"
#include "app/handler_locations.h"
#include "app/help_texts.h"
#include "app/list_editor.h"
#include "base/application_title.h"
#include "base/dialogs.h"
#include "base/error_trap.h"
#include "filelist/add_files.h"
#include "filelist/add_folder_flow.h"
#include "generate/generation_run.h"
#include "samples/sample_files.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>

namespace {

// Shows one help text in a message box titled with the application title. The location and line
// number let the error trap report a failure under the calling handler.
void ShowHelp(Dialogs& dialogs, const QString& location, int line, QString (*text)())
{
    ErrorTrap trap(dialogs, location);
    trap.Step(line, [&] { dialogs.Message(text(), ApplicationTitle()); });
}

} // namespace

// Additions are refused only while the generation run reports itself running.
bool Form1::additionsAllowed() const
{
    return !m_run->running();
}

// A click during a run does nothing; nothing is added later either.
void Form1::PushButton1_Click()
{
    if (additionsAllowed())
        add_files::AddVideoFiles(m_dialogs, m_fileList, handler_location::kAddVideoFiles);
}

// One button both starts and stops a run, matching the Stop caption it shows while running.
void Form1::PushButton2_Click()
{
    if (m_run->running())
        m_run->stop();
    else
        m_run->start();
}

// The folder flow checks additionsAllowed itself, through the predicate it was built with.
void Form1::PushButton3_Click()
{
    m_addFolder->Run();
}

void Form1::PushButton6_Click()
{
    m_samples->LoadFromButton(handler_location::kLoadSamples);
}

void Form1::PushButton7_Click()
{
    m_listEditor->ClearList();
}

// Key presses on the list go to the list editor, and its result decides whether the view still
// gets the key. Events for any object other than the viewport take the default path.
bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListView1 && event->type() == QEvent::KeyPress)
        return m_listEditor->KeyDown(static_cast<QKeyEvent*>(event)->key());
    if (watched != ListView1->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // Drag enter and move are always consumed here, so the view's own drag handling never
        // runs; FileDrop alone accepts or refuses the drag.
        m_fileDrop->DragOver(*static_cast<QDragMoveEvent*>(event));
        return true;
    case QEvent::Drop:
        m_fileDrop->Drop(*static_cast<QDropEvent*>(event));
        return true;
    case QEvent::MouseButtonPress:
        m_listEditor->MouseDown();
        return false; // the view selects the entry and reports the press
    case QEvent::MouseMove:
        // A move with no press recorded by the list editor is left to the view.
        if (!m_listEditor->listMouseDown())
            return false;
        // Held down: the move is the list's own gesture, not the view's drag-selection.
        m_listEditor->MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    case QEvent::MouseButtonRelease:
        m_listEditor->MouseUp();
        return false;
    // A double-click removes the current entry and is consumed, so the view never sees it.
    case QEvent::MouseButtonDblClick:
        m_listEditor->RemoveCurrent();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void Form1::PushButton8_Click()
{
    PickOutputFolder(m_dialogs, *Text3);
}

void Form1::PushButton4_Click()
{
    // Steps in this handler are numbered from 118, not 100 as in the other help buttons.
    ShowHelp(m_dialogs, handler_location::kGridHelp, 118, help_texts::GridExamples);
}

void Form1::PushButton5_Click()
{
    ShowHelp(m_dialogs, handler_location::kHelp, 100, help_texts::Help);
}

void Form1::PushButton9_Click()
{
    ShowHelp(m_dialogs, handler_location::kStampHelp, 100, help_texts::StampedFields);
}

void Form1::PushButton10_Click()
{
    ShowHelp(m_dialogs, handler_location::kBlankFramesHelp, 100, help_texts::BlankFrames);
}
