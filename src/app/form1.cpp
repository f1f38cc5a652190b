#include "app/form1.h"

#include "base/product_info.h"

Form1::Form1(Dialogs& dialogs, QWidget* parent) : QWidget(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(product::kProductName);
    setFixedSize(536, 644);
}
