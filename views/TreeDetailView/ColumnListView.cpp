/*
 * Shows one folder's items as a scrolling list and turns clicks, arrow keys and hovering into
 * signals, item actions or a name chip. Selection and next-column state are held here and passed
 * on to both the row model and the delegate, which must agree. A click on a row only emits a
 * signal; the selection changes when setSelection() is called, which reveals the node, schedules
 * the centring scroll and animates the folder marks. Pointer changes all pass through
 * pointerMovedTo(), which is replayed with the stored position whenever rows may have moved under
 * a still pointer.
 */
#include "TreeDetailView/ColumnListView.h"

#include "TreeDetailView/ColumnRow.h"
#include "TreeDetailView/ColumnRowDelegate.h"
#include "TreeDetailView/ColumnRowLayoutMetrics.h"
#include "TreeDetailView/ColumnTailCut.h"
#include "TreeDetailView/HoverNameChip.h"
#include "TreeDetailView/KeyboardColumnFocus.h"
#include "TreeDetailView/TreeViewDiagnostics.h"
#include "kit/Easing.h"
#include "kit/Palette.h"
#include "tree/FileNode.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>

namespace mt {

namespace {

bool isArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

QString prefix(int depth)
{
    return QStringLiteral("ColumnList depth=") + QString::number(depth);
}

} // namespace

// The delegate is handed m_model and m_marks, which the header declares before it, so they are
// already built; keep that order. Only inputs.selection is moved from in the list, which leaves
// inputs.items whole for the body.
ColumnListView::ColumnListView(int depth, Inputs inputs, TreeBrowserHost &host, PlatformServices &services,
                               KeyboardColumnFocus &keyboardColumn, QWidget *parent)
    : QListView(parent),
      m_depth(depth),
      m_keyboardColumn(keyboardColumn),
      m_actions(host, services),
      m_delegate(new ColumnRowDelegate(m_model, m_marks, this)),
      m_chip(new HoverNameChip(this)),
      m_selection(std::move(inputs.selection)),
      m_hasNextColumn(inputs.hasNextColumn)
{
    setObjectName(identityFor(depth));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view keeps no selection of its own; the selected row is painted from the node given to
    // the delegate.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt then takes one row's size for all rows, so the tail row must be as high as a node row.
    setUniformItemSizes(true);
    setAutoScroll(false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Without tracking, move events come only while a button is held, and hovering would find no
    // row.
    viewport()->setMouseTracking(true);

    // Filled before measureSizeColumn(), which asks the model for the item with the longest size
    // text.
    m_model.setItems(std::move(inputs.items), m_selection.get());
    // The model keeps this as a raw pointer; m_selection owns the node, so the two must change
    // together.
    m_model.setExpandedFolder(m_hasNextColumn ? m_selection.get() : nullptr);
    setModel(&m_model);
    setItemDelegate(m_delegate);
    m_delegate->setSelected(m_selection.get());
    m_delegate->setHasNextColumn(m_hasNextColumn);
    measureSizeColumn();

    m_scrollTimer.setSingleShot(true);
    m_scrollTimer.setTimerType(Qt::PreciseTimer);
    m_scrollTimer.setInterval(kScrollToSelectionDelayMs);
    connect(&m_scrollTimer, &QTimer::timeout, this, &ColumnListView::scrollToSelectionNow);

    connect(&m_marks, &DisclosureMarkAnimation::frame, this, [this] {
        for (const FileNodePtr &node : m_marks.movingNodes())
            updateNodeRow(node.get());
        viewport()->update(); // the last frame has no moving nodes left
    });
    m_revealFade.setStartValue(0.0);
    m_revealFade.setEndValue(1.0);
    m_revealFade.setDuration(kRevealFadeMs);
    m_revealFade.setEasingCurve(Easing::easeOut());
    // At 1 the range is passed with a last row of -1, which is empty, so no row is left in a
    // half-faded state.
    connect(&m_revealFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const bool running = m_revealFade.state() == QAbstractAnimation::Running && value.toReal() < 1;
        m_delegate->setFadingRows(m_fadeFirst, running ? m_fadeLast : -1, value.toReal());
        viewport()->update();
    });
    // Qt emits this when the animation reaches its end, not on an early stop(); code that stops
    // the fade has to set the range itself.
    connect(&m_revealFade, &QVariantAnimation::finished, this, [this] {
        m_delegate->setFadingRows(0, -1, 1);
        viewport()->update();
    });

    connect(&m_keyboardColumn, &KeyboardColumnFocus::changed, this, &ColumnListView::followKeyboardColumn);
    // The signal reports later changes only; this call applies the value that already stands, so a
    // column created for the focused depth asks for focus.
    followKeyboardColumn(m_keyboardColumn.value());
}

ColumnListView::~ColumnListView() = default;

QString ColumnListView::identityFor(int depth)
{
    return QStringLiteral("column-") + QString::number(depth);
}

qreal ColumnListView::sizeColumnMaxWidth() const
{
    return m_delegate->sizeColumnWidth();
}

qreal ColumnListView::listUniformWidth() const
{
    return m_delegate->listUniformWidth();
}

// --- Inputs from the browser -------------------------------------------------

void ColumnListView::setItems(std::vector<FileNodePtr> items)
{
    // Compares node pointers in order, not sizes. A scan that only changes sizes keeps the text
    // cache and moving marks, while a changed order counts as different nodes.
    const bool sameNodes = items == m_model.items();
    if (!sameNodes) {
        // The text cache and the moving marks are keyed by node address; the
        // nodes they name may go once the model lets go of them.
        m_delegate->texts().clear();
        m_marks.stop();
        // The fade names rows by number, and after a change those numbers would fall on other
        // nodes.
        m_revealFade.stop();
        m_delegate->setFadingRows(0, -1, 1);
    }
    // True only for a new key. If 200 items keep their first node but two lower ones swap places,
    // the caches above are cleared, yet the width and scroll position stay.
    if (m_model.setItems(std::move(items), m_selection.get())) {
        measureSizeColumn();
        scrollToTop();
    }
    // A node that is gone or folded into the tail gives up its chip. pointerLeft() takes the node
    // by reference, so the reset has to follow it.
    if (m_pointerNode && m_model.rowOf(m_pointerNode.get()) < 0) {
        pointerLeft(m_pointerNode);
        m_pointerNode.reset();
    }
    pointerMovedTo(m_pointer);
    viewport()->update();
}

void ColumnListView::setSelection(FileNodePtr node)
{
    // Setting the same node again neither scrolls nor animates.
    if (node == m_selection)
        return;
    // The old node stays owned until the function returns, because the delegate and model still
    // hold its raw pointer for a moment and the marks and repaint below use it.
    FileNodePtr old = std::exchange(m_selection, std::move(node));
    m_delegate->setSelected(m_selection.get());
    m_model.setExpandedFolder(m_hasNextColumn ? m_selection.get() : nullptr);

    // A key move can land on an item still folded into the tail: show it.
    if (m_selection)
        m_model.revealItem(m_model.indexOfItem(m_selection.get()));

    MT_TREE_TRACE(prefix(m_depth) + QStringLiteral(" selection?.id ") + TreeViewDiagnostics::idText(old.get())
                  + QStringLiteral(" \u2192 ") + TreeViewDiagnostics::idText(m_selection.get())
                  + QStringLiteral(" scrollTo"));
    // Each change restarts the delay, so changes at 0, 30 and 60 ms give one scroll at about 116
    // ms, to the last node. A null selection cancels a waiting scroll.
    m_scrollTimer.stop();
    if (m_selection)
        m_scrollTimer.start();

    // This call leaves m_hasNextColumn alone, so its present value is also the old one.
    animateMarks(old, m_hasNextColumn);
    updateNodeRow(old.get());
    updateNodeRow(m_selection.get());
}

void ColumnListView::setHasNextColumn(bool hasNextColumn)
{
    if (hasNextColumn == m_hasNextColumn)
        return;
    m_hasNextColumn = hasNextColumn;
    m_delegate->setHasNextColumn(hasNextColumn);
    m_model.setExpandedFolder(m_hasNextColumn ? m_selection.get() : nullptr);
    // The member already holds the new state, which animateMarks() reads as the "after" side; the
    // check above guarantees that the old state was the opposite.
    animateMarks(m_selection, !hasNextColumn);
    updateNodeRow(m_selection.get());
}

// --- Derived layout ----------------------------------------------------------

void ColumnListView::measureSizeColumn()
{
    const auto &items = m_model.items();
    const qsizetype longest = m_model.longestSizeTextIndex();
    // One text is measured instead of every row's. With no such item the width falls back to 32.
    m_delegate->setSizeColumnWidth(
        longest < 0 ? kInitialSizeColumnWidth
                    : ColumnRowLayoutMetrics::sizeColumnWidth(items[size_t(longest)]->formattedSize()));
}

void ColumnListView::measureListWidth()
{
    // A zero width, as before layout, is not passed on, so the delegate keeps its last real width.
    if (viewport()->width() > 0)
        m_delegate->setListUniformWidth(viewport()->width());
}

void ColumnListView::scrollToSelectionNow()
{
    // Looked up when the timer fires, since the items may have been replaced during the delay; a
    // node no longer shown gives -1 and no scroll.
    const int row = m_model.rowOf(m_selection.get());
    if (row >= 0)
        scrollTo(m_model.index(row), QAbstractItemView::PositionAtCenter);
}

void ColumnListView::updateNodeRow(const FileNode *node)
{
    const int row = m_model.rowOf(node);
    if (row >= 0)
        update(m_model.index(row));
}

// Selection and next-column state are parameters rather than read from the members, so that
// animateMarks() can ask for the colour of a past state as well as the present one.
QColor ColumnListView::markColor(const FileNode &node, const FileNode *selected, bool hasNext) const
{
    const bool shows = m_delegate->showsFolderDisclosure(node);
    // The second argument is the open state: the mark is shown, its node is the selection and a
    // column follows. A selected folder in the last column is therefore not open.
    switch (ColumnRow::markTint(shows, shows && &node == selected && hasNext)) {
    case ColumnRow::MarkTint::Accent: return Palette::accent(palette());
    case ColumnRow::MarkTint::Secondary: return Palette::secondary(palette());
    case ColumnRow::MarkTint::Clear: break;
    }
    return Qt::transparent;
}

QColor ColumnListView::markColorNow(const FileNode &node) const
{
    // A mark in motion reports its colour of the moment; otherwise the resting colour applies.
    return m_marks.colorFor(&node).value_or(markColor(node, m_selection.get(), m_hasNextColumn));
}

void ColumnListView::animateMarks(const FileNodePtr &oldSelection, bool oldHasNext)
{
    // Moving the selection from folder A to folder B with a next column closes A's mark and opens
    // B's. From setHasNextColumn() both entries are the same node, which then goes through the
    // loop twice.
    for (const FileNodePtr &node : {oldSelection, m_selection}) {
        if (!node || !m_delegate->showsFolderDisclosure(*node))
            continue;
        const QColor before = markColor(*node, oldSelection.get(), oldHasNext);
        const QColor after = markColor(*node, m_selection.get(), m_hasNextColumn);
        if (before != after)
            m_marks.animate(node, m_marks.colorFor(node.get()).value_or(before), after);
    }
}

// --- Keys --------------------------------------------------------------------

void ColumnListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The base class is not called for any key, so Qt's own list navigation never runs; ignored
    // keys travel on to the parent widget.
    if (!isArrowKey(key)) {
        event->ignore();
        return;
    }
    // Tests the Ctrl bit alone, so Ctrl+Shift+Down opens the item too, while Shift+Down is
    // reported as a plain arrow.
    if (event->modifiers() & Qt::ControlModifier) {
        if (key != Qt::Key_Down) {
            event->ignore();
            return;
        }
        MT_TREE_TRACE(prefix(m_depth) + QStringLiteral(" keyPress cmd+down openExternal"));
        if (!m_selection) {
            event->ignore();
            return;
        }
        // The copy owns the node for the length of the call, whatever happens to m_selection
        // meanwhile.
        const FileNodePtr node = m_selection;
        m_actions.openNodeExternally(*node);
        event->accept();
        return;
    }
    MT_TREE_TRACE(prefix(m_depth) + QStringLiteral(" keyPress ") + QKeySequence(key).toString());
    event->accept();
    emit arrowKeyPressed(Qt::Key(key));
}

