// One browser column offscreen, with a recording host and recording desktop
// services: what reaches the browser from keys and clicks, the tail row's
// reveals, the scroll to the selection, the name chip, what the rows draw,
// and the shared keyboard column.
#include "ColumnTestTree.h"

#include "TreeDetailView/ColumnListView.h"
#include "TreeDetailView/ColumnRow.h"
#include "TreeDetailView/ColumnRowDelegate.h"
#include "TreeDetailView/ColumnRowLayoutMetrics.h"
#include "TreeDetailView/HoverNameChip.h"
#include "TreeDetailView/KeyboardColumnFocus.h"
#include "kit/Palette.h"
#include "kit/TextStyle.h"

#include "support/EventLoop.h"
#include "support/FakeTreeBrowserHost.h"
#include "support/MessageCapture.h"
#include "support/QtPrinters.h"
#include "support/RecordingPlatformServices.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace {

using namespace mt;
using mt::test::file;
using mt::test::files;
using mt::test::folder;
using mt::test::manyFiles;
using ::testing::ElementsAre;

// Drives a real ColumnListView with synthetic keys, clicks and pointer moves. The column only
// reports input, through arrowKeyPressed and selectionWritten or a call to the services; its own
// selection changes when the owner calls setSelection(). The tests play that owner, so a click is
// often followed by such a call. Fades, colour changes and the delayed scroll run on timers, so
// those tests wait with a time limit and check intermediate states only if the clock shows there
// is still time.
class ColumnListViewTest : public ::testing::Test {
protected:
    // The account is not a local disk, so opening a row lands in services.openedUrls. The row's
    // name ends the URL and tells which row was opened.
    void SetUp() override
    {
        host.setActiveProvider(QStringLiteral("gdrive"), QStringLiteral("drive"));
        host.setWebURL([](const FileNode &node) {
            return std::optional<QUrl>(QUrl(QStringLiteral("https://drive.example/") + node.name()));
        });
    }

    // Replaces the column of an earlier call, so a reference from that call, or to anything inside
    // that column, is dead afterwards. The window has to be exposed before the row positions can
    // be relied on.
    ColumnListView &makeColumn(std::vector<FileNodePtr> items, FileNodePtr selection = {}, bool hasNext = false,
                               QSize size = QSize(300, 400), int depth = 0)
    {
        column = std::make_unique<ColumnListView>(
            depth, ColumnListView::Inputs{std::move(items), std::move(selection), hasNext}, host, services, focus);
        column->resize(size);
        column->show();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so work
        // only in functions that return void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(column.get()));
        return *column;
    }

    // The centre of a row in viewport coordinates.
    QPoint rowCentre(int row) const { return column->visualRect(column->rows().index(row)).center(); }

    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(column->viewport(), Qt::LeftButton, modifiers, rowCentre(row));
    }

    // The pointer resting over a point of the viewport.
    void hover(QWidget *viewport, QPoint pos)
    {
        // No button is held, so this is a pure hover. It is delivered directly and at once,
        // wherever the machine's real pointer is.
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), viewport->mapToGlobal(QPointF(pos)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
    }

    // Sends a key press and says whether the column accepted it.
    bool press(int key, Qt::KeyboardModifiers modifiers = {})
    {
        // A key event starts out accepted and QWidget's default handler ignores it, so the flag
        // afterwards tells whether the column used the key.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(column.get(), &event);
        return event.isAccepted();
    }

    test::FakeTreeBrowserHost host;
    test::RecordingPlatformServices services;
    KeyboardColumnFocus focus;
    // Declared last and so destroyed first, while the host, the services and the focus it was
    // given still exist.
    std::unique_ptr<ColumnListView> column;
};

