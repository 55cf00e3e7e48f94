// The detail area while a scan runs and no part of its tree can be shown yet:
// a moving bar, the counters, the size accounted, the item rate and the
// folder being listed. The view keeps its item rate across the progress
// reports it is given, so it must be updated, never recreated, while the
// scan runs.
//
//   auto *view = new mt::ScanningView(progress, parent);
//   view->setProgress(next);           // counters, size, stage line, rate
//   view->rateBlock()->isVisible();    // once a rate above 0.5/s is known
//
// Main thread only.
#pragma once

#include "ContentView/ScanItemRate.h"
#include "provider/ScanProgress.h"

#include <QWidget>

namespace mt {

class MiddleElidedLabel;
class ScanCountersBlock;
class ScanIndeterminateBar;
class ScanRateBlock;
class StatBadge;

class ScanningView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBarWidth = 360;
    static constexpr int kBarHeight = 8;
    static constexpr int kStageLineMaxWidth = 480;

    explicit ScanningView(const ScanProgress &progress, QWidget *parent = nullptr);

    void setProgress(const ScanProgress &progress);

    const ScanProgress &progress() const { return progress_; }
    const ScanItemRate &itemRate() const { return rate_; }

    ScanIndeterminateBar *bar() const { return bar_; }
    ScanCountersBlock *counters() const { return counters_; }
    StatBadge *sizeBadge() const { return size_; }
    ScanRateBlock *rateBlock() const { return rateBlock_; }
    MiddleElidedLabel *stageLine() const { return stage_; }

private:
    void showProgress();

    ScanProgress progress_;
    ScanItemRate rate_;
    ScanIndeterminateBar *bar_;
    ScanCountersBlock *counters_;
    StatBadge *size_;
    ScanRateBlock *rateBlock_;
    MiddleElidedLabel *stage_;
};

} // namespace mt
