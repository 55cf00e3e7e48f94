// The column browser in the real window over the real view model, with a
// sandboxed rclone configuration: an alias remote over a tree of many small
// folders (one rclone run per folder keeps the scan going) shows its tree
// growing under the live banner; a local scan of a generated tree ends in a
// finished browser that is walked with the arrow keys, resized by a splitter
// drag, and whose preview is hidden and shown again. Run by CTest under
// xvfb-run when it is installed, else offscreen; grabs go to build/screens/.
#include "ContentView/DetailArea.h"
#include "ContentView/LiveScanDetail.h"
#include "ContentView/LiveScanProgressBanner.h"
#include "ContentView/MainWindow.h"
#include "TreeDetailView/ColumnListModel.h"
#include "TreeDetailView/ColumnListView.h"
#include "TreeDetailView/ColumnResizeSplitter.h"
#include "TreeDetailView/PreviewPanel.h"
#include "TreeDetailView/TreeDetailView.h"
#include "diagnostics/ScanUISettings.h"
#include "viewmodel/ScannerViewModel.h"

#include "../progress/ProgressTestSupport.h"
#include "support/ProcessTree.h"
#include "support/QtPrinters.h"
#include "support/RecordingPlatformServices.h"
#include "support/RecordingXdgOpen.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"
#include "support/SidebarClicks.h"

#include <QAbstractButton>
#include <QLabel>
#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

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

