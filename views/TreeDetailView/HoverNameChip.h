// The floating chip a browser column shows under a row whose name is cut off:
// the full name, wrapped over up to eight lines, on a rounded translucent
// panel with a soft shadow. One chip per column, drawn over the list; it takes
// no clicks and is never a focus or accessibility target.
//
//   if (mt::HoverNameChip::nameIsTruncated(listWidth, sizeColumnWidth, nameWidth))
//       chip->showFor(node->name(), rowRectInColumn, listWidth);
//   else
//       chip->hide();
//
// Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace mt {

class HoverNameChip : public QWidget {
    Q_OBJECT

public:
    // Narrower lists never show a chip.
    static constexpr qreal kMinListWidth = 72;
    static constexpr int kMaxLines = 8;
    static constexpr int kHorizontalPadding = 10;
    static constexpr int kVerticalPadding = 7;
    static constexpr int kCornerRadius = 8;
    // The chip's left edge lies this far right of the row's, its top this far
    // below the row's bottom.
    static constexpr int kOffsetX = 6;
    static constexpr int kOffsetY = 3;
    // The chip is at most the list's width less this.
    static constexpr int kWidthMargin = 12;

    // Whether a row shows its name cut off: the list (or 260 before it was
    // measured) is at least 72 wide and the name does not fit the width the
    // row leaves for it.
    static bool nameIsTruncated(qreal listUniformWidth, qreal sizeColumnWidth, qreal nameWidth);
    // The width a row leaves for its name, as the chip sees it.
    static qreal availableNameWidth(qreal listUniformWidth, qreal sizeColumnWidth);

    explicit HoverNameChip(QWidget *parent);

    // Shows `name` under `rowRect` (in the parent's coordinates), at most
    // `listWidth` - 12 wide.
    void showFor(const QString &name, const QRect &rowRect, int listWidth);

    // The name shown, as given (plain text, never markup).
    const QString &text() const { return m_text; }
    // The lines it was broken into (the last one cut short past eight).
    const QStringList &lines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_forListWidth = -1;
    QStringList m_lines;
};

} // namespace mt
