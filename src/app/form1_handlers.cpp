// The window's handlers: each passes its event on to the object that does the work.
#include "app/form1.h"

#include "app/folder_picker.h"
#include "app/help_texts.h"
#include "base/application_title.h"
#include "base/dialogs.h"
#include "base/error_trap.h"
#include "filelist/add_files.h"
#include "generate/generation_run.h"

namespace {

void ShowHelp(Dialogs& dialogs, const char* handler, int line, QString (*text)())
{
    ErrorTrap trap(dialogs, HandlerLocation(QStringLiteral("Form1"), QString::fromLatin1(handler)));
    trap.Step(line, [&] { dialogs.Message(text(), ApplicationTitle()); });
}

} // namespace

bool Form1::additionsAllowed() const
{
    return !m_run->running();
}

void Form1::PushButton1_Click()
{
    if (additionsAllowed())
        add_files::AddVideoFiles(m_dialogs, m_fileList);
}

void Form1::PushButton2_Click()
{
    m_run->start();
}

void Form1::PushButton8_Click()
{
    PickOutputFolder(m_dialogs, *Text3);
}

void Form1::PushButton4_Click()
{
    ShowHelp(m_dialogs, "PushButton4_Click", 118, help_texts::GridExamples);
}

void Form1::PushButton5_Click()
{
    ShowHelp(m_dialogs, "PushButton5_Click", 100, help_texts::Help);
}

void Form1::PushButton9_Click()
{
    ShowHelp(m_dialogs, "PushButton9_Click", 100, help_texts::StampedFields);
}

void Form1::PushButton10_Click()
{
    ShowHelp(m_dialogs, "PushButton10_Click", 100, help_texts::BlankFrames);
}
