/*
 * Paints a row from back to front: the selection, the size bar, the icon, the name, the size text
 * and the folder mark. The model tells whether a row is the tail or a node, ColumnRow supplies the
 * rules for lengths and tints, and m_texts supplies a node's texts. The owner sets the selected
 * node, the next-column flag, the widths and the fading rows; these setters only store values, so
 * the owner must also ask for the repaint. Icon and name are placed from the left edge, mark and
 * size from the right, and the name gets the width that is left.
 */
#include "TreeDetailView/ColumnRowDelegate.h"

#include "TreeDetailView/ColumnListModel.h"
#include "TreeDetailView/ColumnRow.h"
#include "TreeDetailView/ColumnRowLayoutMetrics.h"
#include "TreeDetailView/DisclosureMarkAnimation.h"
#include "TreeDetailView/TailDisclosureRow.h"
#include "format/SizeFormatter.h"
#include "kit/Palette.h"
#include "kit/SymbolIcons.h"
#include "kit/TextStyle.h"
#include "tree/FileNode.h"

#include <QPainter>

namespace mt {

namespace {

// The symbols are drawn at the height of the caption text they stand beside.
constexpr qreal kSymbolSide = 12;
constexpr qreal kSelectionOpacity = 0.25;

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

QColor barColor(ColumnRow::BarTint tint, const QPalette &palette)
{
    switch (tint) {
    case ColumnRow::BarTint::Red: return Palette::red();
    case ColumnRow::BarTint::Orange: return Palette::orange();
    case ColumnRow::BarTint::Accent: return Palette::accent(palette);
    case ColumnRow::BarTint::None: break;
    }
    return Qt::transparent;
}

const QFont &markFont()
{
    // Built at the first mark painted, not during static initialization, when no application
    // object exists for fonts to rely on.
    static const QFont font = TextStyle::fontOfSize(ColumnRow::kMarkFontSize, QFont::Bold);
    return font;
}

} // namespace

// The model and the marks are held by reference, so both must outlive the delegate.
ColumnRowDelegate::ColumnRowDelegate(const ColumnListModel &model, const DisclosureMarkAnimation &marks,
                                     QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_marks(marks)
{
}

bool ColumnRowDelegate::showsFolderDisclosure(const FileNode &node) const
{
    return node.isDirectory() && !node.sortedChildren().empty();
}

// m_selected is compared by address and never dereferenced here. A selected folder still shows a
// closed mark until the next column is there.
bool ColumnRowDelegate::isDisclosureExpanded(const FileNode &node) const
{
    return showsFolderDisclosure(node) && &node == m_selected && m_hasNextColumn;
}

// paintNodeRow falls back to this colour when the animation has none for the node.
QColor ColumnRowDelegate::steadyMarkColor(const FileNode &node, const QPalette &palette) const
{
    switch (ColumnRow::markTint(showsFolderDisclosure(node), isDisclosureExpanded(node))) {
    case ColumnRow::MarkTint::Accent: return Palette::accent(palette);
    case ColumnRow::MarkTint::Secondary: return Palette::secondary(palette);
    case ColumnRow::MarkTint::Clear: break;
    }
    return Qt::transparent;
}

// With a size column of 32 the fixed part is 16 + 14 + 5 + 8 + 32 + 4 + 12 = 91, so a row of 240
// leaves 149. The result is negative in a narrower row, and paintNodeRow then draws no name.
qreal ColumnRowDelegate::nameWidthAvailable(qreal rowWidth) const
{
    return rowWidth - ColumnRow::fixedWidth(m_sizeColumnWidth);
}

// The tail row gets the same height as the others, and no text is measured. Painting takes its
// real width from option.rect.
QSize ColumnRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(1, ColumnRow::kHeight);
}

void ColumnRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The clip, opacity, font and pen set for this row would otherwise carry over to the next one
    // painted.
    painter->save();
    painter->setClipRect(option.rect);
    // Set once for the whole row, so its highlight, bar, icon and texts fade together.
    painter->setOpacity(rowOpacity(index.row()));
    // A row that is neither the tail nor backed by a node paints nothing, but still reaches the
    // restore below.
    if (m_model.isTailRow(index.row())) {
        paintTailRow(*painter, option);
    } else if (const FileNodePtr &node = m_model.nodeAt(index.row())) {
        paintNodeRow(*painter, option, *node);
    }
    painter->restore();
}

