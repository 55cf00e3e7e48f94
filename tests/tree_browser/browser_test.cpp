// The column browser offscreen over a recording host: the 80 ms publish of key
// moves against a click's immediate one, a tree growing from an empty root,
// columns shrinking under the keyboard column, splitter drags, the scroll to
// the focused column, the preview pane's hide and show, and a fresh browser
// for every root in the detail area.
#include "BrowserTestTree.h"

#include "ContentView/DetailArea.h"
#include "ContentView/LiveScanDetail.h"
#include "TreeDetailView/ColumnListModel.h"
#include "TreeDetailView/ColumnListView.h"
#include "TreeDetailView/ColumnResizeSplitter.h"
#include "TreeDetailView/PreviewPanel.h"
#include "TreeDetailView/TreeDetailView.h"
#include "kit/MiddleElidedLabel.h"
#include "tree/TreeChangeNotifier.h"

#include "../progress/ProgressTestSupport.h"
#include "support/EventLoop.h"
#include "support/FakeTreeBrowserHost.h"
#include "support/FakeViewModel.h"
#include "support/MessageCapture.h"
#include "support/QtPrinters.h"
#include "support/RecordingPlatformServices.h"
#include "support/ScopedEnv.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace mt;
using namespace std::chrono_literals;
using mt::test::BrowserTree;
using mt::test::spinUntil;
using ::testing::ElementsAre;

// Fixture holding the fake host, the recording services and one browser for a test. Tests send
// mouse and key events to the browser, then read its path, columns and preview, and the host's
// list of select calls, which shows when a selection was published. Delayed publishes, tree
// refreshes and strip scrolls finish on the event loop, so a test has to spin it before it can see
// their result.
class BrowserTest : public ::testing::Test {
protected:
    // The account is set before a browser exists, so the only account change a browser meets is
    // one that a test makes itself.
    void SetUp() override { host.setActiveProvider(QStringLiteral("disk"), QStringLiteral("local")); }
    // Destroys the browser while the host and services it was given still exist, then flushes
    // deferred deletes so that no widget of one test lives on into the next.
    void TearDown() override
    {
        browser.reset();
        mt::test::runDeferredDeletes();
    }

    // Replaces the fixture's browser and returns once its window is exposed. The exposure check is
    // an EXPECT because a failing ASSERT returns void, which does not compile in a function
    // returning a reference.
    TreeDetailView &show(FileNodePtr root, QSize size = QSize(1200, 500))
    {
        browser = std::make_unique<TreeDetailView>(std::move(root), host, services);
        browser->resize(size);
        browser->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
        return *browser;
    }
    // Sends the key to the widget that holds the focus, as a keyboard would. With no focus widget,
    // as when no window is active, the key goes to column 0.
    void key(Qt::Key k)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : browser->column(0);
        QTest::keyClick(target, k);
    }
    // An item view takes mouse events through its viewport and visualRect is in viewport
    // coordinates, so the click is aimed there and not at the view.
    void clickRow(int depth, int row)
    {
        ColumnListView *c = browser->column(depth);
        QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, c->visualRect(c->rows().index(row)).center());
    }
    // The condition is never true, so the event loop runs for the whole time. Timers keep firing
    // meanwhile, which a plain sleep would prevent; tests use this to show that something does not
    // happen.
    void wait(std::chrono::milliseconds ms) { spinUntil([] { return false; }, ms); }

    mt::test::FakeTreeBrowserHost host;
    mt::test::RecordingPlatformServices services;
    std::unique_ptr<TreeDetailView> browser;
};

