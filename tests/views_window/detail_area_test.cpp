/*
 * Checks how the detail area picks, keeps and replaces its views. DetailBranch::of() maps a pane
 * state to a kind and a key, and DetailArea shows the matching view; the tests push states into a
 * fake view model and look at area.current(). States with the same key update the view in place,
 * while a finished tree has a key of its own and so gets a new browser. Replaced views go through
 * deferred deletion, so tests call deleteLaterNow() before they check that one is gone.
 */
#include "ContentView/DetailArea.h"

#include "ContentView/CacheBadge.h"
#include "ContentView/CheckingConfigView.h"
#include "ContentView/DoneBadgesRow.h"
#include "ContentView/ErrorView.h"
#include "ContentView/IdleView.h"
#include "ContentView/LiveScanDetail.h"
#include "ContentView/LiveScanProgressBanner.h"
#include "ContentView/LoadingCacheView.h"
#include "ContentView/NeedsSetupView.h"
#include "ContentView/ScanCountersBlock.h"
#include "ContentView/ScanningView.h"
#include "ContentView/ScanStripCounters.h"
#include "TreeDetailView/ColumnListModel.h"
#include "TreeDetailView/ColumnListView.h"
#include "TreeDetailView/TreeDetailView.h"

#include "WindowTestSupport.h"
#include "support/FakeViewModel.h"
#include "support/QtPrinters.h"
#include "support/RecordingPlatformServices.h"
#include "support/EventLoop.h"
#include "support/Sandbox.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {

// progress(1234) carries 1234, 123 and 1234000. The division drops the remainder, so below 10 the
// second count is 0.
ScanProgress progress(int64_t files, const QString &path = QStringLiteral("photos"))
{
    return {ScanStage::listing(path), files, files / 10, files * 1000};
}

// Members are destroyed in reverse order: the area goes first, before the services and view model
// it points to, and the sandbox last.
struct Detail {
    // The needs-setup pane reads the rclone configuration: a sandboxed one.
    Sandbox sandbox;
    FakeViewModel vm;
    RecordingPlatformServices services;
    DetailArea area{&vm, &services};
    // isVisible() is true only inside a shown window, so the area has to be shown for the banner
    // check.
    Detail() { area.resize(900, 600); area.show(); }
    QWidget *shown() const { return area.current(); }
};

} // namespace

TEST(DetailBranch, EachPaneStateHasItsBranch)
{
    using Kind = DetailBranch::Kind;
    const FileNodePtr root = smallTree("r", 5);
    struct Case {
        PaneState state;
        Kind kind;
        QString key;
    };
    // Scanning is split by its tree: without one it is the plain progress view, with one the live
    // browser.
    const Case cases[] = {
        {PaneIdle{}, Kind::Idle, "idle"},
        {PaneCheckingConfig{}, Kind::CheckingConfig, "checkingConfig"},
        {PaneLoadingCache{"gdrive", 0.3}, Kind::LoadingCache, "loadingCache"},
        {PaneNeedsSetup{remote("gdrive", "drive")}, Kind::NeedsSetup, "needsSetup"},
        {PaneScanning{progress(1), nullptr}, Kind::Scanning, "scanning"},
        {PaneScanning{progress(1), root}, Kind::LiveScan, "liveScan"},
        {PaneDone{root, {}, {}}, Kind::Done, "done:" + DetailBranch::treeKey(root)},
        {PaneError{{"boom", false}}, Kind::Error, "error"},
    };
    for (const Case &c : cases) {
        const DetailBranch b = DetailBranch::of(c.state);
        EXPECT_EQ(b.kind, c.kind) << c.key.toStdString();
        EXPECT_EQ(b.key, c.key);
    }
    // Both trees have the same name and size, so the key has to tell the objects apart, not their
    // content.
    EXPECT_NE(DetailBranch::of(PaneDone{smallTree("r", 5), {}, {}}).key, DetailBranch::of(PaneDone{root, {}, {}}).key);
}

