// The column browser's widths and horizontal scroll position without widgets:
// one stored width per column, clamped to [140, 640] on every write and read,
// the list following the column count, the width a splitter drag gives, and
// which column the strip scrolls to the leading edge.
//
//   mt::ColumnWidths widths;
//   widths.syncToColumnCount(3);              // three columns of 260
//   widths.setWidth(1000, 0);                 // stored as 640
//   qreal w = mt::ColumnWidths::dragWidth(startWidth, translationX, 140, 640);
//   std::optional<int> target = mt::ColumnWidths::scrollTarget(columnCount, focusedDepth);
//
// Main thread only (plain values).
#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace mt {

class ColumnWidths {
public:
    static constexpr qreal kDefaultWidth = 260;
    static constexpr qreal kMinWidth = 140;
    static constexpr qreal kMaxWidth = 640;
    // The splitter right of every column.
    static constexpr qreal kSplitterWidth = 8;

    // `value` clamped to [min, max]; a value that is not a number gives min.
    static qreal clamp(qreal value, qreal min, qreal max);

    // The width of column i: 260 when none is stored, else the stored one
    // clamped again.
    qreal width(int i) const;
    // Stores `width` (clamped) for column i when the list has that column;
    // else nothing.
    void setWidth(qreal width, int i);
    // Appends default widths or drops the last ones until the list has
    // `count` entries; untouched when it has them already.
    void syncToColumnCount(int count);
    int count() const { return int(m_widths.size()); }

    // The width a drag gives: the width at the drag's start plus the
    // horizontal translation, clamped.
    static qreal dragWidth(qreal widthAtStart, qreal translation, qreal min, qreal max);

    // The column scrolled to the leading edge: the one before the focused
    // column (column 0 while column 0 or 1 is focused); none without columns.
    static std::optional<int> scrollTarget(int columnCount, int focusedDepth);
    // Where column `target` starts in the strip: the widths and splitters of
    // the columns before it.
    qreal leadingEdgeOf(int target) const;

private:
    std::vector<qreal> m_widths;
};

} // namespace mt
