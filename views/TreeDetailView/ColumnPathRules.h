// The column browser's selection rules without widgets: the selection path
// (one selected node per column), the focused column that arrow keys act on,
// the column that holds keyboard focus, and whether the preview pane is
// wanted. The browser keeps one ColumnPathState and runs every change through
// these functions; tests drive them with small trees.
//
//   mt::ColumnPathState s;
//   mt::ColumnPathRules::selectFirstRootChildIfNeeded(s, *root);     // path = [largest child]
//   auto folders = mt::ColumnPathRules::columnFolders(root, s.path);
//   mt::KeyResult r = mt::ColumnPathRules::handleKey(s, Qt::Key_Right, folders);
//   if (!r.dropped) { /* sync keyboard focus to the count before the key, schedule the publish */ }
//
// Invariant kept by every change: a non-empty path has focusedDepth + 1
// entries; an empty path goes with focusedDepth 0. The path holds nodes by
// shared ownership and may reach past the columns: a stored node that is a
// file or an empty folder ends the columns, and the entries after it stay.
#pragma once

#include "provider/CloudStorageProvider.h" // FileNodePtr

#include <Qt>

#include <optional>
#include <vector>

namespace mt {

struct ColumnPathState {
    std::vector<FileNodePtr> path; // path[d]: the node selected in column d
    int focusedDepth = 0;          // the column arrow keys act on
    std::optional<int> keyboardColumn; // the column list holding keyboard focus
    bool previewPaneVisible = true;
    // Where the last Up/Down found its node in its column: the next key looks
    // there first, so stepping through a long column costs little per key.
    qsizetype keyIndexHint = 0;
};

struct KeyResult {
    // An Up or Down key with no column at the focused depth: nothing follows
    // (no focus sync, no publish).
    bool dropped = false;
    // The path or the focused depth changed.
    bool changed = false;
};

namespace ColumnPathRules {

// The folders whose children make the columns: the root, then each leading
// path node that is a folder with children. Never empty.
std::vector<FileNodePtr> columnFolders(const FileNodePtr &root, const std::vector<FileNodePtr> &path);

// The focus value used when focus enters the browser: none without columns,
// else the smaller of columnCount - 1 and focusedDepth (negative counts as 0).
std::optional<int> keyboardColumnDefault(int columnCount, int focusedDepth);

// A column set its selection. Null changes nothing (returns false). A node
// cuts the path after `depth`, appends the node, focuses that column and shows
// the preview pane; the caller then publishes it at once.
bool select(ColumnPathState &state, int depth, FileNodePtr node);

// With an empty path and a root that has children: selects the root's
// largest child in column 0 and shows the preview pane. Returns the node
// selected, or null when nothing changed.
FileNodePtr selectFirstRootChildIfNeeded(ColumnPathState &state, const FileNode &root);

// Moves keyboard focus to the focused column, within `columnCount` columns.
void syncKeyboardColumnToTreeFocus(ColumnPathState &state, int columnCount);

// The column count changed to `columnCount`: a keyboard column past the last
// column moves to the last one.
void clampKeyboardColumnToColumnCount(ColumnPathState &state, int columnCount);

// An arrow key on the focused column. `folders` are the columns at the key's
// arrival (columnFolders()). Other keys change nothing. Never touches the
// preview pane or the keyboard column: the caller syncs the keyboard column
// to the count of `folders` unless the key was dropped.
KeyResult handleKey(ColumnPathState &state, Qt::Key key, const std::vector<FileNodePtr> &folders);

} // namespace ColumnPathRules

} // namespace mt
