#include "ContentView/ScanItemsRateEMA.h"

#include <cmath>

namespace mt {

void ScanItemsRateEMA::record(int64_t totalItems, Clock::time_point now)
{
    if (!lastTime) {
        lastTime = now;
        lastTotal = totalItems;
        return;
    }
    const double dt = std::chrono::duration<double>(now - *lastTime).count();
    // Not a sample: the next call is measured against the same older one.
    if (!(dt > kMinimumIntervalSeconds))
        return;
    // The difference in doubles: counts near the ends of the 64-bit range
    // must not overflow while subtracting.
    const double inst = (double(totalItems) - double(lastTotal)) / dt;
    instantPerSecond = inst;
    lastTime = now;
    lastTotal = totalItems;
    const double a = 1.0 - std::exp(-dt / kTimeConstantSeconds);
    smoothedPerSecond = a * inst + (1.0 - a) * smoothedPerSecond;
}

} // namespace mt
