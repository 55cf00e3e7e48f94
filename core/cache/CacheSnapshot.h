// CacheSnapshot: a FileNode tree flattened into parallel columns, one entry per
// node, ready to be encoded into a cache file off the main thread.
//
// Nodes are stored in depth-first pre-order (a node before its descendants,
// children in their stored order), so every parent index is smaller than its
// node's index and the root is entry 0 with parent -1.
//
//   // main thread: the tree may be shown or still growing
//   std::optional<mt::CacheSnapshot> snap = co_await mt::snapshotForCacheWithoutStall(root);
//   if (!snap) co_return;                    // too many nodes to address: not cached
//   // any thread:
//   std::optional<QByteArray> bytes = mt::encodeCacheSnapshot(*snap);
//
// snapshotForCache(*root) gives the same snapshot in one piece, on the calling
// thread: fine for a tree nobody else can see, a stall of about 150 ms on the
// main thread for a shown tree of a million nodes.
#pragma once

#include "cache/CacheTextColumn.h"
#include "tree/FileNode.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace mt {

struct CacheSnapshot {
    QString rootPath;
    QString rootName;
    CacheTextColumn names;
    std::vector<int32_t> parents;    // index of the parent entry; -1 for the root
    std::vector<uint8_t> isDirs;     // 1 for a folder (bytes, so threads can fill it)
    std::vector<int64_t> sizes;
    std::vector<double> modTimes;    // seconds since 2001-01-01 00:00:00 UTC; 0 = no date
    CacheTextColumn pids;            // "" when absent
    CacheTextColumn mimes;           // "" when absent

    qsizetype count() const { return qsizetype(names.size()); }
};

// Parent indices are signed 32-bit, so a snapshot holds at most this many nodes.
inline constexpr int64_t kMaxCacheNodes = int64_t(INT32_MAX) + 1;

// The tree below and including `root` as a snapshot, or nullopt when it has more
// than kMaxCacheNodes nodes (the format cannot address them; such a tree is not
// cached) or its texts do not fit the columns. Reads the nodes' published fields:
// call it on the main thread for a tree that is shown or being scanned. For a
// large tree a few helper threads read the nodes while the calling thread waits.
// Iterative, so any depth is fine.
std::optional<CacheSnapshot> snapshotForCache(const FileNode& root);

// The snapshot of snapshotForCache, taken without holding up the main thread:
// call it on the main thread, where it also resumes, with the root of a tree
// that is shown or being scanned. The tree is read on a worker (and its
// helpers) under a TreeHold, so that from the call to its end no scanner
// changes it: a merge, a size or order update, a scan's finishing pass, all
// wait (without blocking the main thread) and go in once the snapshot is done,
// in the order they came. Meanwhile the main thread stays free for everything
// else, the views reading the same tree included. The snapshot therefore
// equals snapshotForCache(*root) taken at the moment of the call.
//
// The call keeps the tree alive until the read is done and lets it go on the
// worker: a tree whose other holders dropped it meanwhile is freed there, not
// on the main thread.
QCoro::Task<std::optional<CacheSnapshot>> snapshotForCacheWithoutStall(FileNodePtr root);

// A quick guess at the size of the tree from its top two levels: 1 without
// children, else 1 + c + g + 2·g·max(g / c, 1) for c children and g grandchildren.
// Saturates at INT64_MAX instead of overflowing.
int64_t estimatedTreeSize(const FileNode& root);

namespace internal {
// snapshotForCache with another node limit, so the refusal can be tested.
std::optional<CacheSnapshot> snapshotForCache(const FileNode& root, int64_t maxNodes);
} // namespace internal

// Seconds since 2001-01-01 00:00:00 UTC (the reference date of the cache format).
double secondsSinceReferenceDate(const QDateTime& date);
// The instant `seconds` after the reference date, or absent when that is not a
// finite, representable time.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds);

} // namespace mt
