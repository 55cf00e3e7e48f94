/*
 * Advances a phase on a timer and repaints; paintFrame() turns a phase into twelve spokes of
 * falling opacity. The drawing is static and takes all it needs as arguments, so a delegate can
 * use it without a widget. Showing starts the timer and hiding stops it, while the phase is kept,
 * so the animation resumes where it stopped.
 */
#include "kit/Spinner.h"

#include "kit/Palette.h"

#include <QPainter>
#include <QtMath>

namespace mt {

Spinner::Spinner(Size size, QWidget *parent) : QWidget(parent), diameter_(int(size))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    timer_.setInterval(kStepMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Wraps from 11 to 0; at 80 ms a step, one turn takes 960 ms.
        phase_ = (phase_ + 1) % kPhases;
        update();
    });
    setAccessibleName(tr("In progress"));
}

void Spinner::setDiameter(qreal diameter)
{
    diameter_ = diameter;
    updateGeometry();
    update();
}

void Spinner::setColor(const QColor &color)
{
    color_ = color;
    update();
}

QSize Spinner::sizeHint() const
{
    const int side = qCeil(diameter_);
    return {side, side};
}

void Spinner::paintFrame(QPainter &painter, const QRectF &rect, int phase, const QColor &color)
{
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center());
    const qreal outer = side / 2;
    const qreal inner = outer * 0.45;
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setWidthF(qMax(1.0, side * 0.09));
    for (int i = 0; i < kPhases; ++i) {
        // Spoke `phase` is the brightest; the ones behind it fade out.
        const int behind = (phase - i + kPhases) % kPhases;
        QColor c = color;
        // The factor runs from 1.0 for the brightest spoke to 0.2 for the one 11 behind, and
        // multiplies the colour's own alpha. For phase 2, spoke 2 is 0 behind and spoke 3 is 11
        // behind. Adding kPhases keeps the remainder from going negative as long as `phase` is not
        // negative.
        c.setAlphaF(color.alphaF() * (1.0 - 0.8 * behind / qreal(kPhases - 1)));
        pen.setColor(c);
        painter.setPen(pen);
        // A quarter turn back puts spoke 0 at the top; y grows downwards, so higher spokes follow
        // clockwise.
        const qreal angle = 2 * M_PI * i / kPhases - M_PI / 2;
        const QPointF dir(qCos(angle), qSin(angle));
        // Ends half a pen width early so that the round cap stays inside the square.
        painter.drawLine(dir * inner, dir * (outer - pen.widthF() / 2));
    }
    painter.restore();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Looked up at each paint, so an unset colour follows the widget's palette.
    const QColor c = color_.isValid() ? color_ : Palette::primary(palette());
    const QSizeF box(diameter_, diameter_);
    paintFrame(p, QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box), phase_, c);
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    timer_.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

} // namespace mt
