/*
 * Lays out a centred column of scan widgets and refills them from each progress report. The
 * constructor stores the first report and fills the labels from it; every later report goes
 * through setProgress, which stores it, feeds its item count to the running rate and then
 * refreshes the widgets through the same showProgress.
 */
#include "ContentView/ScanningView.h"

#include "ContentView/ScanCountersBlock.h"
#include "ContentView/ScanIndeterminateBar.h"
#include "ContentView/ScanProgressTexts.h"
#include "ContentView/ScanRateBlock.h"
#include "ContentView/StatBadge.h"
#include "kit/MiddleElidedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mt {

ScanningView::ScanningView(const ScanProgress &progress, QWidget *parent)
    : QWidget(parent), progress_(progress), rate_(progress.itemsScanned())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(24);
    // This stretch and the one at the end share the spare height, which keeps the content
    // vertically centred.
    outer->addStretch(1);

    bar_ = new ScanIndeterminateBar(kBarHeight, this);
    bar_->setFixedWidth(kBarWidth);
    outer->addWidget(bar_, 0, Qt::AlignHCenter);

    auto *row = new QHBoxLayout;
    row->setSpacing(32);
    counters_ = new ScanCountersBlock(progress_, this);
    size_ = new StatBadge(tr("Size accounted"), QString(), this);
    rateBlock_ = new ScanRateBlock(Qt::AlignHCenter, 4, this);
    row->addWidget(counters_, 0, Qt::AlignVCenter);
    row->addWidget(size_, 0, Qt::AlignVCenter);
    row->addWidget(rateBlock_, 0, Qt::AlignVCenter);
    outer->addLayout(row);
    outer->setAlignment(row, Qt::AlignHCenter);

    stage_ = new MiddleElidedLabel(TextStyle::Caption, Palette::Role::Tertiary, this);
    stage_->setMaximumTextWidth(kStageLineMaxWidth);
    outer->addWidget(stage_, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    showProgress();
}

void ScanningView::setProgress(const ScanProgress &progress)
{
    progress_ = progress;
    // The new count must reach the rate before showProgress runs, or the rate block would be given
    // the rate of the previous report.
    rate_.observe(progress.itemsScanned(), ScanItemsRateEMA::Clock::now());
    showProgress();
}

void ScanningView::showProgress()
{
    counters_->setProgress(progress_);
    size_->setValue(ScanProgressTexts::sizeAccounted(progress_));
    rateBlock_->setRate(rate_);
    stage_->setText(ScanProgressTexts::stageLine(progress_.stage));
}

} // namespace mt
