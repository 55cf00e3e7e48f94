/*
 * Presents a list of nodes as rows, followed by one tail row while some items are still held back.
 * The node rows are the first m_nodeRows entries of m_items, so a row number is also an item
 * index. setItems() resets or refreshes the list, and revealNextBatch() and revealItem() only add
 * rows to it. ColumnTailCut chooses the split and the reveal counts; this class turns them into
 * row counts and the matching model signals.
 */
#include "TreeDetailView/ColumnListModel.h"

#include "TreeDetailView/ColumnTailCut.h"
#include "TreeDetailView/TailDisclosureRow.h"
#include "tree/FileNode.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace mt {

namespace {

// nodeAt() returns a reference, so its "no node" answer needs an object that outlives the call.
const FileNodePtr kNoNode;

int clampedRows(int64_t rows)
{
    // Qt counts rows in int; stopping at INT_MAX - 1 leaves room for the tail row that rowCount()
    // adds.
    return int(std::min<int64_t>(rows, INT_MAX - 1));
}

} // namespace

ColumnListModel::ColumnListModel(QObject *parent) : QAbstractListModel(parent), m_split(ColumnTailCut::kNoSplit) {}

bool ColumnListModel::setItems(std::vector<FileNodePtr> items, const FileNode *selected)
{
    QString key = ColumnTailCut::itemsKey(items);
    // An equal key keeps the split and the revealed rows, and views get a data change, not a reset
    // that would lose their state. m_nodeRows is not recomputed on this path, which relies on
    // equal keys meaning equal item counts.
    if (key == m_itemsKey) {
        m_items = std::move(items);
        updateTail();
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1));
        return false;
    }
    beginResetModel();
    m_items = std::move(items);
    m_itemsKey = std::move(key);
    const ColumnTailCut::Cut cut = ColumnTailCut::cut(m_items);
    m_split = cut.split;
    m_longestSizeText = cut.longestSizeText;
    // The hint is an index into the old list, so it starts over with the new one.
    m_lastFound = 0;
    m_revealed = 0;
    // Done inside the reset, so views do not see the new row count before endResetModel().
    applyRevealed(ColumnTailCut::revealedCountAfterRecompute(m_items, m_split, selected));
    endResetModel();
    return true;
}

void ColumnListModel::applyRevealed(int64_t revealed)
{
    const int64_t n = int64_t(m_items.size());
    const int64_t visible = ColumnTailCut::visibleCount(n, m_split);
    m_revealed = std::max<int64_t>(revealed, 0);
    // With 100 items, 20 visible and 30 revealed there are 50 node rows and 50 items in the tail.
    // A revealed count of 200 is capped at the 80 held back, giving 100 rows and no tail.
    m_nodeRows = clampedRows(visible + std::min(m_revealed, n - visible));
    updateTail();
}

// Must run after m_nodeRows and m_revealed are set, since both tail figures derive from them.
void ColumnListModel::updateTail()
{
    const int64_t n = int64_t(m_items.size());
    m_tailCount = n - m_nodeRows;
    m_tailBytes = m_tailCount > 0 ? ColumnTailCut::hiddenBytes(m_items, m_split, m_revealed) : 0;
}

const FileNodePtr &ColumnListModel::nodeAt(int row) const
{
    // The tail row's number equals m_nodeRows, so it yields the null node as well.
    if (row < 0 || row >= m_nodeRows)
        return kNoNode;
    return m_items[size_t(row)];
}

qsizetype ColumnListModel::indexOfItem(const FileNode *node) const
{
    if (!node || m_items.empty())
        return -1;
    const qsizetype n = qsizetype(m_items.size());
    // Tries the last hit and its two neighbours first, so stepping through a long column avoids
    // the full scan. The address is compared each time, so an outdated hint costs only that scan.
    for (qsizetype near : {m_lastFound, m_lastFound + 1, m_lastFound - 1}) {
        if (near >= 0 && near < n && m_items[size_t(near)].get() == node)
            return m_lastFound = near;
    }
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [node](const FileNodePtr &item) { return item.get() == node; });
    if (found == m_items.end())
        return -1;
    return m_lastFound = qsizetype(found - m_items.begin());
}

