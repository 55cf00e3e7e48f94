// The folder-by-folder scan of a cloud account (or of one bucket or container
// below it) with `rclone lsjson`: the work behind RcloneAdapter::scan.
//
//   auto config = mt::CloudScanWalk::Config::forProvider(*provider);
//   mt::ScanRequest request{.path = QStringLiteral("/"), .scanSession = generation,
//                           .seedRoot = previousTree};
//   request.progress = [](const mt::ScanProgress &p) { ... any thread ... };
//   request.partialStructure = [](const mt::FileNodePtr &root) { ... main thread ... };
//   mt::FileNodePtr root = co_await mt::CloudScanWalk::run(config, std::move(request), token);
//
// The walk lists one folder at a time, depth first, subfolders in listing
// order; one scan never runs two rclone children at once, and no listing is
// recursive. For each folder:
//  1. (scan task) a cancelled token ends the scan; a `listing` report with the
//     folder's lsjson target; the lsjson run; decoding of its output (entries
//     with unusable names dropped and logged); counting; new nodes for the
//     entries; a second `listing` report.
//  2. (main thread) the folder gets this scan's mark, the listing is merged
//     into it (RcloneTreeMerge), its size becomes the sum of its children and
//     its children are sorted; the sizes and the order of the folders above it
//     up to the scan root follow; `partialStructure` gets the root.
//  3. its subfolders, each after a look at the token;
//  4. (main thread) once its subtree is done: its children's shares of its
//     size, and `partialStructure` again.
// The folders above the current one always carry current sums and order; their
// children's shares (fractionOfParent, which no view reads) are brought up to
// date when each of them is finished, so one change deep down never costs the
// width of every folder above it.
//
// While a TreeHold is on the tree (a cache snapshot read off the main thread),
// the walk's next stretch of changes waits until it is released.
//
// At the end, on the main thread: nodes without this scan's mark pruned, the
// root's parent link cleared and every other one set, every folder's size
// summed again from what is left (so a rescan after deletions shows the right
// totals), the whole tree sorted, a `complete` report, and the root returned.
//
// The root: the seed when it is a folder whose path is the scan path (its
// marks cleared first, then updated in place), else a new folder named after
// the provider's display name. lsjson targets are relative to the remote's
// root: "<remote>:" for the whole account, "<remote>:a/b" below it.
//
// Failures: a failed run (rclone missing, non-zero exit, output that is not a
// listing) ends the scan at once with its error; the tree handed out so far
// stays as it is (no prune, no `complete`). A cancelled token terminates a
// running child and ends the scan with CancellationError; no further child is
// started, and from the cancel on the tree is not changed again: the token is
// looked at before every merge, every update of the folders above, and the
// final pass, so a cancel that comes after the last listing also ends as
// cancelled. Whatever the outcome, the awaiting coroutine resumes on the main
// thread.
#pragma once

#include "platform/Cancellation.h"
#include "provider/CloudStorageProvider.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace mt {

class RcloneAdapter;

namespace CloudScanWalk {

// Where the time of one scan went, for benchmarks. All in nanoseconds.
struct Stats {
    std::atomic<int64_t> folders{0};
    std::atomic<int64_t> listingNs{0}; // wall time of the lsjson runs, summed
    std::atomic<int64_t> parseNs{0};   // decoding and node building (scan task)
    std::atomic<int64_t> mainNs{0};    // tree work on the main thread
    std::atomic<int64_t> longestMainNs{0};
};

struct Config {
    QString remoteID;
    QString displayName;
    QStringList extraLsjsonFlags;
    bool fastList = false;
    std::shared_ptr<Stats> stats; // optional

    // What the provider's own listings use (identity, flags, --fast-list).
    static Config forProvider(const RcloneAdapter &provider);
};

QCoro::Task<FileNodePtr> run(Config config, ScanRequest request, CancellationToken token);

} // namespace CloudScanWalk
} // namespace mt
