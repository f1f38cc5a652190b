/*
 * Test doubles for a generation run. TestInputs answers every RunInputs query from a plain public
 * field that a test sets or changes directly, even in the middle of a run. RecordingDisplay stands
 * in for the progress display: it logs each value and text written, in order, and keeps the latest
 * of each for reads.
 */
#pragma once

#include "generate/progress_display.h"
#include "generate/run_inputs.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// The option controls as plain fields.
struct TestInputs : RunInputs
{
    QString rows = QStringLiteral("6");
    QString columns = QStringLiteral("4");
    QString outputFolder;
    int check1 = 0;
    int check4 = 1;
    bool option1 = false;
    bool option2 = true;

    QString rowsText() const override { return rows; }
    QString columnsText() const override { return columns; }
    QString outputFolderText() const override { return outputFolder; }
    int check1Value() const override { return check1; }
    int check4Value() const override { return check4; }
    bool option1Selected() const override { return option1; }
    bool option2Selected() const override { return option2; }
};

// A progress display that records every write in order.
struct RecordingDisplay : ProgressDisplay
{
    int currentValue = 0;
    QString currentText = QStringLiteral("Progress Bar");
    QList<int> values;
    QStringList texts;
    // Called before a text is taken; may throw or change the inputs mid-run.
    std::function<void(const QString&)> onSetText;
    std::function<void(int)> onSetValue;

    int value() const override { return currentValue; }
    void setValue(int value) override
    {
        // The hook runs before anything is logged, so if it throws, values and currentValue stay
        // unchanged.
        if (onSetValue)
            onSetValue(value);
        values << value;
        currentValue = value;
    }
    QString text() const override { return currentText; }
    void setText(const QString& text) override
    {
        if (onSetText)
            onSetText(text);
        texts << text;
        currentText = text;
    }
    // Clears only the logs; currentValue and currentText keep their last writes.
    void forget()
    {
        values.clear();
        texts.clear();
    }
};