void ColumnRowDelegate::paintNodeRow(QPainter &painter, const QStyleOptionViewItem &option, const FileNode &node) const
{
    const QRectF row(option.rect);
    const QPalette &palette = option.palette;

    // Filled before the bar, whose translucent colour then lies over the highlight.
    if (&node == m_selected)
        painter.fillRect(row, withAlpha(Palette::accent(palette), kSelectionOpacity));

    // A node of 50 bytes beside a largest of 200 gives 0.25: an orange bar, 65 wide at the default
    // uniform width of 260.
    const double fraction = ColumnRow::fraction(node.size(), m_model.largestSize());
    const qreal barWidth =
        ColumnRow::barWidth(fraction, ColumnRow::rowUniformWidth(m_listUniformWidth), row.width());
    if (barWidth > 0) {
        painter.fillRect(QRectF(row.left(), row.top(), barWidth, row.height()),
                         withAlpha(barColor(ColumnRow::barTint(fraction), palette), ColumnRow::kBarOpacity));
    }

    qreal x = row.left() + ColumnRow::kHorizontalPadding;
    const QRectF iconFrame(x, row.top(), ColumnRow::kIconWidth, row.height());
    const QColor iconColor = node.isDirectory() ? Palette::yellow() : Palette::secondary(palette);
    // The symbol's side is 12 in a frame 14 wide, so centring leaves 1 on each side.
    SymbolIcons::paint(painter,
                       QRectF(iconFrame.center().x() - kSymbolSide / 2, iconFrame.center().y() - kSymbolSide / 2,
                              kSymbolSide, kSymbolSide),
                       m_texts.symbol(node), iconColor);
    x += ColumnRow::kIconWidth + ColumnRow::kIconNameSpacing;

    const qreal markLeft = row.right() + 1 - ColumnRow::kHorizontalPadding - ColumnRow::kMarkWidth;
    const QRectF markFrame(markLeft, row.top(), ColumnRow::kMarkWidth, row.height());
    const QRectF sizeFrame(markLeft - ColumnRow::kSizeMarkSpacing - m_sizeColumnWidth, row.top(), m_sizeColumnWidth,
                           row.height());

    const qreal available = nameWidthAvailable(row.width());
    if (available > 0) {
        painter.setFont(ColumnRowLayoutMetrics::nameFont());
        painter.setPen(Palette::primary(palette));
        painter.drawText(QRectF(x, row.top(), available, row.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_texts.elidedName(node, available));
    }

    // The font must be set before the width check, because the eliding there measures with the
    // painter's current font.
    painter.setFont(ColumnRowLayoutMetrics::sizeTextFont());
    painter.setPen(Palette::secondary(palette));
    QString sizeText = m_texts.sizeText(node);
    if (m_texts.sizeTextWidth(node) > m_sizeColumnWidth) {
        // Sizes grew during a live scan past the width measured for the column.
        sizeText = QFontMetricsF(painter.font()).elidedText(sizeText, Qt::ElideRight, m_sizeColumnWidth);
    }
    painter.drawText(sizeFrame, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, sizeText);

    const QColor mark = m_marks.colorFor(&node).value_or(steadyMarkColor(node, palette));
    // Alpha 0 means no mark. The size frame was placed without asking for the mark, so sizes line
    // up in rows with and without one.
    if (mark.alpha() > 0) {
        painter.setFont(markFont());
        painter.setPen(mark);
        painter.drawText(markFrame, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral(">"));
    }
}

void ColumnRowDelegate::paintTailRow(QPainter &painter, const QStyleOptionViewItem &option) const
{
    const QRectF row = QRectF(option.rect).adjusted(TailDisclosureRow::kHorizontalPadding,
                                                    TailDisclosureRow::kVerticalPadding,
                                                    -TailDisclosureRow::kHorizontalPadding,
                                                    -TailDisclosureRow::kVerticalPadding);
    const QPalette &palette = option.palette;

    const qreal side = kSymbolSide;
    SymbolIcons::paint(painter, QRectF(row.left(), row.center().y() - side / 2, side, side),
                       QStringLiteral("chevron.down.circle"), Palette::secondary(palette));

    const qreal textLeft = row.left() + side + TailDisclosureRow::kSpacing;
    // The cached texts hold for one count, byte total and row width. A repaint with the same three
    // skips the formatting and measuring, and a change in one of them rebuilds both texts.
    if (m_tail.count != m_model.tailCount() || m_tail.bytes != m_model.tailBytes() || m_tail.width != row.width()) {
        const QFontMetricsF &metrics = TextStyle::metrics(TextStyle::Caption);
        m_tail.count = m_model.tailCount();
        m_tail.bytes = m_model.tailBytes();
        m_tail.width = row.width();
        m_tail.bytesText = sharedSizeFormatter().string(m_tail.bytes);
        m_tail.bytesWidth = metrics.horizontalAdvance(m_tail.bytesText);
        // The bytes text is measured first because the label gets only the space between textLeft
        // and that text, less the minimum gap. In a very narrow row this goes negative and is
        // raised to 0 for the eliding.
        const qreal room = row.right() - m_tail.bytesWidth - TailDisclosureRow::kMinSpacer - textLeft;
        m_tail.label = metrics.elidedText(TailDisclosureRow::text(m_tail.count), Qt::ElideRight, qMax<qreal>(0, room));
    }

    painter.setFont(TextStyle::font(TextStyle::Caption));
    painter.setPen(Palette::tertiary(palette));
    painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_tail.bytesText);
    painter.setPen(Palette::secondary(palette));
    // This rectangle runs to the row's right edge, across the bytes text. What keeps the two apart
    // is the label having been cut to `room` above.
    painter.drawText(QRectF(textLeft, row.top(), qMax<qreal>(0, row.right() - textLeft), row.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_tail.label);
}

} // namespace mt
