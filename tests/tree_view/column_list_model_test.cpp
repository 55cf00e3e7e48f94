// The column's rows: the cut, the reveals in batches of 100, the tail row's
// count and bytes, and what a second setItems() keeps, each checked against
// Qt's model consistency tester.
#include "TreeDetailView/ColumnListModel.h"
#include "TreeDetailView/ColumnTailCut.h"

#include "ColumnTestTree.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace {

using mt::ColumnListModel;
using mt::FileNode;
using mt::FileNodePtr;

// Feeds lists of generated files to ColumnListModel and checks the rows it shows. setItems() makes
// the cut, and revealNextBatch() or revealItem() then moves hidden items in front of the tail row,
// a hundred at a time, until that row goes. In the tests that change the rows a
// QAbstractItemModelTester watches the model, so row signals that do not fit the rows end the run.
std::vector<FileNodePtr> files(int count, int64_t size)
{
    return mt::test::manyFiles(count, size, QStringLiteral("f"));
}

// The expected state after one step. tailCount and tailBytes describe the items still hidden; the
// tail row itself is not counted among them.
struct Shape {
    int nodeRows;
    bool tail;
    int64_t tailCount;
    int64_t tailBytes;
};

// The tail row adds one to rowCount() but not to nodeRowCount(), so each step checks the two
// against each other.
void expectShape(const ColumnListModel &model, Shape shape)
{
    EXPECT_EQ(model.nodeRowCount(), shape.nodeRows);
    EXPECT_EQ(model.hasTailRow(), shape.tail);
    EXPECT_EQ(model.rowCount(), shape.nodeRows + (shape.tail ? 1 : 0));
    EXPECT_EQ(model.tailCount(), shape.tailCount);
    EXPECT_EQ(model.tailBytes(), shape.tailBytes);
}

