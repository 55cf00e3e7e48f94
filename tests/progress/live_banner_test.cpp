// The live scan banner over real widgets: its two forms with their texts,
// tooltips and accessibility labels, Stop, collapse and expand, its width,
// and dragging it with pointer events delivered through the window.
#include "ContentView/DetailArea.h"
#include "ContentView/LiveScanDetail.h"
#include "ContentView/LiveScanProgressBanner.h"
#include "ContentView/ScanCountersBlock.h"
#include "ContentView/ScanIndeterminateBar.h"
#include "ContentView/ScanRateBlock.h"
#include "ContentView/ScanStripCounters.h"
#include "ContentView/StatBadge.h"
#include "kit/FloatingPanelShadow.h"
#include "kit/MiddleElidedLabel.h"
#include "tree/FileNode.h"

#include "ProgressTestSupport.h"
#include "support/FakeViewModel.h"
#include "support/QtPrinters.h"
#include "support/RecordingPlatformServices.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {

const QPoint kHome(16, 10);

struct Host {
    explicit Host(QSize size = QSize(900, 600), ScanProgress p = progressOf(1400, 100, 2'000'000))
    {
        window.resize(size);
        banner = new LiveScanProgressBanner(&vm, p, kHome, &window);
        window.show();
        drainEvents();
    }
    // Finishes a form change at once.
    void settle() const
    {
        spinUntil([] { return false; }, std::chrono::milliseconds(LiveScanProgressBanner::kFormChangeMs + 100));
    }
    QPoint offset() const { return banner->pos() - kHome; }

    FakeViewModel vm;
    QWidget window;
    LiveScanProgressBanner *banner;
};

} // namespace

TEST(LiveScanBanner, ThePanelShowsTheCountersAndNamesItsParts)
{
    Host h(QSize(900, 600), progressOf(1400, 100, 2'000'000, ScanStage::listing(QStringLiteral("Music/Live"))));
    LiveScanProgressBanner *b = h.banner;
    EXPECT_FALSE(b->isCollapsed());
    EXPECT_EQ(b->pos(), kHome);
    EXPECT_TRUE(b->panel()->isVisible());
    EXPECT_FALSE(b->strip()->isVisible());
    EXPECT_EQ(b->titleLabel()->text(), "Scan progress");
    EXPECT_EQ(b->counters()->itemsLabel()->text(), "1,500");
    EXPECT_EQ(b->counters()->filesAndFoldersLabel()->text(), "1,400 files · 100 folders");
    EXPECT_EQ(b->sizeBadge()->label(), "Size accounted");
    EXPECT_EQ(b->sizeBadge()->value(), "2 MB");
    EXPECT_EQ(b->stageLine()->shownText(), "Music/Live");
    EXPECT_EQ(b->stillScanningLabel()->text(), "Still scanning…");
    EXPECT_TRUE(b->stillScanningLabel()->isVisible());
    EXPECT_FALSE(b->rateBlock()->isVisible()) << "no rate above 0.5/s yet";
    EXPECT_EQ(b->bar()->height(), 6);
    // The bar spans the panel's content: 12 in from either side.
    EXPECT_EQ(b->bar()->width(), b->width() - 24);

    EXPECT_EQ(b->panel()->toolTip(), "Drag the banner to move the progress panel");
    EXPECT_EQ(b->dragHandle()->accessibleName(), "Drag to move scan progress");
    EXPECT_EQ(b->dragHandle()->size(), QSize(28, 28));
    EXPECT_EQ(b->panelStopButton()->toolTip(), "Stop scan");
    EXPECT_EQ(b->panelStopButton()->accessibleName(), "Stop scan");
    EXPECT_EQ(b->collapseButton()->toolTip(), "Collapse to compact counters");
    EXPECT_TRUE(saveGrab(&h.window, "banner_expanded"));

    // The rate joins once two samples are in; "Still scanning…" stays.
    nextRateSample();
    b->setProgress(progressOf(3000, 200, 4'000'000));
    nextRateSample();
    b->setProgress(progressOf(6000, 300, 8'000'000));
    drainEvents();
    EXPECT_TRUE(b->rateBlock()->isVisible());
    EXPECT_TRUE(b->stillScanningLabel()->isVisible());
    EXPECT_TRUE(b->rateBlock()->currentLabel()->isVisible());
    EXPECT_TRUE(saveGrab(&h.window, "banner_expanded_rate"));
}

