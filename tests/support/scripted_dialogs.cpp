/*
 * Stands in for the dialog service in tests by recording each call in one list and answering from
 * one shared queue, so answers are used in call order across all dialog kinds. Message boxes and
 * reports also fire onMessage once they are recorded, and clear empties both the record and the
 * answers still waiting.
 */
#include "support/scripted_dialogs.h"

#include "base/app_error.h"

QList<ScriptedDialogs::Call> ScriptedDialogs::callsOf(Kind kind) const
{
    QList<Call> out;
    for (const Call& call : m_calls)
        if (call.kind == kind)
            out << call;
    return out;
}

QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const Call& call : callsOf(Kind::Message))
        out << call.text;
    return out;
}

void ScriptedDialogs::clear()
{
    m_calls.clear();
    m_answers.clear();
}

QVariant ScriptedDialogs::takeAnswer()
{
    // An empty queue yields an invalid QVariant, which each caller turns into its harmless
    // default: an empty string or list, or No.
    return m_answers.isEmpty() ? QVariant() : m_answers.dequeue();
}

int ScriptedDialogs::Message(const QString& text, const QString& caption, Buttons buttons, Icon icon)
{
    m_calls << Call{Kind::Message, text, caption, buttons, icon, {}};
    if (onMessage)
        onMessage(m_calls.last());
    // A box with only OK asks nothing, so it takes no queued answer; otherwise a missing answer
    // means No.
    if (buttons == Buttons::Ok)
        return Ok;
    const QVariant answer = takeAnswer();
    return answer.isValid() ? answer.toInt() : No;
}

bool ScriptedDialogs::RunReport(const QString& summary, const QString& details, const QString& caption,
                                const QString& folder)
{
    m_calls << Call{Kind::Message, summary + details, caption, Buttons::Ok, Icon::None, folder};
    if (onMessage)
        onMessage(m_calls.last());
    // True only when the test chose to open and a folder was offered; an empty folder always gives
    // false.
    return openFolderAnswer && !folder.isEmpty();
}

QString ScriptedDialogs::InputBox(const QString& prompt, const QString& caption, const QString& proposed)
{
    m_calls << Call{Kind::InputBox, prompt, caption, Buttons::Ok, Icon::None, proposed};
    return takeAnswer().toString();
}

QStringList ScriptedDialogs::OpenFiles(const QString& title, const QString& filter)
{
    m_calls << Call{Kind::OpenFiles, title, {}, Buttons::Ok, Icon::None, filter};
    const QVariant answer = takeAnswer();
    if (answer.typeId() == QMetaType::Int) // a dialog failure, e.g. the selection overflowing its buffer
        throw AppError(answer.toInt(), QStringLiteral("Dialog failure"));
    return answer.toStringList();
}

QString ScriptedDialogs::BrowseForFolder(const QString& prompt, const QString& initialFolder)
{
    m_calls << Call{Kind::BrowseForFolder, prompt, {}, Buttons::Ok, Icon::None, initialFolder};
    return takeAnswer().toString();
}

bool ScriptedDialogs::OpenUrl(const QUrl& url)
{
    m_calls << Call{Kind::OpenUrl, url.toString(), {}, Buttons::Ok, Icon::None, {}};
    return openUrlResult;
}
