// The scan progress in the real window over the real view model, with a
// sandboxed rclone configuration: an alias remote over a tree of a few
// thousand folders (one rclone run per folder keeps the scan going) shows
// the scanning view, then the banner over the growing tree, which is dragged,
// collapsed and stopped; a local scan of a generated tree ends in the toolbar
// row with its coverage and age. Run by CTest under xvfb-run when it is
// installed (a real X server), else offscreen; grabs go to build/screens/.
#include "ContentView/CacheBadge.h"
#include "ContentView/DetailArea.h"
#include "ContentView/DoneBadgesRow.h"
#include "ContentView/FullDiskAccessBadge.h"
#include "ContentView/LiveScanDetail.h"
#include "ContentView/LiveScanProgressBanner.h"
#include "ContentView/MainWindow.h"
#include "ContentView/ScanCountersBlock.h"
#include "ContentView/ScanRateBlock.h"
#include "ContentView/ScanningView.h"
#include "diagnostics/ScanUISettings.h"
#include "viewmodel/ScannerViewModel.h"

#include "ProgressTestSupport.h"
#include "support/ProcessTree.h"
#include "support/QtPrinters.h"
#include "support/RecordingPlatformServices.h"
#include "support/RecordingXdgOpen.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"
#include "support/SidebarClicks.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;
using namespace std::chrono_literals;

namespace {

// The rclone runs below this process.
QStringList rcloneChildren()
{
    return descendantsRunning(QStringLiteral("rclone"));
}

class ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As the application entry sets it: a running scan shows its growing tree.
        ScanUISettings::liveTreeDuringScan = true;
    }
    void TearDown() override
    {
        ScanUISettings::liveTreeDuringScan = false;
        window.reset();
        vm.reset();
        runDeferredDeletes();
        EXPECT_FALSE(xdgOpen.wasCalled()) << "nothing tried to open a browser";
        expectNoDescendants();
    }

    void open(const QByteArray &config)
    {
        sandbox.writeFile(QStringLiteral("home/.config/rclone/rclone.conf"), config);
        vm = std::make_unique<ScannerViewModel>();
        window = std::make_unique<MainWindow>(vm.get(), &services);
        window->resize(1100, 720);
        window->show();
        ASSERT_TRUE(spinUntil([&] { return !vm->providers().isEmpty(); }, 30s));
    }
    QWidget *shown() const { return window->detail()->current(); }
    bool grab(const QString &name) const { return saveGrab(window.get(), QStringLiteral("window_") + name); }

    Sandbox sandbox;
    ScopedEnv env;
    RecordingXdgOpen xdgOpen{sandbox, env};
    RecordingPlatformServices services;
    std::unique_ptr<ScannerViewModel> vm;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(ProgressWindow, AnAliasScanShowsItsProgressThenTheBannerWhichMovesCollapsesAndStops)
{
    // 6,000 folders of one small file each under 120 top-level folders.
    const QString tree = sandbox.makeDir(QStringLiteral("cloud"));
    for (int top = 0; top < 120; ++top)
        for (int sub = 0; sub < 50; ++sub)
            sandbox.writeFile(QStringLiteral("cloud/t%1/s%2/f.bin").arg(top).arg(sub), QByteArray(100 + sub, 'c'));
    open("[photos]\ntype = alias\nremote = " + QFile::encodeName(tree) + "\n");

    // The scanning view comes first, before any part of the tree: caught (and
    // grabbed) the moment the window shows it.
    QStringList shownKinds;
    const auto seen = QObject::connect(vm.get(), &ScannerViewModelInterface::stateChanged, window.get(), [&] {
        const char *kind = qobject_cast<ScanningView *>(shown())      ? "scanning"
                           : qobject_cast<LiveScanDetail *>(shown()) ? "live"
                                                                      : nullptr;
        if (!kind || (!shownKinds.isEmpty() && shownKinds.back() == QLatin1String(kind)))
            return;
        shownKinds << QLatin1String(kind);
        if (shownKinds.size() == 1)
            EXPECT_TRUE(grab(QStringLiteral("scanning")));
    });
    clickSidebarAccount(window->sidebar(), QStringLiteral("photos"));
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<LiveScanDetail *>(shown()) != nullptr; }, 30s));
    QObject::disconnect(seen);
    EXPECT_EQ(shownKinds.value(0), "scanning") << shownKinds.join(',').toStdString();
    EXPECT_EQ(shownKinds.value(1), "live") << shownKinds.join(',').toStdString();

    auto *live = qobject_cast<LiveScanDetail *>(shown());
    QPointer<LiveScanProgressBanner> banner = qobject_cast<LiveScanProgressBanner *>(live->banner());
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->pos(), QPoint(LiveScanDetail::kBannerLeading, LiveScanDetail::kBannerTop));
    // The counters grow while the tree does.
    const int64_t first = banner->progress().itemsScanned();
    ASSERT_TRUE(spinUntil([&] { return banner && banner->progress().itemsScanned() > first + 200; }, 30s));
    ASSERT_TRUE(isScanningPane(vm->state()));
    ASSERT_TRUE(spinUntil([&] { return banner->rateBlock()->isVisible(); }, 10s)) << "an item rate is shown";
    EXPECT_TRUE(grab(QStringLiteral("live_banner")));

    // Dragged by its title: it follows, and stays there.
    Pointer pointer(window.get());
    pointer.drag(pointer.centreOf(banner->titleLabel()), {{0, 20}, {200, 120}, {300, 160}});
    EXPECT_EQ(banner->accumulatedDrag(), QPoint(300, 160));
    EXPECT_EQ(banner->pos(), QPoint(16 + 300, 10 + 160));
    spinUntil([] { return false; }, 600ms);   // a publish or two
    ASSERT_EQ(live->banner(), banner.data());
    EXPECT_EQ(banner->pos(), QPoint(16 + 300, 10 + 160));
    EXPECT_TRUE(grab(QStringLiteral("live_banner_moved")));

    // Collapsed with its chevron, where it was.
    pointer.drag(pointer.centreOf(banner->collapseButton()), {});
    ASSERT_TRUE(banner->isCollapsed());
    spinUntil([] { return false; }, 400ms);
    EXPECT_EQ(banner->pos(), QPoint(16 + 300, 10 + 160));
    EXPECT_EQ(banner->size(), banner->strip()->size());
    EXPECT_TRUE(grab(QStringLiteral("live_banner_collapsed")));

    // Stopped from the strip: the pane goes idle and no rclone run is left.
    ASSERT_TRUE(isScanningPane(vm->state())) << "the scan ended before it could be stopped";
    pointer.drag(pointer.centreOf(banner->stripStopButton()), {});
    ASSERT_TRUE(spinUntil([&] { return isIdlePane(vm->state()); }, 20s));
    EXPECT_TRUE(spinUntil([] { return rcloneChildren().isEmpty(); }, 10s)) << rcloneChildren().join('\n').toStdString();
    runDeferredDeletes();
    EXPECT_FALSE(banner);
    EXPECT_FALSE(window->detail()->toolbarItemShown());
    EXPECT_TRUE(grab(QStringLiteral("stopped")));
}

