/*
 * An endless animation moves phase_ from 0 to 1 and back; each tick stores the value and asks for
 * a repaint, and paintEvent turns it into a rectangle through segmentRect. The show and hide
 * events start, pause and resume the loop.
 */
#include "ContentView/ScanIndeterminateBar.h"

#include "kit/Palette.h"

#include <QPainter>
#include <QPainterPath>

namespace mt {

ScanIndeterminateBar::ScanIndeterminateBar(int height, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // There and back is one loop: linear both ways, turning at each end.
    animation_.setDuration(2 * kSweepMs);
    // Equal start and end values join the loops without a jump: the phase is 0.5 at 700 ms, 1 at
    // 1400 ms and 0.5 again at 2100 ms.
    animation_.setStartValue(0.0);
    animation_.setKeyValueAt(0.5, 1.0);
    animation_.setEndValue(0.0);
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        phase_ = value.toReal();
        update();
    });
}

QRectF ScanIndeterminateBar::segmentRect(const QRectF &track, qreal phase)
{
    const qreal w = track.width();
    // The left edge travels only over the width the segment leaves free. At phase 1 on a 360 pixel
    // track, x is 0.65 * 360 = 234, and 234 + 126 ends exactly at 360.
    return {track.left() + phase * (1 - kSegmentFraction) * w, track.top(), kSegmentFraction * w, track.height()};
}

QSize ScanIndeterminateBar::sizeHint() const
{
    return {360, height()};
}

void ScanIndeterminateBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    // Half the height is the limit for a round end: a bar 6 pixels high gets radius 3, not 4.
    const qreal radius = std::min<qreal>(kCornerRadius, track.height() / 2);
    QColor fill = Palette::accent(palette());
    fill.setAlphaF(0.12);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    fill.setAlphaF(0.75);
    painter.setBrush(fill);
    painter.drawRoundedRect(segmentRect(track, phase_), radius, radius);
}

void ScanIndeterminateBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Resuming continues from where the segment stood, while start would put it back at the left
    // end.
    if (animation_.state() == QAbstractAnimation::Paused)
        animation_.resume();
    else if (animation_.state() == QAbstractAnimation::Stopped)
        animation_.start();
}

void ScanIndeterminateBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Qt warns when a stopped animation is paused, so only a running one is.
    if (animation_.state() == QAbstractAnimation::Running)
        animation_.pause();
}

} // namespace mt
