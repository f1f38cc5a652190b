#pragma once

#include <QPushButton>

// The window's push buttons. Return and Enter press the focused button, as Space does, without making
// any button the window's default. It adds no signals or properties, so it keeps QPushButton's
// meta-object.
class PushButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