TEST_F(ColumnListViewTest, ArrowKeysGoToTheBrowserAndCtrlDownOpensTheSelection)
{
    auto items = files({{"a", 300'000}, {"b", 200'000}, {"c", 100'000}});
    ColumnListView &list = makeColumn(items, items[1]);
    QSignalSpy arrows(&list, &ColumnListView::arrowKeyPressed);

    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool accepted;
        std::optional<Qt::Key> forwarded;
    };
    // Only Ctrl keeps an arrow from being forwarded, alone or with Shift; Alt, Shift and the
    // keypad flag make no difference. Unused keys have to stay unaccepted so that a parent or a
    // shortcut can still get them.
    const Case cases[] = {
        {Qt::Key_Down, {}, true, Qt::Key_Down},
        {Qt::Key_Up, {}, true, Qt::Key_Up},
        {Qt::Key_Left, {}, true, Qt::Key_Left},
        {Qt::Key_Right, {}, true, Qt::Key_Right},
        {Qt::Key_Down, Qt::AltModifier, true, Qt::Key_Down},      // Option-Down still moves
        {Qt::Key_Up, Qt::ShiftModifier, true, Qt::Key_Up},
        {Qt::Key_Down, Qt::KeypadModifier, true, Qt::Key_Down},
        {Qt::Key_Up, Qt::ControlModifier, false, std::nullopt},   // passed on unhandled
        {Qt::Key_Left, Qt::ControlModifier, false, std::nullopt},
        {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, false, std::nullopt},
        {Qt::Key_A, {}, false, std::nullopt},
        {Qt::Key_Return, {}, false, std::nullopt},
        {Qt::Key_PageDown, {}, false, std::nullopt},
    };
    for (const Case &c : cases) {
        // Signals of the previous case would otherwise be counted again, and arrows[0] would be
        // the wrong one.
        arrows.clear();
        EXPECT_EQ(press(c.key, c.modifiers), c.accepted) << c.key << " " << c.modifiers;
        if (c.forwarded) {
            ASSERT_EQ(arrows.size(), 1) << c.key;
            EXPECT_EQ(arrows[0][0].value<Qt::Key>(), *c.forwarded);
        } else {
            EXPECT_EQ(arrows.size(), 0) << c.key;
        }
    }
    EXPECT_TRUE(services.openedUrls.isEmpty());
    EXPECT_EQ(list.selection(), items[1]) << "keys never move the column's selection themselves";

    EXPECT_TRUE(press(Qt::Key_Down, Qt::ControlModifier));
    EXPECT_EQ(services.openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://drive.example/b"))});
    // The spy was last cleared before the final table entry, which forwards nothing, so an arrow
    // sent by Ctrl+Down would show here.
    EXPECT_EQ(arrows.size(), 0);

    list.setSelection(nullptr);
    // The key has to come back unaccepted and not be swallowed, and the count of opened pages
    // stays at one.
    EXPECT_FALSE(press(Qt::Key_Down, Qt::ControlModifier)) << "nothing selected: passed on";
    EXPECT_EQ(services.openedUrls.size(), 1);
}

TEST_F(ColumnListViewTest, ClicksWriteTheSelectionAndDoubleClicksOpen)
{
    auto items = files({{"a", 300'000}, {"b", 200'000}, {"c", 100'000}});
    ColumnListView &list = makeColumn(items, items[0]);
    QSignalSpy written(&list, &ColumnListView::selectionWritten);

    click(2);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0][0].value<FileNodePtr>(), items[2]);
    // If the column selected the row itself, it could disagree with a browser that refuses the
    // change.
    EXPECT_EQ(list.selection(), items[0]) << "the column waits for the browser's answer";

    list.setSelection(items[2]);
    click(2); // the selected row again: written again (the browser drops deeper columns)
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[1][0].value<FileNodePtr>(), items[2]);

    // Below the last row: "none", which the browser ignores.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(20, 300));
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written[2][0].value<FileNodePtr>(), nullptr);

    // The right button selects nothing.
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, rowCentre(1));
    EXPECT_EQ(written.size(), 3);

    // A double click, as the window system delivers it, writes its clicks
    // and opens the row's page once.
    QTest::mouseDClick(list.windowHandle(), Qt::LeftButton, {}, list.viewport()->mapTo(&list, rowCentre(1)));
    EXPECT_EQ(services.openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://drive.example/b"))});
    // How many writes a double click causes is left open; only the first of them is checked, and
    // it has to name row 1.
    ASSERT_GE(written.size(), 4);
    EXPECT_EQ(written[3][0].value<FileNodePtr>(), items[1]);
}

TEST_F(ColumnListViewTest, TheTailRowRevealsInBatchesOfAHundred)
{
    // Next to a 1 GB file the 230 small ones fold away, so the cut falls after the first item.
    std::vector<FileNodePtr> items = manyFiles(1, 1'000'000'000, QStringLiteral("huge"));
    std::vector<FileNodePtr> small = manyFiles(230, 10'000);
    items.insert(items.end(), small.begin(), small.end());
    ColumnListView &list = makeColumn(items);
    const ColumnListModel &rows = list.rows();
    ASSERT_EQ(rows.splitIndex(), 1);
    EXPECT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.data(rows.index(1), Qt::DisplayRole).toString(), QStringLiteral("230 smaller items"));
    EXPECT_EQ(rows.tailBytes(), 2'300'000);

    QSignalSpy written(&list, &ColumnListView::selectionWritten);
    // Each click hits the last row, which is the tail row each time. The counts are 1 + 100, 1 +
    // 200 and then 1 + 230, because the last batch has only 30 items left.
    for (auto [nodeRows, tail] : {std::pair{101, true}, {201, true}, {231, false}}) {
        click(rows.rowCount() - 1);
        EXPECT_EQ(rows.nodeRowCount(), nodeRows);
        EXPECT_EQ(rows.hasTailRow(), tail);
        EXPECT_EQ(rows.rowCount(), nodeRows + (tail ? 1 : 0));
    }
    EXPECT_EQ(rows.revealedCount(), 300);
    EXPECT_EQ(written.size(), 0) << "the tail row is no item";

    // The rows a click reveals fade in over 0.12 s; the others stay as they are.
    QElapsedTimer clock;
    clock.start();
    // One item fewer gives another count and so another key, which drops the earlier reveals. The
    // tail row is back at row 1 with 229 items behind it.
    list.setItems(std::vector<FileNodePtr>(items.begin(), items.end() - 1)); // a new key: folded again
    ASSERT_TRUE(rows.hasTailRow());
    click(rows.rowCount() - 1);
    const ColumnRowDelegate &delegate = list.rowDelegate();
    QTest::qWait(20);
    // On a slow machine the fade may be over by now, so the half-way check runs only while the
    // clock is well inside it. Rows 1 and 100 are the ends of the new batch.
    if (clock.elapsed() < 100) {
        EXPECT_LT(delegate.rowOpacity(1), 1.0);
        EXPECT_LT(delegate.rowOpacity(100), 1.0);
    }
    EXPECT_EQ(delegate.rowOpacity(0), 1.0);
    ASSERT_TRUE(test::spinUntil([&] { return delegate.rowOpacity(1) == 1.0; }, std::chrono::seconds(2)));
    // The clock started before the click, so it must show at least the full length of the fade
    // once the row is opaque.
    EXPECT_GE(clock.elapsed(), ColumnListView::kRevealFadeMs);

    // A double click on the tail row, the way the window system delivers it
    // (press, release, press, double click, release): the first click reveals
    // rows, the second lands on the first of them and selects it; nothing opens.
    list.setItems(std::vector<FileNodePtr>(items.begin(), items.end() - 2));
    // The double click below aims at row 1, which is the tail row only if the list has folded
    // again to one item.
    ASSERT_EQ(rows.nodeRowCount(), 1);
    written.clear();
    QTest::mouseDClick(list.windowHandle(), Qt::LeftButton, {}, list.viewport()->mapTo(&list, rowCentre(1)));
    EXPECT_EQ(rows.revealedCount(), 100);
    // Only the second click writes: the first one hit the tail row, which is no item. By the
    // second, row 1 holds items[1].
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0][0].value<FileNodePtr>(), items[1]);
    EXPECT_TRUE(services.openedUrls.isEmpty());
}

TEST_F(ColumnListViewTest, AKeyMoveOntoAHiddenItemRevealsIt)
{
    std::vector<FileNodePtr> items = manyFiles(1, 1'000'000'000, QStringLiteral("huge"));
    std::vector<FileNodePtr> small = manyFiles(300, 10'000);
    items.insert(items.end(), small.begin(), small.end());
    ColumnListView &list = makeColumn(items, items[0]);
    const ColumnListModel &rows = list.rows();
    ASSERT_EQ(rows.nodeRowCount(), 1);

    list.setSelection(items[1]); // Down from the last visible row: the first hidden item
    // The selection reveals no more than it needs: offset 0 lies in the first batch, offset 100 in
    // the second.
    EXPECT_EQ(rows.revealedCount(), 100);
    EXPECT_EQ(rows.rowOf(items[1].get()), 1);
    list.setSelection(items[101]); // hidden offset 100
    EXPECT_EQ(rows.revealedCount(), 200);
    EXPECT_EQ(rows.rowOf(items[101].get()), 101);
    list.setSelection(items[5]); // already shown: nothing more revealed, nothing folded again
    EXPECT_EQ(rows.revealedCount(), 200);

    // A new folder whose cut would hide the selection opens with it revealed.
    std::vector<FileNodePtr> other = manyFiles(1, 1'000'000'000, QStringLiteral("other"));
    other.insert(other.end(), small.begin(), small.end());
    // The selection is set before the items and the small nodes are shared by both lists, so
    // setItems() finds it again behind the new cut. Its hidden offset is 250, which takes three
    // batches.
    list.setSelection(small[250]);
    list.setItems(other);
    EXPECT_EQ(rows.revealedCount(), 300);
    EXPECT_GE(rows.rowOf(small[250].get()), 0);
}

TEST_F(ColumnListViewTest, ScrollsTheSelectionToTheMiddle56MsAfterItChanges)
{
    auto items = manyFiles(110, 50'000); // no tail: only 10 would hide
    // At 220 pixels the list is far too short for 110 rows, so it can scroll, and row 90 starts
    // out of view.
    ColumnListView &list = makeColumn(items, items[90], false, QSize(300, 220));
    QScrollBar *bar = list.verticalScrollBar();
    test::drainEvents();
    EXPECT_EQ(bar->value(), 0) << "the selection the column starts with is not scrolled to";

    QElapsedTimer clock;
    clock.start();
    list.setSelection(items[80]);
    list.setSelection(items[60]); // a second change cancels the first scroll
    // The scroll is delayed and not done inside setSelection(), so the bar cannot have moved
    // before the event loop runs.
    EXPECT_EQ(bar->value(), 0);
    ASSERT_TRUE(test::spinUntil([&] { return bar->value() != 0; }, std::chrono::seconds(2)));
    // The clock started before both changes, so this is a lower bound; the end position below
    // tells that the second one won.
    EXPECT_GE(clock.elapsed(), ColumnListView::kScrollToSelectionDelayMs);
    const QRect rowRect = list.visualRect(list.rows().index(60));
    // One row's height of tolerance, since the middle of a row need not fall exactly on the middle
    // of the viewport.
    EXPECT_NEAR(rowRect.center().y(), list.viewport()->height() / 2, ColumnRow::kHeight);

    // Nothing selected: nothing scrolls.
    const int value = bar->value();
    list.setSelection(nullptr);
    // Waits well past the scroll delay, so a scroll that was wrongly scheduled would have happened
    // by now.
    QTest::qWait(120);
    EXPECT_EQ(bar->value(), value);
}

TEST_F(ColumnListViewTest, TheNameChipShowsCutOffNamesAsPlainText)
{
    // Holds tags, an entity and spaces. Read as markup it would lose characters, which the
    // comparisons below would notice.
    const QString markup = QStringLiteral("<b>bold</b> <img src=x> &amp; a name far too long for this column.txt");
    auto items = files({{"short.txt", 300'000}, {"b", 200'000}});
    items.push_back(file(markup, 100'000));
    ColumnListView &list = makeColumn(items, {}, false, QSize(300, 300));
    ASSERT_EQ(list.listUniformWidth(), list.viewport()->width());
    const HoverNameChip &chip = list.hoverChip();

    hover(list.viewport(), rowCentre(2));
    ASSERT_TRUE(chip.isVisible());
    EXPECT_EQ(list.hoverNode(), items[2]);
    EXPECT_EQ(chip.text(), markup) << "outside text is never read as markup";
    // Joined without a separator, the lines give the name back, so wrapping may drop nothing, not
    // even the space at a break.
    EXPECT_EQ(chip.lines().join(QString()), markup);
    const QRect row = list.visualRect(list.rows().index(2));
    // QRect::bottom() is the last pixel line inside the row, one less than top plus height, so 1
    // is added to reach its lower edge.
    EXPECT_EQ(chip.pos(), QPoint(row.left() + HoverNameChip::kOffsetX, row.bottom() + 1 + HoverNameChip::kOffsetY));
    EXPECT_LE(chip.width(), list.viewport()->width() - HoverNameChip::kWidthMargin);
    // Without this the chip could come between the pointer and the list, take the hover away and
    // make itself vanish again.
    EXPECT_TRUE(chip.testAttribute(Qt::WA_TransparentForMouseEvents));

    // The row itself draws the same characters, cut in the middle.
    const QString drawn = list.rowDelegate().texts().elidedName(
        *items[2], list.rowDelegate().nameWidthAvailable(list.viewport()->width()));
    EXPECT_TRUE(drawn.startsWith(QStringLiteral("<b>bold</b>"))) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains(QChar(0x2026)));
    // Only the drawing is shortened; a screen reader still gets the full name.
    EXPECT_EQ(list.rows().data(list.rows().index(2), Qt::AccessibleTextRole).toString(), markup);

    // A name that fits: no chip; leaving the list: no chip.
    hover(list.viewport(), rowCentre(0));
    EXPECT_FALSE(chip.isVisible());
    EXPECT_EQ(list.hoverNode(), nullptr);
    hover(list.viewport(), rowCentre(2));
    EXPECT_TRUE(chip.isVisible());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(list.viewport(), &leave);
    EXPECT_FALSE(chip.isVisible());

    // Wide enough for the whole name: the chip goes on the next re-check.
    hover(list.viewport(), rowCentre(2));
    ASSERT_TRUE(chip.isVisible());
    // No pointer event follows the resize, so the list itself has to notice that the name under
    // the pointer now fits.
    list.resize(900, 300);
    test::drainEvents();
    EXPECT_FALSE(chip.isVisible());
}

TEST_F(ColumnListViewTest, TheChipFollowsTheRowUnderThePointerWhenTheListScrolls)
{
    std::vector<FileNodePtr> items;
    // The number in front makes each name unique, and sizes falling by one byte keep the list
    // ordered from largest to smallest.
    for (int i = 0; i < 60; ++i)
        items.push_back(file(QStringLiteral("%1 a name much too long to fit into a column of this width.bin").arg(i),
                             1'000'000 - i));
    ColumnListView &list = makeColumn(items, {}, false, QSize(260, 300));
    hover(list.viewport(), rowCentre(1));
    ASSERT_EQ(list.hoverNode(), items[1]);
    // The bar counts in pixels. Five row heights bring row 6 to where row 1 was, and no mouse
    // event is sent, so the hover has to follow the scroll alone.
    list.verticalScrollBar()->setValue(5 * ColumnRow::kHeight);
    EXPECT_EQ(list.hoverNode(), items[6]) << "the row now under the resting pointer";
    const QRect row = list.visualRect(list.rows().index(6));
    EXPECT_EQ(list.hoverChip().pos().y(), row.bottom() + 1 + HoverNameChip::kOffsetY);
    EXPECT_EQ(list.hoverChip().text(), items[6]->name());
}

TEST_F(ColumnListViewTest, TheChipWrapsAtMostEightLinesAndNarrowListsShowNone)
{
    // 60 times 8 characters plus 7 make 487, far more than eight lines can hold at this width.
    const QString longName = QString(QStringLiteral("segment-")).repeated(60) + QStringLiteral("end.bin");
    auto items = files({{"a", 300'000}});
    items.push_back(file(longName, 1'000));
    ColumnListView &list = makeColumn(items, {}, false, QSize(200, 300));
    hover(list.viewport(), rowCentre(1));
    const HoverNameChip &chip = list.hoverChip();
    ASSERT_TRUE(chip.isVisible());
    EXPECT_EQ(chip.lines().size(), HoverNameChip::kMaxLines);
    // The text left over after the eighth line is marked by an ellipsis and not cut silently.
    EXPECT_TRUE(chip.lines().last().endsWith(QChar(0x2026)));
    EXPECT_LE(chip.width(), list.viewport()->width() - HoverNameChip::kWidthMargin);

    // This call destroys the first column, so list and chip must not be used from here on. At 70
    // pixels the name is cut as well, yet no chip appears.
    ColumnListView &narrow = makeColumn(items, {}, false, QSize(70, 300));
    hover(narrow.viewport(), rowCentre(1));
    EXPECT_FALSE(narrow.hoverChip().isVisible());
}

TEST_F(ColumnListViewTest, RowsDrawFromCachedTextsAndNoRowIsAWidget)
{
    // With so many items, work done for each item instead of each visible row would be felt at
    // once.
    std::vector<FileNodePtr> items = manyFiles(200'000, 20'000);
    ColumnListView &list = makeColumn(items);
    EXPECT_EQ(list.rows().rowCount(), 101) << "100 rows and the tail row";
    list.setItems(items); // the same array again: cheap, nothing cut afresh
    EXPECT_EQ(list.rows().revealedCount(), 0);
    // repaint() draws before it returns, unlike update(), so the counter can be read right after
    // it.
    list.viewport()->repaint();
    ColumnRowTexts &texts = list.rowDelegate().texts();
    const int measured = texts.measurementCount();
    EXPECT_GT(measured, 0);
    for (int i = 0; i < 3; ++i) {
        list.viewport()->repaint();
        EXPECT_EQ(texts.measurementCount(), measured) << "a repaint measures nothing again";
    }
    // Leaves room for the viewport, the scroll bars, the chip and similar parts. One widget for
    // each row would go far beyond it, with 101 rows.
    EXPECT_LE(list.findChildren<QWidget *>().size(), 8) << "no widget per row";

    // A size change keeps the measured names and measures only the new size text.
    items[3]->setSize(25'000);
    list.setItems(items);
    list.viewport()->repaint();
    EXPECT_EQ(texts.measurementCount(), measured + 1);
    EXPECT_EQ(texts.sizeText(*items[3]), QStringLiteral("25 KB"));
}

// Measured widths are only right when they use the fonts the rows paint in.
TEST(ColumnRowLayoutMetricsFonts, MeasureInThePaintedFonts)
{
    namespace M = mt::ColumnRowLayoutMetrics;
    EXPECT_EQ(M::nameFont(), TextStyle::font(TextStyle::Body));
    EXPECT_EQ(M::sizeTextFont(), TextStyle::font(TextStyle::Caption2)) << "the small system size less one point";
    const QString name = QStringLiteral("Quarterly report (final).pdf");
    // Widths are rounded up to whole pixels, because rounding down could leave a name slightly too
    // little room and cut it although it fits.
    EXPECT_EQ(M::nameSingleLineWidth(name), std::ceil(QFontMetricsF(M::nameFont()).horizontalAdvance(name)));
    const QString size = QStringLiteral("999.9 KB");
    // The size column gets 2 pixels on top of the rounded text width, so callers must not add them
    // again.
    EXPECT_EQ(M::sizeColumnWidth(size), std::ceil(QFontMetricsF(M::sizeTextFont()).horizontalAdvance(size)) + 2);
    // Size texts line up in their column only while every digit has one advance.
    const QFontMetricsF digits(M::sizeTextFont());
    for (char digit = '1'; digit <= '9'; ++digit)
        EXPECT_EQ(digits.horizontalAdvance(QLatin1Char(digit)), digits.horizontalAdvance(QLatin1Char('0'))) << digit;
}

TEST_F(ColumnListViewTest, ABarAboveOneStaysInsideItsRow)
{
    // During a live scan a later item can outgrow the first one.
    auto items = files({{"first", 100'000}, {"grown", 340'000}});
    ColumnListView &list = makeColumn(items, {}, false, QSize(240, 200));
    // Larger than the row above, below and to the right, so paint that leaves the row lands on
    // transparent pixels and is seen.
    QImage image(600, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        QStyleOptionViewItem option;
        // Takes palette and font from the viewport, as the view does; the row's rectangle is then
        // set by hand, 20 pixels down.
        option.initFrom(list.viewport());
        option.rect = QRect(0, 20, 240, ColumnRow::kHeight);
        list.rowDelegate().paint(&painter, option, list.rows().index(1));
    }
    bool inside = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inRow = x < 240 && y >= 20 && y < 20 + ColumnRow::kHeight;
            if (!inRow)
                ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << "painted outside the row at " << x << "," << y;
            else if (x > 200 && y == 21 && qAlpha(image.pixel(x, y)) > 0)
                inside = true;
        }
    }
    EXPECT_TRUE(inside) << "the bar reaches the row's end";
}

TEST_F(ColumnListViewTest, FolderMarksFollowTheNextColumn)
{
    FileNodePtr photos = folder(QStringLiteral("Photos"), 300'000, files({{"a.jpg", 300'000}}));
    FileNodePtr empty = folder(QStringLiteral("Empty"), 0);
    std::vector<FileNodePtr> items{photos, file(QStringLiteral("b"), 200'000), empty};
    // The folder is selected but no next column exists yet, so its mark has to start out
    // collapsed.
    ColumnListView &list = makeColumn(items, photos, false);
    const ColumnRowDelegate &rows = list.rowDelegate();
    const QPalette palette = list.palette();
    EXPECT_TRUE(rows.showsFolderDisclosure(*photos));
    EXPECT_FALSE(rows.showsFolderDisclosure(*empty)) << "an empty folder keeps an invisible mark";
    EXPECT_FALSE(rows.isDisclosureExpanded(*photos));
    EXPECT_EQ(list.rows().data(list.rows().index(0), Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Collapsed"));

    const QColor secondary = Palette::secondary(palette);
    const QColor accent = Palette::accent(palette);
    EXPECT_EQ(list.markColorNow(*photos), secondary);
    // The empty folder's mark is fully transparent, so it shows nothing although it still has a
    // colour.
    EXPECT_EQ(list.markColorNow(*empty).alpha(), 0);

    QElapsedTimer clock;
    clock.start();
    list.setHasNextColumn(true);
    EXPECT_TRUE(rows.isDisclosureExpanded(*photos));
    // steadyMarkColor() gives the colour at the end of the change at once, while markColorNow()
    // below follows the change over time.
    EXPECT_EQ(rows.steadyMarkColor(*photos, palette), accent);
    EXPECT_EQ(list.rows().data(list.rows().index(0), Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Expanded"));
    // A folder without children can be neither expanded nor collapsed, so it gives no description
    // at all.
    EXPECT_FALSE(list.rows().data(list.rows().index(2), Qt::AccessibleDescriptionRole).isValid());

    // The colour moves over 0.15 s from the secondary colour to the accent.
    QTest::qWait(75);
    // Skipped when the wait took too long, because the colour may then already have reached the
    // accent.
    if (clock.elapsed() < 130) {
        const QColor midway = list.markColorNow(*photos);
        EXPECT_NE(midway, secondary);
        EXPECT_NE(midway, accent);
    }
    ASSERT_TRUE(test::spinUntil([&] { return list.markColorNow(*photos) == accent; }, std::chrono::seconds(2)));
    // Allows 10 ms less than the nominal 0.15 s, so a timer that ends slightly early does not fail
    // the test.
    EXPECT_GE(clock.elapsed(), 140);

    // Selecting another row closes the folder's mark again.
    list.setSelection(items[1]);
    ASSERT_TRUE(test::spinUntil([&] { return list.markColorNow(*photos) == secondary; }, std::chrono::seconds(2)));
}

TEST_F(ColumnListViewTest, TheSharedKeyboardColumnFollowsFocus)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto items = files({{"a", 2}, {"b", 1}});
    // Plain new is enough here: adding them to the layout makes the window their parent, and it
    // deletes them at the end of the test, before the fixture's host and focus go.
    auto *first = new ColumnListView(0, {items, items[0], true}, host, services, focus);
    auto *second = new ColumnListView(1, {items, {}, false}, host, services, focus);
    auto *elsewhere = new QPushButton(QStringLiteral("Elsewhere"));
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(elsewhere);
    window.show();
    window.activateWindow();
    // A widget has focus only in the active window, so the checks below would fail without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    focus.setValue(1);
    // This direction goes from the shared value to the widget; the setFocus() calls below test the
    // way back, where the widget sets the value.
    EXPECT_TRUE(test::spinUntil([&] { return second->hasFocus(); }, std::chrono::seconds(2)));
    first->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(focus.value(), 0);
    second->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(focus.value(), 1);
    elsewhere->setFocus(Qt::TabFocusReason);
    // Focus on a widget that is no column has to clear the value, or the last column would still
    // count as the keyboard column.
    EXPECT_EQ(focus.value(), std::nullopt) << "focus left the columns";
    focus.setValue(0);
    EXPECT_TRUE(first->hasFocus());
    focus.setValue(std::nullopt);
    // Clearing the value also works towards the widget: the column that had focus gives it up.
    EXPECT_FALSE(first->hasFocus());
    EXPECT_EQ(first->objectName(), QStringLiteral("column-0"));
    EXPECT_EQ(second->objectName(), QStringLiteral("column-1"));
}

TEST_F(ColumnListViewTest, TraceLinesOfKeysClicksAndSelectionChanges)
{
    test::ScopedEnv env;
    // The variable is set before the column is made, so it is in effect whenever the column reads
    // it.
    env.set("MARBLETHORNE_TREE_TRACE", "1");
    env.unset("MARBLETHORNE_TREE_DEBUG");
    auto items = files({{"a", 300'000}, {"b", 200'000}});
    // Depth 2 is not the default, so the lines below show that the column reports its own depth.
    ColumnListView &list = makeColumn(items, items[0], false, QSize(300, 300), 2);
    test::MessageCapture log("MarblethorneTessivaneAppExec.TreeView", QString());
    press(Qt::Key_Down);
    press(Qt::Key_Down, Qt::ControlModifier);
    click(1);
    // The click only reported b, so the test passes the selection on as the browser would. This is
    // what gives the line with the change from a to b.
    list.setSelection(items[1]);
    QTest::mouseDClick(list.windowHandle(), Qt::LeftButton, {}, list.viewport()->mapTo(&list, rowCentre(1)));

    QStringList messages;
    // Keeps the text before the dash; the source location behind it is checked separately at the
    // end.
    for (const QString &line : log.captured())
        messages << line.section(QStringLiteral(" \u2014 "), 0, 0);
    // The IDs belong to these particular nodes, so the expected lines are put together at run
    // time.
    const QString a = items[0]->id().toString(QUuid::WithoutBraces);
    const QString b = items[1]->id().toString(QUuid::WithoutBraces);
    // Only the presence of these lines is required: their order is not checked, and further lines
    // are allowed.
    EXPECT_THAT(messages, testing::IsSupersetOf({
                              QStringLiteral("ColumnList depth=2 keyPress Down"),
                              QStringLiteral("ColumnList depth=2 keyPress cmd+down openExternal"),
                              QStringLiteral("ColumnList depth=2 List SET id=") + b + QStringLiteral(" itemCount=2"),
                              QStringLiteral("ColumnList depth=2 singleTap node=b"),
                              QStringLiteral("ColumnList depth=2 selection?.id ") + a + QStringLiteral(" \u2192 ") + b
                                  + QStringLiteral(" scrollTo"),
                              QStringLiteral("ColumnList depth=2 doubleTap ended node=b"),
                          }));
    for (const QString &line : log.captured())
        EXPECT_TRUE(line.contains(QStringLiteral(" \u2014 views/TreeDetailView/ColumnListView.cpp:"))) << line.toStdString();
}

TEST_F(ColumnListViewTest, Screenshot)
{
    // The folder has a child and is selected with a next column, so the picture shows an expanded
    // mark.
    FileNodePtr photos = folder(QStringLiteral("Photos"), 48'000'000'000, files({{"a.jpg", 1}}));
    std::vector<FileNodePtr> items{
        photos,
        folder(QStringLiteral("Movies"), 21'500'000'000, files({{"b.mkv", 1}})),
        file(QStringLiteral("backup-2024-12-31-full-system-image-of-the-old-laptop.tar.gz"), 9'800'000'000),
        file(QStringLiteral("Quarterly report <final>.pdf"), 8'100'000'000),
        file(QStringLiteral("song.flac"), 7'700'000'000),
        file(QStringLiteral("Holiday.MOV"), 6'000'000'000),
        file(QStringLiteral("Budget.xlsx"), 5'200'000'000),
        file(QStringLiteral("photo.heic"), 4'900'000'000),
        folder(QStringLiteral("Empty folder"), 0),
    };
    // Forty tiny files after the large ones make sure that a tail row exists.
    std::vector<FileNodePtr> small = manyFiles(40, 4'000, QStringLiteral("note-"));
    items.insert(items.end(), small.begin(), small.end());
    ColumnListView &list = makeColumn(items, photos, true, QSize(320, 300));
    ASSERT_TRUE(list.rows().hasTailRow());
    // Row 2 has the longest name, which does not fit into 320 pixels, so the chip appears in the
    // picture.
    hover(list.viewport(), rowCentre(2));
    ASSERT_TRUE(list.hoverChip().isVisible());
    test::drainEvents();
    // Saving an image does not create missing directories, so the path is made first.
    QDir().mkpath(QStringLiteral(MT_SCREENS_DIR));
    const QString path = QStringLiteral(MT_SCREENS_DIR "/tree_view_column.png");
    // Checks only that the picture could be written; it is not compared with a reference, so a
    // change in looks does not fail here.
    EXPECT_TRUE(list.grab().save(path)) << path.toStdString();
}

} // namespace
