// The window's handlers: each passes its event on to the object that does the work.
#include "app/form1.h"

#include "app/folder_picker.h"
#include "filelist/add_files.h"

void Form1::PushButton1_Click()
{
    add_files::AddVideoFiles(m_dialogs, m_fileList);
}

void Form1::PushButton8_Click()
{
    PickOutputFolder(m_dialogs, *Text3);
}
