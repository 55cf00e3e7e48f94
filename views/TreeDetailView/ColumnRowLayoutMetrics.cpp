#include "TreeDetailView/ColumnRowLayoutMetrics.h"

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

// Until the shared text styles exist: the desktop's sans at the sizes the
// row paints with.
QFont sizeTextFont()
{
    QFont font;
    font.setPixelSize(10);
    return font;
}

QFont nameFont()
{
    QFont font;
    font.setPixelSize(13);
    return font;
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
