/*
 * Shows a tree as columns side by side with a preview pane at the right end. Clicks, arrow keys,
 * tree changes and account changes first update m_state or note what changed; reconcile() then
 * compares the state with the m_seen values and brings columns, scrolling, keyboard focus and
 * preview into line. A click tells the host at once, an arrow key only after a short delay.
 * Telling the host may destroy this browser, so code that continues after publishNow() must check
 * its result. Until appear() runs, one event loop turn after construction, tree changes refresh
 * only the columns.
 */
#include "TreeDetailView/TreeDetailView.h"

#include "TreeDetailView/ColumnListView.h"
#include "TreeDetailView/ColumnResizeSplitter.h"
#include "TreeDetailView/PreviewPanel.h"
#include "TreeDetailView/TreeViewDiagnostics.h"
#include "kit/Easing.h"
#include "kit/Palette.h"
#include "provider/CloudStorageProvider.h"
#include "tree/FileNode.h"
#include "tree/TreeChangeNotifier.h"
#include "viewmodel/TreeBrowserHost.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace mt {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString keyName(Qt::Key key)
{
    return QKeySequence(key).toString();
}

} // namespace

TreeDetailView::TreeDetailView(FileNodePtr root, TreeBrowserHost &host, PlatformServices &services, QWidget *parent)
    : QWidget(parent), m_root(std::move(root)), m_host(host), m_services(services)
{
    // A null root has no meaning here: noteSeenValues() dereferences it before the constructor
    // ends, and reconcile() does so on each pass.
    Q_ASSERT(m_root);
    setObjectName(QStringLiteral("TreeDetailView"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The strip: columns and splitters placed side by side by layoutStrip(),
    // scrolled only by the browser (no scroll bars).
    m_strip = new QScrollArea(this);
    m_strip->setObjectName(QStringLiteral("columnStrip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setFocusPolicy(Qt::NoFocus);
    m_stripContent = new QWidget;
    m_stripContent->setObjectName(QStringLiteral("columnStripContent"));
    // The scroll area takes ownership of the content widget, and the columns and splitters are
    // children of that widget, so deleting m_strip in the destructor deletes them all. The scroll
    // area does not resize its widget by default, which is why layoutStrip() sets the content's
    // size itself.
    m_strip->setWidget(m_stripContent);
    // The columns follow the viewport's height only through this filter: eventFilter() answers a
    // resize of the viewport with layoutStrip().
    m_strip->viewport()->installEventFilter(this);
    layout->addWidget(m_strip, 1);

    // The preview pane: a separator line and the panel, clipped to the pane's
    // width while it eases in or out.
    m_previewPane = new QWidget(this);
    m_previewPane->setObjectName(QStringLiteral("previewPane"));
    m_previewPane->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_previewPane->installEventFilter(this);
    m_previewSeparator = new QWidget(m_previewPane);
    m_previewSeparator->setAutoFillBackground(true);
    QPalette sep = m_previewSeparator->palette();
    sep.setColor(QPalette::Window, Palette::separator(palette()));
    m_previewSeparator->setPalette(sep);
    m_preview = new PreviewPanel(m_previewPane);
    connect(m_preview, &PreviewPanel::dismissRequested, this, &TreeDetailView::dismissPreview);
    layout->addWidget(m_previewPane);
    m_previewPane->setFixedWidth(0);
    m_previewPane->hide();

    m_previewAnimation.setDuration(kPreviewAnimationMs);
    m_previewAnimation.setEasingCurve(Easing::easeInOut());
    connect(&m_previewAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { layoutPreviewPane(value.toInt()); });
    // An opening run finishes here too and must leave the pane visible, so the wanted state
    // decides. QAbstractAnimation::stop() does not emit finished, so a closing run cut short by a
    // reopening does not hide the pane either.
    connect(&m_previewAnimation, &QVariantAnimation::finished, this, [this] {
        if (!m_previewPresent)
            m_previewPane->hide();
    });

    m_publishTimer.setSingleShot(true);
    m_publishTimer.setTimerType(Qt::PreciseTimer);
    m_publishTimer.setInterval(kPublishDelayMs);
    connect(&m_publishTimer, &QTimer::timeout, this, &TreeDetailView::publishDelayed);

    m_scrollTimer.setSingleShot(true);
    m_scrollTimer.setTimerType(Qt::PreciseTimer);
    m_scrollTimer.setInterval(kHorizontalScrollDelayMs);
    connect(&m_scrollTimer, &QTimer::timeout, this, [this] { scrollHorizontalToSelection(true); });
    m_scrollAnimation.setDuration(kHorizontalScrollMs);
    m_scrollAnimation.setEasingCurve(Easing::easeInOut());
    connect(&m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_strip->horizontalScrollBar()->setValue(value.toInt()); });

    // The user's own focus moves between the columns are the keyboard column
    // too (the focused depth does not follow them).
    connect(&m_focus, &KeyboardColumnFocus::changed, this, [this](std::optional<int> value) {
        // Hiding a removed column that holds focus makes Qt pass focus on;
        // that is no choice of the user's.
        if (!m_syncingColumns)
            m_state.keyboardColumn = value;
    });

    // Focus entering the browser by Tab lands in the column the rules give
    // (the focused one), not in whichever column comes first in the chain.
    m_focusChanged = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Qt emits focusChanged after it has delivered the focus events. While a FocusIn is being
        // handled, this flag therefore still tells where focus was before, which is how
        // eventFilter() recognises focus arriving from outside.
        m_focusInside = now && isAncestorOf(now);
    });

    m_notifier = TreeChangeNotifier::forTree(m_root);
    connect(m_notifier.get(), &TreeChangeNotifier::treeChanged, this, &TreeDetailView::onTreeChanged);
    connect(&m_host, &TreeBrowserHost::activeProviderChanged, this, &TreeDetailView::onActiveAccountChanged);
    m_seenRemoteID = activeRemoteID();

    // The root's column at once; the initial selection when the browser comes
    // on screen, a turn later: the view model finishes the change that made
    // this browser (it may select the root itself) before the browser hands
    // it the root's first child.
    syncColumns(ColumnPathRules::columnFolders(m_root, m_state.path), nullptr);
    noteSeenValues();
    QTimer::singleShot(0, this, &TreeDetailView::appear);
}

TreeDetailView::~TreeDetailView()
{
    // The focus moves that deleting the columns causes must not reach a
    // half-destroyed browser, and the columns refer to the shared focus value,
    // a member: they go while it lives.
    disconnect(m_focusChanged);
    // A value delivered by either animation would touch the strip or the pane. The column records
    // go before the widgets, so nothing that runs during the deletion can reach a dying column
    // through m_columns.
    m_previewAnimation.stop();
    m_scrollAnimation.stop();
    m_columns.clear();
    delete m_strip;
}

ColumnListView *TreeDetailView::column(int depth) const
{
    // Any depth outside the present columns gives null, so callers may pass a stale depth;
    // applyKeyboardColumn() uses -1 on purpose for "no column".
    return depth >= 0 && depth < columnCount() ? m_columns[size_t(depth)].list : nullptr;
}

ColumnResizeSplitter *TreeDetailView::splitter(int depth) const
{
    return depth >= 0 && depth < columnCount() ? m_columns[size_t(depth)].splitter : nullptr;
}

QString TreeDetailView::activeRemoteID() const
{
    const ProviderPtr provider = m_host.activeProvider();
    return provider ? provider->remoteID() : QString();
}

// --- Coming on screen --------------------------------------------------------

void TreeDetailView::appear()
{
    MT_TREE_LOG(QStringLiteral("TreeDetail root onAppear children=") +
                QString::number(qsizetype(m_root->children().size())));
    // From here on a tree change goes through the whole of reconcile(), and claimKeyboardFocus()
    // acts at once instead of leaving its flag for this method.
    m_appeared = true;
    const FileNodePtr first = ColumnPathRules::selectFirstRootChildIfNeeded(m_state, *m_root);
    if (first)
        MT_TREE_TRACE(QStringLiteral("TreeDetail initial selection ") + first->name() + QStringLiteral(" id=") +
                      TreeViewDiagnostics::idText(first.get()));
    const std::vector<FileNodePtr> folders = ColumnPathRules::columnFolders(m_root, m_state.path);
    // The keyboard column is settled first, then the columns are built, and only then is focus
    // applied, because applyKeyboardColumn() has to find the column widget already in place.
    ColumnPathRules::syncKeyboardColumnToTreeFocus(m_state, int(folders.size()));
    syncColumns(folders, nullptr);
    applyKeyboardColumn();
    // A claim made before the browser appeared has just been honoured; it counts once, so later
    // passes again leave focus with other parts of the window.
    m_claimFocus = false;
    m_preview->setNode(m_state.path.empty() ? nullptr : m_state.path.back());
    // No animation here: a pane that belongs to the initial state is at its full width from the
    // start.
    setPreviewPresent(m_state.previewPaneVisible && !m_state.path.empty(), false);
    noteSeenValues();

    // The strip's own first scroll, once the window has laid it out.
    QTimer::singleShot(0, this, [this] {
        MT_TREE_LOG(QStringLiteral("TreeDetail horizontal ScrollView onAppear async scroll"));
        scrollHorizontalToSelection(false);
    });
    // Publishing comes last because the host may destroy this browser in response. The scroll
    // queued above has this object as its context, so Qt drops it in that case.
    if (first)
        publishNow(first);
}

void TreeDetailView::noteSeenValues()
{
    // What the reactions compare against from now on: nothing reacts to the
    // values the browser starts with.
    m_seenRootChildren = m_root->children().size();
    m_seenColumns = columnCount();
    m_seenPathCount = m_state.path.size();
    m_seenFocusedDepth = m_state.focusedDepth;
    m_seenLast = m_state.path.empty() ? nullptr : m_state.path.back();
}

// --- Changes -----------------------------------------------------------------

void TreeDetailView::setSelection(int depth, FileNodePtr node)
{
    if (!node) {
        MT_TREE_TRACE(QStringLiteral("TreeDetail selectionBinding depth=") + QString::number(depth) +
                      QStringLiteral(" set nil ignored"));
        return;
    }
    MT_TREE_TRACE(QStringLiteral("TreeDetail selectionBinding SET depth=") + QString::number(depth) +
                  QStringLiteral(" node=") + node->name() + QStringLiteral(" id=") +
                  TreeViewDiagnostics::idText(node.get()) + QStringLiteral(" isDir=") +
                  boolText(node->isDirectory()));
    // A refused selection leaves nothing to publish or to bring into line.
    if (!ColumnPathRules::select(m_state, depth, node))
        return;
    // An arrow key may have left a publish pending. The click replaces it; without the stop,
    // publishDelayed() would announce the newest selection a second time.
    m_publishTimer.stop();
    // False means this object no longer exists, so not even a member may be read before returning.
    if (!publishNow(node))
        return;
    reconcile();
}

// Moves the selection by key and publishes it late. Starting a running QTimer restarts its
// interval, so a held arrow key updates the columns on every accepted step but reaches the host
// only once the presses pause for kPublishDelayMs. A dropped key changes neither the timer nor the
// view.
void TreeDetailView::handleKey(Qt::Key key)
{
    const std::vector<FileNodePtr> folders = ColumnPathRules::columnFolders(m_root, m_state.path);
    MT_TREE_TRACE(QStringLiteral("TreeDetail handleKey ") + keyName(key) + QStringLiteral(" pathDepth=") +
                  QString::number(qsizetype(m_state.path.size())) + QStringLiteral(" focusedDepth=") +
                  QString::number(m_state.focusedDepth));
    const KeyResult result = ColumnPathRules::handleKey(m_state, key, folders);
    if (result.dropped)
        return;
    ColumnPathRules::syncKeyboardColumnToTreeFocus(m_state, int(folders.size()));
    // The publish reads the path when it fires: the newest selection.
    m_publishTimer.start();
    reconcile();
}

void TreeDetailView::dismissPreview()
{
    // The choice is kept in the state, so selecting another node does not bring the pane back; a
    // switch to another account does, in onActiveAccountChanged().
    m_state.previewPaneVisible = false;
    reconcile();
}

void TreeDetailView::setColumnWidth(qreal width, int depth)
{
    // The width is stored first and then read back, so the widget gets what m_widths reports, not
    // the raw argument. The fixed width must change before layoutStrip() runs, because Qt holds
    // setGeometry() to a widget's minimum and maximum size.
    m_widths.setWidth(width, depth);
    if (depth < columnCount())
        m_columns[size_t(depth)].list->setFixedWidth(int(std::round(m_widths.width(depth))));
    layoutStrip();
}

void TreeDetailView::onTreeChanged(const TreeChange &change)
{
    ++m_treeRefreshes;
    // The few nodes the browser shows (each column's folder, the preview's
    // node) against the turn's changes in one pass: a scan's last passes
    // change every folder in one turn, and indexing all of them would cost
    // more than the refresh.
    m_changedShown.clear();
    // Raw pointers are enough here: they are compared, not dereferenced, and the columns and the
    // path hold the nodes during this pass.
    std::vector<const FileNode *> shown;
    shown.reserve(m_columns.size() + 2);
    for (const Column &c : m_columns)
        shown.push_back(c.folder.get());
    for (const FileNodePtr &node : m_state.path)
        shown.push_back(node.get());
    // The result is left in m_changedShown, where syncColumns() and syncPreview() look it up. Both
    // ask only when they were handed a change, so entries left over from an earlier change are not
    // consulted during a click or key press.
    for (const TreeChange::Entry &e : change.entries)
        if (std::find(shown.begin(), shown.end(), e.node) != shown.end())
            m_changedShown.push_back(e.node);
    if (!m_appeared) {
        // Nothing reacts before the browser is on screen; its columns follow.
        syncColumns(ColumnPathRules::columnFolders(m_root, m_state.path), &change);
        noteSeenValues();
        return;
    }
    reconcile(&change);
}

bool TreeDetailView::changedShown(const FileNode *node) const
{
    return std::find(m_changedShown.begin(), m_changedShown.end(), node) != m_changedShown.end();
}

void TreeDetailView::onActiveAccountChanged()
{
    const QString remoteID = activeRemoteID();
    // A signal that leaves the remote ID as it was is ignored; otherwise it would reopen a preview
    // the user has closed and cancel a pending publish.
    if (remoteID == m_seenRemoteID)
        return;
    m_seenRemoteID = remoteID;
    // The pending selection was made under the previous account and must not be sent to the host
    // after the switch.
    m_publishTimer.stop();
    ColumnPathRules::syncKeyboardColumnToTreeFocus(
        m_state, int(ColumnPathRules::columnFolders(m_root, m_state.path).size()));
    m_state.previewPaneVisible = true;
    reconcile();
}

// Brings the view into line with m_state. Each part is compared with the value seen last time, so
// calling this with nothing changed starts no scroll and replaces no items. A null change means
// that the state moved but no node's contents did; with a change, the shown nodes it names are
// read again as well.
void TreeDetailView::reconcile(const TreeChange *change)
{
    // The root's first child: the initial selection, published at once.
    const size_t rootChildren = m_root->children().size();
    // This catches the root going from no children to some, as when a scan delivers its first
    // result. If the root had 0 children last time and has 3 now, the first is selected, unless
    // the path already holds something.
    if (m_seenRootChildren == 0 && rootChildren >= 1 && m_state.path.empty()) {
        // Stored before publishing, so that a nested call arriving while the host handles the
        // selection does not take this for the first child again.
        m_seenRootChildren = rootChildren;
        if (const FileNodePtr first = ColumnPathRules::selectFirstRootChildIfNeeded(m_state, *m_root)) {
            MT_TREE_TRACE(QStringLiteral("TreeDetail initial selection ") + first->name() + QStringLiteral(" id=") +
                          TreeViewDiagnostics::idText(first.get()));
            m_publishTimer.stop();
            if (!publishNow(first))
                return;
        }
    }
    m_seenRootChildren = rootChildren;

    // Worked out only now, because the initial selection above may have lengthened the path and so
    // added a column.
    const std::vector<FileNodePtr> folders = ColumnPathRules::columnFolders(m_root, m_state.path);
    const int columnCount = int(folders.size());
    bool scroll = false;
    if (columnCount != m_seenColumns) {
        m_seenColumns = columnCount;
        // The keyboard column may point past the new last column, so it is clamped before
        // applyKeyboardColumn() uses it below.
        ColumnPathRules::clampKeyboardColumnToColumnCount(m_state, columnCount);
        scroll = true;
    }
    syncColumns(folders, change);

    const size_t pathCount = m_state.path.size();
    if (pathCount != m_seenPathCount) {
        MT_TREE_TRACE(QStringLiteral("TreeDetail path.count ") + QString::number(qsizetype(m_seenPathCount)) +
                      QStringLiteral(" \u2192 ") + QString::number(qsizetype(pathCount)) +
                      QStringLiteral(" focusedDepth=") + QString::number(m_state.focusedDepth));
        m_seenPathCount = pathCount;
        scroll = true;
    }
    if (m_state.focusedDepth != m_seenFocusedDepth) {
        MT_TREE_TRACE(QStringLiteral("TreeDetail focusedDepth ") + QString::number(m_seenFocusedDepth) +
                      QStringLiteral(" \u2192 ") + QString::number(m_state.focusedDepth) +
                      QStringLiteral(" columns=") + QString::number(columnCount));
        m_seenFocusedDepth = m_state.focusedDepth;
        scroll = true;
    }
    const FileNodePtr last = m_state.path.empty() ? nullptr : m_state.path.back();
    if (last != m_seenLast) {
        if (last)
            MT_TREE_TRACE(QStringLiteral("TreeDetail path.last.id ") + TreeViewDiagnostics::idText(m_seenLast.get()) +
                          QStringLiteral(" \u2192 ") + TreeViewDiagnostics::idText(last.get()) +
                          QStringLiteral(" name=") + last->name());
        m_seenLast = last;
    }
    if (scroll)
        scheduleHorizontalScroll();

    applyKeyboardColumn();
    syncPreview(change);
}

// Makes the column widgets match the folders, reusing those that exist. Columns come and go only
// at the right end: going from four folders to two removes depth 3, then depth 2, and keeps depths
// 0 and 1 with their widgets. That keeps a column's depth fixed for life, which the lambdas
// capturing d rely on.
void TreeDetailView::syncColumns(const std::vector<FileNodePtr> &folders, const TreeChange *change)
{
    const int n = int(folders.size());
    m_widths.syncToColumnCount(n);
    const QScopedValueRollback<bool> syncing(m_syncingColumns, true);

    // Columns past the new count go (later: this may run inside one of their
    // own event handlers).
    while (columnCount() > n) {
        // Copied out before the record is popped, so column() and columnCount() already leave it
        // out when hide() sends focus elsewhere.
        Column gone = m_columns.back();
        m_columns.pop_back();
        for (QWidget *w : {static_cast<QWidget *>(gone.list), static_cast<QWidget *>(gone.splitter)}) {
            w->hide();
            w->deleteLater();
        }
    }

    for (int d = 0; d < n; ++d) {
        const FileNodePtr &folder = folders[size_t(d)];
        // Path entry d is the selection of column d. With a path of two nodes and three columns,
        // the third column has no selection and gets null.
        const FileNodePtr selection = size_t(d) < m_state.path.size() ? m_state.path[size_t(d)] : nullptr;
        const bool hasNext = d + 1 < n;
        if (d >= columnCount()) {
            auto *list = new ColumnListView(d, ColumnListView::Inputs{folder->sortedChildren(), selection, hasNext},
                                            m_host, m_services, m_focus, m_stripContent);
            connect(list, &ColumnListView::selectionWritten, this,
                    [this, d](const FileNodePtr &node) { setSelection(d, node); });
            connect(list, &ColumnListView::arrowKeyPressed, this, &TreeDetailView::handleKey);
            auto *splitter = new ColumnResizeSplitter([this, d] { return m_widths.width(d); },
                                                      [this, d](qreal w) { setColumnWidth(w, d); },
                                                      ColumnWidths::kMinWidth, ColumnWidths::kMaxWidth,
                                                      m_stripContent);
            splitter->setObjectName(QStringLiteral("splitter-") + QString::number(d));
            list->setFixedWidth(int(std::round(m_widths.width(d))));
            list->installEventFilter(this);
            list->show();
            splitter->show();
            m_columns.push_back({list, splitter, folder});
            continue;
        }
        Column &c = m_columns[size_t(d)];
        // The selection first, so that a new cut of the items reveals it.
        c.list->setSelection(selection);
        // Items are replaced only for another folder or for one the change names. A click that
        // leaves a column's folder alone thus does not rebuild its list.
        if (c.folder != folder || (change && changedShown(folder.get()))) {
            c.folder = folder;
            c.list->setItems(folder->sortedChildren());
        }
        c.list->setHasNextColumn(hasNext);
        c.list->setFixedWidth(int(std::round(m_widths.width(d))));
    }
    layoutStrip();
}

// Places each column with its splitter directly after it, from left to right. Widths are rounded
// one by one and x adds up the rounded values, so neighbours meet without a gap or an overlap.
void TreeDetailView::layoutStrip()
{
    const int height = m_strip->viewport()->height();
    int x = 0;
    for (int d = 0; d < columnCount(); ++d) {
        const Column &c = m_columns[size_t(d)];
        const int w = int(std::round(m_widths.width(d)));
        c.list->setGeometry(x, 0, w, height);
        x += w;
        c.splitter->setGeometry(x, 0, ColumnResizeSplitter::kWidth, height);
        x += ColumnResizeSplitter::kWidth;
    }
    // The content is at least as wide as the viewport, so a few narrow columns leave no range to
    // scroll. Its height equals the viewport's, which rules out vertical scrolling.
    m_stripContent->setFixedSize(std::max(x + kTrailingSpace, m_strip->viewport()->width()), height);
}

void TreeDetailView::claimKeyboardFocus()
{
    // Before the browser has appeared the flag simply stays set, and appear() honours it.
    m_claimFocus = true;
    if (m_appeared) {
        applyKeyboardColumn();
        m_claimFocus = false;
    }
}

void TreeDetailView::applyKeyboardColumn()
{
    // Another part of the window holding keyboard focus (the sidebar the
    // user is typing in) keeps it: the columns take focus only from nowhere,
    // from one another, or when the window hands it over.
    const QWidget *holder = QApplication::focusWidget();
    const bool elsewhere = holder && !isAncestorOf(holder) && window()->isAncestorOf(holder);
    if (elsewhere && !m_claimFocus)
        return;
    m_focus.setValue(m_state.keyboardColumn);
    // With focus elsewhere this point is reached only under a claim, and then focus is moved
    // explicitly. Without a keyboard column, or with one past the end, column() gives null and
    // focus stays where it is.
    if (ColumnListView *c = column(m_state.keyboardColumn.value_or(-1)); c && elsewhere)
        c->setFocus(Qt::OtherFocusReason);
}

// --- Preview -----------------------------------------------------------------

void TreeDetailView::syncPreview(const TreeChange *change)
{
    // The last node of the path is the one described. An empty path clears the panel and closes
    // the pane, whatever the user's choice about showing it.
    const FileNodePtr last = m_state.path.empty() ? nullptr : m_state.path.back();
    if (last != m_preview->node())
        m_preview->setNode(last);
    else if (change && last && changedShown(last.get()))
        m_preview->sync();
    setPreviewPresent(m_state.previewPaneVisible && last, true);
}

void TreeDetailView::setPreviewPresent(bool present, bool animated)
{
    // An animated request for the state already aimed at lets a running animation go on. A request
    // without animation falls through while one is running, so that the pane jumps to its end
    // position.
    if (present == m_previewPresent && (animated || m_previewAnimation.state() != QAbstractAnimation::Running))
        return;
    m_previewPresent = present;
    // One pixel for the separator plus the panel's 280 makes 281.
    const int full = 1 + PreviewPanel::kWidth;
    const int target = present ? full : 0;
    m_previewAnimation.stop();
    if (present)
        m_previewPane->show();
    if (!animated) {
        layoutPreviewPane(target);
        if (!present)
            m_previewPane->hide();
        return;
    }
    // Starting from the present width lets a reversal continue smoothly: a pane closed again when
    // it is 120 pixels wide runs from 120 to 0 instead of jumping to 281 first.
    m_previewAnimation.setStartValue(m_previewPane->width());
    m_previewAnimation.setEndValue(target);
    m_previewAnimation.start();
}

void TreeDetailView::layoutPreviewPane(int width)
{
    m_previewPane->setFixedWidth(width);
    const int height = m_previewPane->height();
    m_previewSeparator->setGeometry(0, 0, 1, height);
    // The panel keeps its full width and is clipped by the pane. At a pane width of 100 its left
    // 99 pixels show, and its texts do not wrap anew on each animation step.
    m_preview->setGeometry(1, 0, PreviewPanel::kWidth, height);
}

bool TreeDetailView::eventFilter(QObject *watched, QEvent *event)
{
    // Redirects only Tab or Backtab arriving from outside the browser. A Tab from one column to
    // the next finds m_focusInside already true and is left alone, as are clicks.
    if (event->type() == QEvent::FocusIn && !m_focusInside) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            const std::optional<int> target = ColumnPathRules::keyboardColumnDefault(columnCount(), m_state.focusedDepth);
            if (target && watched != column(*target)) {
                // After this focus change has finished.
                QTimer::singleShot(0, this, [this, target, reason] {
                    // By the time this runs the column may have been removed or focus may have
                    // left again, so both are checked anew. The redirect does not trigger itself,
                    // because m_focusInside is true by then.
                    if (ColumnListView *c = column(*target); c && m_focusInside)
                        c->setFocus(reason);
                });
            }
        }
    }
    // The pane is laid out with the width it already has, so this only passes its new height on to
    // the separator and the panel, and causes no further resize.
    if (event->type() == QEvent::Resize) {
        if (watched == m_strip->viewport())
            layoutStrip();
        else if (watched == m_previewPane)
            layoutPreviewPane(m_previewPane->width());
    }
    return QWidget::eventFilter(watched, event);
}