TEST(LiveScanBanner, TheStripShowsCountsAndSizeAndSpeaksThemInPlainDigits)
{
    Host h;
    LiveScanProgressBanner *b = h.banner;
    QTest::mouseClick(b->collapseButton(), Qt::LeftButton);
    EXPECT_TRUE(b->isCollapsed());
    h.settle();
    EXPECT_TRUE(b->strip()->isVisible());
    EXPECT_FALSE(b->panel()->isVisible());
    // Collapsing hides the bar, the rate block and the stage line.
    EXPECT_FALSE(b->bar()->isVisible());
    EXPECT_FALSE(b->rateBlock()->isVisible());
    EXPECT_FALSE(b->stageLine()->isVisible());
    EXPECT_FALSE(b->bar()->isAnimating()) << "a hidden bar costs nothing";
    EXPECT_EQ(b->stripCounters()->lines(), (QStringList{"1,500 items", "1,400 files · 100 folders", "2 MB"}));
    EXPECT_EQ(b->stripCounters()->accessibleName(),
              "Scan progress, 1500 items, 1400 files, 100 folders, 2 MB accounted");
    EXPECT_EQ(b->strip()->toolTip(), "Drag the banner to move. Click chevron for details.");
    EXPECT_EQ(b->expandButton()->toolTip(), "Show full scan progress");
    EXPECT_EQ(b->stripStopButton()->accessibleName(), "Stop scan");
    // The strip's handle is drawn, not an element of its own.
    for (const QWidget *w : b->strip()->findChildren<QWidget *>())
        EXPECT_NE(w->accessibleName(), "Drag to move scan progress");
    EXPECT_TRUE(saveGrab(&h.window, "banner_collapsed"));

    b->setProgress(progressOf(1'234'000, 5678, 999));
    EXPECT_EQ(b->stripCounters()->lines(), (QStringList{"1,239,678 items", "1,234,000 files · 5,678 folders", "999 bytes"}));

    QTest::mouseClick(b->expandButton(), Qt::LeftButton);
    h.settle();
    EXPECT_FALSE(b->isCollapsed());
    EXPECT_TRUE(b->bar()->isVisible());
    EXPECT_TRUE(b->bar()->isAnimating());
    EXPECT_EQ(b->counters()->itemsLabel()->text(), "1,239,678");
}

TEST(LiveScanBanner, TheFormsTakeTheParentsWidthWithinTheirLimitsAndEaseBetweenSizes)
{
    struct Case {
        int parentWidth;
        int panelWidth;
        int stripWidth;
    };
    const Case cases[] = {
        {900, 520, 360},
        {536, 520, 360},
        {416, 400, 360},
        {300, 284, 284},
        {150, 134, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parentWidth);
        Host h(QSize(c.parentWidth, 500));
        // Narrower than its content needs, a form keeps what it needs.
        EXPECT_EQ(h.banner->width(), std::max(c.panelWidth, h.banner->panel()->minimumSizeHint().width()));
        const QSize panelSize = h.banner->size();
        h.banner->setCollapsed(true);
        // The frame starts from the panel's size and eases to the strip's.
        EXPECT_EQ(h.banner->size(), panelSize);
        h.settle();
        EXPECT_EQ(h.banner->width(), std::max(c.stripWidth, h.banner->strip()->minimumSizeHint().width()));
        EXPECT_LT(h.banner->height(), panelSize.height());
        EXPECT_EQ(h.banner->strip()->size(), h.banner->size());
    }
    // A wider window widens the panel up to its limit.
    Host h(QSize(400, 500));
    EXPECT_EQ(h.banner->width(), 384);
    h.window.resize(1000, 500);
    drainEvents();
    EXPECT_EQ(h.banner->width(), 520);
}

TEST(LiveScanBanner, ASmallMovementIsNoDragAndTheButtonsStillWork)
{
    Host h;
    Pointer pointer(&h.window);
    // 10 pixels on Stop: no drag, and Stop stops.
    pointer.drag(pointer.centreOf(h.banner->panelStopButton()), {{6, 8}});
    EXPECT_EQ(h.offset(), QPoint(0, 0));
    EXPECT_EQ(h.vm.callCount("cancelScan"), 1);
    // 13 pixels on the panel's background: still no drag.
    pointer.drag(pointer.centreOf(h.banner->titleLabel()), {{13, 0}});
    EXPECT_EQ(h.offset(), QPoint(0, 0));
    EXPECT_FALSE(h.banner->isDragging());
    // The chevron after a small wobble.
    pointer.drag(pointer.centreOf(h.banner->collapseButton()), {{-3, 4}, {0, 0}});
    EXPECT_TRUE(h.banner->isCollapsed());
    h.settle();
    pointer.drag(pointer.centreOf(h.banner->stripStopButton()), {{2, 2}});
    EXPECT_EQ(h.vm.callCount("cancelScan"), 2);
}