void ColumnListView::keyboardSearch(const QString &)
{
    // Typing does not move a selection the browser owns.
}

// --- Pointer -----------------------------------------------------------------

bool ColumnListView::revealMoreIfTailRow(int row)
{
    if (!m_model.isTailRow(row))
        return false;
    // The tail row's number becomes the first revealed row. With 40 node rows and 250 items behind
    // the tail, a click on row 40 reveals 100: the fade covers rows 40 to 139 and the tail row
    // moves to 140.
    const int first = m_model.nodeRowCount();
    m_model.revealNextBatch();
    // A second click within 120 ms finds the last fade still running; it is stopped before the
    // range changes.
    m_revealFade.stop();
    m_fadeFirst = first;
    m_fadeLast = m_model.nodeRowCount() - 1;
    // From the first paint on: the animation's first step comes a frame later.
    m_delegate->setFadingRows(m_fadeFirst, m_fadeLast, 0);
    m_revealFade.start();
    // The pointer now rests on a node row where the tail row was, so its chip may be due without
    // any mouse move.
    pointerMovedTo(m_pointer);
    return true;
}

// Qt's own press handling would move a current index of its own and scroll to
// it; the browser's path is the only selection here, so presses and releases
// end in the column.
void ColumnListView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    clickRow(indexAt(event->position().toPoint()).row());
}

