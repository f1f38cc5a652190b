/*
 * Answers the generation run's questions about its options by reading the window's controls at the
 * moment of each call, so edits made before the run asks are seen.
 */
#include "app/controls_run_inputs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

QString ControlsRunInputs::rowsText() const
{
    return m_c.rows->text();
}

QString ControlsRunInputs::columnsText() const
{
    return m_c.columns->text();
}

QString ControlsRunInputs::outputFolderText() const
{
    return m_c.outputFolder->text();
}

int ControlsRunInputs::check1Value() const
{
    // Hands CheckValue the full three-state value rather than isChecked(), so a greyed box is
    // passed on as greyed.
    return CheckValue(m_c.skipBlank->checkState());
}

int ControlsRunInputs::check4Value() const
{
    return CheckValue(m_c.stampDetails->checkState());
}

bool ControlsRunInputs::option1Selected() const
{
    return m_c.stampOn->isChecked();
}

bool ControlsRunInputs::option2Selected() const
{
    return m_c.stampOff->isChecked();
}
