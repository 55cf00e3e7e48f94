// One column of the tree browser: the children of one folder, largest first,
// with size bars, the small tail folded behind an "N smaller items" row
// (revealed 100 at a time), the row menu, and a chip with the full name of a
// hovered row whose name is cut off. The column shows the selection it is
// given and reports what the user does; it never changes the tree, the
// selection path or the view model.
//
//   mt::ColumnListView::Inputs inputs{folder->sortedChildren(), path[d], d + 1 < columnCount};
//   auto *column = new mt::ColumnListView(d, std::move(inputs), host, services, keyboardColumn, strip);
//   column->setFixedWidth(columnWidth(d));
//   connect(column, &mt::ColumnListView::selectionWritten, browser,
//           [browser, d](const mt::FileNodePtr &node) { browser->setSelection(d, node); });
//   connect(column, &mt::ColumnListView::arrowKeyPressed, browser, &Browser::handleKey);
//
// The contract with the browser that hosts the columns:
//
// - Identity by depth. The browser keeps one column per depth for as long as
//   that depth has a column; the column's objectName is "column-<depth>"
//   (identityFor()), which is how the browser finds it to scroll to. When the
//   column at a depth shows another folder, the browser calls setItems() on
//   the same column: its hover state and scroll position stay, and only a new
//   items key (count and first item) cuts the tail afresh, measures the size
//   column again and resets the revealed count (revealing a selected item that
//   the new cut would hide).
// - Items. Call setItems() with the folder's sortedChildren() whenever the
//   folder's children or their sizes change (a live scan's coalesced change
//   notification): with the same key the cut and widths stay and the rows
//   repaint with the new sizes.
// - Selection binding. The browser's path is the truth: setSelection() gives
//   the column its selected node (null for none); the column paints it,
//   reveals it when it lies in the folded tail, and scrolls it to the middle
//   56 ms after every change (not for the selection given at construction).
//   The user's choices come back through selectionWritten(): the clicked node
//   on every click on a row (also a click on the row already selected), and
//   null for a click on the empty part of the list. The column does not apply
//   its own writes; it waits for setSelection().
// - Keys. Plain arrow keys (any modifier but Ctrl) are reported through
//   arrowKeyPressed() and consumed; the browser moves the selection for
//   whichever column it has in focus. Ctrl+Down opens the selected item
//   externally; Ctrl with the other arrows and every other key are ignored,
//   so they go on to the column's parent.
// - Shared keyboard column. All columns and the browser share one
//   KeyboardColumnFocus: a column takes keyboard focus when its value becomes
//   the column's depth, and writes its depth when the user focuses it; it
//   writes none when focus leaves the browser's columns by Tab or click.
// - Width. The browser sets the column's width (setFixedWidth); the column
//   only reads its own width, for the bar scale and the name chip.
// - Lifetime. Signals are emitted from inside the column's event handlers:
//   a browser that drops a column in response must deleteLater() it. The
//   column holds its items, its selection and the node of its chip by shared
//   ownership, so a tree freed by a rescan leaves nothing dangling.
//
// The column reaches the view model only through TreeBrowserHost for its item
// actions (the active account and a node's link). Main thread only.
#pragma once

#include "TreeDetailView/ColumnItemActions.h"
#include "TreeDetailView/ColumnListModel.h"
#include "TreeDetailView/DisclosureMarkAnimation.h"

#include <QListView>
#include <QTimer>
#include <QVariantAnimation>

#include <optional>
#include <vector>

namespace mt {

class ColumnRowDelegate;
class HoverNameChip;
class KeyboardColumnFocus;
class PlatformServices;
class TreeBrowserHost;

class ColumnListView : public QListView {
    Q_OBJECT

public:
    struct Inputs {
        std::vector<FileNodePtr> items; // the folder's children, largest first
        FileNodePtr selection;          // the path's node at this depth, or null
        bool hasNextColumn = false;     // another column follows this one
    };

