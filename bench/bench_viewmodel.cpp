// The scanner view model under a real event loop, as the window drives it,
// side by side with the same work done without it in the same run:
//
//   bench_viewmodel open --nodes N [--runs R]
//   bench_viewmodel scan PATH [--checkpoint-seconds S] [--runs R]
//   bench_viewmodel scan PATH --remote NAME [--runs R]
//   bench_viewmodel rescan PATH [--checkpoint-seconds S] [--runs R]
//   (any mode) --trace-stalls MS
//
// open: writes the cache file of a generated N-node tree (the benchmarks'
//   shared generator, root "/bench") for a local-disk account and times
//   confirmLocalDiskScan to the `done` pane:
//     open_ms            confirm to `done` (best run)
//     decode_ms          decodeCacheNode of the same file bytes alone (best run)
//     max_main_stall_ms  the longest the main event loop was late during an open (worst run)
//     stall_processor_ms, stall_run_queue_ms  within that stall, the main
//                        thread's processor time and its time waiting for a
//                        processor (the machine's load, not the program's)
//     max_processor_between_turns_ms  the most processor time the main thread
//                        spent between two firings of the probe: the longest
//                        stall the program's own work made (worst run)
//     longest_main_step_ms  the longest single event handled on the main thread
//                        meanwhile, in processor time (worst run)
//     cancelled_open_longest_main_step_ms  one more open, cancelled while the
//                        decoded tree waits for the volume's used bytes: the
//                        longest main-thread step from the cancel to its end
// scan: a local-disk account (or, with --remote, an alias remote NAME over
//   PATH) selected and scanned to `done` with live trees on, as the
//   application sets them:
//     wall_ms            selection to `done` (best run)
//     headless_ms        the provider's own scan of PATH, no view model (best run)
//     save_ms            snapshot, encode and write of the finished tree alone (best run)
//     main_busy_pct      main-thread processor time over wall_ms (that run)
//     max_main_stall_ms, stall_processor_ms, stall_run_queue_ms,
//     max_processor_between_turns_ms, longest_main_step_ms  (worst run)
//     checkpoints, publishes  checkpoint writes and state changes of the best run
//     headless_busy_pct  main-thread processor time of the provider's own scan
// rescan: the same scan, then rescan() with the finished tree as the seed:
//   the same figures for the rescan; headless_ms and headless_busy_pct are the
//   provider's own seeded scan of the same tree.
// --checkpoint-seconds sets the least time between checkpoints, so that they
// fall due during the scan (the application's interval is 30 s and more).
// --trace-stalls MS prints on standard error, for every stall longer than MS,
// the main-thread events inside it with their wall, processor and run-queue
// times, and the pane changes with their times.
//
// Everything runs with HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and RCLONE_CONFIG
// in a temporary folder: nothing of the user's is read or written.
#include "GeneratedTree.h"
#include "ViewModelWait.h"

#include "cache/CacheCodec.h"
#include "cache/CacheSnapshot.h"
#include "cache/ScanCache.h"
#include "diagnostics/ScanUISettings.h"
#include "local/LocalDiskAdapter.h"
#include "local/LocalScanCacheStem.h"
#include "platform/Logging.h"
#include "rclone/CloudServiceCatalog.h"
#include "rclone/RcloneAdapter.h"
#include "viewmodel/AccountList.h"
#include "viewmodel/ScannerViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The main thread's processor time (what it spent not waiting).
double mainThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// The calling thread's time spent runnable but waiting for a processor, in
// milliseconds (the kernel's scheduler statistics; 0 where it has none).
double runQueueWaitMs()
{
    FILE *f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f)
        return 0;
    unsigned long long running = 0, waiting = 0;
    const int got = std::fscanf(f, "%llu %llu", &running, &waiting);
    std::fclose(f);
    return got == 2 ? double(waiting) / 1e6 : 0;
}

