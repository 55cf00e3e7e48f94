// Column widths and the horizontal scroll target without widgets: clamps on
// write and read, the list following the column count, drags, and which
// column the strip puts at its leading edge.
#include "TreeDetailView/ColumnWidths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mt::ColumnWidths;

// Checks ColumnWidths as plain arithmetic, with no widget or event loop. The tests that keep state
// call syncToColumnCount() before they write, because a width written for a column that does not
// exist is dropped, and then read back through width() or leadingEdgeOf(). clamp(), dragWidth()
// and scrollTarget() are static and are checked without an instance.
TEST(ColumnWidths, ClampsOnWriteAndRead)
{
    ColumnWidths w;
    EXPECT_EQ(w.width(0), 260) << "never stored";
    w.setWidth(300, 0);
    EXPECT_EQ(w.count(), 0) << "no column yet: nothing is stored";
    w.syncToColumnCount(3);
    struct Case {
        qreal written;
        qreal read;
    };
    const Case cases[] = {
        {300, 300}, {1000, 640}, {-50, 140}, {139.5, 140}, {640, 640},
        {std::numeric_limits<qreal>::quiet_NaN(), 140}, {std::numeric_limits<qreal>::infinity(), 640},
    };
    for (const Case &c : cases) {
        w.setWidth(c.written, 1);
        // NaN has to come back as the lower bound 140, since a stored NaN would spoil each sum
        // made with it.
        EXPECT_EQ(w.width(1), c.read) << c.written;
    }
    EXPECT_EQ(w.width(7), 260);
    EXPECT_EQ(ColumnWidths::clamp(std::nan(""), 10, 20), 10);
}

TEST(ColumnWidths, ADisappearingColumnLosesItsWidth)
{
    ColumnWidths w;
    w.syncToColumnCount(5);
    for (int i = 0; i < 5; ++i)
        w.setWidth(200 + i, i);
    // Shrinking has to forget columns 2 to 4: after growing again they read 260, not 202 to 204.
    w.syncToColumnCount(2);
    w.syncToColumnCount(5);
    EXPECT_EQ(w.width(0), 200);
    EXPECT_EQ(w.width(1), 201);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(w.width(i), 260) << i;
}

TEST(ColumnWidths, DragsStartFromTheWidthAtTheirStart)
{
    struct Case {
        qreal start, translation, width;
    };
    // The translation counts from the start width: 260 + 40 = 300, while 260 + 1000 = 1260 is cut
    // to 640.
    const Case cases[] = {
        {260, 1000, 640}, {260, -1000, 140}, {260, 40, 300}, {300, -20, 280},
        {260, std::numeric_limits<qreal>::quiet_NaN(), 140},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColumnWidths::dragWidth(c.start, c.translation, 140, 640), c.width) << c.start << "+" << c.translation;
}

TEST(ColumnWidths, ScrollTargetIsTheColumnBeforeTheFocusedOne)
{
    struct Case {
        int columns, focused;
        std::optional<int> target;
    };
    // An index out of range is pulled in first: 9 of 3 columns counts as 2, so the target is 1.
    const Case cases[] = {
        {0, 0, std::nullopt}, {1, 0, 0}, {3, 1, 0}, {5, 4, 3}, {3, 9, 1}, {3, -1, 0}, {6, 2, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColumnWidths::scrollTarget(c.columns, c.focused), c.target) << c.columns << "/" << c.focused;

    ColumnWidths w;
    w.syncToColumnCount(4);
    w.setWidth(300, 1);
    EXPECT_EQ(w.leadingEdgeOf(0), 0);
    EXPECT_EQ(w.leadingEdgeOf(1), 260 + 8);
    // Each column before the asked one adds its width plus 8: 268 + 308 + 268 = 844.
    EXPECT_EQ(w.leadingEdgeOf(3), 260 + 8 + 300 + 8 + 260 + 8);
}

} // namespace
