/*
 * Edits the selection path of one ColumnPathState in answer to a selection or an arrow key, and
 * derives the columns from that path. A change that moves the focus also cuts or extends the path,
 * so that the focused column keeps an entry. handleKey reads the columns as they stood before the
 * key, so the caller builds them with columnFolders first. select and selectFirstRootChildIfNeeded
 * set the keyboard column themselves, while after a key that is left to
 * syncKeyboardColumnToTreeFocus.
 */
#include "TreeDetailView/ColumnPathRules.h"

#include "tree/FileNode.h"

#include <algorithm>

namespace mt::ColumnPathRules {

std::vector<FileNodePtr> columnFolders(const FileNodePtr &root, const std::vector<FileNodePtr> &path)
{
    std::vector<FileNodePtr> folders{root};
    for (const FileNodePtr &node : path) {
        // Stopping here, not skipping, keeps folders[d + 1] equal to path[d]. The path [A, file]
        // gives [root, A], so the file is selected in column 1 and opens no column 2.
        if (!node || !node->isDirectory() || node->children().empty())
            break;
        folders.push_back(node);
    }
    return folders;
}

std::optional<int> keyboardColumnDefault(int columnCount, int focusedDepth)
{
    if (columnCount < 1)
        return std::nullopt;
    // With 3 columns a depth of 5 gives 2, and a depth of -1 gives 0.
    return std::min(columnCount - 1, std::max(focusedDepth, 0));
}

bool select(ColumnPathState &state, int depth, FileNodePtr node)
{
    if (!node || depth < 0)
        return false;
    // Entries from `depth` on hang below the old selection, so they go before the node is added.
    // Selecting at depth 1 in a path of 3 cuts it to 1 entry and ends with 2.
    if (size_t(depth) < state.path.size())
        state.path.resize(size_t(depth));
    // A column past the path's end cannot exist (a column needs a selected
    // folder before it), so the node lands right after the path.
    state.path.push_back(std::move(node));
    // Taken from the path's length, not from `depth`: depth 5 on a path of 2 puts the node at
    // index 2, and the focus must be 2 as well.
    state.focusedDepth = int(state.path.size()) - 1;
    state.keyboardColumn = state.focusedDepth;
    state.previewPaneVisible = true;
    return true;
}

FileNodePtr selectFirstRootChildIfNeeded(ColumnPathState &state, const FileNode &root)
{
    if (!state.path.empty() || root.sortedChildren().empty())
        return nullptr;
    FileNodePtr first = root.sortedChildren().front();
    state.path = {first};
    state.focusedDepth = 0;
    state.keyboardColumn = 0;
    state.previewPaneVisible = true;
    return first;
}

void syncKeyboardColumnToTreeFocus(ColumnPathState &state, int columnCount)
{
    if (columnCount < 1)
        state.keyboardColumn = std::nullopt;
    else
        state.keyboardColumn = std::min(columnCount - 1, state.focusedDepth);
}

void clampKeyboardColumnToColumnCount(ColumnPathState &state, int columnCount)
{
    // An unset column stays unset, and a count of 0 is left out because it would give column -1.
    if (state.keyboardColumn && columnCount >= 1 && *state.keyboardColumn >= columnCount)
        state.keyboardColumn = columnCount - 1;
}

namespace {

// The index of `current` among `items`, or -1; looks around `hint` first.
qsizetype indexIn(const std::vector<FileNodePtr> &items, const FileNode *current, qsizetype hint)
{
    const qsizetype n = qsizetype(items.size());
    // Each guess is checked against the bounds and the node, so a stale hint costs only the full
    // scan below.
    for (qsizetype near : {hint, hint + 1, hint - 1})
        if (near >= 0 && near < n && items[size_t(near)].get() == current)
            return near;
    const auto it = std::find_if(items.begin(), items.end(),
                                 [current](const FileNodePtr &item) { return item.get() == current; });
    return it == items.end() ? -1 : qsizetype(it - items.begin());
}

} // namespace

KeyResult handleKey(ColumnPathState &state, Qt::Key key, const std::vector<FileNodePtr> &folders)
{
    const int fd = state.focusedDepth;
    const size_t pathCount = state.path.size();
    switch (key) {
    case Qt::Key_Left:
        if (fd < 1)
            return {};
        state.focusedDepth = fd - 1;
        // Drops the selection of the column being left: from depth 2 with 3 entries, focus goes to
        // 1 and 2 entries remain.
        if (size_t(fd) < pathCount)
            state.path.resize(size_t(fd));
        return {false, true};
    case Qt::Key_Right: {
        if (fd < 0 || size_t(fd) >= pathCount)
            return {};
        const FileNodePtr &node = state.path[size_t(fd)];
        if (!node->isDirectory() || node->children().empty())
            return {};
        state.focusedDepth = fd + 1;
        // An entry already stored at the new depth is kept. `node` refers into the path, so it
        // must not be used after push_back, which may reallocate.
        if (size_t(fd) + 1 >= pathCount)
            state.path.push_back(node->sortedChildren().front());
        return {false, true};
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Tested before the path's length, because a missing column is reported as dropped, while
        // a column without a selection is only unchanged.
        if (fd < 0 || size_t(fd) >= folders.size())
            return {true, false};
        if (size_t(fd) >= pathCount)
            return {};
        const std::vector<FileNodePtr> &items = folders[size_t(fd)]->sortedChildren();
        // Nodes compare by identity; the column's items are the same objects.
        const qsizetype i = indexIn(items, state.path[size_t(fd)].get(), state.keyIndexHint);
        if (i < 0)
            return {};
        const qsizetype next = key == Qt::Key_Up ? i - 1 : i + 1;
        // There is no wrapping: Up on index 0 gives -1, and both ends leave the path and the hint
        // as they were.
        if (next < 0 || next >= qsizetype(items.size()))
            return {};
        // Removes the old node and everything selected below it, so that the neighbour lands at
        // index fd. `items` belongs to a folder held by `folders`, so shrinking the path cannot
        // free it.
        state.path.resize(size_t(fd));
        state.path.push_back(items[size_t(next)]);
        state.keyIndexHint = next;
        return {false, true};
    }
    default:
        return {};
    }
}

} // namespace mt::ColumnPathRules
