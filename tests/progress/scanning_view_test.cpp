// The scanning view over real widgets: its texts, geometry, stage line, the
// moving bar, and an item rate that survives every progress report the
// detail area pushes into it.
#include "ContentView/DetailArea.h"
#include "ContentView/ScanCountersBlock.h"
#include "ContentView/ScanIndeterminateBar.h"
#include "ContentView/ScanRateBlock.h"
#include "ContentView/ScanningView.h"
#include "ContentView/StatBadge.h"
#include "kit/MiddleElidedLabel.h"

#include "ProgressTestSupport.h"
#include "support/FakeViewModel.h"
#include "support/QtPrinters.h"
#include "support/RecordingPlatformServices.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {

// Holds a scanning view on its own, without a window or view model. The view is sized before it is
// shown and the events are drained, so that the layout is settled when a test reads geometry or
// visibility.
struct Shown {
    explicit Shown(const ScanProgress &p) : view(p)
    {
        view.resize(900, 600);
        view.show();
        drainEvents();
    }
    ScanningView view;
};

// Collects label texts in the order findChildren walks the tree, so the expected lists depend on
// the order of the children. Visibility is asked relative to the root, which leaves out labels
// inside a hidden block such as the rate.
QStringList shownLabelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root))
            texts << l->text();
    return texts;
}

} // namespace

TEST(ScanningView, ShowsTheCountersTheSizeAndTheFolderBeingListed)
{
    Shown s(progressOf(1'234'000, 567, 4'200'000, ScanStage::listing(QStringLiteral("photos/2024"))));
    EXPECT_EQ(s.view.counters()->itemsLabel()->text(), "1,234,567");
    EXPECT_EQ(s.view.counters()->filesAndFoldersLabel()->text(), "1,234,000 files · 567 folders");
    EXPECT_EQ(s.view.sizeBadge()->label(), "Size accounted");
    EXPECT_EQ(s.view.sizeBadge()->value(), "4.2 MB");
    // The whole list is compared, so an extra visible label fails here too.
    EXPECT_EQ(shownLabelTexts(&s.view),
              (QStringList{"1,234,567", "1,234,000 files · 567 folders", "Items scanned", "4.2 MB", "Size accounted"}));
    EXPECT_EQ(s.view.stageLine()->shownText(), "photos/2024");
    EXPECT_FALSE(s.view.rateBlock()->isVisible()) << "no rate before two samples";
    EXPECT_TRUE(saveGrab(&s.view, "scanning_view_start"));
}

