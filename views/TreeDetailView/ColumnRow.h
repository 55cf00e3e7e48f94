// One row of a browser column, drawn by the column's delegate: a type symbol,
// the name (cut in the middle when too long), the size text in a column of one
// width for the whole list, a ">" mark on folders that have children, and
// behind it all a size bar whose length is the node's share of the column's
// largest item.
//
//   mt::ColumnRow::fileIcon(QStringLiteral("X.PDF"));     // "doc.richtext"
//   mt::ColumnRow::barTint(0.3);                           // BarTint::Orange
//   mt::ColumnRow::barWidth(1.7, 260, 240);                // 240: never past the row
//
// The rules are pure functions; paint() draws with cached texts (see
// ColumnRowTexts) so that a repaint measures nothing it measured before.
#pragma once

#include <QString>

#include <cstdint>

namespace mt {

class FileNode;

class ColumnRow {
public:
    // Geometry in points.
    static constexpr int kHeight = 22;
    static constexpr int kHorizontalPadding = 8;
    static constexpr int kIconWidth = 14;
    static constexpr int kIconNameSpacing = 5;
    static constexpr int kMinSpacer = 8;
    static constexpr int kSizeMarkSpacing = 4;
    static constexpr int kMarkWidth = 12;
    static constexpr qreal kMarkFontSize = 9.5;
    // The width a fraction of 1 fills before the list has been measured.
    static constexpr qreal kDefaultUniformWidth = 260;
    static constexpr qreal kBarOpacity = 0.18;
    static constexpr int kMarkAnimationMs = 150;

    // Everything of a row but the name: padding, icon, spacings, mark and the
    // size column of the given width.
    static constexpr qreal fixedWidth(qreal sizeColumnWidth)
    {
        return 2 * kHorizontalPadding + kIconWidth + kIconNameSpacing + kMinSpacer + sizeColumnWidth
            + kSizeMarkSpacing + kMarkWidth;
    }

    enum class BarTint { None, Red, Orange, Accent };
    enum class MarkTint { Clear, Accent, Secondary };

    // The symbol of a file by the last extension of its name, lower-cased.
    static QString fileIcon(const QString &name);
    // "folder.fill" for a folder, else fileIcon of its name.
    static QString iconSymbol(const FileNode &node);

    // The node's share of the column's first (largest) item; 0 when that item
    // has no bytes. Not clamped: during a live scan it can pass 1.
    static double fraction(int64_t size, int64_t largestSize);
    // The width a fraction of 1 fills: the list's width once measured.
    static qreal rowUniformWidth(qreal listUniformWidth);

    // Red from a half, orange from a fifth, the accent below; no bar at 0 or less.
    static BarTint barTint(double fraction);
    // fraction x uniform width, cut to the row so that a share above 1 never
    // draws outside it; 0 for no bar.
    static qreal barWidth(double fraction, qreal rowUniformWidth, qreal rowWidth);

    // The folder mark: invisible (but keeping its place) on rows without
    // children, the accent while the folder is open in the next column.
    static MarkTint markTint(bool showsFolderDisclosure, bool isDisclosureExpanded);
};

} // namespace mt
