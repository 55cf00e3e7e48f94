/*
 * Gathers the plain values the preview shows for one node. The folder flag picks the symbol and
 * whether an item count and largest items appear; kind and modification date are left out when the
 * node has none.
 */
#include "TreeDetailView/PreviewPanelTexts.h"

#include "tree/FileNode.h"

#include <QRegularExpression>

namespace mt {

QString PreviewPanelTexts::abbreviatedDate(QDate date, const QLocale &locale)
{
    // Qt has no medium date style: the long one without the weekday, with the
    // month's short name, is what the desktop shows as "abbreviated".
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Exactly four d's match, so the day number survives: "dddd, MMMM d, yyyy" loses "dddd, " and
    // then becomes "MMM d, yyyy". Trailing punctuation and spaces go with the weekday.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

PreviewPanelTexts PreviewPanelTexts::of(const FileNode &node, const QLocale &locale)
{
    PreviewPanelTexts t;
    t.isDirectory = node.isDirectory();
    t.symbol = t.isDirectory ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill");
    t.name = node.name();
    t.facts.push_back({QStringLiteral("Size"), node.formattedSize()});
    if (const std::optional<QString> kind = node.displayKind())
        t.facts.push_back({QStringLiteral("Kind"), *kind});
    const std::vector<FileNodePtr> &children = node.sortedChildren();
    if (t.isDirectory)
        t.facts.push_back({QStringLiteral("Items"), QString::number(qsizetype(children.size()))});
    if (const std::optional<QDateTime> date = node.modifiedDate())
        t.facts.push_back({QStringLiteral("Modified"), abbreviatedDate(date->toLocalTime().date(), locale)});
    if (t.isDirectory) {
        // The first entries are taken as they stand, so sortedChildren() decides which ones count
        // as largest. Two children give two rows, nine give five, none gives an empty list.
        const size_t n = std::min<size_t>(children.size(), kLargestCount);
        for (size_t i = 0; i < n; ++i)
            t.largest.push_back({children[i], children[i]->name(), children[i]->formattedSize()});
    }
    return t;
}

} // namespace mt
