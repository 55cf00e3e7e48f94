// The browser's selection rules without widgets: the columns a path makes,
// every arrow key's edge cases, a column's click, the initial selection, and
// the keyboard column following the focused column and the column count.
#include "BrowserTestTree.h"

#include "TreeDetailView/ColumnPathRules.h"

#include "support/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace mt;
using mt::test::BrowserTree;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace R = ColumnPathRules;

// The root gives the first column, and each path entry adds one while it is a folder with
// children. The first entry that is a file or an empty folder ends the list, so there can be fewer
// columns than path entries plus one.
TEST(ColumnPathRules, ColumnsFollowThePathUntilAFileOrAnEmptyFolder)
{
    BrowserTree t;
    EXPECT_THAT(R::columnFolders(t.root, {}), ElementsAre(t.root));
    EXPECT_THAT(R::columnFolders(t.root, {t.music}), ElementsAre(t.root, t.music));
    EXPECT_THAT(R::columnFolders(t.root, {t.music, t.album, t.track}), ElementsAre(t.root, t.music, t.album));
    EXPECT_THAT(R::columnFolders(t.root, {t.empty}), ElementsAre(t.root));
    // A file ends the columns; what is stored after it makes none.
    EXPECT_THAT(R::columnFolders(t.root, {t.notes, t.album}), ElementsAre(t.root));
}

// The arguments are the column count and the focused depth. The depth is clamped to the existing
// columns: with 3 columns, 7 becomes 2 and -2 becomes 0. Without columns there is no valid index,
// hence no value.
TEST(ColumnPathRules, KeyboardColumnDefault)
{
    EXPECT_EQ(R::keyboardColumnDefault(0, 0), std::nullopt);
    EXPECT_EQ(R::keyboardColumnDefault(3, 1), 1);
    EXPECT_EQ(R::keyboardColumnDefault(3, 7), 2);
    EXPECT_EQ(R::keyboardColumnDefault(3, -2), 0);
}

// One key from a starting state: the path, focused depth and result after it.
TEST(ColumnPathRules, ArrowKeys)
{
    BrowserTree t;
    // A row gives the state before the key and the state expected after it. The dropped field is
    // separate from an unchanged state: it marks a key for which the focused depth had no column
    // at all.
    struct Case {
        const char *what;
        std::vector<FileNodePtr> path;
        int focusedDepth;
        Qt::Key key;
        std::vector<FileNodePtr> pathAfter;
        int focusedAfter;
        bool dropped;
    };
    // Two rows differ only in why Down fails. With the track at depth 0 the root column exists but
    // does not contain it, so the key is handled without effect. With notes.txt before the track,
    // the file ends the columns at one, so depth 1 has none and the key is dropped.
    const Case cases[] = {
        {"Left at depth 0 changes nothing", {t.photos}, 0, Qt::Key_Left, {t.photos}, 0, false},
        {"Left cuts the path after the new focused column", {t.music, t.album, t.track}, 2, Qt::Key_Left,
         {t.music, t.album}, 1, false},
        {"Left from column 3 keeps columns 0-2", {t.music, t.album, t.track, t.track}, 3, Qt::Key_Left,
         {t.music, t.album, t.track}, 2, false},
        {"Right on a folder selects its largest child", {t.photos}, 0, Qt::Key_Right, {t.photos, t.bigJpg}, 1,
         false},
        {"Right keeps a deeper stored selection", {t.music, t.album, t.track}, 0, Qt::Key_Right,
         {t.music, t.album, t.track}, 1, false},
        {"Right on a file changes nothing", {t.notes}, 0, Qt::Key_Right, {t.notes}, 0, false},
        {"Right on an empty folder changes nothing", {t.empty}, 0, Qt::Key_Right, {t.empty}, 0, false},
        {"Right with no selection changes nothing", {}, 0, Qt::Key_Right, {}, 0, false},
        {"Down selects the next sibling", {t.photos}, 0, Qt::Key_Down, {t.music}, 0, false},
        {"Down drops deeper selections", {t.music, t.album, t.track}, 0, Qt::Key_Down, {t.notes}, 0, false},
        {"Down on the last item changes nothing", {t.empty}, 0, Qt::Key_Down, {t.empty}, 0, false},
        {"Up on the first item changes nothing", {t.photos}, 0, Qt::Key_Up, {t.photos}, 0, false},
        {"Up selects the previous sibling", {t.photos, t.smallJpg}, 1, Qt::Key_Up, {t.photos, t.bigJpg}, 1,
         false},
        {"Up with no selection changes nothing", {}, 0, Qt::Key_Up, {}, 0, false},
        {"Down with a node that is not in its column changes nothing", {t.track}, 0, Qt::Key_Down, {t.track}, 0,
         false},
        {"Down with no column at the focused depth is dropped", {t.notes, t.track}, 1, Qt::Key_Down,
         {t.notes, t.track}, 1, true},
        {"Other keys change nothing", {t.photos}, 0, Qt::Key_Space, {t.photos}, 0, false},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.what);
        ColumnPathState s;
        s.path = c.path;
        s.focusedDepth = c.focusedDepth;
        // A value that no row's columns would produce, so any write to the keyboard column is
        // caught below.
        s.keyboardColumn = 5;
        s.previewPaneVisible = false;
        // Taken from the path before the key, as handleKey looks up siblings and children in these
        // folders.
        const auto folders = R::columnFolders(t.root, s.path);
        const KeyResult r = R::handleKey(s, c.key, folders);
        EXPECT_THAT(s.path, ElementsAreArray(c.pathAfter));
        EXPECT_EQ(s.focusedDepth, c.focusedAfter);
        EXPECT_EQ(r.dropped, c.dropped);
        // A move of the focused depth alone counts as a change: Right over a deeper stored
        // selection leaves the path equal and only raises the depth from 0 to 1.
        EXPECT_EQ(r.changed, s.path != c.path || s.focusedDepth != c.focusedDepth);
        // Keys leave the preview and the keyboard column to the caller.
        EXPECT_FALSE(s.previewPaneVisible);
        EXPECT_EQ(s.keyboardColumn, 5);
    }
}