TEST_F(BrowserTest, OpensWithTheLargestChildSelectedAndPublished)
{
    BrowserTree t;
    TreeDetailView &b = show(t.root);
    EXPECT_THAT(b.path(), ElementsAre(t.photos));
    EXPECT_THAT(host.selectCalls(), ElementsAre(t.photos)) << "published at once";
    ASSERT_EQ(b.columnCount(), 2);
    EXPECT_EQ(b.column(0)->objectName(), "column-0");
    EXPECT_EQ(b.column(0)->selection(), t.photos);
    EXPECT_TRUE(b.column(0)->hasNextColumn());
    EXPECT_EQ(b.column(1)->rows().items(), t.photos->children());
    // The path has one entry, so only column 0 has a selection; column 1 is open merely because
    // Photos has children.
    EXPECT_EQ(b.column(1)->selection(), nullptr);
    EXPECT_EQ(b.keyboardColumn(), 0);
    // A widget holds the focus only inside an active window, so without one this check passes and
    // says nothing about focus.
    EXPECT_TRUE(b.column(0)->hasFocus() || !QApplication::activeWindow());
    EXPECT_TRUE(b.previewPane()->isVisible());
    EXPECT_EQ(b.previewPanel()->node(), t.photos);
}

TEST_F(BrowserTest, KeysPublishOnce80msAfterTheLastAndAClickAtOnce)
{
    // Ten files of 1000 bytes each. The first is selected on opening, so five Downs end on child
    // 5.
    FileNodePtr root = mt::test::folder(QStringLiteral("r"), 10000, mt::test::manyFiles(10, 1000));
    TreeDetailView &b = show(root);
    ASSERT_EQ(host.selectCalls().size(), 1u);

    QElapsedTimer sinceLast;
    // The four 30 ms waits put the last key about 120 ms after the first. A delay counted from the
    // first key would therefore publish inside this loop; only one restarted by each key leaves
    // the count at 1.
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            wait(30ms);
        // Started before the key is sent, so the time read later covers at least the span since
        // the browser handled that key.
        sinceLast.start();
        key(Qt::Key_Down);
    }
    EXPECT_EQ(b.path().back(), root->children()[5]);
    EXPECT_EQ(host.selectCalls().size(), 1u) << "no key publishes at once";
    ASSERT_TRUE(spinUntil([&] { return host.selectCalls().size() > 1; }, 2s));
    EXPECT_GE(sinceLast.elapsed(), TreeDetailView::kPublishDelayMs);
    // Longer than the publish delay, so a second publish still under way would have arrived before
    // the count is taken.
    wait(150ms);
    ASSERT_EQ(host.selectCalls().size(), 2u) << "five keys, one publish";
    EXPECT_EQ(host.selectCalls().back(), root->children()[5]);

    // Two keys, then a click 30 ms later: the click's node at once, and the
    // keys' publish never comes.
    key(Qt::Key_Down);
    wait(30ms);
    key(Qt::Key_Down);
    // Still well inside the 80 ms, so the keys' publish is waiting when the click comes.
    wait(30ms);
    EXPECT_TRUE(b.publishPending());
    clickRow(0, 2);
    ASSERT_EQ(host.selectCalls().size(), 3u);
    EXPECT_EQ(host.selectCalls().back(), root->children()[2]);
    EXPECT_FALSE(b.publishPending());
    // Gives a publish that the click failed to cancel time to show up as a fourth call.
    wait(200ms);
    EXPECT_EQ(host.selectCalls().size(), 3u);
    EXPECT_THAT(b.path(), ElementsAre(root->children()[2]));
}

