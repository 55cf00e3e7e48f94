// The window's symbols: the project's own monochrome SVGs, looked up by the
// symbol names the views use as keys ("folder.fill", "safari", "cloud.fill",
// ...) and tinted with a colour when they are drawn. Views and their rules
// pass the key around; only painting turns it into pixels.
//
//   button->setIcon(mt::SymbolIcons::icon("arrow.clockwise", mt::Palette::secondary()));
//   mt::SymbolIcons::paint(painter, QRectF(0, 0, 14, 14), "folder.fill", mt::Palette::yellow());
//   QPixmap p = mt::SymbolIcons::pixmap("cloud.fill", 64, mt::Palette::secondary(), devicePixelRatioF());
//   mt::SymbolIcons::contains("doc.richtext");   // true
//
// No icon theme is consulted: the same artwork on every desktop keeps the
// window and its screenshots the same everywhere. A key without artwork
// draws nothing and logs once. Main thread only (pixmaps).
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace mt::SymbolIcons {

// Whether artwork exists for the key.
bool contains(const QString &key);

// Every key with artwork, sorted.
QStringList keys();

// The symbol in a square of `size` device-independent pixels, tinted, for a
// screen of the given pixel ratio. Null for an unknown key. Cached.
QPixmap pixmap(const QString &key, int size, const QColor &tint, qreal devicePixelRatio = 1.0);

// The symbol scaled to fit `rect` (keeping its square shape, centred).
void paint(QPainter &painter, const QRectF &rect, const QString &key, const QColor &tint);

// An icon that draws the symbol at whatever size it is asked for, in `tint`
// (disabled: the tint at a third of its opacity).
QIcon icon(const QString &key, const QColor &tint);

} // namespace mt::SymbolIcons