TEST(ColumnPathRules, SteppingThroughALongColumnVisitsEveryItemOnce)
{
    // Equal sizes make the items differ only by identity, so the loop compares nodes and would
    // notice one skipped or visited twice.
    std::vector<FileNodePtr> items = mt::test::manyFiles(5000, 100);
    FileNodePtr root = mt::test::folder(QStringLiteral("r"), 500000, items);
    ColumnPathState s;
    R::selectFirstRootChildIfNeeded(s, *root);
    // Computed once for the whole walk: Down at depth 0 changes the selection in the root's
    // column, not which folder that column lists.
    const auto folders = R::columnFolders(root, s.path);
    // Starts at 1 because the initial selection already took item 0.
    for (size_t i = 1; i < items.size(); ++i) {
        ASSERT_TRUE(R::handleKey(s, Qt::Key_Down, folders).changed);
        ASSERT_EQ(s.path.back(), items[i]);
    }
    EXPECT_FALSE(R::handleKey(s, Qt::Key_Down, folders).changed);
    // From elsewhere (the hint is stale): still found.
    s.path = {items[17]};
    // The walk ended at item 4999 and the path was then set by hand to item 17, so a position
    // remembered from the last step no longer fits. Up must still give 16.
    R::handleKey(s, Qt::Key_Up, folders);
    EXPECT_EQ(s.path.back(), items[16]);
}

TEST(ColumnPathRules, AColumnsSelectionCutsThePathAndShowsThePreview)
{
    BrowserTree t;
    ColumnPathState s;
    s.path = {t.music, t.album, t.track};
    s.focusedDepth = 2;
    s.previewPaneVisible = false;
    // A null node means the column lost its selection. The call reports no change and leaves the
    // hidden preview hidden.
    EXPECT_FALSE(R::select(s, 1, nullptr)) << "none leaves the path unchanged";
    EXPECT_THAT(s.path, ElementsAre(t.music, t.album, t.track));
    EXPECT_FALSE(s.previewPaneVisible);

    // Selecting at depth 0 replaces the first entry and drops the two after it. Unlike an arrow
    // key, it also sets the keyboard column and shows the preview.
    EXPECT_TRUE(R::select(s, 0, t.photos));
    EXPECT_THAT(s.path, ElementsAre(t.photos));
    EXPECT_EQ(s.focusedDepth, 0);
    EXPECT_EQ(s.keyboardColumn, 0);
    EXPECT_TRUE(s.previewPaneVisible);

    // The depth equals the path's length here, so the node is appended and the entry above it
    // stays.
    EXPECT_TRUE(R::select(s, 1, t.smallJpg));
    EXPECT_THAT(s.path, ElementsAre(t.photos, t.smallJpg));
    EXPECT_EQ(s.focusedDepth, 1);
    EXPECT_EQ(s.keyboardColumn, 1);
}

TEST(ColumnPathRules, InitialSelectionOnlyWithAnEmptyPathAndChildren)
{
    BrowserTree t;
    ColumnPathState s;
    s.previewPaneVisible = false;
    EXPECT_EQ(R::selectFirstRootChildIfNeeded(s, *t.root), t.photos);
    EXPECT_THAT(s.path, ElementsAre(t.photos));
    EXPECT_EQ(s.focusedDepth, 0);
    EXPECT_EQ(s.keyboardColumn, 0);
    EXPECT_TRUE(s.previewPaneVisible);

    // Music is not the first child, so a selection made in spite of the existing path would be
    // visible.
    s.path = {t.music};
    EXPECT_EQ(R::selectFirstRootChildIfNeeded(s, *t.root), nullptr);
    EXPECT_THAT(s.path, ElementsAre(t.music));

    // A folder without children leaves the state as it was built, so a later call can still make
    // the selection once children arrive.
    ColumnPathState bare;
    EXPECT_EQ(R::selectFirstRootChildIfNeeded(bare, *t.empty), nullptr);
    EXPECT_TRUE(bare.path.empty());
    EXPECT_EQ(bare.keyboardColumn, std::nullopt);
}

TEST(ColumnPathRules, KeyboardColumnFollowsTheFocusedColumnAndTheColumnCount)
{
    ColumnPathState s;
    s.focusedDepth = 4;
    R::syncKeyboardColumnToTreeFocus(s, 0);
    EXPECT_EQ(s.keyboardColumn, std::nullopt);
    // The depth of 4 is past the last of 3 columns, so the column becomes 2. The stored depth is
    // not reduced, which is why 9 columns bring it back to 4.
    R::syncKeyboardColumnToTreeFocus(s, 3);
    EXPECT_EQ(s.keyboardColumn, 2);
    R::syncKeyboardColumnToTreeFocus(s, 9);
    EXPECT_EQ(s.keyboardColumn, 4);

    // Columns shrinking from 5 to 3 under keyboard focus in column 4.
    R::clampKeyboardColumnToColumnCount(s, 3);
    EXPECT_EQ(s.keyboardColumn, 2);
    R::clampKeyboardColumnToColumnCount(s, 0);
    EXPECT_EQ(s.keyboardColumn, 2) << "no columns: left alone";
    s.keyboardColumn = std::nullopt;
    R::clampKeyboardColumnToColumnCount(s, 1);
    EXPECT_EQ(s.keyboardColumn, std::nullopt);
}

} // namespace