void ColumnListView::clickRow(int row)
{
    // Recorded before the reveal, while the tail row still gives null; afterwards the same row
    // number would name a node.
    m_lastPressNode = m_model.nodeAt(row);
    if (revealMoreIfTailRow(row))
        return;
    // A copy, because nodeAt() returns a reference and a receiver of the signal may replace the
    // items while it is being emitted.
    const FileNodePtr node = m_model.nodeAt(row);
    if (node != m_selection) {
        MT_TREE_TRACE(prefix(m_depth) + QStringLiteral(" List SET id=") + TreeViewDiagnostics::idText(node.get())
                      + QStringLiteral(" itemCount=") + QString::number(qsizetype(m_model.items().size())));
    }
    // Below the rows the index is invalid and its row is -1. The selection is cleared only if
    // there is one, so repeated clicks there emit nothing more.
    if (!node) {
        if (m_selection)
            emit selectionWritten(nullptr);
        return;
    }
    MT_TREE_TRACE(prefix(m_depth) + QStringLiteral(" singleTap node=") + node->name());
    emit selectionWritten(node);
}

void ColumnListView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
}

// The double click event stands for the pair's second press when Qt sent no
// press of its own for it (Qt 6.4 sends none to widgets): that click is
// handled like any other, and the row opens only when both clicks were on
// it, not when the first one revealed rows that moved under the pointer.
void ColumnListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const int row = indexAt(event->position().toPoint()).row();
    const FileNodePtr node = m_model.nodeAt(row);
    // Read before clickRow(), which overwrites m_lastPressNode with this click's node.
    const FileNodePtr firstClick = m_lastPressNode;
    // After a release the flag is false and this click is handled here; if a press came just
    // before, it was handled there and must not count twice.
    if (!m_pressed)
        clickRow(row);
    m_pressed = true;
    // When the first click hit the tail row, firstClick is null: the second click selects the node
    // revealed there but does not open it.
    if (!node || node != firstClick)
        return;
    MT_TREE_TRACE(prefix(m_depth) + QStringLiteral(" doubleTap ended node=") + node->name());
    m_actions.openNodeExternally(*node);
}