TEST_F(BrowserTest, ArrowKeysWalkTheTreeAndKeepFocusOnTheFocusedColumn)
{
    BrowserTree t;
    TreeDetailView &b = show(t.root);
    key(Qt::Key_Down); // Music
    // Right moves into Music's column and selects its first child there, so the path grows by one
    // entry and the focused depth goes from 0 to 1.
    key(Qt::Key_Right);
    EXPECT_THAT(b.path(), ElementsAre(t.music, t.album));
    EXPECT_EQ(b.focusedDepth(), 1);
    EXPECT_EQ(b.keyboardColumn(), 1);
    key(Qt::Key_Right);
    EXPECT_THAT(b.path(), ElementsAre(t.music, t.album, t.track));
    EXPECT_EQ(b.columnCount(), 3) << "a file opens no column";
    EXPECT_EQ(b.keyboardColumn(), 2);
    key(Qt::Key_Right);
    EXPECT_EQ(b.focusedDepth(), 2) << "Right on a file changes nothing";
    key(Qt::Key_Left);
    EXPECT_THAT(b.path(), ElementsAre(t.music, t.album));
    EXPECT_EQ(b.focusedDepth(), 1);
    // The column stays, since Album is still selected and has children, but its own selection went
    // when Left cut the path.
    EXPECT_EQ(b.column(2)->selection(), nullptr);
    key(Qt::Key_Left);
    // The Left before this one already reached depth 0, so this one has nothing to do: the path
    // keeps Music.
    key(Qt::Key_Left);
    EXPECT_THAT(b.path(), ElementsAre(t.music));
    EXPECT_EQ(b.focusedDepth(), 0);
    key(Qt::Key_Up);
    // The first Up reaches Photos, the top row; the second checks that the selection stays there.
    key(Qt::Key_Up);
    EXPECT_THAT(b.path(), ElementsAre(t.photos)) << "no wrap-around";
    ASSERT_TRUE(spinUntil([&] { return host.selectedNode() == t.photos; }, 2s));
}

TEST_F(BrowserTest, AGrowingTreeFromAnEmptyRootIsFollowedOncePerTurn)
{
    // An empty folder stands for a scan that has found nothing yet: one empty column, no
    // selection, no preview and nothing published.
    FileNodePtr root = mt::test::folder(QStringLiteral("live"), 0);
    TreeDetailView &b = show(root);
    ASSERT_TRUE(root->isPublished()) << "the browser publishes the tree it shows";
    EXPECT_EQ(b.columnCount(), 1);
    EXPECT_EQ(b.column(0)->rows().rowCount(), 0);
    EXPECT_TRUE(b.path().empty());
    EXPECT_FALSE(b.previewPane()->isVisible());
    EXPECT_TRUE(host.selectCalls().empty());

    // A scanner's merge: many changes in one turn.
    FileNodePtr docs = FileNode::create(QStringLiteral("Docs"), QStringLiteral("/Docs"), true, 0, {}, {}, {}, {});
    root->appendChild(docs);
    docs->setParent(root);
    for (int i = 0; i < 50; ++i) {
        FileNodePtr f = FileNode::create(QStringLiteral("f%1").arg(i), QStringLiteral("/Docs/f%1").arg(i), false,
                                         1000 + i, {}, {}, {}, {});
        docs->addChild(f);
        f->setParent(docs);
    }
    // Sizes run from 1000 to 1049, and f49 is the largest, so it must head the column after
    // sorting.
    docs->sortImmediateChildren();
    root->setSize(docs->size());
    // Read after all the changes but before the event loop runs again. A refresh made during the
    // changes would already be in this number, so the later check for one more proves that they
    // were gathered into a single queued refresh.
    const int before = b.treeRefreshCount();
    ASSERT_TRUE(spinUntil([&] { return !b.path().empty(); }, 2s));
    EXPECT_EQ(b.treeRefreshCount(), before + 1) << "one refresh for the whole turn";
    EXPECT_THAT(b.path(), ElementsAre(docs));
    EXPECT_THAT(host.selectCalls(), ElementsAre(docs)) << "the first child is published at once";
    ASSERT_EQ(b.columnCount(), 2);
    EXPECT_EQ(b.column(1)->rows().items().size(), 50u);
    EXPECT_EQ(b.column(1)->rows().items().front()->name(), "f49");
    EXPECT_TRUE(b.previewPane()->isVisible());

    // More arrives: the columns show the current children of the stored nodes.
    FileNodePtr late = FileNode::create(QStringLiteral("late"), QStringLiteral("/Docs/late"), false, 9999, {}, {}, {}, {});
    docs->addChild(late);
    late->setParent(docs);
    // With 9999 bytes the new file outranks f49, so the column has to show the new order as well
    // as the new count.
    docs->sortImmediateChildren();
    ASSERT_TRUE(spinUntil([&] { return b.column(1)->rows().items().size() == 51; }, 2s));
    EXPECT_EQ(b.column(1)->rows().items().front(), late);
    // Fact 1 is the item count, here 50 + 1; the preview follows the growth of its node too.
    EXPECT_EQ(b.previewPanel()->texts().facts.at(1).value, "51");
    EXPECT_THAT(b.path(), ElementsAre(docs)) << "growth never moves the selection";
}

