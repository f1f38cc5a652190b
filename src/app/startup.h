#pragma once

#include <QString>

#include <functional>

class Dialogs;
class QWidget;
struct AppEnvironment;

namespace startup {

// The output folder offered on the first start: the desktop, or the home folder where there is no
// desktop, with one trailing separator.
QString DefaultOutputFolder(const AppEnvironment& environment);

// Opens the maker's site in one start out of a hundred. Throws when it cannot be opened.
void VisitMakerSite(Dialogs& dialogs, const std::function<int()>& drawPercent);

// With a skin file in the application folder the window and its option, check, group and label
// controls take the button-face colour; the skin engine itself is not shipped. Without the file
// nothing changes.
void ApplySkin(QWidget& window, const QString& applicationFolder);

} // namespace startup
