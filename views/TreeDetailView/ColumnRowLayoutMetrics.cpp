#include "TreeDetailView/ColumnRowLayoutMetrics.h"

#include "kit/TextStyle.h"

#include <QFontMetricsF>

#include <cmath>

namespace mt::ColumnRowLayoutMetrics {

qreal sizeColumnWidth(const QString &formattedSize, const Measure &measure)
{
    return std::ceil(measure(formattedSize)) + 2;
}

qreal nameSingleLineWidth(const QString &name, const Measure &measure)
{
    return std::ceil(measure(name));
}

// The small system size less one point is the caption 2 style's size: the
// size text is painted in exactly the font it is measured in.
QFont sizeTextFont()
{
    return TextStyle::fontOfSize(TextStyle::pixelSize(TextStyle::SystemSmall) - 1);
}

QFont nameFont()
{
    return TextStyle::font(TextStyle::Body);
}

qreal sizeColumnWidth(const QString &formattedSize)
{
    const QFontMetricsF metrics(sizeTextFont());
    return sizeColumnWidth(formattedSize, [&](const QString &text) { return metrics.horizontalAdvance(text); });
}

qreal nameSingleLineWidth(const QString &name)
{
    const QFontMetricsF metrics(nameFont());
    return nameSingleLineWidth(name, [&](const QString &text) { return metrics.horizontalAdvance(text); });
}

} // namespace mt::ColumnRowLayoutMetrics
