// An indeterminate progress indicator: twelve spokes whose brightness turns
// round, in the three sizes the window uses (32, 16 and 12 pixels). It animates
// only while it is visible, so hidden spinners cost nothing.
//
//   auto *spinner = new mt::Spinner(mt::Spinner::Small, this);   // 16 x 16
//   layout->addWidget(spinner);
//   // in a delegate, with a phase advanced by the view's own timer:
//   mt::Spinner::paintFrame(painter, rect, phase, mt::Palette::secondary());
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace mt {

class Spinner : public QWidget {
    Q_OBJECT

public:
    // The control sizes: regular (the default), small (list rows), mini.
    enum Size { Regular = 32, Small = 16, Mini = 12 };

    // The number of animation phases of one turn, and the time between two.
    static constexpr int kPhases = 12;
    static constexpr int kStepMs = 80;

    explicit Spinner(Size size = Regular, QWidget *parent = nullptr);

    // The edge in pixels (for a spinner drawn at a fraction of a standard size).
    void setDiameter(qreal diameter);
    qreal diameter() const { return diameter_; }

    // The spokes' colour; the window text colour when never set.
    void setColor(const QColor &color);

    // Whether the animation timer runs (true exactly while the spinner is shown).
    bool isAnimating() const { return timer_.isActive(); }
    int phase() const { return phase_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws one frame into `rect` (centred square): spoke `phase` brightest.
    static void paintFrame(QPainter &painter, const QRectF &rect, int phase, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal diameter_;
    QColor color_;
    int phase_ = 0;
    QTimer timer_;
};

} // namespace mt