TEST(ScanningView, KeepsTheBarTheRowAndTheStageLineInTheirPlaces)
{
    // The 300 letters in the middle make the path far wider than the stage line may be, which
    // forces the cut.
    const QString longPath = QStringLiteral("Backups/2019/") + QString(300, QLatin1Char('m')) + QStringLiteral("/IMG_2211.HEIC");
    Shown s(progressOf(10, 2, 0, ScanStage::listing(longPath)));
    EXPECT_EQ(s.view.bar()->size(), QSize(360, 8));
    const QRect bar = s.view.bar()->geometry();
    const QRect counters = s.view.counters()->geometry();
    const QRect size = s.view.sizeBadge()->geometry();
    const QRect stage = s.view.stageLine()->geometry();
    // 24 between the rows of the column, 32 between the counters and the size.
    const int rowTop = std::min(counters.top(), size.top());
    // The counters and the size badge may differ in height, so the row reaches from the higher top
    // to the lower bottom.
    const int rowBottom = std::max(counters.bottom(), size.bottom());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the extra 1. A
    // bar 8 high at 100 has its bottom at 107, and a row starting at 132 is 132 - 107 - 1 = 24
    // below it.
    EXPECT_EQ(rowTop - bar.bottom() - 1, 24);
    EXPECT_EQ(stage.top() - rowBottom - 1, 24);
    EXPECT_EQ(size.left() - counters.right() - 1, 32);
    // Everything centred in the area.
    EXPECT_NEAR(bar.center().x(), s.view.width() / 2, 1);
    EXPECT_NEAR(stage.center().x(), s.view.width() / 2, 1);
    // The middle of the whole column is compared, with a little slack for integer halving.
    EXPECT_NEAR((bar.top() + stage.bottom()) / 2, s.view.height() / 2, 2);

    // A long path: at most 480 wide, its beginning and end kept, its middle cut.
    EXPECT_EQ(stage.width(), 480);
    const QString shown = s.view.stageLine()->shownText();
    EXPECT_TRUE(shown.startsWith("Backups/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("IMG_2211.HEIC")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // The accessible name carries the uncut path, so the elision is only visual.
    EXPECT_EQ(s.view.stageLine()->accessibleName(), longPath);
    EXPECT_TRUE(saveGrab(&s.view, "scanning_view_long_path"));
}

TEST(ScanningView, TheStageLineShowsThePathOfEveryKindOfStageAsPlainText)
{
    Shown s(progressOf(1, 1, 0));
    struct Case {
        ScanStage stage;
        QString shown;
    };
    const Case cases[] = {
        {ScanStage::listing(QStringLiteral("Music")), "Music"},
        {ScanStage::computing(QStringLiteral("/home/ann/Videos")), "/home/ann/Videos"},
        {ScanStage::complete(), ""},
        {ScanStage::listing(QStringLiteral("<img src=x> & <b>bold</b>")), "<img src=x> & <b>bold</b>"},
        {ScanStage::listing(QStringLiteral("two\nlines")), "two lines"},
    };
    for (const Case &c : cases) {
        // One view is reused for all the stages, so each case also checks that the previous text
        // is replaced, down to the empty one. Markup is shown literally, and a line break becomes
        // a space to keep a single line.
        s.view.setProgress(progressOf(1, 1, 0, c.stage));
        drainEvents();
        EXPECT_EQ(s.view.stageLine()->shownText(), c.shown) << c.stage.path.toStdString();
        EXPECT_LE(s.view.stageLine()->width(), ScanningView::kStageLineMaxWidth);
    }
}

TEST(ScanningView, TheRateAppearsOnTheSecondCountAndStartsAfreshWhenTheCountFalls)
{
    Shown s(progressOf(100, 10, 0));
    // The count given to the constructor takes no sample, so this one is the first: 200 + 20 = 220
    // becomes the last total, and there is no rate yet.
    s.view.setProgress(progressOf(200, 20, 0));   // seeds
    drainEvents();
    EXPECT_FALSE(s.view.rateBlock()->isVisible());
    EXPECT_EQ(s.view.itemRate().ema().lastTotal, 220);

    nextRateSample();
    // The total goes from 220 to 2420, and this second sample gives the first rate.
    s.view.setProgress(progressOf(2200, 220, 0));
    drainEvents();
    ASSERT_TRUE(s.view.rateBlock()->isVisible());
    EXPECT_EQ(s.view.rateBlock()->averageBadge()->label(), "Avg rate (~1 min)");
    // The expected text is built from the view's own rate, because its value depends on the time
    // that really passed.
    EXPECT_EQ(s.view.rateBlock()->averageBadge()->value(), ScanItemRate::perSecondText(s.view.itemRate().rate()));
    EXPECT_TRUE(s.view.rateBlock()->currentLabel()->isVisible());
    EXPECT_TRUE(s.view.rateBlock()->currentLabel()->text().startsWith("Current ")) << s.view.rateBlock()->currentLabel()->text().toStdString();
    EXPECT_TRUE(saveGrab(&s.view, "scanning_view_rate"));

    // The same count again (a long listing): the rates stay as they are.
    const double rate = s.view.itemRate().rate();
    nextRateSample();
    s.view.setProgress(progressOf(2200, 220, 4096));
    // Exact equality is meant: an unchanged total must not pull the average down, while the size
    // still moves on to 4096 bytes.
    EXPECT_EQ(s.view.itemRate().rate(), rate);
    EXPECT_EQ(s.view.sizeBadge()->value(), "4.1 KB");

    // A new scan in the same view: a fresh average, hidden until two samples.
    s.view.setProgress(progressOf(5, 1, 0));
    drainEvents();
    // The total fell from 2420 to 6, which is taken as a new scan.
    EXPECT_FALSE(s.view.rateBlock()->isVisible());
    EXPECT_EQ(s.view.itemRate().rate(), 0);
}

TEST(ScanningView, TheBarSlidesThereAndBackWhileItIsShown)
{
    // Segment: 35 % of the track, from the left end (0) to the right end (1).
    const QRectF track(0, 0, 360, 8);
    // The segment is 0.35 * 360 = 126 wide, which leaves 360 - 126 = 234 to travel; phase 0.5 puts
    // its left edge at 117.
    EXPECT_EQ(ScanIndeterminateBar::segmentRect(track, 0), QRectF(0, 0, 126, 8));
    EXPECT_EQ(ScanIndeterminateBar::segmentRect(track, 1), QRectF(234, 0, 126, 8));
    EXPECT_EQ(ScanIndeterminateBar::segmentRect(track, 0.5), QRectF(117, 0, 126, 8));

    Shown s(progressOf(1, 1, 0));
    ScanIndeterminateBar *bar = s.view.bar();
    ASSERT_TRUE(bar->isAnimating());
    QElapsedTimer clock;
    clock.start();
    // Out to the right end in 1.4 s ...
    qreal highest = 0;
    // The highest phase seen on the way is kept, so the check doesn't hang on the one moment at
    // which the loop ends.
    spinUntil([&] {
        highest = std::max(highest, bar->phase());
        return clock.elapsed() > 1300;
    });
    EXPECT_GT(highest, 0.8);
    // ... and back: at 2.8 s it is near the left end again.
    qreal afterTurn = 1;
    // Phases count only after 2 seconds, well past the turn at 1.4 s; otherwise the low values of
    // the way out would satisfy the check.
    spinUntil([&] {
        if (clock.elapsed() > 2000)
            afterTurn = std::min(afterTurn, bar->phase());
        return clock.elapsed() > 2700;
    });
    EXPECT_LT(afterTurn, 0.25);

    // Hidden, it stands still.
    s.view.hide();
    EXPECT_FALSE(bar->isAnimating());
    const qreal still = bar->phase();
    // The condition is never true, so this just runs the event loop for 200 ms, in which a running
    // animation would move the phase.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(bar->phase(), still);
    s.view.show();
    EXPECT_TRUE(bar->isAnimating());
}

TEST(ScanningView, ProgressPublishedByTheViewModelUpdatesOneViewAndItsRate)
{
    ShownDetailArea shown;
    FakeViewModel &vm = shown.vm;
    DetailArea &area = shown.area;
    vm.setState(PaneScanning{progressOf(10, 1, 0), nullptr});
    // A guarded pointer, because the area deletes this view later and the test checks that it is
    // gone.
    QPointer<ScanningView> view = qobject_cast<ScanningView *>(area.current());
    ASSERT_TRUE(view);
    for (int64_t files : {100, 200, 300, 400}) {
        nextRateSample();
        vm.setState(PaneScanning{progressOf(files, 10, files * 10), nullptr});
        // The same view must stay in place: the rate samples live in it, and a replacement would
        // begin without any.
        ASSERT_EQ(area.current(), view.data());
    }
    // The last report holds 400 files and 10 folders, 410 items.
    EXPECT_EQ(view->itemRate().ema().lastTotal, 410);
    EXPECT_GT(view->itemRate().instantRate(), 0.5);
    EXPECT_TRUE(view->rateBlock()->isVisible());
    EXPECT_EQ(view->counters()->itemsLabel()->text(), "410");

    // Once the scan shows its tree, the next tree-less scan starts afresh.
    vm.setState(PaneIdle{});
    // The old view is deleted from the event loop, so the guarded pointer is cleared only after
    // this.
    runDeferredDeletes();
    EXPECT_FALSE(view);
    vm.setState(PaneScanning{progressOf(10, 1, 0), nullptr});
    auto *fresh = qobject_cast<ScanningView *>(area.current());
    ASSERT_NE(fresh, nullptr);
    // The new view already has a count of 11 but no sample time, so nothing of the previous scan's
    // rate is carried over.
    EXPECT_FALSE(fresh->itemRate().ema().lastTime.has_value());
    // Asked relative to the view itself, so the answer doesn't depend on whether its parents are
    // on screen yet.
    EXPECT_FALSE(fresh->rateBlock()->isVisibleTo(fresh));
    runDeferredDeletes();
}
