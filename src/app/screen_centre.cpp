/*
 * Moves a window's frame to the centre of its screen's available area and returns the new
 * top-left. It returns nothing when the window has no screen.
 */
#include "app/screen_centre.h"

#include <QScreen>
#include <QWidget>

std::optional<QPoint> CentreOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return std::nullopt;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
    return frame.topLeft();
}
