// The benchmarks' event-loop latency probe and main-thread load meter.
//
//   mt::bench::StallProbe probe;      // a timer due every 5 ms on this thread's loop
//   probe.start();
//   const double cpuBefore = mt::bench::threadCpuMs();
//   ... run the work under the event loop ...
//   probe.tick(); probe.timer.stop();
//   probe.stallMs();                  // the longest the loop was late for the timer
//   mt::bench::threadCpuMs() - cpuBefore;   // what the main thread spent working
#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace mt::bench {

// The calling thread's processor time in milliseconds (what it spent not waiting).
inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// A timer due every 5 ms; the longest time between two of its firings, less
// those 5 ms, is the longest stall. (A 1 ms timer would itself cost the main
// thread a few per cent.)
struct StallProbe {
    using Clock = std::chrono::steady_clock;

    QTimer timer;
    Clock::time_point last = Clock::now();
    Clock::duration longest{};

    void start()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        last = Clock::now();
        longest = {};
        timer.start();
    }
    void tick()
    {
        const auto now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
    }
    double stallMs() const
    {
        return std::max(0.0, std::chrono::duration<double, std::milli>(longest).count() - 5.0);
    }
};

} // namespace mt::bench
