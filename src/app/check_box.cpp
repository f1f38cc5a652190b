#include "app/check_box.h"

// Turns each user click into checked or unchecked only; a greyed box becomes checked.
void CheckBox::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}
