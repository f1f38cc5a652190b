#pragma once

#include <QProgressBar>

// A progress bar with a text line of its own ("Progress Bar" at rest, "Processing: ..." during a run).
// The text is shown as given: no %-placeholders are expanded, so file names with "%" show unchanged.
class ProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    QString text() const override { return m_text; }
    void setText(const QString& text);

private:
    QString m_text;
};