class BrowserWindow : public ::testing::Test {
protected:
    void SetUp() override { ScanUISettings::liveTreeDuringScan = true; }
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
        window->resize(1200, 720);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(spinUntil([&] { return !vm->providers().isEmpty(); }, 30s));
    }
    QWidget *shown() const { return window->detail()->current(); }
    bool grab(const QString &name) const
    {
        QDir().mkpath(QStringLiteral(MT_SCREENS_DIR));
        drainEvents();
        return window->grab().save(QStringLiteral(MT_SCREENS_DIR "/browser_") + name + QStringLiteral(".png"));
    }
    void key(TreeDetailView *b, Qt::Key k)
    {
        // Where the keyboard really is.
        QWidget *target = QApplication::focusWidget();
        ASSERT_TRUE(target && b->isAncestorOf(target)) << "the keyboard is in the browser";
        QTest::keyClick(target, k);
    }

    Sandbox sandbox;
    ScopedEnv env;
    RecordingXdgOpen xdgOpen{sandbox, env};
    RecordingPlatformServices services;
    std::unique_ptr<ScannerViewModel> vm;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(BrowserWindow, AnAliasScanGrowsInTheBrowserUnderTheBanner)
{
    const QString tree = sandbox.makeDir(QStringLiteral("cloud"));
    for (int top = 0; top < 80; ++top)
        for (int sub = 0; sub < 25; ++sub)
            sandbox.writeFile(QStringLiteral("cloud/t%1/s%2/f.bin").arg(top, 2, 10, QLatin1Char('0')).arg(sub),
                              QByteArray(100 + top * 10 + sub, 'c'));
    open("[photos]\ntype = alias\nremote = " + QFile::encodeName(tree) + "\n");
    clickSidebarAccount(window->sidebar(), QStringLiteral("photos"));
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<LiveScanDetail *>(shown()) != nullptr; }, 30s));
    auto *live = qobject_cast<LiveScanDetail *>(shown());
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<TreeDetailView *>(live->browser()) != nullptr; }, 10s));
    QPointer<TreeDetailView> browser = qobject_cast<TreeDetailView *>(live->browser());

    // The banner floats above the browser.
    QWidget *banner = live->banner();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->pos(), QPoint(LiveScanDetail::kBannerLeading, LiveScanDetail::kBannerTop));
    EXPECT_EQ(browser->geometry(), live->rect());

    // The first folder listed is selected and handed to the view model; the
    // tree grows below it while the walk goes on (the root's own listing
    // came at once), followed by the browser's refreshes.
    ASSERT_TRUE(spinUntil([&] { return browser && !browser->path().empty(); }, 30s));
    ASSERT_TRUE(spinUntil([&] { return vm->selectedNode() == browser->path().front(); }, 5s));
    const FileNodePtr liveRoot = browser->root();
    const int64_t firstSize = liveRoot->size();
    const int refreshes = browser->treeRefreshCount();
    ASSERT_TRUE(spinUntil([&] { return browser && browser->columnCount() >= 2; }, 60s))
        << "the selected folder's children arrive in the next column";
    ASSERT_TRUE(spinUntil([&] { return browser && liveRoot->size() > firstSize; }, 30s));
    ASSERT_TRUE(spinUntil([&] { return browser && browser->treeRefreshCount() > refreshes + 3; }, 30s));
    EXPECT_TRUE(spinUntil([&] {
        return browser && browser->columnCount() >= 2
               && browser->column(1)->rows().items() == browser->path().front()->children();
    }, 5s)) << "the column shows the folder's current children";
    EXPECT_TRUE(grab(QStringLiteral("live")));

    // The banner dragged out of the way, a click on the largest folder, then
    // keys, during the scan; the browser survives every progress publish.
    EXPECT_FALSE(browser->isAncestorOf(QApplication::focusWidget())) << "the sidebar keeps the keyboard";
    auto *panel = qobject_cast<LiveScanProgressBanner *>(banner);
    ASSERT_NE(panel, nullptr);
    Pointer pointer(window.get());
    pointer.drag(pointer.centreOf(panel->titleLabel()), {{0, 20}, {200, 150}, {380, 260}});
    ASSERT_TRUE(spinUntil([&] {
        return browser && browser->column(0)->rows().nodeAt(0)->children().size() >= 2;
    }, 30s));
    ColumnListView *c0 = browser->column(0);
    pointer.drag(pointer.inWindow(c0->viewport(), c0->visualRect(c0->rows().index(0)).center()), {});
    ASSERT_EQ(browser->path().size(), 1u);
    EXPECT_EQ(vm->selectedNode(), browser->path().front()) << "a click publishes at once";
    EXPECT_TRUE(c0->hasFocus());
    ASSERT_TRUE(spinUntil([&] { return browser && browser->columnCount() >= 2
                                       && browser->column(1)->rows().items().size() >= 2; }, 10s));
    key(browser, Qt::Key_Right);
    key(browser, Qt::Key_Down);
    ASSERT_TRUE(isScanningPane(vm->state())) << "the scan ended too early for this test";
    EXPECT_EQ(browser->focusedDepth(), 1);
    ASSERT_EQ(browser->path().size(), 2u);
    const FileNodePtr chosen = browser->path().back();
    ASSERT_TRUE(spinUntil([&] { return vm->selectedNode() == chosen; }, 5s));
    spinUntil([] { return false; }, 500ms);
    EXPECT_EQ(live->browser(), browser.data()) << "progress publishes keep the browser";
    EXPECT_EQ(browser->path().back(), chosen);
    EXPECT_TRUE(grab(QStringLiteral("live_keys")));

    // Stopped: no rclone left, the browser of the stopped tree goes.
    pointer.drag(pointer.centreOf(panel->panelStopButton()), {});
    ASSERT_TRUE(spinUntil([&] { return !isScanningPane(vm->state()); }, 20s));
    EXPECT_TRUE(spinUntil([] { return rcloneChildren().isEmpty(); }, 10s)) << rcloneChildren().join('\n').toStdString();
    runDeferredDeletes();
    EXPECT_FALSE(browser);
}

