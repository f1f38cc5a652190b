#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Every modal box, dialog and "open this" the program shows goes through this interface. The program
// uses the Qt implementation; tests use a scripted one that records each call and answers from a queue.
// Texts are passed exactly as the program writes them, with their CR and CR LF.
class Dialogs
{
public:
    enum class Buttons { Ok, YesNo };
    enum class Icon { None, Exclamation };
    enum Answer { Ok = 1, Yes = 6, No = 7 };

    virtual ~Dialogs();

    // A message box; returns the button pressed (Ok, Yes or No).
    virtual int Message(const QString& text, const QString& caption, Buttons buttons = Buttons::Ok,
                        Icon icon = Icon::None) = 0;

    // The report at the end of a run: its summary, then its lists, which may be long and scroll so that
    // the box keeps to the screen. Offers to open `folder` when it is given; true when the user asked to.
    // Without its own box it is a message box of the two together.
    virtual bool RunReport(const QString& summary, const QString& details, const QString& caption,
                           const QString& folder);

    // A one-line question with a proposed answer; Cancel gives the empty text.
    virtual QString InputBox(const QString& prompt, const QString& caption, const QString& proposed) = 0;

    // The multi-select open-file dialog; full paths in the dialog's order, empty on Cancel. The filter is
    // in the "description|patterns|description|patterns" form.
    virtual QStringList OpenFiles(const QString& title, const QString& filter) = 0;

    // The prompt both folder-picking buttons show.
    static inline const QString kFolderPrompt = QStringLiteral("Please select folder:");

    // The folder picker: folders only, the path in native form; the empty text on Cancel.
    virtual QString BrowseForFolder(const QString& prompt, const QString& initialFolder) = 0;

    // Opens a web address or a folder in the desktop's own program; false when that fails.
    virtual bool OpenUrl(const QUrl& url) = 0;
};