TEST(ColumnListModel, RevealsTheTailInBatchesUntilTheRowGoes)
{
    ColumnListModel model;
    // Declared after the model, so it stops watching before the model is destroyed.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<FileNodePtr> items = files(250, 20'000); // 100 rows, then 150 behind the tail row
    EXPECT_TRUE(model.setItems(items, nullptr));
    expectShape(model, {100, true, 150, 150 * 20'000});
    EXPECT_TRUE(model.isTailRow(100));
    EXPECT_EQ(model.nodeAt(100), nullptr);
    EXPECT_EQ(model.data(model.index(100), Qt::DisplayRole).toString(), QStringLiteral("150 smaller items"));
    EXPECT_EQ(model.data(model.index(7), Qt::DisplayRole).toString(), QStringLiteral("f7"));
    EXPECT_EQ(model.data(model.index(7), Qt::AccessibleTextRole).toString(), QStringLiteral("f7"));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.revealNextBatch();
    expectShape(model, {200, true, 50, 50 * 20'000});
    EXPECT_EQ(model.revealedCount(), 100);
    ASSERT_EQ(inserted.size(), 1);
    // The batch goes in before the tail row, as rows 100 to 199, and the tail row moves from 100
    // to 200. Views keep their place this way, which a reset would not allow.
    EXPECT_EQ(inserted[0][1].toInt(), 100);
    EXPECT_EQ(inserted[0][2].toInt(), 199);
    EXPECT_EQ(model.data(model.index(200), Qt::DisplayRole).toString(), QStringLiteral("50 smaller items"));

    model.revealNextBatch();
    expectShape(model, {250, false, 0, 0});
    // Reveals count in whole batches: the value is 200 although only 150 items were hidden.
    EXPECT_EQ(model.revealedCount(), 200);
    // The first reveal removed nothing; only the second takes the tail row away.
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(model.nodeAt(249), items[249]);
    model.revealNextBatch(); // nothing left: no change
    expectShape(model, {250, false, 0, 0});
}

TEST(ColumnListModel, TwentySmallItemsShowOnlyTheTailRowUntilOneClick)
{
    ColumnListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setItems(files(20, 9'999), nullptr);
    expectShape(model, {0, true, 20, 20 * 9'999});
    model.revealNextBatch();
    expectShape(model, {20, false, 0, 0});

    // One item fewer decides: 20 such files fold into the tail row, 19 stay visible.
    model.setItems(files(19, 9'999), nullptr);
    expectShape(model, {19, false, 0, 0});
    EXPECT_EQ(model.splitIndex(), mt::ColumnTailCut::kNoSplit);
}

TEST(ColumnListModel, ANewKeyCutsAfreshAndRevealsASelectedTailItem)
{
    ColumnListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<FileNodePtr> items = files(600, 5'000); // all small: everything behind the row
    EXPECT_TRUE(model.setItems(items, items[250].get()));
    // Item 250 is the 251st hidden one, so three batches are needed to show it.
    EXPECT_EQ(model.revealedCount(), 300);
    expectShape(model, {300, true, 300, 300 * 5'000});
    EXPECT_EQ(model.rowOf(items[250].get()), 250);
    // An item behind the tail row has an index in the list but no row.
    EXPECT_EQ(model.rowOf(items[300].get()), -1);

    // Same count and first item: the cut and the reveals stay, sizes follow.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The node is shared with the model, so it has the new size at once; setItems() then brings
    // the tail's bytes up to date.
    items[599]->setSize(4'000);
    EXPECT_FALSE(model.setItems(items, nullptr));
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(model.revealedCount(), 300);
    EXPECT_EQ(model.tailBytes(), 299 * 5'000 + 4'000);

    // Another first item: a new cut, nothing revealed without a hidden selection.
    std::vector<FileNodePtr> other = files(600, 5'000);
    EXPECT_TRUE(model.setItems(other, items[250].get()));
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.revealedCount(), 0);
    expectShape(model, {0, true, 600, 600 * 5'000});
}

TEST(ColumnListModel, RevealingAnItemShowsWholeBatches)
{
    ColumnListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<FileNodePtr> items = files(1, 1'000'000'000);
    std::vector<FileNodePtr> tail = files(450, 10'000);
    items.insert(items.end(), tail.begin(), tail.end());
    model.setItems(items, nullptr);
    expectShape(model, {1, true, 450, 450 * 10'000});

    EXPECT_FALSE(model.revealItem(0)) << "already shown";
    EXPECT_TRUE(model.revealItem(1)); // hidden offset 0 -> 100
    EXPECT_EQ(model.revealedCount(), 100);
    // Item 101 has hidden offset 100, the first one past the batch already shown, so a second
    // batch is needed.
    EXPECT_TRUE(model.revealItem(101)); // offset 100 -> 200
    EXPECT_EQ(model.revealedCount(), 200);
    EXPECT_TRUE(model.revealItem(450)); // offset 449 -> 500, everything
    EXPECT_EQ(model.revealedCount(), 500);
    expectShape(model, {451, false, 0, 0});
    // With 451 items the last index is 450, so 451 names no item and nothing changes.
    EXPECT_FALSE(model.revealItem(451));
}

TEST(ColumnListModel, FindsItemsNearTheLastAnswerAndAnywhereElse)
{
    ColumnListModel model;
    std::vector<FileNodePtr> items = files(300, 20'000);
    model.setItems(items, nullptr);
    // Only 100 rows are visible, yet 150 is found: indexOfItem() answers for hidden items too,
    // unlike rowOf().
    EXPECT_EQ(model.indexOfItem(items[150].get()), 150);
    EXPECT_EQ(model.indexOfItem(items[151].get()), 151);
    EXPECT_EQ(model.indexOfItem(items[150].get()), 150);
    EXPECT_EQ(model.indexOfItem(items[3].get()), 3);
    // The temporary list lives until the end of the statement, so the pointer is valid during the
    // call though it belongs to no item of the model.
    EXPECT_EQ(model.indexOfItem(files(1, 1)[0].get()), -1);
    EXPECT_EQ(model.indexOfItem(nullptr), -1);
    EXPECT_EQ(model.largestSize(), 20'000);

    ColumnListModel empty;
    // A new model already has the key of an empty list, so this call counts as unchanged and
    // returns false.
    EXPECT_FALSE(empty.setItems({}, nullptr)) << "an empty column keeps the key \"0-\"";
    EXPECT_EQ(empty.itemsKey(), QStringLiteral("0-"));
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_EQ(empty.largestSize(), 0);
}

} // namespace