TEST_F(BrowserTest, ColumnsShrinkingUnderTheKeyboardColumnMoveItToTheLastColumn)
{
    // A chain a/b/c/d/e.txt: five columns with the focus in the deepest.
    FileNodePtr e = mt::test::file(QStringLiteral("e.txt"), 5);
    FileNodePtr d = mt::test::folder(QStringLiteral("d"), 5, {e});
    FileNodePtr c = mt::test::folder(QStringLiteral("c"), 5, {d});
    FileNodePtr bb = mt::test::folder(QStringLiteral("b"), 5, {c});
    FileNodePtr a = mt::test::folder(QStringLiteral("a"), 5, {bb});
    FileNodePtr root = mt::test::folder(QStringLiteral("r"), 5, {a});
    TreeDetailView &b = show(root);
    // The path starts as a with depth 0. Four Rights add b, c, d and e and bring the depth to 4.
    // The columns list the children of root, a, b, c and d, which makes five.
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Right);
    ASSERT_EQ(b.columnCount(), 5);
    ASSERT_EQ(b.keyboardColumn(), 4);
    // A rescan prunes c's children: columns 3 and 4 go.
    c->setChildren({});
    // An empty folder opens no column, so only those of root, a and b remain, and the keyboard
    // column falls from 4 to 2.
    ASSERT_TRUE(spinUntil([&] { return b.columnCount() == 3; }, 2s));
    EXPECT_EQ(b.keyboardColumn(), 2);
    EXPECT_EQ(b.focusedDepth(), 4) << "the focused depth stays with the path";
    EXPECT_THAT(b.path(), ElementsAre(a, bb, c, d, e)) << "the pruned nodes stay held";
    EXPECT_EQ(b.previewPanel()->node(), e);
    EXPECT_EQ(b.previewPanel()->texts().name, "e.txt");
}

TEST_F(BrowserTest, SplitterDragsClampTheColumnWidth)
{
    BrowserTree t;
    TreeDetailView &b = show(t.root);
    ColumnResizeSplitter *s0 = b.splitter(0);
    EXPECT_EQ(b.column(0)->width(), 260);
    EXPECT_EQ(s0->toolTip(), "Drag to resize column");
    EXPECT_EQ(s0->cursor().shape(), Qt::SplitHCursor);
    mt::test::Pointer pointer(&b);
    // The drags start from the splitter's centre, which moves with each width change; that is why
    // later drags ask for it again.
    const QPoint grip = pointer.centreOf(s0);
    pointer.drag(grip, {{40, 0}});
    EXPECT_EQ(b.column(0)->width(), 300);
    EXPECT_EQ(b.splitter(0)->geometry().left(), 300) << "the splitter moves with the column edge";
    // The splitter is 8 pixels wide, so the next column starts at 300 + 8.
    EXPECT_EQ(b.column(1)->geometry().left(), 308);
    // The start width is held only during a drag. Were it left set, the next drag could count from
    // an old width.
    EXPECT_FALSE(s0->widthAtDragStart());
    // The second drag starts from the width the first left.
    pointer.drag(pointer.centreOf(s0), {{500, 0}});
    // 300 + 500 would be 800, so the upper limit of 640 applies. The next drag gives 640 - 600 =
    // 40, which is raised to the lower limit of 140.
    EXPECT_EQ(b.columnWidth(0), 640);
    pointer.drag(pointer.centreOf(s0), {{-600, 0}});
    EXPECT_EQ(b.columnWidth(0), 140);
    EXPECT_EQ(b.column(0)->width(), 140);
    // The last column has its splitter too.
    ColumnResizeSplitter *last = b.splitter(b.columnCount() - 1);
    pointer.drag(pointer.centreOf(last), {{-60, 0}});
    EXPECT_EQ(b.columnWidth(b.columnCount() - 1), 200);
}