TEST_F(BrowserWindow, AFinishedLocalTreeIsWalkedResizedAndPreviewed)
{
    // Three levels: Projects/dirN/subM/fileK.bin. Sizes grow with N, M and K
    // in whole blocks, since the scan counts the blocks a file takes.
    sandbox.makeDir(QStringLiteral("Projects"));
    for (int d = 0; d < 5; ++d)
        for (int s = 0; s < 3; ++s)
            for (int f = 0; f < 4; ++f)
                sandbox.writeFile(QStringLiteral("Projects/dir%1/sub%2/file%3.bin").arg(d).arg(s).arg(f),
                                  QByteArray(4096 * (1 + f + 4 * (s + 3 * d)) - 1, 'x'));
    open("[disk]\ntype = local\n");
    clickSidebarAccount(window->sidebar(), QStringLiteral("disk"));
    ASSERT_TRUE(spinUntil([&] { return vm->showLocalVolumePicker(); }));
    vm->confirmLocalDiskScan(QStringLiteral("disk"), sandbox.path(QStringLiteral("Projects")));
    ASSERT_TRUE(spinUntil([&] { return isDonePane(vm->state()); }, 60s));
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<TreeDetailView *>(shown()) != nullptr; }));
    auto *b = qobject_cast<TreeDetailView *>(shown());
    const FileNodePtr root = std::get<PaneDone>(vm->state()).root;
    EXPECT_EQ(b->root(), root);
    // Its first child is selected once it is on screen.
    ASSERT_TRUE(spinUntil([&] { return !b->path().empty(); }, 5s));
    ASSERT_EQ(b->path().size(), 1u);
    EXPECT_EQ(b->path().front()->name(), "dir4") << "the largest folder first";
    ASSERT_TRUE(spinUntil([&] { return vm->selectedNode() == b->path().front(); }, 5s));
    EXPECT_TRUE(grab(QStringLiteral("local_done")));

    // The sidebar the account was picked in keeps the keyboard; a click on
    // the first column's row hands it to the browser.
    EXPECT_FALSE(b->isAncestorOf(QApplication::focusWidget()));
    Pointer pointer(window.get());
    ColumnListView *c0 = b->column(0);
    pointer.drag(pointer.inWindow(c0->viewport(), c0->visualRect(c0->rows().index(0)).center()), {});
    EXPECT_TRUE(c0->hasFocus());

    // Down, Right, Right: a file three levels down, in the third column.
    key(b, Qt::Key_Down);
    key(b, Qt::Key_Right);
    key(b, Qt::Key_Right);
    ASSERT_EQ(b->path().size(), 3u);
    EXPECT_EQ(b->path()[0]->name(), "dir3");
    EXPECT_EQ(b->path()[1]->name(), "sub2");
    EXPECT_EQ(b->path()[2]->name(), "file3.bin");
    EXPECT_EQ(b->columnCount(), 3);
    EXPECT_TRUE(b->column(2)->hasFocus());
    ASSERT_TRUE(spinUntil([&] { return vm->selectedNode() == b->path().back(); }, 5s));
    EXPECT_EQ(b->previewPanel()->texts().name, "file3.bin");
    EXPECT_TRUE(grab(QStringLiteral("local_keys")));

    // A resize drag on the first splitter.
    pointer.drag(pointer.centreOf(b->splitter(0)), {{30, 0}, {120, 4}});
    EXPECT_EQ(b->columnWidth(0), 380);
    EXPECT_EQ(b->column(0)->width(), 380);
    spinUntil([] { return false; }, 400ms);
    EXPECT_TRUE(grab(QStringLiteral("local_resized")));

    // The preview hidden, kept hidden by keys, shown by a click.
    pointer.drag(pointer.centreOf(b->previewPanel()->closeButton()), {});
    ASSERT_TRUE(spinUntil([&] { return !b->previewPane()->isVisible(); }, 2s));
    key(b, Qt::Key_Up);
    spinUntil([] { return false; }, 300ms);
    EXPECT_FALSE(b->previewPane()->isVisible());
    EXPECT_TRUE(grab(QStringLiteral("local_preview_hidden")));
    // Column 1 stands at the leading edge now (the focus is in column 2).
    ColumnListView *c1 = b->column(1);
    ASSERT_GE(c1->geometry().left(), b->strip()->horizontalScrollBar()->value());
    pointer.drag(pointer.inWindow(c1->viewport(), c1->visualRect(c1->rows().index(0)).center()), {});
    ASSERT_EQ(b->path().size(), 2u);
    EXPECT_EQ(b->path().back()->name(), "sub2");
    EXPECT_EQ(vm->selectedNode(), b->path().back()) << "a click publishes at once";
    ASSERT_TRUE(spinUntil([&] { return b->previewPane()->isVisible() && b->previewPane()->width() == 281; }, 2s));
    EXPECT_EQ(b->previewPanel()->texts().largest.size(), 4u);
    EXPECT_TRUE(grab(QStringLiteral("local_preview_shown")));
}