TEST(DetailArea, ShowsTheViewOfEveryPaneState)
{
    Detail d;
    EXPECT_NE(qobject_cast<IdleView *>(d.shown()), nullptr);
    d.vm.setState(PaneCheckingConfig{});
    EXPECT_NE(qobject_cast<CheckingConfigView *>(d.shown()), nullptr);
    d.vm.setState(PaneLoadingCache{"gdrive", 0.25});
    EXPECT_NE(qobject_cast<LoadingCacheView *>(d.shown()), nullptr);
    d.vm.setState(PaneNeedsSetup{remote("gdrive", "drive")});
    EXPECT_NE(qobject_cast<NeedsSetupView *>(d.shown()), nullptr);
    d.vm.setState(PaneScanning{progress(10), nullptr});
    EXPECT_NE(qobject_cast<ScanningView *>(d.shown()), nullptr);
    d.vm.setState(PaneScanning{progress(10), smallTree("live", 10)});
    EXPECT_NE(qobject_cast<LiveScanDetail *>(d.shown()), nullptr);
    const FileNodePtr drive = smallTree("Drive", 1500000);
    d.vm.setState(PaneDone{drive, {}, {}});
    auto *browser = qobject_cast<TreeDetailView *>(d.shown());
    // The cast gives null for another view type, so ASSERT stops the test before root() is called
    // on it.
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->root(), drive);
    d.vm.setState(PaneError{{"Couldn't list", true}});
    EXPECT_NE(qobject_cast<ErrorView *>(d.shown()), nullptr);
    d.vm.setState(PaneIdle{});
    EXPECT_NE(qobject_cast<IdleView *>(d.shown()), nullptr);
    // The test runs no event loop of its own, so the deferred deletions are delivered by hand.
    deleteLaterNow();
}

TEST(DetailArea, ProgressUpdatesKeepTheViewTheyUpdate)
{
    Detail d;
    d.vm.setState(PaneScanning{progress(10), nullptr});
    // QPointer turns null when the widget is deleted, which the check after deleteLaterNow()
    // relies on.
    QPointer<QWidget> scanning = d.shown();
    for (int64_t files : {20, 30, 1234}) {
        d.vm.setState(PaneScanning{progress(files), nullptr});
        EXPECT_EQ(d.shown(), scanning.data());
    }
    // The label adds both counts: 1234 + 123 = 1,357.
    EXPECT_EQ(static_cast<ScanningView *>(d.shown())->counters()->itemsLabel()->text(), "1,357");

    d.vm.setState(PaneLoadingCache{"gdrive", 0.1});
    QPointer<QWidget> loading = d.shown();
    d.vm.setState(PaneLoadingCache{"gdrive", 0.6});
    EXPECT_EQ(d.shown(), loading.data());
    EXPECT_EQ(static_cast<LoadingCacheView *>(d.shown())->percentLabel()->text(), "Loading saved scan — 60%");
    deleteLaterNow();
    EXPECT_FALSE(scanning) << "a replaced view is deleted";

    d.vm.setState(PaneNeedsSetup{remote("gdrive", "drive")});
    QPointer<QWidget> setup = d.shown();
    d.vm.setState(PaneNeedsSetup{remote("box", "box")});
    EXPECT_EQ(d.shown(), setup.data()) << "another account's set-up keeps the view (and what was typed)";
    // The kept view still has to switch to the new account.
    EXPECT_EQ(static_cast<NeedsSetupView *>(d.shown())->provider()->remoteID(), "box");

    d.vm.setState(PaneError{{"first", false}});
    QPointer<QWidget> error = d.shown();
    d.vm.setState(PaneError{{"second", false}});
    EXPECT_EQ(d.shown(), error.data());
    EXPECT_EQ(static_cast<ErrorView *>(d.shown())->messageLabel()->text(), "second");
    deleteLaterNow();
}