TEST_F(ProgressWindow, ALocalScanEndsInTheToolbarRowWithItsCoverageAndAge)
{
    const QString folder = sandbox.makeDir(QStringLiteral("Projects"));
    int64_t bytes = 0;
    for (int d = 0; d < 40; ++d)
        for (int f = 0; f < 5; ++f) {
            const QByteArray content((d + 1) * 1000 + f, 'x');
            sandbox.writeFile(QStringLiteral("Projects/dir%1/file%2.bin").arg(d).arg(f), content);
            bytes += content.size();
        }
    open("[disk]\ntype = local\n");
    clickSidebarAccount(window->sidebar(), QStringLiteral("disk"));
    ASSERT_TRUE(spinUntil([&] { return vm->showLocalVolumePicker(); }));
    // The volume picker's part: the generated folder is the one to scan.
    vm->confirmLocalDiskScan(QStringLiteral("disk"), folder);
    ASSERT_TRUE(spinUntil([&] { return isDonePane(vm->state()); }, 60s));
    ASSERT_TRUE(spinUntil([&] { return window->detail()->toolbarItemShown(); }));
    drainEvents(); // the toolbar lays the shown row out from the event loop
    const PaneDone done = std::get<PaneDone>(vm->state());
    // What the files take on disk: at least their lengths.
    EXPECT_GE(done.root->size(), bytes);
    ASSERT_TRUE(done.occupiedBytes.has_value());
    ASSERT_TRUE(done.cacheDate.has_value());

    auto *row = window->detail()->toolbarItem()->findChild<DoneBadgesRow *>();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    CacheBadge *badge = row->cacheBadge();
    EXPECT_EQ(badge->sizeLabel()->text(), CacheBadge::sizeText(done.root->size(), *done.occupiedBytes));
    EXPECT_TRUE(badge->sizeLabel()->isVisible());
    // A folder of a used disk: far less than the disk's used space.
    EXPECT_EQ(badge->sizeLabel()->toolTip(), CacheBadge::sizeToolTip(true));
    EXPECT_TRUE(badge->cachedLabel()->isVisible());
    EXPECT_TRUE(badge->cachedLabel()->text().startsWith("Cached ")) << badge->cachedLabel()->text().toStdString();
    EXPECT_FALSE(row->accessBadge()->isVisible()) << "every folder could be read";
    EXPECT_TRUE(grab(QStringLiteral("local_done")));

    // The advice, as a scan meeting an unreadable folder raises it: the
    // toolbar makes room for it before the cache badge, and its close lowers it.
    vm->setShowFullDiskAccessAdvisory(true);
    drainEvents();
    FullDiskAccessBadge *advice = row->accessBadge();
    ASSERT_TRUE(advice->isVisible());
    EXPECT_GE(advice->width(), advice->sizeHint().width());
    EXPECT_GE(badge->width(), badge->sizeHint().width());
    EXPECT_LE(advice->geometry().right(), badge->geometry().left());
    EXPECT_TRUE(grab(QStringLiteral("local_done_advice")));
    Pointer pointer(window.get());
    pointer.drag(pointer.centreOf(advice->closeButton()), {});
    EXPECT_FALSE(vm->showFullDiskAccessAdvisory());
    EXPECT_FALSE(advice->isVisible());
}
