// The finished tree's toolbar row over the fake view model: the cache badge's
// parts by what is known, its colours by the coverage rule, Rescan, and the
// unreadable-folders advice while the view model raises it.
#include "ContentView/CacheBadge.h"
#include "ContentView/DetailArea.h"
#include "ContentView/DoneBadgesRow.h"
#include "ContentView/FullDiskAccessBadge.h"
#include "kit/Palette.h"
#include "kit/SymbolView.h"
#include "tree/FileNode.h"

#include "ProgressTestSupport.h"
#include "support/FakeViewModel.h"
#include "support/QtPrinters.h"
#include "support/RecordingPlatformServices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {

// Builds a single root node carrying the given byte count, which the badge takes as the accounted
// size, so no real tree is needed.
FileNodePtr treeOf(int64_t bytes)
{
    return FileNode::create(QStringLiteral("root"), QStringLiteral("/"), true, bytes, {}, {}, {}, {});
}

QDateTime hoursAgo(int hours)
{
    // Half a minute more, so the words cannot change while the test runs.
    return QDateTime::currentDateTimeUtc().addSecs(-hours * 3600 - 30);
}

// The order of the members matters. They are built as declared, and row takes pointers to vm and
// window, so both come before it. On the way out row is destroyed first and leaves its parent; if
// window went first, it would delete row as its child although row was never allocated with new.
struct Row {
    explicit Row(PaneDone done) : row(&vm, done, &window)
    {
        // Laid out like the toolbar lays it out: at its size hint.
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(&row);
        layout->addStretch(1);
        window.resize(700, 40);
        // isVisible() stays false for children of a window that is not shown, and geometry() means
        // little before the layout has run, so the window is shown and its events drained before a
        // test looks.
        window.show();
        drainEvents();
    }
    CacheBadge *cache() const { return row.cacheBadge(); }
    FakeViewModel vm;
    QWidget window;
    DoneBadgesRow row;
};