TEST_F(BrowserTest, TheStripScrollsOnce48msAfterTheLastFocusChange)
{
    // A chain six folders deep.
    FileNodePtr node = mt::test::file(QStringLiteral("leaf"), 1);
    for (int i = 5; i >= 0; --i)
        node = mt::test::folder(QStringLiteral("d%1").arg(i), 1, {node});
    FileNodePtr root = mt::test::folder(QStringLiteral("r"), 1, {node});
    TreeDetailView &b = show(root, QSize(700, 400));
    // Lets the scroll work of opening settle first, so that the log started below holds only what
    // the keys cause.
    wait(50ms);
    EXPECT_EQ(b.strip()->horizontalScrollBar()->value(), 0);

    mt::test::ScopedEnv env;
    // The number of scrolls is read from the trace messages, so tracing and debug output must both
    // be on before the first key.
    env.set("MARBLETHORNE_TREE_TRACE", "1");
    mt::test::MessageCapture log(nullptr, QStringLiteral("*.debug=true"));
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Right); // within a few ms
    ASSERT_EQ(b.focusedDepth(), 4);
    EXPECT_TRUE(b.horizontalScrollPending());
    ASSERT_TRUE(spinUntil([&] { return !b.horizontalScrollPending(); }, 1s));
    // The cleared flag is not taken as the end of the movement. The wait covers the scroll time
    // and a margin before the bar's value is read, and lets a second scroll show up in the log.
    wait(TreeDetailView::kHorizontalScrollMs * 1ms + 100ms);
    QStringList scrolls;
    for (const QString &m : log.captured())
        if (m.contains(QLatin1String("scrollHorizontal")))
            scrolls << m;
    ASSERT_EQ(scrolls.size(), 1) << scrolls.join('\n').toStdString();
    EXPECT_TRUE(scrolls.front().startsWith("TreeDetail scrollHorizontal scrollTo(column-3) leading"));
    // Focus in column 4 puts column 3, its parent, at the leading edge. Three columns of 260
    // pixels with their 8 pixel splitters lie before it, so the target is 804.
    EXPECT_EQ(b.horizontalScrollTarget(), 3 * (260 + 8));
    EXPECT_EQ(b.strip()->horizontalScrollBar()->value(), 3 * (260 + 8));

    // Back to column 1: column 0 at the leading edge.
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Left);
    ASSERT_TRUE(spinUntil([&] { return b.strip()->horizontalScrollBar()->value() == 0; }, 2s));
}

TEST_F(BrowserTest, ThePreviewHidesUntilTheNextClick)
{
    BrowserTree t;
    TreeDetailView &b = show(t.root);
    PreviewPanel *panel = b.previewPanel();
    EXPECT_EQ(b.previewPane()->width(), 281);
    EXPECT_EQ(panel->texts().name, "Photos");
    QStringList facts;
    for (const auto &f : panel->texts().facts)
        facts << f.label + "=" + f.value;
    EXPECT_EQ(facts.join(','), "Size=6 KB,Items=2");
    EXPECT_TRUE(panel->largestSection()->isVisible());
    EXPECT_EQ(panel->closeButton()->toolTip(), "Hide preview (click an item to show again)");

    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(b.previewPaneVisible());
    // The visible flag changes with the click, but the pane itself disappears later, so the widget
    // needs the event loop.
    ASSERT_TRUE(spinUntil([&] { return !b.previewPane()->isVisible(); }, 1s));
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    // Longer than the publish delay, so this covers the keys' delayed publish as well as the keys
    // themselves.
    wait(300ms);
    EXPECT_FALSE(b.previewPane()->isVisible()) << "keys keep it hidden";

    clickRow(0, 2); // notes.txt
    EXPECT_TRUE(b.previewPaneVisible());
    EXPECT_TRUE(b.previewPane()->isVisible());
    // The pane is visible straight after the click but may still be growing, so its full width is
    // waited for.
    ASSERT_TRUE(spinUntil([&] { return b.previewPane()->width() == 281; }, 1s));
    EXPECT_EQ(panel->node(), t.notes);
    EXPECT_EQ(panel->texts().facts.size(), 1u) << "a file without kind or date: its size only";
    EXPECT_FALSE(panel->largestSection()->isVisible());
}

