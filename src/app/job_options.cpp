#include "app/job_options.h"

#include "app/handler_locations.h"
#include "base/application_title.h"
#include "base/dialogs.h"
#include "base/error_trap.h"
#include "settings/settings_store.h"
#include "settings/value_conversions.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

namespace {

QString FlagText(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

int CheckValue(Qt::CheckState state)
{
    switch (state) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    }
    return 0;
}

Qt::CheckState CheckStateOf(int value)
{
    return value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

JobOptions::JobOptions(const Controls& controls, SettingsStore& settings, Dialogs& dialogs, QObject* parent)
    : QObject(parent), m_c(controls), m_settings(settings), m_dialogs(dialogs)
{
    connect(m_c.rows, &QLineEdit::textChanged, this, &JobOptions::Text1_Change);
    connect(m_c.columns, &QLineEdit::textChanged, this, &JobOptions::Text2_Change);
    connect(m_c.outputFolder, &QLineEdit::textChanged, this, &JobOptions::Text3_Change);
    connect(m_c.skipBlank, &QCheckBox::stateChanged, this, &JobOptions::Check1_Click);
    connect(m_c.stampDetails, &QCheckBox::stateChanged, this, &JobOptions::Check4_Click);
    // Qt clears the other button of the pair before it reports the new selection, so both states are
    // current when the pair is written.
    connect(m_c.stampOn, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option1_Click();
    });
    connect(m_c.stampOff, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option2_Click();
    });
    m_c.rows->installEventFilter(this);
    m_c.columns->installEventFilter(this);
}

// The change handlers have no trap; a store that cannot save is still reported under their name
// (their one statement is line 100), unless a trapped step that changed the control is running.
void JobOptions::Text1_Change()
{
    const HandlerScope running(m_dialogs, handler_location::kRowsChange, 100);
    m_settings.WriteSetting(QStringLiteral("Row"), m_c.rows->text());
}

void JobOptions::Text2_Change()
{
    const HandlerScope running(m_dialogs, handler_location::kColumnsChange, 100);
    m_settings.WriteSetting(QStringLiteral("Column"), m_c.columns->text());
}

void JobOptions::Text3_Change()
{
    const HandlerScope running(m_dialogs, handler_location::kOutputFolderChange, 100);
    m_settings.WriteSetting(QStringLiteral("Path"), m_c.outputFolder->text());
}

void JobOptions::Check1_Click()
{
    const HandlerScope running(m_dialogs, handler_location::kSkipBlankClick, 100);
    m_settings.WriteSetting(QStringLiteral("Check1"),
                            QString::number(CheckValue(m_c.skipBlank->checkState())));
}

void JobOptions::Check4_Click()
{
    const HandlerScope running(m_dialogs, handler_location::kStampDetailsClick, 100);
    m_settings.WriteSetting(QStringLiteral("Check4"),
                            QString::number(CheckValue(m_c.stampDetails->checkState())));
}

void JobOptions::Option1_Click()
{
    const HandlerScope running(m_dialogs, handler_location::kStampOnClick, 100);
    WriteOptionPair();
}

void JobOptions::Option2_Click()
{
    const HandlerScope running(m_dialogs, handler_location::kStampOffClick, 100);
    WriteOptionPair();
}

void JobOptions::WriteOptionPair()
{
    m_settings.WriteSetting(QStringLiteral("Option1"), FlagText(m_c.stampOn->isChecked()));
    m_settings.WriteSetting(QStringLiteral("Option2"), FlagText(m_c.stampOff->isChecked()));
}

void JobOptions::Text1_LostFocus()
{
    NumericTest(m_c.rows);
}

void JobOptions::Text2_LostFocus()
{
    NumericTest(m_c.columns);
}

void JobOptions::NumericTest(QLineEdit* box)
{
    if (conversions::IsNumeric(box->text()))
        return;
    m_dialogs.Message(QStringLiteral("Must be a numeric entry."), ApplicationTitle());
    box->setFocus(Qt::OtherFocusReason);
}

bool JobOptions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::FocusOut || m_messageDue)
        return QObject::eventFilter(watched, event);
    // Only a move of the focus inside the window counts; switching to another window or our own
    // message box taking the focus does not.
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return QObject::eventFilter(watched, event);
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box || conversions::IsNumeric(box->text()))
        return QObject::eventFilter(watched, event);
    // The message comes once the click that moved the focus has been pressed; taking the focus back
    // then releases that control, so a click on Start Generating with a non-numeric count does nothing.
    m_messageDue = true;
    QTimer::singleShot(0, this, [this, guarded = QPointer<QLineEdit>(box)] {
        m_messageDue = false;
        if (!guarded || !guarded->isVisible())
            return;
        if (guarded == m_c.rows)
            Text1_LostFocus();
        else
            Text2_LostFocus();
    });
    return QObject::eventFilter(watched, event);
}
