/*
 * Returns the text that the help or version option should print, or nothing, so that main can
 * answer these options before Qt starts. It checks the arguments in order and answers the first
 * one that matches.
 */
#include "app/information_options.h"

#include "base/product_info.h"

#include <QtGlobal>

std::optional<QString> InformationText(const QStringList& arguments)
{
    // mid(1) skips the program's own name. The first match wins, so "--version -h" prints the
    // version.
    for (const QString& argument : arguments.mid(1)) {
        // After "--", no argument counts, so "-- --help" returns nothing.
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
            return QStringLiteral(
                "Usage: tarnwick [QT-OPTION]...\n"
                "Makes contact sheets of videos: build a list of videos in the window, choose the grid and "
                "the\n"
                "output folder, and press Start Generating. Each video gets one JPEG, NAME_thumbs.jpg, with "
                "a\n"
                "grid of frames, their time stamps and a band of the file's details.\n"
                "\n"
                "  -h, --help  this text\n"
                "  --version   the version\n"
                "Qt's own options (-platform, -style, ...) are taken as Qt documents them.\n"
                "\n"
                "The options chosen in the window are kept in ~/.config/Marwendt/Tarnwick Software.ini.\n"
                "The thumbnailer the window runs is on the PATH as tarnwick-mtn (tarnwick-mtn --help).\n");
        if (argument == QLatin1String("--version"))
            return QStringLiteral("tarnwick %1 (%2), on Qt %3\n")
                .arg(QStringLiteral(TARNWICK_VERSION), product::kProductName,
                     QString::fromLatin1(qVersion()));
    }
    // With no information option, or an empty list, the result is nullopt and any other argument
    // is left to Qt.
    return std::nullopt;
}
