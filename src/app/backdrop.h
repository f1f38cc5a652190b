#pragma once

class QColor;
class QWidget;

// A background a widget shows instead of the colour scheme's own: the window's white, a skin's button
// face. It holds only while the scheme's text reads on it; elsewhere (white under a dark scheme) the
// widget follows the scheme in full, so that text and indicators are never drawn in one scheme's
// colours on another one's ground.
namespace backdrop {

enum class Colour { White, ButtonFace };

// Gives the widget that background, or the scheme's own where the scheme's text would not read on it.
// The choice is remembered for Refresh().
void Force(QWidget& widget, Colour colour);

// Chooses again for the window and its children, for the scheme now in force.
void Refresh(QWidget& window);

// The contrast of two colours by WCAG 2's formula, from 1 (alike) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

} // namespace backdrop
