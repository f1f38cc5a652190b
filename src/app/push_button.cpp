/*
 * Return, or keypad Enter, clicks the focused button. A key with any other modifier gets
 * QPushButton's usual handling.
 */
#include "app/push_button.h"

#include <QKeyEvent>

void PushButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || event->modifiers() & ~Qt::KeypadModifier) {
        QPushButton::keyPressEvent(event);
        return;
    }
    click();
    event->accept();
}
