// What the detail area of the window shows for one account: its pane. The view
// model keeps one pane per account and publishes the active account's pane as
// its `state`. A pane is a value: copying it copies the node and provider
// handles (shared ownership), never a tree.
//
//   mt::PaneState pane = mt::PaneDone{root, cacheDate, std::nullopt};
//   if (auto *done = std::get_if<mt::PaneDone>(&pane))
//       show(done->root);
//   mt::isScanningPane(pane);   // false
//
// The alternatives keep the order in which the cases are declared; code tells
// them apart by matching (std::get_if, std::visit), there is no equality.
#pragma once

#include "errors/ScanErrorInfo.h"
#include "provider/CloudStorageProvider.h"
#include "provider/ScanProgress.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace mt {

using ProviderPtr = std::shared_ptr<CloudStorageProvider>;

// The account is not set up; carries the provider to set up.
struct PaneNeedsSetup {
    ProviderPtr provider;
};

// The cached tree is being read and decoded; progress runs from 0 to 1.
struct PaneLoadingCache {
    QString remoteID;
    double progress = 0;
};

// A scan runs. `liveTree` is the growing tree when live trees are shown, else null.
struct PaneScanning {
    ScanProgress progress;
    FileNodePtr liveTree;
};

// A finished tree, the date of its cache file and the used bytes of the scanned
// volume, each when known.
struct PaneDone {
    FileNodePtr root;
    std::optional<QDateTime> cacheDate;
    std::optional<int64_t> occupiedBytes;
};

// A load, readiness probe or set-up step failed.
struct PaneError {
    ScanErrorInfo info;
};

// Nothing to show.
struct PaneIdle {};

// A load waits for the provider's readiness probe.
struct PaneCheckingConfig {};

using PaneState = std::variant<PaneNeedsSetup, PaneLoadingCache, PaneScanning, PaneDone, PaneError,
                               PaneIdle, PaneCheckingConfig>;

inline bool isIdlePane(const PaneState &pane) { return std::holds_alternative<PaneIdle>(pane); }
inline bool isScanningPane(const PaneState &pane) { return std::holds_alternative<PaneScanning>(pane); }
inline bool isDonePane(const PaneState &pane) { return std::holds_alternative<PaneDone>(pane); }

} // namespace mt

Q_DECLARE_METATYPE(mt::PaneState)
