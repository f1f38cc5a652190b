#pragma once

#include "base/error_trap.h"

#include <QString>

// The window's handlers as their error reports name them: the form, then the handler. The names are the
// window's alone; the window hands each location to the object below it that reports under the handler.
namespace handler_location {

inline QString Of(const char* handler)
{
    return HandlerLocation(QStringLiteral("Form1"), QString::fromLatin1(handler));
}

inline const QString kFormLoad = Of("Form_Load");
inline const QString kAddVideoFiles = Of("PushButton1_Click");
inline const QString kStartGenerating = Of("PushButton2_Click");
inline const QString kAddFolder = Of("PushButton3_Click");
inline const QString kGridHelp = Of("PushButton4_Click");
inline const QString kHelp = Of("PushButton5_Click");
inline const QString kLoadSamples = Of("PushButton6_Click");
inline const QString kClearList = Of("PushButton7_Click");
inline const QString kOutputFolder = Of("PushButton8_Click");
inline const QString kStampHelp = Of("PushButton9_Click");
inline const QString kBlankFramesHelp = Of("PushButton10_Click");
inline const QString kListDrop = Of("ListView1_OLEDragDrop");

// The option controls' change handlers.
inline const QString kRowsChange = Of("Text1_Change");
inline const QString kColumnsChange = Of("Text2_Change");
inline const QString kOutputFolderChange = Of("Text3_Change");
inline const QString kSkipBlankClick = Of("Check1_Click");
inline const QString kStampDetailsClick = Of("Check4_Click");
inline const QString kStampOnClick = Of("Option1_Click");
inline const QString kStampOffClick = Of("Option2_Click");

} // namespace handler_location