// WindowText is the palette role a QLabel paints its text with by default.
QColor labelColour(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

TEST(DoneBadges, TheCacheBadgeShowsWhatIsKnown)
{
    struct Case {
        const char *what;
        std::optional<QDateTime> date;
        std::optional<int64_t> occupied;
        bool sizeShown;
        bool dateShown;
    };
    // Date and occupied size are independent, so the four rows cover each pairing; Rescan is
    // expected in all of them.
    const Case cases[] = {
        {"both", hoursAgo(2), int64_t(2'000'000'000), true, true},
        {"no occupied size", hoursAgo(2), std::nullopt, false, true},
        {"no date", std::nullopt, int64_t(2'000'000'000), true, false},
        {"neither", std::nullopt, std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Row r(PaneDone{treeOf(1'500'000'000), c.date, c.occupied});
        CacheBadge *b = r.cache();
        EXPECT_EQ(b->sizeIcon()->isVisible(), c.sizeShown);
        EXPECT_EQ(b->sizeLabel()->isVisible(), c.sizeShown);
        EXPECT_EQ(b->clockIcon()->isVisible(), c.dateShown);
        EXPECT_EQ(b->cachedLabel()->isVisible(), c.dateShown);
        EXPECT_TRUE(b->rescanButton()->isVisible());
        EXPECT_EQ(b->rescanButton()->text(), "Rescan");
        if (c.sizeShown) {
            // Units are decimal: 1'500'000'000 bytes read as 1.5 GB, where steps of 1024 would
            // give about 1.4, and a whole number drops its decimals.
            EXPECT_EQ(b->sizeLabel()->text(), "1.5 GB / 2 GB");
        }
        if (c.dateShown) {
            EXPECT_EQ(b->cachedLabel()->text(), "Cached 2 hours ago");
        }
        EXPECT_EQ(b->sizeIcon()->symbol(), "externaldrive");
        EXPECT_EQ(b->clockIcon()->symbol(), "clock");
    }
}

TEST(DoneBadges, CoverageBelow85PercentTurnsTheSizeAndRescanOrange)
{
    struct Case {
        int64_t accounted;
        std::optional<int64_t> occupied;
        bool orange;
    };
    // 84 of 100 is 0.84 and turns orange, while 85 of 100 sits exactly on the limit and does not.
    // An occupied size of 0 gives no usable ratio, 1200 of 1000 is above the limit, and without an
    // occupied size there is nothing to compare, so these three stay normal.
    const Case cases[] = {
        {84, 100, true}, {85, 100, false}, {5000, 0, false}, {1200, 1000, false}, {84, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.accounted << " of " << (c.occupied ? *c.occupied : -1));
        Row r(PaneDone{treeOf(c.accounted), hoursAgo(1), c.occupied});
        CacheBadge *b = r.cache();
        EXPECT_EQ(b->rescanTint(), c.orange ? Palette::orange() : Palette::accent());
        // Without an occupied size the size part is hidden, so Rescan's tint is all there is to
        // check.
        if (c.occupied) {
            EXPECT_EQ(labelColour(b->sizeLabel()), c.orange ? Palette::orange() : Palette::secondary());
            EXPECT_EQ(b->sizeIcon()->role(), c.orange ? Palette::Role::Orange : Palette::Role::Secondary);
            EXPECT_EQ(b->sizeLabel()->toolTip(), CacheBadge::sizeToolTip(c.orange));
        }
        EXPECT_EQ(labelColour(b->cachedLabel()), Palette::secondary());
        // Two cases have 84 accounted; asking for an occupied size as well picks the orange one.
        if (c.accounted == 84 && c.occupied) {
            EXPECT_TRUE(saveGrab(&r.window, "cache_badge_short"));
        }
        if (c.accounted == 85) {
            EXPECT_TRUE(saveGrab(&r.window, "cache_badge"));
        }
    }
}

TEST(DoneBadges, RescanAsksTheViewModelAndANewPaneUpdatesTheSameBadge)
{
    Row r(PaneDone{treeOf(2000), hoursAgo(3), int64_t(4000)});
    CacheBadge *badge = r.cache();
    QTest::mouseClick(badge->rescanButton(), Qt::LeftButton);
    EXPECT_EQ(r.vm.callNames(), QStringList{"rescan"});
    // Coverage goes from 2000 of 4000, or 0.5, to 3900 of 4000, or 0.975, so the tint must end up
    // at accent. 26 hours is more than one day and less than two, which is worded as yesterday.
    r.row.setDone(PaneDone{treeOf(3900), hoursAgo(26), int64_t(4000)});
    // The badge must be updated in place: the checks below go on using the pointer taken before
    // setDone().
    EXPECT_EQ(r.row.cacheBadge(), badge);
    EXPECT_EQ(badge->sizeLabel()->text(), "3.9 KB / 4 KB");
    EXPECT_EQ(badge->cachedLabel()->text(), "Cached yesterday");
    EXPECT_EQ(badge->rescanTint(), Palette::accent());
}

TEST(DoneBadges, TheAccessAdviceShowsWhileTheFlagIsRaisedAndItsCloseLowersIt)
{
    Row r(PaneDone{treeOf(2000), hoursAgo(1), int64_t(4000)});
    FullDiskAccessBadge *advice = r.row.accessBadge();
    EXPECT_FALSE(advice->isVisible());
    r.vm.setShowFullDiskAccessAdvisory(true);
    // The fake records the setter call just made too; clearing it leaves only what the close
    // button causes.
    r.vm.clearCalls();
    EXPECT_TRUE(advice->isVisible());
    EXPECT_EQ(advice->textLabel()->text(), "Some folders couldn’t be read");
    EXPECT_EQ(labelColour(advice->textLabel()), Palette::orange());
    EXPECT_TRUE(advice->closeButton()->toolTip().isEmpty());
    // No settings pane to open here: the close button is the only button.
    EXPECT_EQ(advice->findChildren<QPushButton *>(), QList<QPushButton *>{advice->closeButton()});
    // The advice comes first, then the cache badge.
    EXPECT_LT(advice->geometry().right(), r.cache()->geometry().left());
    EXPECT_TRUE(saveGrab(&r.window, "done_row_with_advice"));

    // The click has to reach the view model's setter with false, so that the flag itself falls and
    // not just the badge's visibility.
    QTest::mouseClick(advice->closeButton(), Qt::LeftButton);
    EXPECT_EQ(r.vm.callNames(), QStringList{"setShowFullDiskAccessAdvisory"});
    EXPECT_EQ(r.vm.calls().back().args, QStringList{"false"});
    EXPECT_FALSE(r.vm.showFullDiskAccessAdvisory());
    EXPECT_FALSE(advice->isVisible());
}

TEST(DoneBadges, TheToolbarRowExistsOnlyWithAFinishedTreeAndKeepsTheAdviceAcrossPanes)
{
    ShownDetailArea shown;
    FakeViewModel &vm = shown.vm;
    DetailArea &area = shown.area;
    // Raised during the scan: shown once the tree is done.
    vm.setShowFullDiskAccessAdvisory(true);
    // The two scanning states differ in their tree: even a partial one of 10 bytes must not bring
    // the row up before the scan is done.
    const PaneState notDone[] = {PaneIdle{}, PaneCheckingConfig{}, PaneLoadingCache{"disk", 0.5},
                                 PaneScanning{progressOf(1, 1, 0), nullptr},
                                 PaneScanning{progressOf(1, 1, 0), treeOf(10)}, PaneError{{"x", false}}};
    for (const PaneState &state : notDone) {
        vm.setState(state);
        EXPECT_FALSE(area.toolbarItemShown());
        EXPECT_EQ(area.toolbarItem()->findChild<DoneBadgesRow *>(), nullptr);
        // Lets go of widgets the state change has put up for deletion, so the next round starts
        // without leftovers.
        runDeferredDeletes();
    }
    const FileNodePtr root = treeOf(3000);
    vm.setState(PaneDone{root, hoursAgo(5), int64_t(3100)});
    ASSERT_TRUE(area.toolbarItemShown());
    auto *row = area.toolbarItem()->findChild<DoneBadgesRow *>();
    ASSERT_NE(row, nullptr);
    // The flag was raised before this row existed, so the row must read its current value when
    // built and not wait for a change. isVisibleTo(row) asks whether the badge would show if the
    // row did, whether or not the toolbar item is on screen.
    EXPECT_TRUE(row->accessBadge()->isVisibleTo(row));
    EXPECT_EQ(row->cacheBadge()->cachedLabel()->text(), "Cached 5 hours ago");
    vm.setShowFullDiskAccessAdvisory(false);
    EXPECT_FALSE(row->accessBadge()->isVisibleTo(row));
    runDeferredDeletes();
}
