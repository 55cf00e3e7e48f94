/*
 * Each getter finds the node's entry and works out just the field it was asked for, the first time
 * it is asked. A width of -1, a null string or an unset flag marks a field as not yet worked out.
 * The size is compared on every call, so a node whose size changed gets a new text.
 */
#include "TreeDetailView/ColumnRowTexts.h"

#include "TreeDetailView/ColumnRow.h"
#include "TreeDetailView/ColumnRowLayoutMetrics.h"
#include "format/SizeFormatter.h"
#include "tree/FileNode.h"

namespace mt {

ColumnRowTexts::ColumnRowTexts()
    : m_nameMetrics(ColumnRowLayoutMetrics::nameFont()), m_sizeMetrics(ColumnRowLayoutMetrics::sizeTextFont())
{
}

ColumnRowTexts::Entry &ColumnRowTexts::entry(const FileNode &node)
{
    auto found = m_entries.find(&node);
    if (found != m_entries.end())
        return *found;
    // Emptying the whole cache keeps the insert cheap, but it ends every reference entry() gave
    // out earlier, as a rehash may too.
    if (m_entries.size() >= kMaxEntries)
        m_entries.clear();
    return *m_entries.insert(&node, Entry());
}

QString ColumnRowTexts::sizeText(const FileNode &node)
{
    Entry &e = entry(node);
    const int64_t size = node.size();
    if (!e.hasSizeText || e.sizeOfText != size) {
        e.sizeText = sharedSizeFormatter().string(size);
        e.sizeOfText = size;
        e.hasSizeText = true;
        // The stored width belonged to the old text; -1 makes sizeTextWidth() measure again.
        e.sizeTextWidth = -1;
    }
    return e.sizeText;
}

qreal ColumnRowTexts::sizeTextWidth(const FileNode &node)
{
    // Goes first because it renews a stale text and resets the width tested below.
    const QString text = sizeText(node);
    Entry &e = entry(node);
    if (e.sizeTextWidth < 0) {
        ++m_measurements;
        e.sizeTextWidth = m_sizeMetrics.horizontalAdvance(text);
    }
    return e.sizeTextWidth;
}

QString ColumnRowTexts::symbol(const FileNode &node)
{
    Entry &e = entry(node);
    if (e.symbol.isNull())
        e.symbol = ColumnRow::iconSymbol(node);
    return e.symbol;
}

qreal ColumnRowTexts::nameWidth(const FileNode &node)
{
    Entry &e = entry(node);
    if (e.nameWidth < 0) {
        ++m_measurements;
        e.nameWidth = ColumnRowLayoutMetrics::nameSingleLineWidth(
            node.name(), [this](const QString &text) { return m_nameMetrics.horizontalAdvance(text); });
    }
    return e.nameWidth;
}

QString ColumnRowTexts::elidedName(const FileNode &node, qreal available)
{
    // Must come before the reference is taken, since it may insert an entry.
    const qreal width = nameWidth(node);
    Entry &e = entry(node);
    // One cut is kept per node, so a new available width replaces the previous cut.
    if (e.elidedFor != available) {
        e.elidedFor = available;
        if (width <= available) {
            e.elidedName = node.name();
        } else {
            ++m_measurements;
            e.elidedName = m_nameMetrics.elidedText(node.name(), Qt::ElideMiddle, available);
        }
    }
    return e.elidedName;
}

void ColumnRowTexts::clear()
{
    m_entries.clear();
}

} // namespace mt