int ColumnListModel::rowOf(const FileNode *node) const
{
    const qsizetype index = indexOfItem(node);
    // An item still behind the tail row has an index but no row, and gives -1 here.
    return index >= 0 && index < m_nodeRows ? int(index) : -1;
}

int64_t ColumnListModel::largestSize() const
{
    // Relies on the items being ordered largest first.
    return m_items.empty() ? 0 : m_items.front()->size();
}

void ColumnListModel::revealNextBatch()
{
    if (!hasTailRow())
        return;
    const int64_t visible = ColumnTailCut::visibleCount(int64_t(m_items.size()), m_split);
    const int64_t revealed = m_revealed + ColumnTailCut::kRevealBatch;
    // Passes the index of the batch's last item. With 20 visible, 30 revealed and a batch of, say,
    // 50, that is item 99; near the end of the list it is the last item.
    revealItem(qsizetype(std::min<int64_t>(visible + revealed, int64_t(m_items.size())) - 1));
}

bool ColumnListModel::revealItem(qsizetype itemIndex)
{
    // Items that already have a row and indexes past the end change nothing.
    if (itemIndex < m_nodeRows || itemIndex >= qsizetype(m_items.size()))
        return false;
    const int64_t visible = ColumnTailCut::visibleCount(int64_t(m_items.size()), m_split);
    const int oldRows = m_nodeRows;
    const int64_t oldTail = m_tailCount;

    // The new rows go in before the tail row; the tail row goes when nothing
    // is left behind it.
    const int64_t revealed = std::max(m_revealed, ColumnTailCut::revealedCountShowing(itemIndex - visible));
    // revealed is at least the old m_revealed, so showing an item does not hide rows shown before.
    const int newRows = clampedRows(visible + std::min<int64_t>(revealed, int64_t(m_items.size()) - visible));
    // Growing from 50 to 100 node rows inserts rows 50 to 99 and pushes the tail row from 50 to
    // 100.
    beginInsertRows(QModelIndex(), oldRows, newRows - 1);
    m_revealed = revealed;
    m_nodeRows = newRows;
    m_tailCount = oldTail; // the tail row stays until it is removed below
    endInsertRows();
    const int64_t left = int64_t(m_items.size()) - m_nodeRows;
    if (left == 0) {
        // After the insertion views still count the tail row: 101 rows for 100 items. It is
        // therefore removed as a step of its own, and updateTail() must run between the two calls
        // so that the row count drops exactly there.
        beginRemoveRows(QModelIndex(), m_nodeRows, m_nodeRows);
        updateTail();
        endRemoveRows();
    } else {
        updateTail();
        // The tail row stays, but its text counts the hidden items and has changed.
        emit dataChanged(index(m_nodeRows), index(m_nodeRows));
    }
    return true;
}

int ColumnListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : m_nodeRows + (hasTailRow() ? 1 : 0);
}

QVariant ColumnListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (isTailRow(index.row())) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return TailDisclosureRow::text(m_tailCount);
        return {};
    }
    const FileNode &node = *nodeAt(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return node.name();
    // Only folders with children are described as open or closed; files and empty folders get no
    // description.
    if (role == Qt::AccessibleDescriptionRole && node.isDirectory() && !node.sortedChildren().empty())
        return &node == m_expandedFolder ? QStringLiteral("Expanded") : QStringLiteral("Collapsed");
    return {};
}

void ColumnListModel::setExpandedFolder(const FileNode *folder)
{
    if (folder == m_expandedFolder)
        return;
    // The member changes before the signals go out, so a view that asks again at once gets the new
    // answer.
    const FileNode *old = std::exchange(m_expandedFolder, folder);
    for (const FileNode *node : {old, folder}) {
        // A null folder, or one without a row, gives -1 and is skipped. rowOf() only compares
        // addresses, so the old folder is not dereferenced.
        const int row = rowOf(node);
        if (row >= 0)
            emit dataChanged(index(row), index(row), {Qt::AccessibleDescriptionRole});
    }
}

Qt::ItemFlags ColumnListModel::flags(const QModelIndex &index) const
{
    // Selection is the browser's; the view only paints it.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace mt
