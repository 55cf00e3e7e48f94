// The item rate: the moving average's update rule, the update the views run
// per progress report, and what of it is shown.
#include "ContentView/ScanItemRate.h"
#include "ContentView/ScanItemsRateEMA.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mt;
using namespace std::chrono_literals;

namespace {

using Clock = ScanItemsRateEMA::Clock;

// A fixed moment, so every vector is the same on every run.
const Clock::time_point t0 = Clock::time_point(std::chrono::seconds(1'700'000'000));

template <typename D>
Clock::time_point at(D offset)
{
    return t0 + std::chrono::duration_cast<Clock::duration>(offset);
}

} // namespace

TEST(ScanItemsRateEMA, FollowsTheUpdateRuleStepByStep)
{
    ScanItemsRateEMA ema;
    ema.record(500, t0);
    EXPECT_EQ(ema.lastTotal, 500);
    EXPECT_EQ(ema.lastTime, t0);
    EXPECT_EQ(ema.smoothedPerSecond, 0);
    EXPECT_EQ(ema.instantPerSecond, 0);

    // Half a millisecond later: not a sample.
    ema.record(550, at(500us));
    EXPECT_EQ(ema.lastTotal, 500);
    EXPECT_EQ(ema.lastTime, t0);
    EXPECT_EQ(ema.instantPerSecond, 0);

    // Half a second after the first: measured against the first, not the ignored one.
    ema.record(600, at(500ms));
    EXPECT_DOUBLE_EQ(ema.instantPerSecond, 200);
    EXPECT_DOUBLE_EQ(ema.smoothedPerSecond, 200 * (1 - std::exp(-0.5 / 60)));
    EXPECT_NEAR(ema.smoothedPerSecond, 1.66, 0.005);
    EXPECT_EQ(ema.lastTotal, 600);
    EXPECT_EQ(ema.lastTime, at(500ms));
}

TEST(ScanItemsRateEMA, IntervalsOfAMillisecondOrLessAndBackwardStepsAreIgnored)
{
    struct Case {
        const char *what;
        Clock::duration after;
        bool accepted;
    };
    const Case cases[] = {
        {"exactly 1 ms", 1ms, false},
        {"0.9 ms", 900us, false},
        {"the same moment", 0ms, false},
        {"a clock set back", -2s, false},
        {"1.1 ms", 1100us, true},
    };
    for (const Case &c : cases) {
        ScanItemsRateEMA ema;
        ema.record(10, t0);
        ema.record(20, t0 + c.after);
        EXPECT_EQ(ema.lastTotal, c.accepted ? 20 : 10) << c.what;
        EXPECT_EQ(ema.lastTime, c.accepted ? t0 + c.after : t0) << c.what;
        EXPECT_EQ(ema.instantPerSecond != 0, c.accepted) << c.what;
    }
}

TEST(ScanItemsRateEMA, AConstantRateReachesTheSameShareWhateverTheSpacing)
{
    // r x (1 - exp(-T/60)) after T seconds of samples, however they are spaced.
    const double r = 1000;
    for (double spacing : {0.05, 0.12, 0.5, 1.0, 2.5, 7.5, 20.0, 60.0}) {
        ScanItemsRateEMA ema;
        ema.record(0, t0);
        const int steps = int(std::lround(60.0 / spacing));
        for (int i = 1; i <= steps; ++i)
            ema.record(int64_t(std::lround(r * spacing * i)), at(std::chrono::duration<double>(spacing * i)));
        EXPECT_NEAR(ema.instantPerSecond, r, 1e-3) << spacing;
        EXPECT_NEAR(ema.smoothedPerSecond, r * (1 - std::exp(-1.0)), 1e-3) << spacing;
        EXPECT_NEAR(ema.smoothedPerSecond / r, 0.632, 0.001) << spacing;
    }
}

TEST(ScanItemRate, RunsTheUpdateOnlyWhenTheCountChangesAndStartsAfreshWhenItFalls)
{
    ScanItemRate rate(40);
    // The count the view starts with is not a sample: the first change seeds.
    rate.observe(40, t0);
    EXPECT_FALSE(rate.ema().lastTime.has_value());
    rate.observe(500, t0);
    EXPECT_EQ(rate.ema().lastTotal, 500);
    EXPECT_EQ(rate.rate(), 0);
    EXPECT_FALSE(rate.showsRateBlock());

    rate.observe(900, at(1s));
    EXPECT_DOUBLE_EQ(rate.instantRate(), 400);
    EXPECT_DOUBLE_EQ(rate.rate(), 400 * (1 - std::exp(-1.0 / 60)));
    EXPECT_TRUE(rate.showsRateBlock());

    // A long listing: the same count later changes nothing on screen.
    rate.observe(900, at(30s));
    EXPECT_DOUBLE_EQ(rate.instantRate(), 400);
    EXPECT_EQ(rate.ema().lastTime, at(1s));

    // The count falls: a fresh average seeded with the new count.
    rate.observe(10, at(31s));
    EXPECT_EQ(rate.rate(), 0);
    EXPECT_EQ(rate.instantRate(), 0);
    EXPECT_EQ(rate.ema().lastTotal, 10);
    EXPECT_EQ(rate.ema().lastTime, at(31s));
    EXPECT_FALSE(rate.showsRateBlock());
    // ... and the next change at least 1 ms later is a sample again.
    rate.observe(20, at(32s));
    EXPECT_DOUBLE_EQ(rate.instantRate(), 10);
    EXPECT_TRUE(rate.showsRateBlock());
}

TEST(ScanItemRate, ShowsTheBlockAndItsLinesByTheRates)
{
    struct Case {
        double rate;
        double instant;
        bool block;
        bool current;
        QString average;
        QString currentLine;
    };
    const Case cases[] = {
        {0.3, 2.6, true, true, "0/s", "Current 3/s"},
        {12.5, 0, true, false, "13/s", "Current 0/s"},
        {0.5, 0.5, false, false, "1/s", "Current 1/s"},   // halves away from zero, yet hidden
        {0.51, 0.5, true, false, "1/s", "Current 1/s"},
        {0, 0.51, true, true, "0/s", "Current 1/s"},
        {2.4999, 1e6 + 0.5, true, true, "2/s", "Current 1000001/s"},   // never grouped
        {1234567.49, 3, true, true, "1234567/s", "Current 3/s"},
        {-0.4, 0, false, false, "0/s", "Current 0/s"},                 // no "-0"
        {-2.5, 0, false, false, "-3/s", "Current 0/s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " / " << c.instant);
        EXPECT_EQ(ScanItemRate::showsRateBlock(c.rate, c.instant), c.block);
        EXPECT_EQ(ScanItemRate::showsCurrentLine(c.instant), c.current);
        EXPECT_EQ(ScanItemRate::perSecondText(c.rate), c.average);
        EXPECT_EQ(ScanItemRate::currentText(c.instant), c.currentLine);
    }
}
