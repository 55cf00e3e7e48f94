// The bar of a running scan whose length is unknown: a segment a little over
// a third of the track slides from the left end to the right end in 1.4 s and
// back in another 1.4 s, for as long as the bar is shown. It shows no real
// progress, only that the scan is alive.
//
//   auto *bar = new mt::ScanIndeterminateBar(8, this);   // 8 pixels high
//   bar->setFixedWidth(360);
//   mt::ScanIndeterminateBar::segmentRect(QRectF(0, 0, 360, 8), 0.5);   // x 63, width 126
//
// The animation runs only while the bar is visible. Main thread only.
#pragma once

#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

namespace mt {

class ScanIndeterminateBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSweepMs = 1400;         // one way
    static constexpr qreal kSegmentFraction = 0.35;
    static constexpr qreal kCornerRadius = 4;

    explicit ScanIndeterminateBar(int height, QWidget *parent = nullptr);

    // Where the segment is: 0 at the left end, 1 at the right end.
    qreal phase() const { return phase_; }
    bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }

    // The segment inside `track` at `phase`.
    static QRectF segmentRect(const QRectF &track, qreal phase);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation animation_;
    qreal phase_ = 0;
};

} // namespace mt