void ColumnListView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    pointerMovedTo(event->position().toPoint());
}

bool ColumnListView::viewportEvent(QEvent *event)
{
    // Leave is delivered to the viewport, so it is caught here; without a position the pointer has
    // no row and the chip goes.
    if (event->type() == QEvent::Leave)
        pointerMovedTo(std::nullopt);
    return QListView::viewportEvent(event);
}

void ColumnListView::contextMenuEvent(QContextMenuEvent *event)
{
    const FileNodePtr node = m_model.nodeAt(indexAt(event->pos()).row());
    if (!node)
        return;
    // popup() returns at once, unlike exec(), so the menu is still open after this handler ends.
    m_actions.makeContextMenu(node, this)->popup(event->globalPos());
    event->accept();
}

void ColumnListView::pointerMovedTo(std::optional<QPoint> viewportPos)
{
    m_pointer = viewportPos;
    int row = -1;
    FileNodePtr node;
    // While a button is held, moves keep coming from outside the viewport; those count as no row.
    if (viewportPos && viewport()->rect().contains(*viewportPos)) {
        row = indexAt(*viewportPos).row();
        node = m_model.nodeAt(row);
    }
    if (node != m_pointerNode) {
        // The old node leaves before the new one enters, so a chip is never left showing for a row
        // the pointer has left.
        if (m_pointerNode)
            pointerLeft(m_pointerNode);
        m_pointerNode = node;
    }
    // Also for the same row: it may have moved (scroll) or its name may fit
    // now (resize).
    if (node)
        pointerEntered(node, row);
}

