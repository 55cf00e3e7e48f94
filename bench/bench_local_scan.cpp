// Scans one local folder the way the application does (through the local disk
// provider, under a real event loop, with progress and partial trees) and
// prints what it cost:
//
//   bench_local_scan PATH [--threads N] [--no-partial]
//
//   folders, files, bytes   the scan's final counts
//   wall_ms                 from the call to the returned tree
//   main_busy_pct           the main thread's processor time as a share of that
//   max_main_stall_ms       the longest the main event loop was late for a timer
//                           due every 5 ms
//   bytes_per_node          resident memory growth per node of the tree
//
// The progress callback does what a real receiver does: it keeps the latest
// report, which the main thread reads on a timer, so a million folders do not
// queue two million events.
#include "local/LocalDiskAdapter.h"
#include "platform/Logging.h"
#include "provider/ScanProgress.h"
#include "tree/FileNode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The main thread's processor time (what it spent not waiting).
double mainThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// The event-loop latency probe: a timer due every 5 ms; the longest time
// between two of its firings, less those 5 ms, is the longest stall. (A 1 ms
// timer would itself cost the main thread a few per cent.)
struct StallProbe {
    QTimer timer;
    Clock::time_point last = Clock::now();
    Clock::duration longest{};

    void start()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        last = Clock::now();
        timer.start();
    }
    void tick()
    {
        const auto now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
    }
    double stallMs() const
    {
        return std::max(0.0, std::chrono::duration<double, std::milli>(longest).count() - 5.0);
    }
};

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
};

QCoro::Task<void> runBench(Options options, int *exitCode)
{
    auto disk = std::make_shared<mt::LocalDiskAdapter>(QStringLiteral("local"), QStringLiteral("Local disk"));
    ProgressInbox inbox;
    std::atomic<int64_t> partials{0};

    mt::ScanRequest request;
    request.path = options.path;
    request.scanSession = 1;
    request.progress = [&inbox](const mt::ScanProgress &p) { inbox.put(p); };
    if (options.partial)
        request.partialStructure = [&partials](const mt::FileNodePtr &) { ++partials; };
    if (options.threads > 0)
        disk->setScanTuningForTesting({nullptr, {}, {}, options.threads, {}});

    StallProbe probe;
    QTimer refresh;
    refresh.setInterval(100);
    QObject::connect(&refresh, &QTimer::timeout, [&inbox] { inbox.look(); });
    refresh.start();
    const long rssBefore = residentBytes();
    probe.start();
    const double cpuBefore = mainThreadCpuMs();
    const auto started = Clock::now();
    mt::FileNodePtr root = co_await disk->scan(std::move(request), mt::CancellationToken());
    const auto ended = Clock::now();
    const double busyMs = mainThreadCpuMs() - cpuBefore;
    probe.tick();
    probe.timer.stop();
    const long rssAfter = residentBytes();

    const double wallMs = std::chrono::duration<double, std::milli>(ended - started).count();
    const double stallMs = probe.stallMs();
    const int64_t nodes = countNodes(root);
    mt::ScanProgress last;
    {
        std::lock_guard lock(inbox.mutex);
        last = inbox.latest;
    }
    std::printf("path: %s\n", qPrintable(options.path));
    std::printf("folders: %lld\n", (long long)last.foldersScanned);
    std::printf("files: %lld\n", (long long)last.filesScanned);
    std::printf("bytes: %lld\n", (long long)last.bytesAccountedFor);
    std::printf("root_size: %lld\n", (long long)root->size());
    std::printf("nodes: %lld\n", (long long)nodes);
    std::printf("wall_ms: %.1f\n", wallMs);
    std::printf("main_busy_pct: %.1f\n", wallMs > 0 ? 100.0 * busyMs / wallMs : 0.0);
    std::printf("max_main_stall_ms: %.1f\n", stallMs);
    std::printf("bytes_per_node: %.0f\n", nodes > 0 ? double(rssAfter - rssBefore) / double(nodes) : 0.0);
    std::printf("progress_reports: %lld\n", (long long)inbox.received.load());
    std::printf("partial_trees: %lld\n", (long long)partials.load());
    std::fflush(stdout);
    *exitCode = last.stage.kind == mt::ScanStage::Kind::Complete ? 0 : 1;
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
        else
            options.path = args[i];
    }
    if (options.path.isEmpty() || options.path == QLatin1String("/")) {
        std::fprintf(stderr, "usage: bench_local_scan PATH [--threads N] [--no-partial] (PATH must not be /)\n");
        return 2;
    }
    int exitCode = 1;
    QMetaObject::invokeMethod(&app, [&] { runBench(options, &exitCode); }, Qt::QueuedConnection);
    app.exec();
    return exitCode;
}
