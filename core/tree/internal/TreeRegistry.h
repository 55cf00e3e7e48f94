// Bookkeeping shared by FileNode and TreeChangeNotifier: which notifier owns
// which tree number, and which nodes of each tree changed since the last
// delivery. One lock guards all of it; nothing here runs for a tree nobody
// observes (FileNode checks its tree number first).
#pragma once

#include "provider/CloudStorageProvider.h" // FileNodePtr

#include <cstdint>

namespace mt {
class TreeChangeNotifier;
}

namespace mt::detail {

struct TreeRegistry {
    // Notes that `node` (of a published tree) changed in the ways `what`
    // (TreeChange bits) and schedules one delivery for the current turn.
    static void record(FileNode &node, uint8_t what);
    // Called as a published node dies: drops it from the pending changes.
    static void forget(FileNode &node);
    // Puts `top` and every node below it that is not yet in tree `id` into it.
    static void tagSubtree(FileNode &top, uint32_t id);

    // The same with the registry's lock already held.
    static void tagLocked(FileNode &top, uint32_t id);
    // Takes `top` and the nodes below it that are still in tree `id` out of it.
    static void untagLocked(FileNode &top, uint32_t id);
    static void dropPendingOf(TreeChangeNotifier &notifier, FileNode &node);
};

} // namespace mt::detail
