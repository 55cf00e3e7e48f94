// The two text measurements a browser column lays its rows out with: the width
// of the size-text column and the single-line width of a name. Each is
// measured in the font its text is painted with, so a width computed here is
// the width the row draws.
//
//   const qreal sizeColumn = mt::ColumnRowLayoutMetrics::sizeColumnWidth(QStringLiteral("999.9 KB"));
//   const bool cut = mt::ColumnRowLayoutMetrics::nameSingleLineWidth(name) > available;
//
// The rounding rules take any measure, so tests can check them with widths of
// their choosing:
//   sizeColumnWidth(text, [](const QString &) { return 41.2; })      // 44
//   nameSingleLineWidth(text, [](const QString &) { return 41.2; })  // 42
//
// Main thread (fonts).
#pragma once

#include <QFont>
#include <QString>

#include <functional>

namespace mt::ColumnRowLayoutMetrics {

// A single-line text width in points.
using Measure = std::function<qreal(const QString &)>;

// The size text's width, rounded up to a whole point, plus 2.
qreal sizeColumnWidth(const QString &formattedSize, const Measure &measure);
qreal sizeColumnWidth(const QString &formattedSize);

// The name's width, rounded up to a whole point.
qreal nameSingleLineWidth(const QString &name, const Measure &measure);
qreal nameSingleLineWidth(const QString &name);

// The fonts the row paints these texts in: the size text in the small system
// size less one point with digits of one advance, the name in the body style.
QFont sizeTextFont();
QFont nameFont();

} // namespace mt::ColumnRowLayoutMetrics
