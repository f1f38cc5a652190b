#pragma once

#include <QString>

#include <functional>

class Dialogs;
class QWidget;
struct AppEnvironment;

namespace startup {

// The output folder offered on the first start: the desktop, or the home folder where there is no
// desktop, with one trailing separator. Throws when there is neither.
QString DefaultOutputFolder(const AppEnvironment& environment);

// The user's home folder: HOME, or where HOME is not set the one the user database gives; empty when
// there is none.
QString UserHomeFolder();

// Sets HOME from the user database when it is not set, before Qt places the settings file and the
// standard folders under it (else they land under the file system's root).
void AdoptUserHome();

// Opens the maker's site in one start out of a hundred. Throws when it cannot be opened.
void VisitMakerSite(Dialogs& dialogs, const std::function<int()>& drawPercent);

// With a skin file in the application folder the window and its option, check, group and label
// controls take the button-face colour, where the scheme's text reads on it; the skin engine itself is
// not shipped. Without the file nothing changes.
void ApplySkin(QWidget& window, const QString& applicationFolder);

} // namespace startup
