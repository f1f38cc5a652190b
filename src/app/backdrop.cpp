#include "app/backdrop.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace backdrop {

namespace {

constexpr char kForced[] = "tarnwickBackdrop";
// The usual legibility threshold for body text (WCAG 2, level AA).
constexpr double kLegible = 4.5;

double Luminance(const QColor& colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// The scheme's text reads on `ground` as well as on the scheme's own window, or well enough. Labels and
// button texts are drawn in WindowText, group captions in Text.
bool TextReadsOn(const QPalette& scheme, const QColor& ground)
{
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
        const QColor text = scheme.color(role);
        if (ContrastRatio(text, ground) <
            std::min(kLegible, ContrastRatio(text, scheme.color(QPalette::Window))))
            return false;
    }
    return true;
}

void Apply(QWidget& widget, Colour colour)
{
    const QPalette scheme = QApplication::palette(&widget);
    const QColor ground = colour == Colour::White ? QColor(Qt::white) : scheme.color(QPalette::Button);
    QPalette own; // sets no colour: the scheme's throughout
    if (TextReadsOn(scheme, ground))
        own.setColor(QPalette::Window, ground);
    widget.setPalette(own);
    widget.setAutoFillBackground(true);
}

} // namespace

void Force(QWidget& widget, Colour colour)
{
    widget.setProperty(kForced, static_cast<int>(colour));
    Apply(widget, colour);
}

void Refresh(QWidget& window)
{
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* widget : widgets) {
        const QVariant colour = widget->property(kForced);
        if (colour.isValid())
            Apply(*widget, static_cast<Colour>(colour.toInt()));
    }
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double first = Luminance(a);
    const double second = Luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

} // namespace backdrop
