/*
 * Turns the number of scanned items into a wait in seconds: both public functions pass their own
 * floor, ceiling and step list to one shared template, so a changed variable takes effect at the
 * next call.
 */
#include "diagnostics/ScanUISettings.h"

namespace mt::ScanUISettings {

QString appShortName = QStringLiteral("Marblethorne");
bool liveTreeDuringScan = false;

double liveUIRefreshFloor = 0.12;
double liveUIRefreshCeiling = 2.0;
std::vector<LiveRefreshStep> liveUIRefreshSteps = {
    {25'000, 0.22},
    {100'000, 0.45},
    {250'000, 0.85},
    {600'000, 1.5},
};

double checkpointMinFloor = 30;
double checkpointMinCeiling = 120;
std::vector<CheckpointStep> checkpointSteps = {
    {200'000, 45},
    {500'000, 75},
    {1'000'000, 120},
};

namespace {

// Steps are applied in list order, so with ascending steps the last one reached
// wins; the result is then kept inside [floor, ceiling].
template <typename Step, typename Value>
double stepped(int64_t items, double floor, double ceiling, const std::vector<Step> &steps, Value Step::*value)
{
    double v = floor;
    for (const Step &step : steps) {
        // The bound is inclusive. With the live refresh steps, 300'000 items reach 25'000, 100'000
        // and 250'000 but not 600'000, which leaves 0.85.
        if (items >= step.items)
            v = step.*value;
    }
    if (v < floor)
        v = floor;
    // Tested last, so the ceiling wins if it is ever set below the floor.
    if (v > ceiling)
        v = ceiling;
    return v;
}

} // namespace

double adaptiveLiveRefreshInterval(int64_t itemsScanned)
{
    return stepped(itemsScanned, liveUIRefreshFloor, liveUIRefreshCeiling, liveUIRefreshSteps,
                   &LiveRefreshStep::interval);
}

double adaptiveCheckpointMinInterval(int64_t itemsScanned)
{
    // 199'999 items still give the floor of 30; 200'000 give 45.
    return stepped(itemsScanned, checkpointMinFloor, checkpointMinCeiling, checkpointSteps,
                   &CheckpointStep::seconds);
}

} // namespace mt::ScanUISettings
