#pragma once

#include <QWidget>

class Dialogs;

// The main window.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    explicit Form1(Dialogs& dialogs, QWidget* parent = nullptr);

private:
    Dialogs& m_dialogs;
};
