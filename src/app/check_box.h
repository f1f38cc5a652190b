#pragma once

#include <QCheckBox>

// The window's check boxes. A stored state may show a box greyed, but the user's clicks and the space
// bar only check and uncheck it; a greyed box is checked by the first click. It adds no signals or
// properties, so it keeps QCheckBox's meta-object.
class CheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override;
};
