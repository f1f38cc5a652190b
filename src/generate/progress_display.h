#pragma once

#include <QString>

// The progress bar of the window as the run and the process runner see it: a value of 0 to 100 and a
// line of text. The window's bar implements it; tests record what is written.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay();

    virtual int value() const = 0;
    virtual void setValue(int value) = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
};
