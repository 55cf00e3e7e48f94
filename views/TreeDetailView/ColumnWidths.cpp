/*
 * Keeps one clamped width per column and derives strip positions from them. syncToColumnCount()
 * has to run before setWidth() can reach a new column, while reading an unknown column gives the
 * default.
 */
#include "TreeDetailView/ColumnWidths.h"

#include <algorithm>
#include <cmath>

namespace mt {

qreal ColumnWidths::clamp(qreal value, qreal min, qreal max)
{
    // Comparisons with NaN are false, so std::max() and std::min() would pass it through.
    if (std::isnan(value))
        return min;
    return std::min(std::max(value, min), max);
}

qreal ColumnWidths::width(int i) const
{
    if (i < 0 || size_t(i) >= m_widths.size())
        return kDefaultWidth;
    return clamp(m_widths[size_t(i)], kMinWidth, kMaxWidth);
}

void ColumnWidths::setWidth(qreal width, int i)
{
    if (i >= 0 && size_t(i) < m_widths.size())
        m_widths[size_t(i)] = clamp(width, kMinWidth, kMaxWidth);
}

void ColumnWidths::syncToColumnCount(int count)
{
    const size_t n = size_t(std::max(count, 0));
    if (m_widths.size() != n)
        m_widths.resize(n, kDefaultWidth);
}

qreal ColumnWidths::dragWidth(qreal widthAtStart, qreal translation, qreal min, qreal max)
{
    return clamp(widthAtStart + translation, min, max);
}

std::optional<int> ColumnWidths::scrollTarget(int columnCount, int focusedDepth)
{
    if (columnCount < 1)
        return std::nullopt;
    // Of 5 columns, depth 3 gives target 2, and a depth of 9 counts as 4 and gives 3.
    const int c = std::min(std::max(focusedDepth, 0), columnCount - 1);
    return std::max(c, 1) - 1;
}

qreal ColumnWidths::leadingEdgeOf(int target) const
{
    qreal x = 0;
    for (int i = 0; i < target; ++i)
        x += std::round(width(i)) + kSplitterWidth;
    return x;
}

} // namespace mt