// The event-loop latency probe: a timer due every 5 ms; the longest time
// between two of its firings, less those 5 ms, is the longest stall.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = {};
        m_longestCpuMs = m_longestQueuedMs = m_maxCpuBetweenMs = 0;
        m_last = Clock::now();
        m_lastCpuMs = mainThreadCpuMs();
        m_lastQueuedMs = runQueueWaitMs();
        m_timer.start();
    }
    double stop()
    {
        tick();
        m_timer.stop();
        return std::max(0.0, std::chrono::duration<double, std::milli>(m_longest).count() - 5.0);
    }
    // Within the longest stall: the main thread's processor time, and its
    // time waiting for a processor (the machine's load, not the program's).
    double longestStallProcessorMs() const { return m_longestCpuMs; }
    double longestStallRunQueueMs() const { return m_longestQueuedMs; }
    // The most processor time the main thread spent between two firings: the
    // longest stall its own work made, whatever the machine's load.
    double maxProcessorBetweenFiringsMs() const { return m_maxCpuBetweenMs; }
    // Keeps every gap between two firings longer than `ms` (0: none).
    void keepGapsOver(double ms) { m_keepOverMs = ms; }
    // The kept gaps, as (start, end) on the steady clock in milliseconds.
    const std::vector<std::pair<double, double>> &gaps() const { return m_gaps; }

private:
    void tick()
    {
        const auto now = Clock::now();
        const double cpu = mainThreadCpuMs();
        const double queued = runQueueWaitMs();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestCpuMs = cpu - m_lastCpuMs;
            m_longestQueuedMs = queued - m_lastQueuedMs;
        }
        m_maxCpuBetweenMs = std::max(m_maxCpuBetweenMs, cpu - m_lastCpuMs);
        m_lastCpuMs = cpu;
        m_lastQueuedMs = queued;
        if (m_keepOverMs > 0 && std::chrono::duration<double, std::milli>(now - m_last).count() > m_keepOverMs + 5.0) {
            const auto ms = [](Clock::time_point t) {
                return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
            };
            m_gaps.emplace_back(ms(m_last), ms(now));
        }
        m_last = now;
    }
    QTimer m_timer;
    Clock::time_point m_last;
    Clock::duration m_longest{};
    double m_lastCpuMs = 0;
    double m_lastQueuedMs = 0;
    double m_longestCpuMs = 0;
    double m_longestQueuedMs = 0;
    double m_maxCpuBetweenMs = 0;
    double m_keepOverMs = 0;
    std::vector<std::pair<double, double>> m_gaps;
};


double steadyMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}


// One main-thread event, for --trace-stalls: when it began (steady clock), its
// wall and processor time, and what it was.
struct EventRecord {
    double startMs = 0;
    double wallMs = 0;
    double cpuMs = 0;
    double runQueueMs = 0;
    int type = 0;
    const char *receiver = "";
};

// The application, timing every event it hands out on the main thread in
// processor time: the longest is the longest stretch of main-thread work
// between two turns of the event loop. Unlike the stall probe it does not grow
// when the machine has more runnable threads than processors. With tracing
// on it also keeps every event, so that a stall can be taken apart.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread())
            return QCoreApplication::notify(receiver, event);
        if (m_depth++ > 0) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const int type = event->type(); // the event may be gone after it is handled
        const char *name = m_tracing ? receiver->metaObject()->className() : "";
        const double wallStart = m_tracing ? steadyMs() : 0;
        const double queuedBefore = m_tracing ? runQueueWaitMs() : 0;
        const double start = mainThreadCpuMs();
        const bool handled = QCoreApplication::notify(receiver, event);
        const double cpu = mainThreadCpuMs() - start;
        m_longestMs = std::max(m_longestMs, cpu);
        if (m_tracing) {
            const double queued = runQueueWaitMs() - queuedBefore;
            m_events.push_back({wallStart, steadyMs() - wallStart, cpu, queued, type, name});
        }
        --m_depth;
        return handled;
    }
    void resetLongestStep() { m_longestMs = 0; }
    double longestStepMs() const { return m_longestMs; }

    void setTracing(bool on)
    {
        m_tracing = on;
        m_events.clear();
        if (on)
            m_events.reserve(1 << 20);
    }
    const std::vector<EventRecord> &events() const { return m_events; }

private:
    int m_depth = 0;
    double m_longestMs = 0;
    bool m_tracing = false;
    std::vector<EventRecord> m_events;
};

TimedApplication *timedApp()
{
    return static_cast<TimedApplication *>(QCoreApplication::instance());
}

