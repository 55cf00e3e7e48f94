// The rows of one browser column: its items up to the tail cut, the revealed
// part of the tail, and one "N smaller items" row while items remain behind
// it. The model answers every call from the item array it was given and the
// numbers worked out when that array arrived; nothing is computed per row
// beyond an index check.
//
//   mt::ColumnListModel model;
//   model.setItems(folder->sortedChildren(), selectedNode.get());
//   if (model.isTailRow(row)) model.revealNextBatch();
//   const mt::FileNodePtr &node = model.nodeAt(row);   // null for the tail row
//
// setItems() works out the cut afresh only when the items' key (count and
// first item) changes; otherwise it keeps the cut and the revealed count and
// reports every row as changed, which is what a live scan's size updates need.
//
// Main thread only.
#pragma once

#include "provider/CloudStorageProvider.h" // FileNodePtr

#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <vector>

namespace mt {

class ColumnListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ColumnListModel(QObject *parent = nullptr);

    // Takes the column's items (largest first). `selected` is the column's
    // selection, revealed when a new cut would hide it. Returns true when the
    // key changed and the cut was worked out again.
    bool setItems(std::vector<FileNodePtr> items, const FileNode *selected);

    const std::vector<FileNodePtr> &items() const { return m_items; }
    const QString &itemsKey() const { return m_itemsKey; }
    int64_t splitIndex() const { return m_split; }
    // The item whose size text is the longest when the cut was worked out
    // (-1 for none): the one text the column measures its size column by.
    qsizetype longestSizeTextIndex() const { return m_longestSizeText; }
    int64_t revealedCount() const { return m_revealed; }

    // Rows of nodes (visible and revealed), not counting the tail row.
    int nodeRowCount() const { return m_nodeRows; }
    bool hasTailRow() const { return m_tailCount > 0; }
    bool isTailRow(int row) const { return hasTailRow() && row == m_nodeRows; }
    // Items still behind the tail row, and their bytes.
    int64_t tailCount() const { return m_tailCount; }
    int64_t tailBytes() const { return m_tailBytes; }

    // The node of a row; null for the tail row and rows out of range.
    const FileNodePtr &nodeAt(int row) const;
    // The index of `node` among all items (hidden ones included), or -1.
    // Looks next to the last answer first, so stepping through a column costs
    // little however long it is.
    qsizetype indexOfItem(const FileNode *node) const;
    // The row showing `node`, or -1 when it is not shown.
    int rowOf(const FileNode *node) const;
    // The size of the column's first item: the 1 of every bar.
    int64_t largestSize() const;

    // Shows 100 more of the hidden items.
    void revealNextBatch();
    // Reveals whole batches until the item at `itemIndex` is shown (nothing
    // when it already is). Returns whether rows were added.
    bool revealItem(qsizetype itemIndex);

    // The folder open in the next column, for the rows' accessibility
    // descriptions ("Expanded" / "Collapsed" on folders with children).
    void setExpandedFolder(const FileNode *folder);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // Sets the revealed count (never past the hidden items) and the rows.
    void applyRevealed(int64_t revealed);
    void updateTail();

    std::vector<FileNodePtr> m_items;
    QString m_itemsKey = QStringLiteral("0-");
    int64_t m_split;
    qsizetype m_longestSizeText = -1;
    int64_t m_revealed = 0;
    int m_nodeRows = 0;
    int64_t m_tailCount = 0;
    int64_t m_tailBytes = 0;
    mutable qsizetype m_lastFound = 0;
    const FileNode *m_expandedFolder = nullptr;
};

} // namespace mt
