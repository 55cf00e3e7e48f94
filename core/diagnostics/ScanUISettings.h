// Process-wide tuning values of a running scan: how often the view model
// republishes the live scan pane and how often it writes a cache checkpoint,
// both stepped by the number of items scanned; plus the application's short
// name and the switch that shows the growing tree while a scan runs.
//
//   // application entry, before any scan:
//   ScanUISettings::appShortName = QStringLiteral("Marblethorne");
//   ScanUISettings::liveTreeDuringScan = true;
//   // view model:
//   double wait = ScanUISettings::adaptiveLiveRefreshInterval(progress.itemsScanned());
//
// The values are plain variables without a lock: they are written once at start,
// before any scan, and only read afterwards (the view model, on the main thread).
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace mt::ScanUISettings {

struct LiveRefreshStep {
    int64_t items;    // from this many items scanned on ...
    double interval;  // ... at least this many seconds between live updates
};

struct CheckpointStep {
    int64_t items;   // from this many items scanned on ...
    double seconds;  // ... at least this many seconds between checkpoints
};

extern QString appShortName;      // "Marblethorne"
extern bool liveTreeDuringScan;   // false until the application entry turns it on

extern double liveUIRefreshFloor;    // 0.12 s
extern double liveUIRefreshCeiling;  // 2.0 s
extern std::vector<LiveRefreshStep> liveUIRefreshSteps;  // (25000, 0.22) ... (600000, 1.5)

extern double checkpointMinFloor;    // 30 s
extern double checkpointMinCeiling;  // 120 s
extern std::vector<CheckpointStep> checkpointSteps;  // (200000, 45) ... (1000000, 120)

// Minimum seconds between two published updates of the live scan pane: the
// value of the last step whose item count is reached (the floor before the
// first), kept between floor and ceiling.
double adaptiveLiveRefreshInterval(int64_t itemsScanned);

// Minimum seconds between two checkpoint writes of a partial tree, by the same rule.
double adaptiveCheckpointMinInterval(int64_t itemsScanned);

} // namespace mt::ScanUISettings
