// The thin splitter right of every browser column: an 8-pixel-wide strip
// with a 1-pixel separator line in its middle, the left-right resize cursor
// while the pointer is over it, and a drag that sets the width of the column
// on its left to the width it had when the drag began plus the pointer's
// horizontal travel (clamped). The splitter reads and writes that width
// through the two functions it is given; it keeps no width of its own.
//
//   auto *splitter = new mt::ColumnResizeSplitter(
//       [this, d] { return widths.width(d); },
//       [this, d](qreal w) { widths.setWidth(w, d); relayout(); }, 140, 640, strip);
//
// The cursor is the widget's own (setCursor), so a splitter removed while the
// pointer rests on it leaves no cursor behind. Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace mt {

class ColumnResizeSplitter : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 8;
    // The pointer travel before a press becomes a drag.
    static constexpr qreal kDragStartDistance = 1;

    ColumnResizeSplitter(std::function<qreal()> leadingWidth, std::function<void(qreal)> setLeadingWidth,
                         qreal minWidth, qreal maxWidth, QWidget *parent = nullptr);

    // The column's width when the running drag began; none outside a drag.
    std::optional<qreal> widthAtDragStart() const { return m_widthAtDragStart; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<qreal()> m_leadingWidth;
    std::function<void(qreal)> m_setLeadingWidth;
    const qreal m_minWidth;
    const qreal m_maxWidth;
    // Global positions: the splitter moves with the column edge while it is
    // dragged, so positions in its own coordinates would drift.
    std::optional<QPointF> m_pressGlobal;
    std::optional<qreal> m_widthAtDragStart;
};

} // namespace mt
