#pragma once

#include <QObject>
#include <QPointer>

#include <Qt>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class Dialogs;
class SettingsStore;

// Check box values as stored: 0 unchecked, 1 checked, 2 greyed (Qt numbers them differently).
int CheckValue(Qt::CheckState state);
Qt::CheckState CheckStateOf(int value);

// The six sheet options live in the window's controls, and the controls are their only copy. This
// binding saves each option the moment its control changes and gives the rows and columns boxes their
// numeric test when they lose the focus.
class JobOptions : public QObject
{
    Q_OBJECT

public:
    struct Controls
    {
        QLineEdit* rows;         // Text1
        QLineEdit* columns;      // Text2
        QLineEdit* outputFolder; // Text3
        QCheckBox* skipBlank;    // Check1
        QCheckBox* stampDetails; // Check4
        QRadioButton* stampOn;   // Option1
        QRadioButton* stampOff;  // Option2
    };

    JobOptions(const Controls& controls, SettingsStore& settings, Dialogs& dialogs,
               QObject* parent = nullptr);

    const Controls& controls() const { return m_c; }

    // The numeric test: a non-numeric box gets "Must be a numeric entry." and the focus back.
    void Text1_LostFocus();
    void Text2_LostFocus();

    void Text1_Change();
    void Text2_Change();
    void Text3_Change();
    void Check1_Click();
    void Check4_Click();
    void Option1_Click();
    void Option2_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NumericTest(QLineEdit* box);
    void WriteOptionPair();

    Controls m_c;
    SettingsStore& m_settings;
    Dialogs& m_dialogs;
    bool m_messageDue = false;
};
