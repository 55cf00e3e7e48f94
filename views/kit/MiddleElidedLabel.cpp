/*
 * Stores the text exactly as given and derives the drawn form on demand: oneLine() flattens it,
 * shownText() elides that to the current width, and paintEvent() draws the result. sizeHint()
 * measures the same flattened text, so layout and drawing agree. A change of text, cap or font
 * calls updateGeometry(), because layouts keep using the old hint until told.
 */
#include "kit/MiddleElidedLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mt {

MiddleElidedLabel::MiddleElidedLabel(TextStyle::Role style, Palette::Role role, QWidget *parent)
    : QWidget(parent), role_(role)
{
    TextStyle::apply(this, style);
    Palette::setForeground(this, role);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MiddleElidedLabel::setText(const QString &text)
{
    if (text_ == text)
        return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void MiddleElidedLabel::setMaximumTextWidth(int pixels)
{
    // A negative cap counts as 0. The widget itself is capped too, because shownText() elides to
    // width() and does not look at the cap.
    maximumTextWidth_ = std::max(0, pixels);
    setMaximumWidth(maximumTextWidth_);
    updateGeometry();
}

QString MiddleElidedLabel::oneLine() const
{
    // Line breaks and tabs in a name become spaces: the text keeps to its line.
    QString line = text_;
    for (QChar &c : line) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return line;
}

QString MiddleElidedLabel::shownText() const
{
    return QFontMetricsF(font()).elidedText(oneLine(), Qt::ElideMiddle, width(), Qt::TextSingleLine);
}

QSize MiddleElidedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal natural = metrics.horizontalAdvance(oneLine());
    // Rounded up, since a text 100.3 pixels wide would be elided at 100 but fits in 101. With a
    // cap of 80 the hint is 80.
    const int w = int(std::ceil(std::min<qreal>(natural, maximumTextWidth_)));
    return {w, int(std::ceil(metrics.height()))};
}

QSize MiddleElidedLabel::minimumSizeHint() const
{
    // Width 0 lets a layout squeeze the label below its text, which is then elided.
    return {0, sizeHint().height()};
}

void MiddleElidedLabel::paintEvent(QPaintEvent *)
{
    if (text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

void MiddleElidedLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    } else if (event->type() == QEvent::ApplicationPaletteChange) {
        // The role's colour follows the desktop's light or dark palette.
        Palette::setForeground(this, role_);
    }
}

} // namespace mt
