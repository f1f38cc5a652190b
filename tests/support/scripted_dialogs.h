#pragma once

#include "base/dialogs.h"

#include <QList>
#include <QQueue>
#include <QVariant>

#include <functional>

// The dialog service for tests: records every call and answers from a queue, so no test ever waits on a
// real modal box. An unanswered question gets the harmless answer (OK, No, Cancel).
class ScriptedDialogs : public Dialogs
{
public:
    enum class Kind { Message, InputBox, OpenFiles, BrowseForFolder, OpenUrl };

    struct Call
    {
        Kind kind;
        QString text; // message text, prompt, title, or the address opened
        QString caption;
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        QString extra; // proposed answer, filter or initial folder
    };

    // Answers are taken in order by the calls that need one: an int for a message, a QString for an
    // input box or a folder, a QStringList for the file dialog (an int makes the file dialog fail with
    // that error number).
    void enqueue(const QVariant& answer) { m_answers.enqueue(answer); }
    bool answersLeft() const { return !m_answers.isEmpty(); }

    const QList<Call>& calls() const { return m_calls; }
    QList<Call> callsOf(Kind kind) const;
    QStringList messages() const; // the texts of all message boxes, in order
    void clear();

    // Called when a message box is shown, after it is recorded; lets a test look at the window mid-way.
    std::function<void(const Call&)> onMessage;

    bool openFolderAnswer = false;

    // What OpenUrl reports; nothing is ever opened.
    bool openUrlResult = true;

    int Message(const QString& text, const QString& caption, Buttons buttons, Icon icon) override;
    // Recorded as a message of summary and details, with the folder offered as `extra`; answered with
    // openFolderAnswer.
    bool RunReport(const QString& summary, const QString& details, const QString& caption,
                   const QString& folder) override;
    QString InputBox(const QString& prompt, const QString& caption, const QString& proposed) override;
    QStringList OpenFiles(const QString& title, const QString& filter) override;
    QString BrowseForFolder(const QString& prompt, const QString& initialFolder) override;
    bool OpenUrl(const QUrl& url) override;

private:
    QVariant takeAnswer();

    QList<Call> m_calls;
    QQueue<QVariant> m_answers;
};
