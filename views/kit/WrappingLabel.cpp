#include "kit/WrappingLabel.h"

#include <QFontMetrics>
#include <QStyle>

namespace mt {

WrappingLabel::WrappingLabel(const QString &text, int maximumTextWidth, QWidget *parent)
    : QLabel(parent), maximumTextWidth_(maximumTextWidth)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
    setMaximumWidth(maximumTextWidth);
    // Not height-for-width towards the layout: a layout would ask the height
    // for the whole column's width, then place the label at its hint's width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

QSize WrappingLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int extra = m.left() + m.right() + 2 * margin();
    // The widest line unwrapped, or the limit when some line is wider.
    int widest = 0;
    const QFontMetrics fm(font());
    for (const QString &line : text().split(QLatin1Char('\n')))
        widest = qMax(widest, fm.horizontalAdvance(line));
    const int width = qMin(maximumTextWidth_, widest + extra + 1);
    return {width, heightForWidth(width)};
}

bool WrappingLabel::hasHeightForWidth() const
{
    return false;
}

QSize WrappingLabel::minimumSizeHint() const
{
    return sizeHint();
}

} // namespace mt
