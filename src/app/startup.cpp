/*
 * Provides the real environment's sources (application folder, a 1-to-100 draw, desktop and home
 * folder) and the start-up steps that use them: choosing the default output folder, filling an
 * empty HOME, sometimes opening the maker's site, and tinting the window when a skin file is
 * present.
 */
#include "app/startup.h"

#include "app/app_environment.h"
#include "app/backdrop.h"
#include "base/app_error.h"
#include "base/dialogs.h"
#include "base/product_info.h"
#include "paths/file_ops.h"
#include "paths/path_rules.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

AppEnvironment AppEnvironment::Real()
{
    return AppEnvironment{
        QCoreApplication::applicationDirPath(),
        [] { return static_cast<int>(QRandomGenerator::global()->bounded(1, 101)); },
        [] { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); },
        startup::UserHomeFolder,
    };
}

namespace startup {

QString DefaultOutputFolder(const AppEnvironment& environment)
{
    QString folder = environment.desktopFolder ? environment.desktopFolder() : QString();
    // A desktop that is empty or names no existing folder falls back to the home folder; the home
    // folder is checked only for being empty, not for existing.
    if (folder.isEmpty() || !paths::FolderExists(folder)) {
        // An environment without a home source uses the real lookup.
        folder = environment.homeFolder ? environment.homeFolder() : UserHomeFolder();
        if (folder.isEmpty())
            throw AppError::invalidArgument();
    }
    // Example, where the native separator is '/': /home/a/Desktop becomes /home/a/Desktop/, and
    // /home/a/ is left unchanged.
    folder = QDir::toNativeSeparators(folder);
    if (!folder.endsWith(paths::Separator()))
        folder += paths::Separator();
    return folder;
}

QString UserHomeFolder()
{
#ifdef Q_OS_UNIX
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    const passwd* user = getpwuid(getuid());
    // getpwuid may give no record, or a record without a folder; both give the empty text.
    return user && user->pw_dir ? QFile::decodeName(user->pw_dir) : QString();
#else
    return QDir::homePath();
#endif
}

void AdoptUserHome()
{
    // True for an unset HOME and for one set to the empty text, so both are filled; a non-empty
    // HOME is never overwritten.
    if (!qEnvironmentVariableIsEmpty("HOME"))
        return;
    const QString home = UserHomeFolder();
    if (!home.isEmpty())
        qputenv("HOME", QFile::encodeName(home));
}

void VisitMakerSite(Dialogs& dialogs, const std::function<int()>& drawPercent)
{
    // Only a draw of exactly 7 goes on; with Real's 1-to-100 draw that is one start in a hundred.
    // Tests can pass a fixed draw.
    if (drawPercent() != 7)
        return;
    if (!dialogs.OpenUrl(QUrl(product::kMakerSite)))
        throw AppError::fileNotFound();
}

void ApplySkin(QWidget& window, const QString& applicationFolder)
{
    const QFileInfo skin(applicationFolder + QStringLiteral("/x/o.cjs"));
    // A hidden skin file counts as absent.
    if (!skin.isFile() || skin.isHidden())
        return;
    const auto paint = [](QWidget* w) { backdrop::Force(*w, backdrop::Colour::ButtonFace); };
    paint(&window);
    // findChildren searches the whole tree, so nested controls of the four kinds are painted too;
    // other widgets keep their colours.
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QGroupBox*>(w) ||
            qobject_cast<QLabel*>(w))
            paint(w);
    }
}

} // namespace startup
