// What a column's rows draw in text, worked out once per node and kept: the
// size text (again only when the size changed), the type symbol, the name's
// single-line width and the name cut to the width its row leaves. Repainting
// a row therefore measures nothing; scrolling measures only rows not seen yet.
//
//   mt::ColumnRowTexts texts;
//   painter.drawText(nameRect, texts.elidedName(*node, nameRect.width()));
//   if (texts.nameWidth(*node) > available) ...   // the name chip's test
//   texts.clear();                                // the column got other nodes
//
// Texts come back by value (shared, no copy): a later call may move the
// entries. Entries are keyed by node identity and hold no node: clear() whenever the
// column's items are replaced by other nodes, so a freed node's address is
// never looked up again. Main thread only (fonts).
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <cstdint>

namespace mt {

class FileNode;

class ColumnRowTexts {
public:
    ColumnRowTexts();

    // The node's size as the row shows it.
    QString sizeText(const FileNode &node);
    // The width of sizeText() in the size font (for the rare text wider than
    // the column's size column).
    qreal sizeTextWidth(const FileNode &node);
    // The symbol key of the row's icon.
    QString symbol(const FileNode &node);
    // ColumnRowLayoutMetrics::nameSingleLineWidth of the name.
    qreal nameWidth(const FileNode &node);
    // The name, cut in the middle to fit `available` points.
    QString elidedName(const FileNode &node, qreal available);

    void clear();
    qsizetype size() const { return m_entries.size(); }
    // Text measurements made so far (widths and cuts): tests check that a
    // repaint adds none.
    int measurementCount() const { return m_measurements; }

    // Entries kept before the cache starts over (a user who scrolls through
    // 200,000 rows should not keep 200,000 entries).
    static constexpr qsizetype kMaxEntries = 8192;

private:
    struct Entry {
        int64_t sizeOfText = 0;
        bool hasSizeText = false;
        QString sizeText;
        qreal sizeTextWidth = -1;
        QString symbol;
        qreal nameWidth = -1;
        qreal elidedFor = -1;
        QString elidedName;
    };
    Entry &entry(const FileNode &node);

    QHash<const FileNode *, Entry> m_entries;
    QFontMetricsF m_nameMetrics;
    QFontMetricsF m_sizeMetrics;
    int m_measurements = 0;
};

} // namespace mt
