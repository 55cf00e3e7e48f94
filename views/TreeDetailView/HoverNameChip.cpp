/*
 * Decides whether a row's name is cut off and, if so, shows the full name in a child widget below
 * the row. showFor() breaks the name into lines and sizes the chip, and paintEvent() only draws
 * the stored lines. Both use the Caption style and the same rounded line height, which keeps the
 * text inside the size worked out earlier.
 */
#include "TreeDetailView/HoverNameChip.h"

#include "TreeDetailView/ColumnRow.h"
#include "kit/Palette.h"
#include "kit/TextStyle.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtMath>

#include <cmath>

namespace mt {

qreal HoverNameChip::availableNameWidth(qreal listUniformWidth, qreal sizeColumnWidth)
{
    // A row 260 wide with a size column of 60 leaves 260 - 124 = 136 for the name.
    return ColumnRow::rowUniformWidth(listUniformWidth) - (sizeColumnWidth + 48 + 4 + 12);
}

bool HoverNameChip::nameIsTruncated(qreal listUniformWidth, qreal sizeColumnWidth, qreal nameWidth)
{
    if (ColumnRow::rowUniformWidth(listUniformWidth) < kMinListWidth)
        return false;
    const qreal available = availableNameWidth(listUniformWidth, sizeColumnWidth);
    // With practically no room left, the name counts as cut off whatever its own width.
    return available <= 1 || nameWidth > available;
}

HoverNameChip::HoverNameChip(QWidget *parent) : QWidget(parent)
{
    // The chip lies over other rows, so mouse events have to pass through to what is below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, qRound(0.14 * 255)));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 1);
    setGraphicsEffect(shadow);
    // An explicit hide keeps the chip from appearing along with its parent before showFor() is
    // called.
    hide();
}

void HoverNameChip::showFor(const QString &name, const QRect &rowRect, int listWidth)
{
    const QFont font = TextStyle::font(TextStyle::Caption);
    const QFontMetricsF &metrics = TextStyle::metrics(TextStyle::Caption);
    // A list 200 wide gives lines of 200 - 12 - 20 = 168. The floor of 1 keeps the line width
    // positive in very narrow lists.
    const qreal textWidth = qMax<qreal>(1, listWidth - kWidthMargin - 2 * kHorizontalPadding);

    // The same name at the same list width keeps its lines and size, so the chip is merely moved.
    if (name != m_text || listWidth != m_forListWidth) {
        m_text = name;
        m_forListWidth = listWidth;
        m_lines.clear();
        // Names are often one long word: break anywhere rather than overflow.
        QTextLayout layout(name, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal widest = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(textWidth);
            // On the eighth line everything still left of the name is taken and cut at its end.
            // Its width is measured from the cut text, since the layout's line covers only the
            // part that fitted.
            if (m_lines.size() == kMaxLines - 1) {
                m_lines << metrics.elidedText(name.mid(line.textStart()), Qt::ElideRight, textWidth);
                widest = qMax(widest, metrics.horizontalAdvance(m_lines.last()));
                break;
            }
            m_lines << name.mid(line.textStart(), line.textLength());
            widest = qMax(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        const int lineHeight = qCeil(metrics.lineSpacing());
        // Short names get a chip as narrow as their widest line; the cap holds long ones to the
        // allowed width.
        resize(qCeil(qMin(widest, textWidth)) + 2 * kHorizontalPadding,
               int(m_lines.size()) * lineHeight + 2 * kVerticalPadding);
    }
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1. A row at 20
    // with height 24 has its bottom at 43, and the chip starts at 47.
    move(rowRect.left() + kOffsetX, rowRect.bottom() + 1 + kOffsetY);
    show();
    raise();
    update();
}

void HoverNameChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(panel, Palette::material(palette()));

    painter.setFont(TextStyle::font(TextStyle::Caption));
    painter.setPen(Palette::primary(palette()));
    const QFontMetricsF &metrics = TextStyle::metrics(TextStyle::Caption);
    const qreal lineHeight = std::ceil(metrics.lineSpacing());
    qreal y = kVerticalPadding;
    for (const QString &line : m_lines) {
        painter.drawText(QRectF(kHorizontalPadding, y, width() - 2 * kHorizontalPadding, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += lineHeight;
    }
}

} // namespace mt