TEST_F(BrowserTest, AnAccountChangeShowsThePreviewAndCancelsThePublish)
{
    BrowserTree t;
    TreeDetailView &b = show(t.root);
    // Hides the preview first; otherwise the check that the account change shows it would pass
    // without any effect.
    QTest::mouseClick(b.previewPanel()->closeButton(), Qt::LeftButton);
    key(Qt::Key_Down);
    ASSERT_TRUE(b.publishPending());
    host.setActiveProvider(QStringLiteral("other"), QStringLiteral("drive"));
    EXPECT_FALSE(b.publishPending());
    EXPECT_TRUE(b.previewPaneVisible());
    EXPECT_THAT(b.path(), ElementsAre(t.music)) << "the path stays";
    // Outlasts the cancelled delay. The single call left is the one made on opening, so Music
    // never reached the host.
    wait(150ms);
    EXPECT_EQ(host.selectCalls().size(), 1u);
}

TEST_F(BrowserTest, ALongNameTakesThreeLinesCutInTheMiddle)
{
    const QString name = QString(300, QLatin1Char('x')) + QStringLiteral("END");
    FileNodePtr root = mt::test::folder(QStringLiteral("r"), 5, {mt::test::file(name, 5)});
    TreeDetailView &b = show(root);
    const QStringList lines = b.previewPanel()->nameLines();
    ASSERT_EQ(lines.size(), 3);
    // The ellipsis and the end of the name share the third line, so the cut removes characters
    // from the middle and a file's ending stays readable.
    EXPECT_TRUE(lines[2].contains(QChar(0x2026))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith("END"));
}

TEST_F(BrowserTest, OutsideNamesShowAsTheirCharacters)
{
    const QString markup = QStringLiteral("<img src=x><b>bold</b>");
    FileNodePtr inner = mt::test::file(markup, 50);
    FileNodePtr box = mt::test::folder(QStringLiteral("<i>box</i>"), 50, {inner});
    TreeDetailView &b = show(mt::test::folder(QStringLiteral("r"), 50, {box}));
    PreviewPanel *panel = b.previewPanel();
    EXPECT_EQ(panel->nameLines().join(QString()), "<i>box</i>");
    // A label that detects its format would render such a name as markup and hide the tags. The
    // search covers nested labels too, so one added to the panel later is checked as well.
    for (QLabel *label : panel->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    auto *item = panel->largestSection()->findChild<MiddleElidedLabel *>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), markup);
}

// Uses its own window in place of the fixture, because the focus must start in a widget outside
// the browser. The host, services and tree are declared before the window and so outlive the
// browser, which the window deletes as its child.
TEST(BrowserFocus, TabIntoTheBrowserLandsInTheFocusedColumn)
{
    mt::test::FakeTreeBrowserHost host;
    mt::test::RecordingPlatformServices services;
    BrowserTree t;
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    layout->addWidget(before);
    before->setFocus();
    window.resize(1200, 500);
    window.show();
    window.activateWindow();
    // Focus checks mean something only in an active window, so the test stops here if it cannot
    // get one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *b = new TreeDetailView(t.root, host, services, &window);
    layout->addWidget(b, 1);
    // Runs whatever the new browser has queued, so a delayed grab of the focus would show in the
    // next check.
    mt::test::drainEvents();
    EXPECT_TRUE(before->hasFocus()) << "the browser takes no focus from another part of the window";
    // The keys are passed in directly because the keyboard is in the line edit. They lead over
    // Music and Album to the track at depth 2, which must not pull the focus in.
    b->handleKey(Qt::Key_Down);
    b->handleKey(Qt::Key_Right);
    b->handleKey(Qt::Key_Right);
    ASSERT_EQ(b->focusedDepth(), 2);
    EXPECT_TRUE(before->hasFocus());
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(spinUntil([&] { return b->column(2)->hasFocus(); }, 1s));
    EXPECT_EQ(b->keyboardColumn(), 2);
    mt::test::runDeferredDeletes();
}

