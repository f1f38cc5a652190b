#pragma once

#include <QPoint>

#include <optional>

class QWidget;

// Moves a top-level window so that its frame, as far as it is known yet, stands in the middle of its
// screen. Returns where the frame's top-left corner was put; nothing when the window has no screen.
std::optional<QPoint> CentreOnScreen(QWidget& window);