TEST(LiveScanBanner, DragsAddUpFromAnywhereOnItAndNeverClickTheButtonUnderThePointer)
{
    Host h;
    Pointer pointer(&h.window);

    // (30, 40) from the title: the banner follows the pointer while it moves.
    pointer.press(pointer.centreOf(h.banner->titleLabel()));
    pointer.moveBy({15, 20});
    EXPECT_TRUE(h.banner->isDragging());
    EXPECT_EQ(h.offset(), QPoint(15, 20));
    pointer.moveBy({15, 20});
    EXPECT_EQ(h.offset(), QPoint(30, 40));
    pointer.release();
    EXPECT_FALSE(h.banner->isDragging());
    EXPECT_EQ(h.banner->accumulatedDrag(), QPoint(30, 40));

    // (-10, 5), shorter than the threshold, but passing 14 pixels on its way.
    pointer.drag(pointer.centreOf(h.banner->counters()), {{-20, 5}, {-10, 5}});
    EXPECT_EQ(h.banner->accumulatedDrag(), QPoint(20, 45));
    EXPECT_EQ(h.banner->pos(), kHome + QPoint(20, 45));

    // Started on Stop and ended over it: a drag, not a stop.
    pointer.drag(pointer.centreOf(h.banner->panelStopButton()), {{0, 30}, {0, 0}});
    EXPECT_EQ(h.vm.callCount("cancelScan"), 0);
    EXPECT_FALSE(h.banner->panelStopButton()->isDown());
    EXPECT_EQ(h.banner->accumulatedDrag(), QPoint(20, 45));
    pointer.drag(pointer.centreOf(h.banner->panelStopButton()), {{-25, 0}});
    EXPECT_EQ(h.vm.callCount("cancelScan"), 0);
    EXPECT_EQ(h.banner->accumulatedDrag(), QPoint(-5, 45));
    // Started on the chevron: it stays expanded.
    pointer.drag(pointer.centreOf(h.banner->collapseButton()), {{25, 0}});
    EXPECT_FALSE(h.banner->isCollapsed());
    EXPECT_EQ(h.banner->accumulatedDrag(), QPoint(20, 45));

    // Collapse and expand keep the offset, and so do new progress reports.
    QTest::mouseClick(h.banner->collapseButton(), Qt::LeftButton);
    h.settle();
    EXPECT_EQ(h.banner->pos(), kHome + QPoint(20, 45));
    pointer.drag(pointer.centreOf(h.banner->stripCounters()), {{0, 20}, {10, 20}});
    EXPECT_EQ(h.banner->accumulatedDrag(), QPoint(30, 65));
    QTest::mouseClick(h.banner->expandButton(), Qt::LeftButton);
    h.settle();
    EXPECT_EQ(h.banner->pos(), kHome + QPoint(30, 65));
    h.banner->setProgress(progressOf(9000, 900, 1));
    EXPECT_EQ(h.banner->pos(), kHome + QPoint(30, 65));

    // The shadow goes along, beneath it, and lets the pointer through.
    auto *shadow = h.window.findChild<FloatingPanelShadow *>();
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(shadow->geometry().contains(h.banner->geometry()));
    EXPECT_EQ(shadow->geometry().center(), h.banner->geometry().center());
    const QList<QWidget *> order = h.window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    EXPECT_LT(order.indexOf(shadow), order.indexOf(h.banner));
    EXPECT_TRUE(saveGrab(&h.window, "banner_moved"));

    // No bounds: far out of sight, and it stays there.
    pointer.drag(pointer.centreOf(h.banner->titleLabel()), {{-2500, 0}});
    pointer.press(QPoint(5, 300));   // elsewhere in the window
    pointer.release();
    h.banner->setProgress(progressOf(9001, 900, 1));
    EXPECT_FALSE(h.window.rect().intersects(h.banner->geometry()));
    EXPECT_EQ(h.banner->accumulatedDrag().x(), 30 - 2500);
}

TEST(LiveScanBanner, TheDetailAreaKeepsOneBannerWithItsOffsetAndRateForTheWholeScan)
{
    ShownDetailArea shown;
    FakeViewModel &vm = shown.vm;
    DetailArea &area = shown.area;
    auto tree = FileNode::create(QStringLiteral("live"), QStringLiteral("/"), true, 0, {}, {}, {}, {});
    vm.setState(PaneScanning{progressOf(10, 1, 0), tree});
    auto *live = qobject_cast<LiveScanDetail *>(area.current());
    ASSERT_NE(live, nullptr);
    QPointer<LiveScanProgressBanner> banner = qobject_cast<LiveScanProgressBanner *>(live->banner());
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->pos(), QPoint(LiveScanDetail::kBannerLeading, LiveScanDetail::kBannerTop));

    Pointer pointer(&area);
    pointer.drag(pointer.centreOf(banner->titleLabel()), {{40, 0}, {40, 30}});
    banner->setCollapsed(true);
    for (int64_t files : {100, 200, 300}) {
        nextRateSample();
        vm.setState(PaneScanning{progressOf(files, 10, 0), tree});
        ASSERT_EQ(live->banner(), banner.data());
    }
    EXPECT_EQ(banner->accumulatedDrag(), QPoint(40, 30));
    EXPECT_EQ(banner->pos(), QPoint(16 + 40, 10 + 30));
    EXPECT_TRUE(banner->isCollapsed());
    EXPECT_EQ(banner->itemRate().ema().lastTotal, 310);
    EXPECT_GT(banner->itemRate().instantRate(), 0.5);

    // Stop: the view model is asked once; its new pane removes the banner.
    vm.onCall = [&](const FakeViewModelCall &call) {
        if (call.name == QLatin1String("cancelScan"))
            vm.setState(PaneIdle{});
    };
    QTest::mouseClick(banner->stripStopButton(), Qt::LeftButton);
    EXPECT_EQ(vm.callCount("cancelScan"), 1);
    runDeferredDeletes();
    EXPECT_FALSE(banner);
    EXPECT_TRUE(isIdlePane(vm.state()));
}
