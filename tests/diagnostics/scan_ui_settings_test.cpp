// The stepped live-refresh and checkpoint intervals.
#include "diagnostics/ScanUISettings.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

namespace S = mt::ScanUISettings;

TEST(ScanUISettings, InitialValues)
{
    EXPECT_EQ(S::appShortName, QStringLiteral("Marblethorne"));
    EXPECT_FALSE(S::liveTreeDuringScan);
}

TEST(ScanUISettings, IntervalsByItemsScanned)
{
    struct Row {
        int64_t items;
        double liveRefresh;
        double checkpoint;
    };
    // Most rows come in pairs around a threshold, which belongs to the upper step: 24'999 items
    // still give 0.12, 25'000 give 0.22. The two intervals step at different counts, so 200'000
    // changes only the checkpoint value. Negative counts behave like zero.
    const Row rows[] = {
        {std::numeric_limits<int64_t>::min(), 0.12, 30},
        {-1, 0.12, 30},
        {0, 0.12, 30},
        {24'999, 0.12, 30},
        {25'000, 0.22, 30},
        {99'999, 0.22, 30},
        {100'000, 0.45, 30},
        {199'999, 0.45, 30},
        {200'000, 0.45, 45},
        {249'999, 0.45, 45},
        {250'000, 0.85, 45},
        {499'999, 0.85, 45},
        {500'000, 0.85, 75},
        {599'999, 0.85, 75},
        {600'000, 1.5, 75},
        {999'999, 1.5, 75},
        {1'000'000, 1.5, 120},
        {std::numeric_limits<int64_t>::max(), 1.5, 120},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.items);
        EXPECT_EQ(S::adaptiveLiveRefreshInterval(row.items), row.liveRefresh);
        EXPECT_EQ(S::adaptiveCheckpointMinInterval(row.items), row.checkpoint);
    }
}

// Restores the tuning values a test changes.
class ChangedSteps : public ::testing::Test {
protected:
    // Runs after a failed check too, so the global lists never stay changed for the tests that
    // follow.
    void TearDown() override
    {
        S::liveUIRefreshSteps = m_live;
        S::checkpointSteps = m_checkpoint;
    }

private:
    // Copied while the fixture is constructed, which happens anew for each test and before its
    // body changes the lists.
    std::vector<S::LiveRefreshStep> m_live = S::liveUIRefreshSteps;
    std::vector<S::CheckpointStep> m_checkpoint = S::checkpointSteps;
};

TEST_F(ChangedSteps, ValuesOutsideTheBoundsAreClamped)
{
    S::liveUIRefreshSteps = {{10, 0.01}, {20, 5.0}};
    S::checkpointSteps = {{10, 1}, {20, 500}};
    // Nine items reach no step, which gives the starting value.
    EXPECT_EQ(S::adaptiveLiveRefreshInterval(9), 0.12);
    EXPECT_EQ(S::adaptiveLiveRefreshInterval(10), 0.12);  // below the floor
    EXPECT_EQ(S::adaptiveLiveRefreshInterval(20), 2.0);   // above the ceiling
    EXPECT_EQ(S::adaptiveCheckpointMinInterval(10), 30);
    EXPECT_EQ(S::adaptiveCheckpointMinInterval(20), 120);
}

TEST_F(ChangedSteps, LastReachedStepInListOrderWins)
{
    // Out of order on purpose: the list is walked as given, not sorted.
    S::liveUIRefreshSteps = {{100, 1.0}, {10, 0.5}};
    // 50 reaches only the step at 10. 100 reaches both, and the one at 10 wins because it comes
    // later in the list, although its threshold is lower.
    EXPECT_EQ(S::adaptiveLiveRefreshInterval(50), 0.5);
    EXPECT_EQ(S::adaptiveLiveRefreshInterval(100), 0.5);
    // With no steps left, the starting value holds for every count.
    S::liveUIRefreshSteps.clear();
    EXPECT_EQ(S::adaptiveLiveRefreshInterval(1'000'000), 0.12);
}

} // namespace