TEST(DetailArea, TheBrowserIsNewForEveryRootAndBetweenLiveAndDone)
{
    Detail d;
    const FileNodePtr growing = smallTree("live", 10);
    d.vm.setState(PaneScanning{progress(1), growing});
    auto *live = qobject_cast<LiveScanDetail *>(d.shown());
    ASSERT_NE(live, nullptr);
    // Banner and browser are tracked apart because a new root replaces the browser alone.
    QPointer<QWidget> banner = live->banner();
    QPointer<QWidget> browser = live->browser();
    EXPECT_EQ(banner->pos(), QPoint(16, 10));
    EXPECT_TRUE(banner->isVisible());
    for (int64_t files : {2, 3, 4}) {
        d.vm.setState(PaneScanning{progress(files), growing});
        EXPECT_EQ(d.shown(), live);
        EXPECT_EQ(live->browser(), browser.data());
        EXPECT_EQ(live->banner(), banner.data());
    }
    // 4 + 4 / 10 = 4, as the integer division gives 0.
    EXPECT_EQ(static_cast<LiveScanProgressBanner *>(live->banner())->stripCounters()->lines().front(), "4 items");

    // The growing tree's root is another node: a new browser, the same banner.
    d.vm.setState(PaneScanning{progress(5), smallTree("live2", 10)});
    EXPECT_EQ(d.shown(), live);
    EXPECT_NE(live->browser(), browser.data());
    EXPECT_EQ(live->banner(), banner.data());

    // The same tree finished: not the live browser.
    QPointer<QWidget> liveBrowser = live->browser();
    d.vm.setState(PaneDone{growing, {}, {}});
    QPointer<QWidget> done = d.shown();
    EXPECT_NE(done.data(), liveBrowser.data());
    // The date differs but the tree does not, and the key comes from the tree.
    d.vm.setState(PaneDone{growing, QDateTime::currentDateTimeUtc(), {}});
    EXPECT_EQ(d.shown(), done.data()) << "a new pane of the same tree keeps its browser";
    d.vm.setState(PaneDone{smallTree("other", 3), {}, {}});
    EXPECT_NE(d.shown(), done.data());
    deleteLaterNow();
    EXPECT_FALSE(liveBrowser);
}

TEST(DetailArea, AGrowingTreeUpdatesTheBrowser)
{
    Detail d;
    const FileNodePtr growing = smallTree("live", 10);
    d.vm.setState(PaneScanning{progress(1), growing});
    auto *live = qobject_cast<LiveScanDetail *>(d.shown());
    ASSERT_NE(live, nullptr);
    auto *browser = qobject_cast<TreeDetailView *>(live->browser());
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->column(0)->rows().items().size(), 1u);
    // The node is added without setting a new state, so the browser must learn of it from the tree
    // itself. That may come later through the event loop, hence the wait of up to 5 seconds.
    growing->appendChild(FileNode::create(QStringLiteral("b.bin"), QStringLiteral("/b.bin"), false, 5, {}, {}, {}, {}));
    EXPECT_TRUE(spinUntil([&] { return browser->column(0)->rows().items().size() == 2; }, std::chrono::seconds(5)));
}

TEST(DetailArea, TheToolbarRowExistsOnlyWithAFinishedTree)
{
    Detail d;
    // The signal must report changes, not states: idle to scanning leaves the row hidden, so the
    // first emission comes with the finished tree.
    QSignalSpy visible(&d.area, &DetailArea::toolbarItemVisibilityChanged);
    EXPECT_FALSE(d.area.toolbarItemShown());
    d.vm.setState(PaneScanning{progress(1), nullptr});
    EXPECT_FALSE(d.area.toolbarItemShown());
    // Thirty seconds past two hours keep the age clear of the boundary, so the badge text is
    // stable while the test runs.
    const QDateTime twoHoursAgo = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600 - 30);
    d.vm.setState(PaneDone{smallTree("r", 2000), twoHoursAgo, int64_t(4000)});
    EXPECT_TRUE(d.area.toolbarItemShown());
    ASSERT_EQ(visible.count(), 1);
    EXPECT_TRUE(visible.at(0).at(0).toBool());
    auto *row = d.area.toolbarItem()->findChild<DoneBadgesRow *>();
    ASSERT_NE(row, nullptr);
    // 2000 is the size of the tree and 4000 the last value given to PaneDone.
    EXPECT_EQ(row->cacheBadge()->sizeLabel()->text(), "2 KB / 4 KB");
    EXPECT_EQ(row->cacheBadge()->cachedLabel()->text(), "Cached 2 hours ago");
    d.vm.setState(PaneError{{"x", false}});
    EXPECT_FALSE(d.area.toolbarItemShown());
    // Leaving the finished tree is the second change.
    EXPECT_EQ(visible.count(), 2);
    deleteLaterNow();
}
