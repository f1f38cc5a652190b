/*
 * Sets up a bar from 0 to 100 that starts at zero with its text centred. setText repaints only
 * when the text changes.
 */
#include "app/progress_bar.h"

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void ProgressBar::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}