// For --trace-stalls: what the main thread did during each kept gap of the
// probe, on standard error: how many events ran in it, their processor and
// wall time, and the longest of them. Processor time close to the gap means
// work piled up back to back; much less means the thread waited (for a
// processor, or for a lock).
void printStalls(const StallProbe &probe, double runStartMs)
{
    const std::vector<EventRecord> &events = timedApp()->events();
    for (const auto &[from, to] : probe.gaps()) {
        std::vector<const EventRecord *> inside;
        double cpu = 0;
        double wall = 0;
        double queued = 0;
        for (const EventRecord &e : events) {
            if (e.startMs + e.wallMs < from || e.startMs > to)
                continue;
            inside.push_back(&e);
            cpu += e.cpuMs;
            wall += e.wallMs;
            queued += e.runQueueMs;
        }
        std::fprintf(stderr,
                     "stall %.1f ms at +%.1f ms: %zu events, processor %.1f ms, waiting for a processor %.1f ms, "
                     "wall %.1f ms\n",
                     to - from - 5.0, from - runStartMs, inside.size(), cpu, queued, wall);
        std::sort(inside.begin(), inside.end(),
                  [](const EventRecord *a, const EventRecord *b) { return a->wallMs > b->wallMs; });
        for (size_t i = 0; i < inside.size() && i < 6; ++i) {
            std::fprintf(stderr, "    +%.1f ms  event %d to %s: wall %.2f ms, processor %.2f ms, run queue %.2f ms\n",
                         inside[i]->startMs - runStartMs, inside[i]->type, inside[i]->receiver, inside[i]->wallMs,
                         inside[i]->cpuMs, inside[i]->runQueueMs);
        }
    }
}

// A home of its own for the run (P12): set before anything reads the paths.
class TemporaryHome {
public:
    TemporaryHome()
    {
        QDir().mkpath(m_dir.path() + QStringLiteral("/config/rclone"));
        QDir().mkpath(m_dir.path() + QStringLiteral("/cache"));
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/cache")).toUtf8());
        qputenv("RCLONE_CONFIG", rcloneConfig().toUtf8());
    }
    QString rcloneConfig() const { return m_dir.path() + QStringLiteral("/config/rclone/rclone.conf"); }
    QString cacheDir() const { return m_dir.path() + QStringLiteral("/cache/Marblethorne"); }
    void writeConfig(const QString &ini) const
    {
        QFile file(rcloneConfig());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(ini.toUtf8());
    }

private:
    QTemporaryDir m_dir;
};

using mt::bench::waitFor;

mt::ProviderPtr providerNamed(const mt::ScannerViewModel &vm, const QString &id)
{
    for (const mt::ProviderPtr &p : vm.providers()) {
        if (p->remoteID() == id)
            return p;
    }
    return nullptr;
}

struct Figures {
    double wallMs = std::numeric_limits<double>::max();
    double busyPct = 0;
    double stallMs = 0;
    double stallProcessorMs = 0; // of the worst stall
    double stallRunQueueMs = 0;  // of the worst stall
    double processorBetweenMs = 0;
    double stepMs = 0;
    int64_t checkpoints = 0;
    int64_t publishes = 0;

    void take(double wall, double busy, const StallProbe &probe, double stall, int64_t cps, int64_t pubs)
    {
        if (stall >= stallMs) {
            stallMs = stall;
            stallProcessorMs = probe.longestStallProcessorMs();
            stallRunQueueMs = probe.longestStallRunQueueMs();
        }
        processorBetweenMs = std::max(processorBetweenMs, probe.maxProcessorBetweenFiringsMs());
        stepMs = std::max(stepMs, timedApp()->longestStepMs());
        if (wall >= wallMs)
            return;
        wallMs = wall;
        busyPct = wall > 0 ? 100.0 * busy / wall : 0;
        checkpoints = cps;
        publishes = pubs;
    }
};

// The provider's own scan, without the view model; the callbacks do nothing.
struct Headless {
    mt::FileNodePtr root;
    double wallMs = 0;
    double busyPct = 0;
};

Headless scanHeadless(const std::shared_ptr<mt::CloudStorageProvider> &provider, const QString &path,
                      int64_t session, mt::FileNodePtr seed)
{
    mt::ScanRequest request;
    request.path = path;
    request.scanSession = session;
    request.seedRoot = std::move(seed);
    request.progress = [](const mt::ScanProgress &) {};
    request.partialStructure = [](const mt::FileNodePtr &) {};
    const double cpu = mainThreadCpuMs();
    const auto start = Clock::now();
    Headless out;
    out.root = QCoro::waitFor(provider->scan(std::move(request), mt::CancellationToken()));
    out.wallMs = msSince(start);
    out.busyPct = out.wallMs > 0 ? 100.0 * (mainThreadCpuMs() - cpu) / out.wallMs : 0;
    return out;
}

