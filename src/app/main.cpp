#include "app/form1.h"
#include "app/qt_dialogs.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QtDialogs dialogs;
    Form1 form(dialogs);
    dialogs.setOwner(&form);
    form.show();
    return app.exec();
}
