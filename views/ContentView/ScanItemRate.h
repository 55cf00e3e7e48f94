// The item rate a progress view shows, kept across the progress reports it
// receives: the smoothed average and the rate of the last interval, updated
// whenever the item count changes (a falling count, as when a new scan starts
// in the same view, begins a fresh average), and the rules that say what of
// it is shown and how.
//
//   mt::ScanItemRate rate(progress.itemsScanned());   // the count the view starts with
//   rate.observe(next.itemsScanned(), ScanItemsRateEMA::Clock::now());
//   if (rate.showsRateBlock()) badge->setValue(rate.averageText());   // "1204/s"
//   rate.showsCurrentLine();   // instant rate above 0.5/s
//   rate.currentText();        // "Current 1180/s"
#pragma once

#include "ContentView/ScanItemsRateEMA.h"

#include <QString>

#include <cstdint>

namespace mt {

class ScanItemRate {
public:
    // Rates at or below this many items per second are not shown.
    static constexpr double kShownAbove = 0.5;

    explicit ScanItemRate(int64_t initialCount = 0) : count_(initialCount) {}

    // The count of a new progress report: runs the rate update when it
    // differs from the last one seen (a report with the same count changes
    // nothing, so a long listing keeps the last rates on screen).
    void observe(int64_t count, ScanItemsRateEMA::Clock::time_point now);

    double rate() const { return rate_; }
    double instantRate() const { return instantRate_; }
    const ScanItemsRateEMA &ema() const { return ema_; }

    bool showsRateBlock() const { return showsRateBlock(rate_, instantRate_); }
    bool showsCurrentLine() const { return showsCurrentLine(instantRate_); }
    QString averageText() const { return perSecondText(rate_); }
    QString currentText() const { return currentText(instantRate_); }

    // The same rules over given rates.
    static bool showsRateBlock(double rate, double instantRate);
    static bool showsCurrentLine(double instantRate);
    // A rate rounded to whole items (halves away from zero), plain digits
    // without grouping, then "/s": 12.5 gives "13/s".
    static QString perSecondText(double perSecond);
    // "Current 3/s".
    static QString currentText(double instantRate);

private:
    int64_t count_;
    ScanItemsRateEMA ema_;
    double rate_ = 0;
    double instantRate_ = 0;
};

} // namespace mt