// The detail area makes a fresh browser per root and between the live and
// the finished tree; none shows anything of a previous tree.
TEST(BrowserInDetailArea, EveryRootGetsAFreshBrowser)
{
    mt::test::FakeViewModel vm;
    mt::test::RecordingPlatformServices services;
    DetailArea area(&vm, &services);
    area.resize(1000, 600);
    area.show();
    BrowserTree a;
    const ScanProgress progress{ScanStage::listing(QStringLiteral("x")), 1, 1, 1};
    vm.setState(PaneScanning{progress, a.root});
    mt::test::drainEvents();
    auto *live = qobject_cast<LiveScanDetail *>(area.current());
    ASSERT_NE(live, nullptr);
    // A QPointer turns null when its object is deleted, so it can tell at the end whether the
    // first browser is really gone.
    QPointer<TreeDetailView> liveBrowser = qobject_cast<TreeDetailView *>(live->browser());
    ASSERT_TRUE(liveBrowser);
    EXPECT_EQ(liveBrowser->root(), a.root);
    // Moves off the initial selection. A recreated browser would start at Photos again, so finding
    // Music later proves that this one was kept.
    liveBrowser->handleKey(Qt::Key_Down);
    vm.setState(PaneScanning{progress, a.root});
    mt::test::drainEvents();
    EXPECT_EQ(live->browser(), liveBrowser.data()) << "progress never recreates the browser";
    EXPECT_THAT(liveBrowser->path(), ElementsAre(a.music));

    // Another growing root: a new browser.
    BrowserTree b;
    vm.setState(PaneScanning{progress, b.root});
    mt::test::drainEvents();
    auto *second = qobject_cast<TreeDetailView *>(live->browser());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, liveBrowser.data());
    EXPECT_THAT(second->path(), ElementsAre(b.photos));

    // Done over the same tree: fresh again, starting from the first child.
    vm.setState(PaneDone{b.root, {}, {}});
    mt::test::drainEvents();
    auto *done = qobject_cast<TreeDetailView *>(area.current());
    ASSERT_NE(done, nullptr);
    EXPECT_NE(done, second);
    EXPECT_THAT(done->path(), ElementsAre(b.photos));

    // Another finished tree: nothing of b.
    BrowserTree c;
    // Leaves a path of Music and Album in the old browser, so that a selection or column carried
    // over to the next tree would be noticed.
    done->handleKey(Qt::Key_Down);
    done->handleKey(Qt::Key_Right);
    vm.setState(PaneDone{c.root, {}, {}});
    mt::test::drainEvents();
    auto *other = qobject_cast<TreeDetailView *>(area.current());
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, done);
    EXPECT_THAT(other->path(), ElementsAre(c.photos));
    for (int d = 0; d < other->columnCount(); ++d)
        for (const FileNodePtr &item : other->column(d)->rows().items())
            EXPECT_NE(item->parent(), b.music) << "no column of the previous tree";
    EXPECT_EQ(other->column(0)->rows().items(), c.root->children());
    EXPECT_EQ(other->previewPanel()->node(), c.photos);
    // Replaced widgets may still be waiting for their deferred delete, so that is flushed before
    // the pointer is checked.
    mt::test::runDeferredDeletes();
    EXPECT_FALSE(liveBrowser);
}

} // namespace
