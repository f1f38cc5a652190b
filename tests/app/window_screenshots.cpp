// Draws the main window as the documentation shows it, in a light and in a dark colour scheme, with the
// offscreen platform and the Fusion style: window-light.png and window-dark.png in the folder given.
// The build's target docs_window_screenshots writes them into docs/images.
//
// usage: window_screenshots FOLDER
#include "app/form1.h"
#include "colour_schemes.h"
#include "settings/settings_store.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

bool Shoot(const QString& file)
{
    SettingsStore settings; // in the empty home every test program gets
    ScriptedDialogs dialogs;
    QTemporaryDir applicationFolder;
    Form1 form(settings, dialogs,
               AppEnvironment{applicationFolder.path(), [] { return 50; }, [] { return QDir::homePath(); }});
    form.Form_Load();
    const QString samples = QStringLiteral("/usr/share/tarnwick/Samples/");
    form.fileList().append(QStringList{samples + QStringLiteral("Black_Start.avi"),
                                       samples + QStringLiteral("Fractal_Zoom.mkv"),
                                       samples + QStringLiteral("Test_Card.mp4")});
    form.Text3->setText(QStringLiteral("/home/user/Sheets/"));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    return form.grab().save(file, "PNG");
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: window_screenshots FOLDER\n", stderr);
        return 2;
    }
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QPalette light = QApplication::palette();
    for (const auto& [name, scheme] : {std::pair{"light", light}, std::pair{"dark", DarkScheme()}}) {
        QApplication::setPalette(scheme);
        const QString file = folder.filePath(QStringLiteral("window-%1.png").arg(QLatin1String(name)));
        if (!Shoot(file)) {
            std::fprintf(stderr, "window_screenshots: could not write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
