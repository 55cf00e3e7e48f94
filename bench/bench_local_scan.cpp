// Scans one local folder the way the application does (through the local disk
// provider, under a real event loop, with progress and partial trees) and
// prints what it cost:
//
//   bench_local_scan PATH [--threads N] [--no-partial] [--no-read-ahead] [--rescan] [--snapshot-every MS]
//
//   folders, files, bytes   the scan's final counts
//   wall_ms                 from the call to the returned tree
//   main_busy_pct           the main thread's processor time as a share of that
//   max_main_stall_ms       the longest the main event loop was late for a timer
//                           due every 5 ms
//   bytes_per_node          resident memory growth per node of the tree
//   walk_main_cpu_ms        the walk's own main-thread work, processor time
//   longest_main_step_ms    its longest stretch between two turns of the
//                           event loop, processor time (a loaded machine can
//                           make a stall longer than this; never shorter)
//
// --rescan scans again with the finished tree as the seed (updated in place)
// and prints the same figures with "rescan_" in front. --snapshot-every MS
// takes a cache snapshot of the growing tree every MS milliseconds while a scan
// runs, off the main thread like the view model's checkpoints, and one of the
// finished tree at the end (its time, final_snapshot_ms, is then part of
// wall_ms, as the final write's snapshot is part of a scan in the app).
//
// The progress callback does what a real receiver does: it keeps the latest
// report, which the main thread reads on a timer, so a million folders do not
// queue two million events.
#include "StallProbe.h"

#include "cache/CacheSnapshot.h"
#include "local/LocalDiskAdapter.h"
#include "platform/MainThread.h"
#include "platform/Logging.h"
#include "provider/ScanProgress.h"
#include "tree/FileNode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

using mt::bench::StallProbe;

double mainThreadCpuMs() { return mt::bench::threadCpuMs(); }

long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

int64_t countNodes(const mt::FileNodePtr &root)
{
    int64_t n = 0;
    std::vector<const mt::FileNode *> stack{root.get()};
    while (!stack.empty()) {
        const mt::FileNode *node = stack.back();
        stack.pop_back();
        ++n;
        for (const auto &c : node->children())
            stack.push_back(c.get());
    }
    return n;
}

// Keeps the latest report; the main thread looks at it on a timer, the way a
// view refreshes its counters, instead of being woken for every report.
struct ProgressInbox {
    std::mutex mutex;
    mt::ScanProgress latest;
    std::atomic<int64_t> received{0};
    int64_t looked = 0;

    void put(const mt::ScanProgress &p)
    {
        ++received;
        // Reports come from many threads at once; one that finds the box busy
        // is dropped, since a newer one follows at once. The last report
        // (`complete`) always goes in.
        std::unique_lock lock(mutex, std::defer_lock);
        if (p.stage.kind == mt::ScanStage::Kind::Complete)
            lock.lock();
        else if (!lock.try_lock())
            return;
        latest = p;
    }
    void look()
    {
        std::lock_guard lock(mutex);
        ++looked;
    }
};

struct Options {
    QString path;
    int threads = 0;
    bool partial = true;
    bool rescan = false;
    int snapshotEveryMs = 0;
    bool readAhead = true;
};

// Takes cache snapshots of the growing tree while a scan runs, the way the view
// model's checkpoints do (off the main thread, one at a time), and one of the
// finished tree at the end.
struct Snapshots {
    QTimer timer;
    mt::FileNodePtr latest; // the growing root, from the partial trees
    bool running = false;
    int64_t taken = 0;
    double longestMs = 0;
};

