#pragma once

#include "app/job_options.h"
#include "generate/run_inputs.h"

// The run's view of the option controls: read afresh each time it asks.
class ControlsRunInputs : public RunInputs
{
public:
    explicit ControlsRunInputs(const JobOptions::Controls& controls) : m_c(controls) {}

    QString rowsText() const override;
    QString columnsText() const override;
    QString outputFolderText() const override;
    int check1Value() const override;
    int check4Value() const override;
    bool option1Selected() const override;
    bool option2Selected() const override;

private:
    JobOptions::Controls m_c;
};
