/*
 * Turns a role into a colour of a given palette and writes such colours into widgets. The
 * hierarchical colours all start from primary() and differ only in alpha, while the signal colours
 * ignore the palette. Nothing is cached, so a colour is as current as the palette passed in, but
 * setForeground() stores its result in the widget and has to be repeated after a palette change.
 */
#include "kit/Palette.h"

#include <QGuiApplication>
#include <QWidget>

namespace mt::Palette {

namespace {

QColor withAlpha(QColor c, qreal alpha)
{
    // Replaces the alpha instead of multiplying it, so the colour's earlier transparency is lost.
    c.setAlphaF(alpha);
    return c;
}

} // namespace

QPalette current()
{
    return QGuiApplication::palette();
}

bool isDark(const QPalette &palette)
{
    // Lightness runs from 0 to 255: 127 is dark, 128 is light.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor primary(const QPalette &palette) { return palette.color(QPalette::WindowText); }
QColor secondary(const QPalette &palette) { return withAlpha(primary(palette), 0.5); }
QColor tertiary(const QPalette &palette) { return withAlpha(primary(palette), 0.26); }
QColor separator(const QPalette &palette) { return withAlpha(primary(palette), 0.1); }
QColor accent(const QPalette &palette) { return palette.color(QPalette::Highlight); }
QColor window(const QPalette &palette) { return palette.color(QPalette::Window); }

QColor red() { return QColor(0xFF, 0x3B, 0x30); }
QColor orange() { return QColor(0xFF, 0x95, 0x00); }
QColor yellow() { return QColor(0xFF, 0xCC, 0x00); }

QColor color(Role role, const QPalette &palette)
{
    switch (role) {
    case Role::Primary: return primary(palette);
    case Role::Secondary: return secondary(palette);
    case Role::Tertiary: return tertiary(palette);
    case Role::Accent: return accent(palette);
    case Role::Orange: return orange();
    case Role::Red: return red();
    case Role::Yellow: return yellow();
    }
    // Reached only by a value outside the enumerators, which falls back to the primary text
    // colour.
    return primary(palette);
}

QColor material(const QPalette &palette)
{
    return withAlpha(window(palette), 0.92);
}

void setForeground(QWidget *widget, Role role)
{
    // Derived from the application's palette, not the widget's, so that a
    // second call never makes an already faded colour fainter still.
    QPalette p = widget->palette();
    const QColor c = color(role, current());
    // Without a colour group, setColor() covers active, inactive and disabled alike, so a disabled
    // widget shows the same text colour.
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    widget->setPalette(p);
}

} // namespace mt::Palette