    // The width of the size column before anything was measured.
    static constexpr qreal kInitialSizeColumnWidth = 32;
    // The delay between a selection change and the scroll that centres it.
    static constexpr int kScrollToSelectionDelayMs = 56;
    // How long rows revealed by a click on the tail row take to fade in.
    static constexpr int kRevealFadeMs = 120;

    ColumnListView(int depth, Inputs inputs, TreeBrowserHost &host, PlatformServices &services,
                   KeyboardColumnFocus &keyboardColumn, QWidget *parent = nullptr);
    ~ColumnListView() override;

    // "column-<depth>".
    static QString identityFor(int depth);
    int depth() const { return m_depth; }

    void setItems(std::vector<FileNodePtr> items);
    void setSelection(FileNodePtr node);
    void setHasNextColumn(bool hasNextColumn);

    const FileNodePtr &selection() const { return m_selection; }
    bool hasNextColumn() const { return m_hasNextColumn; }
    const ColumnListModel &rows() const { return m_model; }
    qreal sizeColumnMaxWidth() const;
    // The list's own width once laid out (0 before): what a fraction of 1 fills.
    qreal listUniformWidth() const;
    const ColumnItemActions &actions() const { return m_actions; }

    // The colour the folder mark of `node` shows now (moving or not).
    QColor markColorNow(const FileNode &node) const;

    // The node whose name chip is wanted, and the chip.
    const FileNodePtr &hoverNode() const { return m_hoverNode; }
    const HoverNameChip &hoverChip() const { return *m_chip; }
    // The delegate, for what a row draws (tests look at its texts).
    ColumnRowDelegate &rowDelegate() const { return *m_delegate; }

signals:
    // The user chose `node` (null: clicked where there is no row).
    void selectionWritten(const mt::FileNodePtr &node);
    // A plain arrow key (Qt::Key_Left, _Right, _Up or _Down).
    void arrowKeyPressed(Qt::Key key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyboardSearch(const QString &search) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A left click on a row (the tail row, a node row or below the rows).
    void clickRow(int row);
    // A click on the tail row shows the next batch; says whether it was one.
    bool revealMoreIfTailRow(int row);
    void measureSizeColumn();
    void measureListWidth();
    void scrollToSelectionNow();
    void followKeyboardColumn(std::optional<int> value);
    void updateNodeRow(const FileNode *node);
    // Animates the marks whose open state differs between the two states.
    void animateMarks(const FileNodePtr &oldSelection, bool oldHasNext);
    QColor markColor(const FileNode &node, const FileNode *selected, bool hasNext) const;

    // Hover: `m_pointerNode` is the row under the pointer, `m_hoverNode` the
    // row whose chip is wanted (only a row whose name is cut off).
    void pointerMovedTo(std::optional<QPoint> viewportPos);
    void pointerEntered(const FileNodePtr &node, int row);
    void pointerLeft(const FileNodePtr &node);
    void clearHover();

    const int m_depth;
    KeyboardColumnFocus &m_keyboardColumn;
    ColumnItemActions m_actions;
    ColumnListModel m_model;
    DisclosureMarkAnimation m_marks;
    ColumnRowDelegate *m_delegate;
    HoverNameChip *m_chip;
    FileNodePtr m_selection;
    bool m_hasNextColumn;
    QTimer m_scrollTimer;
    QVariantAnimation m_revealFade;
    int m_fadeFirst = 0; // the rows the last click on the tail row revealed
    int m_fadeLast = -1;
    std::optional<QPoint> m_pointer; // in viewport coordinates, while over the list
    FileNodePtr m_pointerNode;
    // The row of the last click (null: no row or the tail row), so a double
    // click opens only the row both its clicks were on; whether the left
    // button is down since a press this column saw.
    FileNodePtr m_lastPressNode;
    bool m_pressed = false;
    FileNodePtr m_hoverNode;
};

} // namespace mt
