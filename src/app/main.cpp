#include "app/form1.h"
#include "app/qt_dialogs.h"
#include "app/startup.h"
#include "settings/settings_store.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    startup::AdoptUserHome();
    QApplication app(argc, argv);
    SettingsStore settings;
    QtDialogs dialogs;
    Form1 form(settings, dialogs, AppEnvironment::Real());
    dialogs.setOwner(&form);
    form.Form_Load();
    form.CentreOnScreen();
    form.show();
    return app.exec();
}
