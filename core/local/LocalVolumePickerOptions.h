// What the local disk account offers to scan: the whole startup disk and each
// other mounted volume, with a one-line capacity summary, and which entry a
// saved scan path selects.
//
//   auto choices = LocalVolumePickerOptions::macOSChoices();     // "scan:/" first
//   auto id = LocalVolumePickerOptions::choiceIDMatchingSavedPath(saved, choices);
//   choices[0].capacitySummary();   // "250.1 GB total · 20.3 GB used · 229.8 GB free"
//
// The volumes are the mounted file systems of /proc/self/mountinfo, without
// pseudo file systems (MountTable::isPseudoFileSystem), without what is mounted
// inside /proc, /sys and /dev and the memory file systems below /run (runtime
// state, never user data), and without duplicate mounts: a mount whose folder of
// a device is already reachable through an earlier listed mount of the same
// device (a bind mount, the same file system mounted twice) is left out. The
// startup disk "/" comes first. Everything is read when asked; nothing fails
// outward (unreadable values give fallback titles and absent capacities).
#pragma once

#include "local/MountTable.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mt::LocalVolumePickerOptions {

struct Choice {
    QString id;        // "scan:" + scanPath
    QString title;     // name shown for the entry
    QString pathLine;  // "(" + normalised scan path + ")"
    QString scanPath;  // "/" for the startup disk, else the canonical mount path
    std::optional<int64_t> totalBytes;
    std::optional<int64_t> freeBytes;

    // "<total> total · <used> used · <free> free", or "<total> total" without a
    // free figure; absent without a total of at least 1 byte.
    std::optional<QString> capacitySummary() const;

    bool operator==(const Choice &) const = default;
};

// Total and available capacity of the volume behind a path (statvfs); each
// absent when it cannot be read.
struct CapacityStats {
    std::optional<int64_t> total;
    std::optional<int64_t> free;
};
CapacityStats capacityStatsPublic(const QString &path);

// The list, startup disk first (see the header comment).
std::vector<Choice> macOSChoices();

// The same, from a given mount table and capacity / label lookups (tests).
// `volumeLabel` gives a file system's label (absent or empty when it has none).
struct SystemView {
    std::function<std::optional<MountTable>()> mounts;        // absent: no list
    std::function<CapacityStats(const QString &path)> capacity;
    std::function<std::optional<QString>(const MountTable::Mount &)> volumeLabel;
    std::function<QString(const QString &path)> canonicalPath; // symbolic links resolved
};
std::vector<Choice> choicesFrom(const SystemView &system);
// The lookups of this machine, which macOSChoices() uses. A caller that must
// not wait on a hung network or FUSE mount wraps them (each capacity and
// canonical-path call can block in the kernel) and calls choicesFrom().
SystemView systemView();

// The id of the entry a saved scan path selects: an entry with the same
// normalised path, else one with the same canonical path, else the first
// entry. Absent only for an empty list.
std::optional<QString> choiceIDMatchingSavedPath(const QString &savedPath, const std::vector<Choice> &choices);

// --- The rules behind the list (exposed for tests) ----------------------------

// Trimmed; "/" when empty; a leading "/" added when missing. A trailing "/" stays.
QString normalizeScanPath(const QString &path);
QString preferredVolumeTitle(const QString &path, const std::optional<QString> &localizedName,
                             const std::optional<QString> &volumeName);
// Stable: "/" first, then "/System/Volumes/Data", then the others in the name
// collation of the current locale.
std::vector<Choice> sortedChoices(std::vector<Choice> choices);
// A byte count as the summary writes it: decimal units, "Zero KB" for 0,
// "1 byte", "<n> bytes" below 1000, KB without decimals, MB with one, GB and
// larger with up to two (trailing zeros dropped).
QString formatCapacity(int64_t bytes);

} // namespace mt::LocalVolumePickerOptions
