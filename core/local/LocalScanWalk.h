// The concurrent walk of a local folder tree into a FileNode tree: the work
// behind LocalDiskAdapter::scan.
//
//   LocalScanWalk::Config config;
//   config.scanPath = QStringLiteral("/home/anna");
//   config.remoteLabel = disk->remoteID();
//   config.rootName = disk->displayName();
//   config.scanSession = generation;
//   config.progress = [](const ScanProgress &p) { ... any thread ... };
//   FileNodePtr root = co_await LocalScanWalk::run(std::move(config), token);   // main thread
//
// What it does, folder by folder:
// - Claims the folder's canonical path (symbolic links resolved); a folder
//   already claimed by this scan (reached again through a link) is left empty.
// - Reports `listing` with the folder's label, reads the folder on a worker
//   with a time limit of 4 seconds that never waits for a hung read, reports
//   `listing` again with the new counts, and walks at most 4 child subtrees of
//   the folder at a time (subfolders in name order, then packages).
// - Reads ahead: the subfolders a wide folder's gate holds back, and the first
//   subfolders below each of them, are read on the workers before their task
//   starts (within budgets of reads in flight and of listings held), so that a
//   chain of narrow folders below a wide one is ready when its turn comes. A
//   task takes such a read's outcome as its own, diagnostics and callbacks
//   included; the read's time limit counts from its own start. A cancelled
//   walk reads nothing more ahead and lets go of what it holds.
// - A folder that cannot be read, or whose read overruns, is logged, skipped and
//   (outside four system locations, and not when the scan was cancelled) raises
//   `onPermissionError`. A folder on a pseudo file system (proc, sysfs, ...) is
//   logged and left without children.
// - Merges each read into the tree (new nodes for every entry; a rescan's
//   folders keep their children until their own read), hands the growing tree
//   to `partialStructure` at most once every 3 seconds (longer after a slow
//   flush) and logs each flush.
// - At the end: stale nodes pruned, parent links set, folder sizes summed (a
//   package keeps its own total), children sorted (largest first, then by name),
//   and a last `complete` report.
//
// Threads. Reads, node construction and counting run on the walk's worker
// threads; no thread waits for a child's subtree (each folder's state moves on
// when its children report back). The tree that a view may see is changed on
// the main thread only, in batches applied in slices that each stay short, so
// the main thread stays responsive. A folder that nothing on the main thread
// can reach yet (its parent's listing is still on its way there) is filled in by
// the worker that read it; the batch that attaches its parent then brings the
// whole finished part along. The finishing steps (sizes and orders) are worked
// out on the workers as each subtree ends; a folder still out of the main
// thread's reach then gets them from its worker at once, the others from the
// main thread at the end, in slices.
//
// A rescan (a seed given) keeps its main-thread steps short too: its merges
// into folders that have children, and its last pass, go in over several
// slices; the last pass is worked out on a worker, and the seed's old marks are
// cleared on one, each under a TreeHold.
//
// Reads of the tree elsewhere. While a TreeHold is on the tree (a cache
// snapshot read off the main thread), the walk's changes wait, queued, and go
// in once it is released; the walk looks again whether it has been taken over
// after every such wait.
//
// A walk whose root has been taken over by a newer scan (its scan mark changed)
// changes nothing more and returns the root as it is.
#pragma once

#include "local/DirectoryReader.h"
#include "platform/Cancellation.h"
#include "provider/CloudStorageProvider.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mt::LocalScanWalk {

// Where the main thread's time went, for benchmarks: processor time, which a
// busy machine's waits for a processor do not inflate.
struct Stats {
    std::atomic<int64_t> mainCpuNs{0};         // all of the walk's work on the main thread
    std::atomic<int64_t> longestMainStepNs{0}; // its longest stretch between two turns of the event loop
    std::atomic<int64_t> listingsReadAhead{0};    // folders read before their task started
    std::atomic<int64_t> mostListingsHeldAhead{0}; // the most such listings held at one time
};

struct Config {
    // The folder to walk, untrimmed ("/" for the whole disk).
    QString scanPath;
    // The label in front of every `listing` path (the provider's remote ID).
    QString remoteLabel;
    // The name of a new root node (the provider's display name).
    QString rootName;
    // The scan's number; its nodes carry FileNode::scanMarkOf() of it.
    int64_t scanSession = 0;
    // An earlier tree: reused as the root when it is a folder with the scan path.
    FileNodePtr seedRoot;
    std::function<void(const ScanProgress &)> progress;
    std::function<void(const FileNodePtr &)> partialStructure;
    std::function<void()> onPermissionError;

    // --- Seams for tests and benchmarks ----------------------------------------

    // The folder reader (default: PosixDirectoryReader without packages).
    std::shared_ptr<DirectoryReader> reader;
    // The file system type of a device number, for leaving pseudo file systems
    // out (default: the mount table).
    std::function<std::optional<QString>(uint64_t device)> fileSystemTypeOf;
    std::chrono::milliseconds readTimeLimit{4000};
    int concurrencyLimit = 4;
    // Read-ahead. A folder with at least readAheadMinSubfolders subfolders has
    // those its gate holds back read ahead of their start, and the first
    // readAheadMinSubfolders subfolders of each such listing too, on the walk's
    // workers: at most readAheadInFlight reads at a time (-1: half the walk's
    // threads; 0: no read-ahead), at most readAheadListings listings
    // and readAheadEntries entries held.
    int readAheadMinSubfolders = 16;
    int readAheadInFlight = -1;
    size_t readAheadListings = 4096;
    size_t readAheadEntries = 262144;
    // Worker threads (0: twice the processor count, at least 8, at most 64: reads
    // wait for the disk much of the time, so more threads than processors keep
    // more requests in flight on a cold cache).
    int threadCount = 0;
    // The least time between two batches of tree changes on the main thread.
    std::chrono::milliseconds applyInterval{500};
    // The absolute time in seconds the partial-tree throttle goes by (default:
    // the system clock).
    std::function<double()> clock;
    // When set, filled in as the walk goes (benchmarks).
    std::shared_ptr<Stats> stats;
};

// Runs the walk; resumes on the main thread with the root. Cancelling the token
// makes every pending read give up at once; the walk then finishes with what it
// has. Never throws for a folder that cannot be read.
QCoro::Task<FileNodePtr> run(Config config, CancellationToken token);

} // namespace mt::LocalScanWalk
