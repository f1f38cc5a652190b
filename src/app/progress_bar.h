#pragma once

#include "generate/progress_display.h"

#include <QProgressBar>

// A progress bar with a text line of its own ("Progress Bar" at rest, "Processing: ..." during a run).
// The text is shown as given: no %-placeholders are expanded, so file names with "%" show unchanged.
class ProgressBar : public QProgressBar, public ProgressDisplay
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    int value() const override { return QProgressBar::value(); }
    void setValue(int value) override { QProgressBar::setValue(value); }
    QString text() const override { return m_text; }
    void setText(const QString& text) override;

private:
    QString m_text;
};
