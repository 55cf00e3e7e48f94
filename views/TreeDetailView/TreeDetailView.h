// The column browser over one scanned tree: a horizontal strip of columns
// (column 0 lists the root's children, each further column the children of
// the folder selected in the column before it), a resize splitter right of
// every column, and the preview pane of the last selected node. The browser
// owns the selection path and the focused column, turns arrow keys into path
// changes, and hands the selection to the view model: at once after a click,
// after 80 ms without a key after arrow keys.
//
//   auto *browser = new mt::TreeDetailView(root, *host, *services, parent);
//   browser->path();            // the selected node of each column
//   browser->handleKey(Qt::Key_Right);
//
// A growing tree (a live scan) is followed through the tree's coalesced change
// notification: at most one refresh per turn of the event loop, and only the
// columns whose folders changed read their children again. The browser shows
// one root for its whole life; the window makes a new browser for another
// root. Nodes are held by shared ownership everywhere (path, columns, preview),
// so a rescan that prunes or frees the tree leaves nothing dangling.
//
// The rules themselves live in ColumnPathRules and ColumnWidths; this widget
// applies them and runs the timers. Main thread only.
#pragma once

#include "TreeDetailView/ColumnPathRules.h"
#include "TreeDetailView/ColumnWidths.h"
#include "TreeDetailView/KeyboardColumnFocus.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <vector>

class QScrollArea;

namespace mt {

class ColumnListView;
class ColumnResizeSplitter;
class PlatformServices;
class PreviewPanel;
class TreeBrowserHost;
class TreeChangeNotifier;
struct TreeChange;

class TreeDetailView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPublishDelayMs = 80;
    static constexpr int kHorizontalScrollDelayMs = 48;
    static constexpr int kHorizontalScrollMs = 220;
    static constexpr int kPreviewAnimationMs = 200;
    // Room after the last column, so that the focused column can reach the
    // leading edge: the preview's width and two default columns.
    static constexpr int kTrailingSpace = 280 + 2 * 260;

    TreeDetailView(FileNodePtr root, TreeBrowserHost &host, PlatformServices &services, QWidget *parent = nullptr);
    ~TreeDetailView() override;

    const FileNodePtr &root() const { return m_root; }
    const std::vector<FileNodePtr> &path() const { return m_state.path; }
    int focusedDepth() const { return m_state.focusedDepth; }
    // The column the rules give keyboard focus. The columns take it only
    // while focus is in the browser or nowhere, or after claimKeyboardFocus().
    std::optional<int> keyboardColumn() const { return m_state.keyboardColumn; }
    // The pane is wanted (it shows only with a selection).
    bool previewPaneVisible() const { return m_state.previewPaneVisible; }

    int columnCount() const { return int(m_columns.size()); }
    ColumnListView *column(int depth) const;
    ColumnResizeSplitter *splitter(int depth) const;
    QScrollArea *strip() const { return m_strip; }
    // The separator and the panel, and the panel itself.
    QWidget *previewPane() const { return m_previewPane; }
    PreviewPanel *previewPanel() const { return m_preview; }

    qreal columnWidth(int depth) const { return m_widths.width(depth); }
    void setColumnWidth(qreal width, int depth);

    bool publishPending() const { return m_publishTimer.isActive(); }
    bool horizontalScrollPending() const { return m_scrollTimer.isActive(); }
    // The scroll position the running (or last) horizontal scroll goes to.
    int horizontalScrollTarget() const { return m_scrollTarget; }
    // Refreshes made for changes of the tree.
    int treeRefreshCount() const { return m_treeRefreshes; }

    // An arrow key for the focused column (the columns pass theirs on).
    void handleKey(Qt::Key key);
    // Column `depth` set its selection (null: ignored).
    void setSelection(int depth, FileNodePtr node);
    // The preview's close button.
    void dismissPreview();
    // Moves keyboard focus into the keyboard column, from wherever it is (now,
    // or when the browser comes on screen): the window's part when a browser
    // replaces one that held focus.
    void claimKeyboardFocus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Column {
        ColumnListView *list;
        ColumnResizeSplitter *splitter;
        FileNodePtr folder;
    };

    void appear();
    void noteSeenValues();
    void applyKeyboardColumn();
    // Brings the widgets in line with the state and runs the reactions to
    // what changed since the last time. `change` names the nodes a tree
    // change touched (null: the tree did not change).
    void reconcile(const TreeChange *change = nullptr);
    void syncColumns(const std::vector<FileNodePtr> &folders, const TreeChange *change);
    void layoutStrip();
    void syncPreview(const TreeChange *change);
    void setPreviewPresent(bool present, bool animated);
    void layoutPreviewPane(int width);
    void onTreeChanged(const TreeChange &change);
    // Whether the tree change being handled touched `node` (one of the
    // columns' folders or the path's nodes).
    bool changedShown(const FileNode *node) const;
    void onActiveAccountChanged();
    // Publishes `node` to the view model now; false when this browser went
    // away during the call.
    bool publishNow(const FileNodePtr &node);
    void publishDelayed();
    void scheduleHorizontalScroll();
    void scrollHorizontalToSelection(bool animated);
    QString activeRemoteID() const;

    const FileNodePtr m_root;
    TreeBrowserHost &m_host;
    PlatformServices &m_services;
    std::shared_ptr<TreeChangeNotifier> m_notifier;

    ColumnPathState m_state;
    KeyboardColumnFocus m_focus;
    ColumnWidths m_widths;
    std::vector<Column> m_columns;

    QScrollArea *m_strip;
    QWidget *m_stripContent;
    QWidget *m_previewPane;
    QWidget *m_previewSeparator;
    PreviewPanel *m_preview;
    bool m_previewPresent = false;
    QVariantAnimation m_previewAnimation;

    QTimer m_publishTimer;
    QTimer m_scrollTimer;
    QVariantAnimation m_scrollAnimation;
    int m_scrollTarget = 0;
    int m_treeRefreshes = 0;
    std::vector<const FileNode *> m_changedShown;
    bool m_appeared = false;
    bool m_syncingColumns = false;
    bool m_claimFocus = false;
    bool m_focusInside = false; // keyboard focus is on a widget of this browser
    QMetaObject::Connection m_focusChanged;

    // What the reactions compare against.
    size_t m_seenRootChildren = 0;
    int m_seenColumns = 0;
    size_t m_seenPathCount = 0;
    int m_seenFocusedDepth = 0;
    FileNodePtr m_seenLast;
    QString m_seenRemoteID;
};

} // namespace mt
