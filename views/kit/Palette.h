// The window's colours by role: the accent, the hierarchical text styles
// (primary, secondary, tertiary), separators, the fixed signal colours, and
// the light or dark appearance they depend on.
//
//   painter.setPen(mt::Palette::secondary(widget->palette()));
//   painter.fillRect(bar, mt::Palette::orange());
//   QColor tile = mt::Palette::isDark(widget->palette()) ? dark : light;
//   mt::Palette::setForeground(label, mt::Palette::Role::Tertiary);
//
// The hierarchical styles are the window text colour made more transparent, so
// they follow the desktop's palette; the signal colours are fixed. Dark means
// a window colour darker than the middle grey (Qt 6.4 has no colour-scheme
// query).
#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace mt::Palette {

enum class Role { Primary, Secondary, Tertiary, Accent, Orange, Red, Yellow };

// The application's palette when none is given.
QPalette current();

bool isDark(const QPalette &palette = current());

QColor primary(const QPalette &palette = current());
QColor secondary(const QPalette &palette = current());   // window text at alpha 0.5
QColor tertiary(const QPalette &palette = current());    // alpha 0.26
QColor separator(const QPalette &palette = current());   // alpha 0.1
QColor accent(const QPalette &palette = current());      // the highlight colour
QColor window(const QPalette &palette = current());

QColor red();     // #FF3B30
QColor orange();  // #FF9500
QColor yellow();  // #FFCC00

// The colour of a role in the given palette.
QColor color(Role role, const QPalette &palette = current());

// The translucent fill of floating panels: the window colour at alpha 0.92.
QColor material(const QPalette &palette = current());

// Sets a label-like widget's text colour (QPalette::WindowText and Text) to a
// role; call again when the palette changes.
void setForeground(QWidget *widget, Role role);

} // namespace mt::Palette
