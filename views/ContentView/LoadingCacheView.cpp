/*
 * Shows loading progress as a bar and a percentage. Both derive from the same fraction, but the
 * text changes at once while the bar is animated from its present value to the new one.
 */
#include "ContentView/LoadingCacheView.h"

#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace mt {

namespace {

// Finer than whole percents, so the animation moves smoothly; 0.25 becomes 250.
constexpr int kBarSteps = 1000;

int barValue(double progress)
{
    // NaN and both infinities count as no progress, since they cannot be rounded to a meaningful
    // integer.
    if (!std::isfinite(progress))
        return 0;
    return int(std::lround(qBound(0.0, progress, 1.0) * kBarSteps));
}

} // namespace

LoadingCacheView::LoadingCacheView(double progress, QWidget *parent) : PaneStateFrame(parent)
{
    bar_ = new QProgressBar(this);
    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(false);
    bar_->setFixedWidth(220);
    bar_->setValue(barValue(progress));
    addCentred(bar_);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    percentLabel_ = plainLabel(percentText(progress), TextStyle::Body, Palette::Role::Primary, this);
    texts->addWidget(percentLabel_, 0, Qt::AlignHCenter);
    texts->addWidget(plainLabel(tr("Large trees may take a moment"), TextStyle::Caption, Palette::Role::Tertiary, this),
                     0, Qt::AlignHCenter);
    addCentred(texts);

    animation_ = new QPropertyAnimation(bar_, "value", this);
    animation_->setDuration(200);
    animation_->setEasingCurve(QEasingCurve::Linear);
}

void LoadingCacheView::setProgress(double progress)
{
    percentLabel_->setText(percentText(progress));
    const int target = barValue(progress);
    // A repeated report must not restart the 200 ms run towards the same target.
    if (animation_->state() == QAbstractAnimation::Running && animation_->endValue().toInt() == target)
        return;
    animation_->stop();
    // Starts from the value now shown, so an interrupted run does not jump.
    animation_->setStartValue(bar_->value());
    animation_->setEndValue(target);
    animation_->start();
}

int LoadingCacheView::percent(double progress)
{
    if (!std::isfinite(progress))
        return 0;
    const double product = progress * 100.0;
    // Truncated where the bar rounds: 0.9996 fills the bar but still reads 99%.
    return int(std::trunc(qBound(0.0, product, 100.0)));
}

QString LoadingCacheView::percentText(double progress)
{
    return QStringLiteral("Loading saved scan — %1%").arg(percent(progress));
}

} // namespace mt