// --- Publishing and scrolling ------------------------------------------------

bool TreeDetailView::publishNow(const FileNodePtr &node)
{
    // The view model may publish a state that replaces this browser.
    QPointer<TreeDetailView> self(this);
    // The QPointer turns null if this object is destroyed during the call. It lives on the stack,
    // so it can still be tested when the members are gone.
    m_host.select(node);
    return self;
}

void TreeDetailView::publishDelayed()
{
    // The path may have been emptied since the key press; then there is nothing to announce.
    if (!m_state.path.empty()) {
        const FileNodePtr last = m_state.path.back();
        publishNow(last);
    }
}

void TreeDetailView::scheduleHorizontalScroll()
{
    // Restarting the timer merges several changes in quick succession into one scroll, which reads
    // the focused depth when it fires.
    m_scrollTimer.start();
}

void TreeDetailView::scrollHorizontalToSelection(bool animated)
{
    const std::optional<int> target = ColumnWidths::scrollTarget(columnCount(), m_state.focusedDepth);
    if (!target)
        return;
    MT_TREE_TRACE(QStringLiteral("TreeDetail scrollHorizontal scrollTo(") + ColumnListView::identityFor(*target) +
                  QStringLiteral(") leading"));
    QScrollBar *bar = m_strip->horizontalScrollBar();
    // The last columns often cannot reach the left edge: with a leading edge at 900 and a scroll
    // range ending at 640, the target is 640. Clamping here also makes the comparison below
    // recognise that the strip is already there.
    m_scrollTarget = std::min(int(std::round(m_widths.leadingEdgeOf(*target))), bar->maximum());
    m_scrollAnimation.stop();
    if (!animated || bar->value() == m_scrollTarget) {
        bar->setValue(m_scrollTarget);
        return;
    }
    // Starts from the present position, so a scroll that interrupts another goes on from where the
    // strip stands.
    m_scrollAnimation.setStartValue(bar->value());
    m_scrollAnimation.setEndValue(m_scrollTarget);
    m_scrollAnimation.start();
}

} // namespace mt
