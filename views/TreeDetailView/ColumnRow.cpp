/*
 * Works out a row's symbol, bar and mark from plain values, with no state between calls. A size
 * becomes a share of the largest item, and that share picks both the bar's tint and its length.
 * barWidth asks barTint first, so a share without a tint has no length either.
 */
#include "TreeDetailView/ColumnRow.h"

#include "tree/FileNode.h"

#include <QStringView>

#include <algorithm>
#include <cmath>

namespace mt {

namespace {

// The text after the last "." of the name's last path component; empty when
// there is none, or when that dot starts the component (".profile").
QStringView lastExtension(QStringView name)
{
    // Trailing slashes would leave an empty last component: "a.zip/" must still give "zip".
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    const QStringView component = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // The index is -1 without a dot and 0 for a leading one. "a.tar.gz" gives "gz", and "name."
    // gives an empty text, which fileIcon treats as no extension.
    if (dot <= 0)
        return {};
    return component.mid(dot + 1);
}

} // namespace

QString ColumnRow::fileIcon(const QString &name)
{
    const QString extension = lastExtension(name).toString().toLower();
    struct Entry {
        const char *symbol;
        std::initializer_list<const char *> extensions;
    };
    static const Entry kTable[] = {
        {"doc.richtext", {"pdf"}},
        {"photo", {"jpg", "jpeg", "png", "gif", "heic", "webp"}},
        {"video", {"mp4", "mov", "avi", "mkv"}},
        {"music.note", {"mp3", "aac", "flac", "wav"}},
        {"archivebox", {"zip", "gz", "tar", "rar"}},
        {"doc.text", {"doc", "docx"}},
        {"tablecells", {"xls", "xlsx"}},
        {"rectangle.on.rectangle", {"ppt", "pptx"}},
    };
    if (!extension.isEmpty()) {
        for (const Entry &entry : kTable) {
            for (const char *candidate : entry.extensions) {
                if (extension == QLatin1String(candidate))
                    return QLatin1String(entry.symbol);
            }
        }
    }
    return QStringLiteral("doc");
}

QString ColumnRow::iconSymbol(const FileNode &node)
{
    return node.isDirectory() ? QStringLiteral("folder.fill") : fileIcon(node.name());
}

double ColumnRow::fraction(int64_t size, int64_t largestSize)
{
    // Converted before dividing, since an integer division would turn 30 of 120 into 0 and not
    // 0.25.
    return largestSize > 0 ? double(size) / double(largestSize) : 0.0;
}

qreal ColumnRow::rowUniformWidth(qreal listUniformWidth)
{
    // A width of 1 or less counts as not measured yet.
    return listUniformWidth > 1 ? listUniformWidth : kDefaultUniformWidth;
}

ColumnRow::BarTint ColumnRow::barTint(double fraction)
{
    if (!(fraction > 0)) // also NaN
        return BarTint::None;
    // Tested from the highest limit down, so 0.5 is already red and 0.2 already orange.
    if (fraction >= 0.5)
        return BarTint::Red;
    if (fraction >= 0.2)
        return BarTint::Orange;
    return BarTint::Accent;
}

qreal ColumnRow::barWidth(double fraction, qreal rowUniformWidth, qreal rowWidth)
{
    if (barTint(fraction) == BarTint::None || rowWidth <= 0)
        return 0;
    const double width = fraction * rowUniformWidth;
    // A share of 0.5 with a uniform width of 300 gives 150, cut to 120 in a row of 120. A product
    // that is infinite or NaN fills the row, as std::min would let a NaN first argument through.
    return std::isfinite(width) ? std::min<qreal>(width, rowWidth) : rowWidth;
}

ColumnRow::MarkTint ColumnRow::markTint(bool showsFolderDisclosure, bool isDisclosureExpanded)
{
    if (!showsFolderDisclosure)
        return MarkTint::Clear;
    return isDisclosureExpanded ? MarkTint::Accent : MarkTint::Secondary;
}

} // namespace mt