// Snapshot, encode and write of a finished tree, as the final write does them.
double saveMs(mt::ScanCache &cache, const mt::FileNodePtr &root)
{
    const auto start = Clock::now();
    const quint64 sequence = cache.takeWriteSequence();
    if (const auto snapshot = mt::snapshotForCache(*root)) {
        if (const auto bytes = mt::encodeCacheSnapshot(*snapshot))
            cache.writeBlocking(*bytes, QStringLiteral("bench_save"), sequence);
    }
    return msSince(start);
}

struct Options {
    QString mode;
    QString path;
    QString remote;
    long long nodes = 1000000;
    int runs = 3;
    double checkpointSeconds = 0;
    double traceStallsOverMs = 0;
};

// The same open, cancelled while the decoded tree waits for the volume's used
// bytes: the longest main-thread step, in processor time, from the cancel to
// the load's end. The tree is never shown, and nobody else holds it.
double cancelledOpenLongestStepMs()
{
    std::mutex mutex;
    std::condition_variable changed;
    bool reading = false;
    bool released = false;
    mt::ScannerViewModel::Seams seams;
    seams.providerFactory = [&](const QString &name, const QString &type, const std::optional<QString> &title,
                                const std::optional<QString> &label, bool placeholder) {
        mt::ProviderPtr provider = mt::AccountList::defaultFactory()(name, type, title, label, placeholder);
        if (auto *disk = dynamic_cast<mt::LocalDiskAdapter *>(provider.get())) {
            disk->setVolumeBlocksReaderForTesting([&](const QByteArray &) {
                std::unique_lock lock(mutex);
                reading = true;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
                return std::optional<mt::LocalDiskAdapter::VolumeBlocks>(
                    mt::LocalDiskAdapter::VolumeBlocks{1000, 500, 500, 4096});
            });
        }
        return provider;
    };
    mt::ScannerViewModel vm(seams);
    QCoro::waitFor(vm.refreshProviders());
    vm.selectProvider(providerNamed(vm, QStringLiteral("local")));
    vm.confirmLocalDiskScan(QStringLiteral("local"), QStringLiteral("/bench"));
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::lock_guard lock(mutex);
        if (reading)
            break;
    }
    timedApp()->resetLongestStep();
    QCoro::Task<> cancelling = vm.cancelScan(); // waits for the load's end
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    QCoro::waitFor(std::move(cancelling));
    waitFor(vm, [&] { return vm.remoteIDsLoading().isEmpty(); });
    return timedApp()->longestStepMs();
}

int runOpen(const Options &options, const TemporaryHome &home)
{
    home.writeConfig(QStringLiteral("[local]\ntype = local\n"));
    const QString stem = mt::LocalScanCacheStem::stem(u"local", u"/bench");
    QByteArray bytes;
    long long nodes = 0;
    {
        std::vector<mt::FileNode *> folders;
        mt::bench::GeneratedTree tree = mt::bench::generateTree(options.nodes, folders);
        tree.root->sortChildren();
        tree.root->relinkDescendantParentPointers();
        nodes = tree.nodes;
        bytes = mt::encodeCacheSnapshot(*mt::snapshotForCache(*tree.root)).value_or(QByteArray());
    }
    QDir().mkpath(home.cacheDir());
    QFile file(home.cacheDir() + QLatin1Char('/') + stem + QStringLiteral(".cache"));
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "could not write the cache file\n");
        return 1;
    }
    file.close();

    double decodeMs = std::numeric_limits<double>::max();
    Figures open;
    for (int run = 0; run < options.runs; ++run) {
        {
            const auto start = Clock::now();
            mt::FileNodePtr root = mt::decodeCacheNode(bytes);
            decodeMs = std::min(decodeMs, msSince(start));
        }
        mt::ScannerViewModel vm;
        QCoro::waitFor(vm.refreshProviders());
        vm.selectProvider(providerNamed(vm, QStringLiteral("local")));
        StallProbe probe;
        probe.keepGapsOver(options.traceStallsOverMs);
        timedApp()->setTracing(options.traceStallsOverMs > 0);
        probe.start();
        timedApp()->resetLongestStep();
        const double cpu = mainThreadCpuMs();
        const double runStartMs = steadyMs();
        const auto start = Clock::now();
        vm.confirmLocalDiskScan(QStringLiteral("local"), QStringLiteral("/bench"));
        waitFor(vm, [&] { return mt::isDonePane(vm.state()); });
        const double wall = msSince(start);
        const double stall = probe.stop();
        open.take(wall, mainThreadCpuMs() - cpu, probe, stall, 0, 0);
        printStalls(probe, runStartMs);
        timedApp()->setTracing(false);
    }
    const double cancelledStepMs = cancelledOpenLongestStepMs();
    std::printf("nodes: %lld\n", nodes);
    std::printf("file_bytes: %lld\n", (long long)bytes.size());
    std::printf("open_ms: %.1f\n", open.wallMs);
    std::printf("decode_ms: %.1f\n", decodeMs);
    std::printf("open_over_decode: %.3f\n", open.wallMs / decodeMs);
    std::printf("main_busy_pct: %.1f\n", open.busyPct);
    std::printf("max_main_stall_ms: %.1f\n", open.stallMs);
    std::printf("stall_processor_ms: %.1f\n", open.stallProcessorMs);
    std::printf("stall_run_queue_ms: %.1f\n", open.stallRunQueueMs);
    std::printf("max_processor_between_turns_ms: %.1f\n", open.processorBetweenMs);
    std::printf("longest_main_step_ms: %.1f\n", open.stepMs);
    std::printf("cancelled_open_longest_main_step_ms: %.1f\n", cancelledStepMs);
    return 0;
}