void ColumnListView::pointerEntered(const FileNodePtr &node, int row)
{
    const bool truncated = HoverNameChip::nameIsTruncated(listUniformWidth(), sizeColumnMaxWidth(),
                                                          m_delegate->texts().nameWidth(*node));
    if (!truncated) {
        // The name fits now, for instance after the column was widened, so a chip shown earlier
        // for this row is withdrawn.
        if (m_hoverNode == node)
            clearHover();
        return;
    }
    m_hoverNode = node;
    // visualRect() is in viewport coordinates, while the chip is created with the column as its
    // parent; the offset converts one to the other.
    const QRect rowRect = visualRect(m_model.index(row)).translated(viewport()->geometry().topLeft());
    m_chip->showFor(node->name(), rowRect, viewport()->width());
}

void ColumnListView::pointerLeft(const FileNodePtr &node)
{
    if (m_hoverNode == node)
        clearHover();
}

void ColumnListView::clearHover()
{
    m_hoverNode.reset();
    m_chip->hide();
}

void ColumnListView::scrollContentsBy(int dx, int dy)
{
    // The base class moves the contents first, so that indexAt() finds the row now under the
    // pointer.
    QListView::scrollContentsBy(dx, dy);
    pointerMovedTo(m_pointer);
}

void ColumnListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // The width must be stored before the pointer is replayed, because the truncation test reads
    // it.
    measureListWidth();
    pointerMovedTo(m_pointer);
}

// --- Focus -------------------------------------------------------------------

void ColumnListView::followKeyboardColumn(std::optional<int> value)
{
    // An empty value never equals a depth. When the value names another column, nothing is done
    // here: that column takes the focus itself, which removes it from this one.
    if (value == m_depth) {
        if (!hasFocus())
            setFocus(Qt::OtherFocusReason);
    } else if (!value && hasFocus()) {
        clearFocus();
    }
}

void ColumnListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    m_keyboardColumn.setValue(m_depth);
}

void ColumnListView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || reason == Qt::MenuBarFocusReason)
        return; // focus comes back here when the menu or the window does
    // The value has already been moved on by someone else, and clearing it would undo that.
    if (m_keyboardColumn.value() != m_depth)
        return;
    // Qt has set the new focus widget by the time it sends this event. The address comparison
    // makes sure the column shares this browser's focus object, since a column of another browser
    // does not count.
    const auto *next = qobject_cast<const ColumnListView *>(QApplication::focusWidget());
    if (next && &next->m_keyboardColumn == &m_keyboardColumn)
        return; // the other column writes its own depth
    m_keyboardColumn.setValue(std::nullopt);
}

} // namespace mt
