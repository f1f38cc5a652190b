/*
 * Prints the help or version text on stdout without opening a display. Otherwise it builds the
 * settings store, the dialogs and the main window, then loads, centres and shows the window and
 * runs the event loop.
 */
#include "app/form1.h"
#include "app/information_options.h"
#include "app/qt_dialogs.h"
#include "app/startup.h"
#include "settings/settings_store.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<QString> text = InformationText(arguments)) {
        std::fputs(text->toLocal8Bit().constData(), stdout);
        // The exit status is 1 when stdout cannot be flushed.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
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