QCoro::Task<void> takeSnapshot(Snapshots *s, mt::FileNodePtr root)
{
    s->running = true;
    const auto started = Clock::now();
    std::optional<mt::CacheSnapshot> snap = co_await mt::snapshotForCacheWithoutStall(std::move(root));
    s->longestMs = std::max(s->longestMs, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    ++s->taken;
    s->running = false;
    // Freed off the main thread, as the encoder would.
    auto done = std::make_shared<std::optional<mt::CacheSnapshot>>(std::move(snap));
    mt::postToThreadPool([done] { done->reset(); });
}

struct Figures {
    mt::FileNodePtr root;
    mt::ScanProgress last;
    double wallMs = 0;
    double busyMs = 0;
    double stallMs = 0;
    long rssGrowth = 0;
    int64_t reports = 0;
    int64_t partials = 0;
    int64_t snapshots = 0;
    double finalSnapshotMs = 0;
};

QCoro::Task<Figures> scanOnce(mt::LocalDiskAdapter &disk, const Options &options, int64_t session,
                              mt::FileNodePtr seed)
{
    ProgressInbox inbox;
    std::atomic<int64_t> partials{0};
    Snapshots snapshots;

    mt::ScanRequest request;
    request.path = options.path;
    request.scanSession = session;
    request.seedRoot = seed;
    request.progress = [&inbox](const mt::ScanProgress &p) { inbox.put(p); };
    snapshots.latest = std::move(seed);
    if (options.partial)
        request.partialStructure = [&partials, &snapshots](const mt::FileNodePtr &root) {
            ++partials;
            snapshots.latest = root;
        };
    if (options.snapshotEveryMs > 0) {
        snapshots.timer.setInterval(options.snapshotEveryMs);
        QObject::connect(&snapshots.timer, &QTimer::timeout, [&snapshots] {
            if (!snapshots.running && snapshots.latest)
                takeSnapshot(&snapshots, snapshots.latest);
        });
        snapshots.timer.start();
    }

    StallProbe probe;
    QTimer refresh;
    refresh.setInterval(100);
    QObject::connect(&refresh, &QTimer::timeout, [&inbox] { inbox.look(); });
    refresh.start();
    Figures f;
    const long rssBefore = residentBytes();
    probe.start();
    const double cpuBefore = mainThreadCpuMs();
    const auto started = Clock::now();
    f.root = co_await disk.scan(std::move(request), mt::CancellationToken());
    if (options.snapshotEveryMs > 0) {
        // The final write's snapshot, as the view model takes it before `done`.
        snapshots.timer.stop();
        while (snapshots.running)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
    const auto scanned = Clock::now();
    if (options.snapshotEveryMs > 0) {
        const auto snapStarted = Clock::now();
        std::optional<mt::CacheSnapshot> finalSnap = co_await mt::snapshotForCacheWithoutStall(f.root);
        f.finalSnapshotMs = std::chrono::duration<double, std::milli>(Clock::now() - snapStarted).count();
        auto done = std::make_shared<std::optional<mt::CacheSnapshot>>(std::move(finalSnap));
        mt::postToThreadPool([done] { done->reset(); });
    }
    const auto ended = Clock::now();
    f.busyMs = mainThreadCpuMs() - cpuBefore;
    probe.tick();
    probe.timer.stop();
    f.rssGrowth = residentBytes() - rssBefore;
    f.wallMs = std::chrono::duration<double, std::milli>((options.snapshotEveryMs > 0 ? ended : scanned) - started)
                   .count();
    f.stallMs = probe.stallMs();
    {
        std::lock_guard lock(inbox.mutex);
        f.last = inbox.latest;
    }
    f.reports = inbox.received.load();
    f.partials = partials.load();
    f.snapshots = snapshots.taken;
    co_return f;
}

void print(const char *prefix, const Figures &f, bool withSnapshots)
{
    const int64_t nodes = countNodes(f.root);
    std::printf("%sfolders: %lld\n", prefix, (long long)f.last.foldersScanned);
    std::printf("%sfiles: %lld\n", prefix, (long long)f.last.filesScanned);
    std::printf("%sbytes: %lld\n", prefix, (long long)f.last.bytesAccountedFor);
    std::printf("%sroot_size: %lld\n", prefix, (long long)f.root->size());
    std::printf("%snodes: %lld\n", prefix, (long long)nodes);
    std::printf("%swall_ms: %.1f\n", prefix, f.wallMs);
    std::printf("%smain_busy_pct: %.1f\n", prefix, f.wallMs > 0 ? 100.0 * f.busyMs / f.wallMs : 0.0);
    std::printf("%smax_main_stall_ms: %.1f\n", prefix, f.stallMs);
    std::printf("%sbytes_per_node: %.0f\n", prefix, nodes > 0 ? double(f.rssGrowth) / double(nodes) : 0.0);
    std::printf("%sprogress_reports: %lld\n", prefix, (long long)f.reports);
    std::printf("%spartial_trees: %lld\n", prefix, (long long)f.partials);
    if (withSnapshots) {
        std::printf("%ssnapshots: %lld\n", prefix, (long long)f.snapshots);
        std::printf("%sfinal_snapshot_ms: %.1f\n", prefix, f.finalSnapshotMs);
    }
}

// The walk's own main-thread work, in processor time: unlike the stall, a busy
// machine's waits for a processor do not count.
void printSteps(const char *prefix, const mt::LocalScanWalk::Stats &stats)
{
    std::printf("%swalk_main_cpu_ms: %.1f\n", prefix, double(stats.mainCpuNs.load()) / 1e6);
    std::printf("%slongest_main_step_ms: %.1f\n", prefix, double(stats.longestMainStepNs.load()) / 1e6);
    std::printf("%slistings_read_ahead: %lld\n", prefix, (long long)stats.listingsReadAhead.load());
    std::printf("%smost_listings_held_ahead: %lld\n", prefix, (long long)stats.mostListingsHeldAhead.load());
}

QCoro::Task<void> runBench(Options options, int *exitCode)
{
    auto disk = std::make_shared<mt::LocalDiskAdapter>(QStringLiteral("local"), QStringLiteral("Local disk"));
    auto stats = std::make_shared<mt::LocalScanWalk::Stats>();
    disk->setScanTuningForTesting({nullptr, {}, {}, options.threads, {}, stats,
                                   options.readAhead ? std::nullopt : std::optional<int>(0)});
    const bool withSnapshots = options.snapshotEveryMs > 0;

    Figures first = co_await scanOnce(*disk, options, 1, nullptr);
    std::printf("path: %s\n", qPrintable(options.path));
    print("", first, withSnapshots);
    printSteps("", *stats);
    bool complete = first.last.stage.kind == mt::ScanStage::Kind::Complete;
    if (options.rescan) {
        // The finished tree as the seed, updated in place.
        stats->mainCpuNs = 0;
        stats->longestMainStepNs = 0;
        stats->listingsReadAhead = 0;
        stats->mostListingsHeldAhead = 0;
        Figures again = co_await scanOnce(*disk, options, 2, first.root);
        print("rescan_", again, withSnapshots);
        printSteps("rescan_", *stats);
        complete = complete && again.last.stage.kind == mt::ScanStage::Kind::Complete;
    }
    std::fflush(stdout);
    *exitCode = complete ? 0 : 1;
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    mt::installLogHandler(); // the scan's lines go to the system log, as in the application
    const QStringList args = app.arguments();
    Options options;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--threads") && i + 1 < args.size())
            options.threads = args[++i].toInt();
        else if (args[i] == QLatin1String("--no-partial"))
            options.partial = false;
        else if (args[i] == QLatin1String("--rescan"))
            options.rescan = true;
        else if (args[i] == QLatin1String("--no-read-ahead"))
            options.readAhead = false;
        else if (args[i] == QLatin1String("--snapshot-every") && i + 1 < args.size())
            options.snapshotEveryMs = args[++i].toInt();
        else
            options.path = args[i];
    }
    if (options.path.isEmpty() || options.path == QLatin1String("/")) {
        std::fprintf(stderr, "usage: bench_local_scan PATH [--threads N] [--no-partial] [--no-read-ahead] [--rescan] [--snapshot-every MS]"
                             " (PATH must not be /)\n");
        return 2;
    }
    int exitCode = 1;
    QMetaObject::invokeMethod(&app, [&] { runBench(options, &exitCode); }, Qt::QueuedConnection);
    app.exec();
    return exitCode;
}
