#pragma once

#include "base/dialogs.h"

#include <QPointer>
#include <QWidget>

// The dialog service on Qt's own boxes and dialogs, modal to the owner window.
class QtDialogs : public Dialogs
{
public:
    void setOwner(QWidget* owner) { m_owner = owner; }

    int Message(const QString& text, const QString& caption, Buttons buttons, Icon icon) override;
    bool RunReport(const QString& summary, const QString& details, const QString& caption,
                   const QString& folder) override;
    QString InputBox(const QString& prompt, const QString& caption, const QString& proposed) override;
    QStringList OpenFiles(const QString& title, const QString& filter) override;
    QString BrowseForFolder(const QString& prompt, const QString& initialFolder) override;
    bool OpenUrl(const QUrl& url) override;

    // "a|*.x;*.y|b|*.z" as Qt's "a (*.x *.y);;b (*.z)", keeping the visible descriptions.
    static QString ToQtFilter(const QString& filter);

    // The program's CR LF and lone CR as the line breaks Qt's boxes show; web addresses are kept whole
    // when the box wraps its lines.
    static QString ToDisplayText(const QString& text);

private:
    QPointer<QWidget> m_owner;
};