int runScan(const Options &options, const TemporaryHome &home, bool rescan)
{
    const bool cloud = !options.remote.isEmpty();
    const QString id = cloud ? options.remote : QStringLiteral("local");
    home.writeConfig(cloud ? QStringLiteral("[%1]\ntype = alias\nremote = %2\n").arg(id, options.path)
                           : QStringLiteral("[local]\ntype = local\n"));
    const QString scanPath = cloud ? QString() : options.path;
    const QString stem = cloud ? id : mt::LocalScanCacheStem::stem(id, options.path);
    std::shared_ptr<mt::CloudStorageProvider> headlessProvider =
        mt::CloudServiceCatalog::adapter(id, cloud ? QStringLiteral("alias") : QStringLiteral("local"),
                                         std::nullopt, std::nullopt, false);
    mt::ScanCache saver(home.cacheDir());

    Headless headless;
    headless.wallMs = std::numeric_limits<double>::max();
    double save = std::numeric_limits<double>::max();
    Figures vmFigures;
    long long nodes = 0;
    int64_t bytes = 0;
    scanHeadless(headlessProvider, scanPath, 1, nullptr); // warm-up: the file system's caches
    for (int run = 0; run < options.runs; ++run) {
        // The provider alone: a scan, and for a rescan a seeded one after it.
        Headless first = scanHeadless(headlessProvider, scanPath, 1, nullptr);
        Headless measured = rescan ? scanHeadless(headlessProvider, scanPath, 3, first.root) : first;
        first.root.reset();
        if (measured.wallMs < headless.wallMs)
            headless = measured;
        save = std::min(save, saveMs(saver, measured.root));
        headless.root.reset();
        measured.root.reset();

        // The view model.
        saver.clearBlocking(stem);
        mt::ScannerViewModel vm;
        QCoro::waitFor(vm.refreshProviders());
        const mt::ProviderPtr provider = providerNamed(vm, id);
        int64_t publishes = 0;
        double runStartMs = steadyMs();
        QObject::connect(&vm, &mt::ScannerViewModelInterface::stateChanged, &vm, [&] { ++publishes; });
        const auto select = [&] {
            vm.selectProvider(provider);
            if (!cloud)
                vm.confirmLocalDiskScan(id, options.path);
        };
        const auto isDone = [&] { return mt::isDonePane(vm.state()); };
        if (rescan) {
            select();
            waitFor(vm, isDone);
        }
        const int64_t checkpointsBefore = vm.checkpointsStarted();
        publishes = 0;
        StallProbe probe;
        probe.keepGapsOver(options.traceStallsOverMs);
        timedApp()->setTracing(options.traceStallsOverMs > 0);
        QObject::connect(&vm, &mt::ScannerViewModelInterface::stateChanged, &vm, [&] {
            if (options.traceStallsOverMs > 0)
                std::fprintf(stderr, "state %zu at +%.1f ms\n", vm.state().index(), steadyMs() - runStartMs);
        });
        probe.start();
        timedApp()->resetLongestStep();
        const double cpu = mainThreadCpuMs();
        runStartMs = steadyMs();
        const auto start = Clock::now();
        if (rescan)
            vm.rescan();
        else
            select();
        bool left = false; // the rescan first leaves the old `done` pane
        waitFor(vm, [&] {
            left = left || !isDone();
            return left && isDone();
        });
        const double wall = msSince(start);
        const double busy = mainThreadCpuMs() - cpu;
        const double stall = probe.stop();
        vmFigures.take(wall, busy, probe, stall, vm.checkpointsStarted() - checkpointsBefore, publishes);
        printStalls(probe, runStartMs);
        timedApp()->setTracing(false);
        const auto &done = std::get<mt::PaneDone>(vm.state());
        bytes = done.root->size();
        nodes = 0;
        std::vector<const mt::FileNode *> stack{done.root.get()};
        while (!stack.empty()) {
            const mt::FileNode *n = stack.back();
            stack.pop_back();
            ++nodes;
            for (const auto &c : n->children())
                stack.push_back(c.get());
        }
        // Let the view model's own clean-ups run before it goes.
        waitFor(vm, [&] { return vm.remoteIDsLoading().isEmpty(); });
    }
    std::printf("mode: %s%s\n", rescan ? "rescan" : "scan", cloud ? " (alias remote)" : " (local disk)");
    std::printf("nodes: %lld\n", nodes);
    std::printf("root_size: %lld\n", (long long)bytes);
    std::printf("wall_ms: %.1f\n", vmFigures.wallMs);
    std::printf("headless_ms: %.1f\n", headless.wallMs);
    std::printf("headless_busy_pct: %.1f\n", headless.busyPct);
    std::printf("save_ms: %.1f\n", save);
    std::printf("wall_over_headless_and_save: %.3f\n", vmFigures.wallMs / (headless.wallMs + save));
    std::printf("main_busy_pct: %.1f\n", vmFigures.busyPct);
    std::printf("max_main_stall_ms: %.1f\n", vmFigures.stallMs);
    std::printf("stall_processor_ms: %.1f\n", vmFigures.stallProcessorMs);
    std::printf("stall_run_queue_ms: %.1f\n", vmFigures.stallRunQueueMs);
    std::printf("max_processor_between_turns_ms: %.1f\n", vmFigures.processorBetweenMs);
    std::printf("longest_main_step_ms: %.1f\n", vmFigures.stepMs);
    std::printf("checkpoints: %lld\n", (long long)vmFigures.checkpoints);
    std::printf("publishes: %lld\n", (long long)vmFigures.publishes);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    mt::installLogHandler();
    const QStringList args = app.arguments();
    Options options;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--nodes") && hasValue)
            options.nodes = args[++i].toLongLong();
        else if (a == QLatin1String("--runs") && hasValue)
            options.runs = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--remote") && hasValue)
            options.remote = args[++i];
        else if (a == QLatin1String("--checkpoint-seconds") && hasValue)
            options.checkpointSeconds = args[++i].toDouble();
        else if (a == QLatin1String("--trace-stalls") && hasValue)
            options.traceStallsOverMs = args[++i].toDouble();
        else if (options.mode.isEmpty())
            options.mode = a;
        else
            options.path = a;
    }
    const bool scanning = options.mode == QLatin1String("scan") || options.mode == QLatin1String("rescan");
    if ((options.mode != QLatin1String("open") && !scanning) || (scanning && options.path.isEmpty())
        || options.path == QLatin1String("/")) {
        std::fprintf(stderr, "usage: bench_viewmodel open --nodes N [--runs R]\n"
                             "       bench_viewmodel scan|rescan PATH [--remote NAME] [--checkpoint-seconds S] [--runs R]\n"
                             "       (any mode) --trace-stalls MS\n"
                             "       (PATH must not be /)\n");
        return 2;
    }
    options.path = QDir(options.path).absolutePath();

    const TemporaryHome home;
    mt::ScanUISettings::appShortName = QStringLiteral("Marblethorne");
    mt::ScanUISettings::liveTreeDuringScan = true;
    if (options.checkpointSeconds > 0) {
        mt::ScanUISettings::checkpointMinFloor = options.checkpointSeconds;
        mt::ScanUISettings::checkpointMinCeiling = options.checkpointSeconds;
        mt::ScanUISettings::checkpointSteps.clear();
    }
    if (options.mode == QLatin1String("open"))
        return runOpen(options, home);
    return runScan(options, home, options.mode == QLatin1String("rescan"));
}
