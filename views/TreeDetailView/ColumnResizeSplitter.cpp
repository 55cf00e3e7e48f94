/*
 * Turns a left-button drag into calls of the width setter. A press stores the pointer position,
 * the first move that goes far enough reads the starting width, and that move and later ones
 * compute the width from this fixed start, so clamped steps do not add up. The release clears both
 * values, which ends the drag.
 */
#include "TreeDetailView/ColumnResizeSplitter.h"

#include "TreeDetailView/ColumnWidths.h"
#include "kit/Palette.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace mt {

ColumnResizeSplitter::ColumnResizeSplitter(std::function<qreal()> leadingWidth,
                                           std::function<void(qreal)> setLeadingWidth, qreal minWidth,
                                           qreal maxWidth, QWidget *parent)
    : QWidget(parent),
      m_leadingWidth(std::move(leadingWidth)),
      m_setLeadingWidth(std::move(setLeadingWidth)),
      m_minWidth(minWidth),
      m_maxWidth(maxWidth)
{
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::SplitHCursor);
    setToolTip(QStringLiteral("Drag to resize column"));
    setAccessibleName(QStringLiteral("Drag to resize column"));
    setFocusPolicy(Qt::NoFocus);
}

void ColumnResizeSplitter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(width() / 2, 0, 1, height()), Palette::separator(palette()));
}

void ColumnResizeSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressGlobal = event->globalPosition();
    // A width left by a drag whose release never arrived would otherwise be taken as the start of
    // this one.
    m_widthAtDragStart.reset();
    event->accept();
}

void ColumnResizeSplitter::mouseMoveEvent(QMouseEvent *event)
{
    // A move event carries no single button, so the held ones are read from buttons().
    if (!m_pressGlobal || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    event->accept();
    const QPointF travel = event->globalPosition() - *m_pressGlobal;
    if (!m_widthAtDragStart) {
        // Vertical travel counts too: 3 down and 0 across starts a drag with no horizontal change.
        if (std::hypot(travel.x(), travel.y()) < kDragStartDistance)
            return;
        // Read once per drag, since the travel is measured from the press and would be added again
        // to a width already changed.
        m_widthAtDragStart = m_leadingWidth();
    }
    m_setLeadingWidth(ColumnWidths::dragWidth(*m_widthAtDragStart, travel.x(), m_minWidth, m_maxWidth));
}

void ColumnResizeSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    m_pressGlobal.reset();
    m_widthAtDragStart.reset();
}

} // namespace mt
