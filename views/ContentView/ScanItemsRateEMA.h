// The item rate of a running scan as an exponential moving average over wall
// time: each accepted sample of the item count moves the average towards the
// rate of the last interval, by a weight that depends only on how long the
// interval was (a time constant of one minute), so samples arriving twice as
// often do not make the average twice as nervous.
//
//   mt::ScanItemsRateEMA ema;
//   ema.record(500, t0);                           // seeds: both rates stay 0
//   ema.record(600, t0 + 500ms);                   // instantPerSecond 200, smoothed ~1.66
//   ema.smoothedPerSecond;
//
// A value type without a clock of its own: the caller passes the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace mt {

struct ScanItemsRateEMA {
    using Clock = std::chrono::system_clock;

    // Seconds over which the average forgets (1 - 1/e of) the past.
    static constexpr double kTimeConstantSeconds = 60.0;
    // Intervals this short (or negative: a clock set back) are not samples.
    static constexpr double kMinimumIntervalSeconds = 0.001;

    int64_t lastTotal = 0;
    std::optional<Clock::time_point> lastTime;
    double smoothedPerSecond = 0;
    double instantPerSecond = 0;

    // The first call only remembers the count and time. Later calls more than
    // a millisecond after the last accepted one take the rate of that interval
    // as the instant rate and blend it into the average; others change nothing.
    void record(int64_t totalItems, Clock::time_point now);
};

} // namespace mt
