// Paints the rows of one browser column: node rows (ColumnRow) and the tail
// row (TailDisclosureRow), with the selection highlight the browser's path
// decides. No row is a widget; every text a row draws comes from the
// column's ColumnRowTexts, so a repaint measures nothing.
//
//   auto *delegate = new mt::ColumnRowDelegate(model, marks, listView);
//   listView->setItemDelegate(delegate);
//   delegate->setSelected(node.get());
//   delegate->setSizeColumnWidth(44);
//
// Main thread only.
#pragma once

#include "TreeDetailView/ColumnRowTexts.h"

#include <QStyledItemDelegate>

namespace mt {

class ColumnListModel;
class DisclosureMarkAnimation;
class FileNode;

class ColumnRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    ColumnRowDelegate(const ColumnListModel &model, const DisclosureMarkAnimation &marks, QObject *parent);

    void setSelected(const FileNode *node) { m_selected = node; }
    void setHasNextColumn(bool hasNext) { m_hasNextColumn = hasNext; }
    void setSizeColumnWidth(qreal width) { m_sizeColumnWidth = width; }
    // The list's measured width (0 until known): the width a fraction of 1 fills.
    void setListUniformWidth(qreal width) { m_listUniformWidth = width; }
    // Rows [first, last] fade in at `opacity` (the rows a click on the tail
    // row just revealed); an empty range for none.
    void setFadingRows(int first, int last, qreal opacity)
    {
        m_fadeFirst = first;
        m_fadeLast = last;
        m_fadeOpacity = opacity;
    }
    qreal rowOpacity(int row) const { return row >= m_fadeFirst && row <= m_fadeLast ? m_fadeOpacity : 1; }
    qreal sizeColumnWidth() const { return m_sizeColumnWidth; }
    qreal listUniformWidth() const { return m_listUniformWidth; }

    ColumnRowTexts &texts() { return m_texts; }

    // Whether the row of `node` shows its folder mark, and shows it open.
    bool showsFolderDisclosure(const FileNode &node) const;
    bool isDisclosureExpanded(const FileNode &node) const;
    // The mark's colour when it is not moving.
    QColor steadyMarkColor(const FileNode &node, const QPalette &palette) const;

    // The width a row of this width leaves for the name.
    qreal nameWidthAvailable(qreal rowWidth) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintNodeRow(QPainter &painter, const QStyleOptionViewItem &option, const FileNode &node) const;
    void paintTailRow(QPainter &painter, const QStyleOptionViewItem &option) const;

    const ColumnListModel &m_model;
    const DisclosureMarkAnimation &m_marks;
    // Painting only reads the texts, but filling the cache is what paint() is for.
    mutable ColumnRowTexts m_texts;
    // The tail row's texts, for the count, bytes and width they were cut for.
    struct TailTexts {
        int64_t count = -1;
        int64_t bytes = -1;
        qreal width = -1;
        QString label;
        QString bytesText;
        qreal bytesWidth = 0;
    };
    mutable TailTexts m_tail;
    const FileNode *m_selected = nullptr;
    bool m_hasNextColumn = false;
    qreal m_sizeColumnWidth = 32;
    qreal m_listUniformWidth = 0;
    int m_fadeFirst = 0;
    int m_fadeLast = -1;
    qreal m_fadeOpacity = 1;
};

} // namespace mt
