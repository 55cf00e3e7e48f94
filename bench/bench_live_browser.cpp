// The column browser over a growing local scan in the main window, beside the
// view model's scan of the same tree without a window, in one run.
//
//   build/bench/bench_live_browser PATH [--runs R]
//
// The window (offscreen unless QT_QPA_PLATFORM says otherwise, 1200 x 800)
// shows the live tree in the browser from the first partial tree on: the root
// column visible and, as soon as the tree is that deep, the first chain of
// folders selected down to a folder three levels below the root. The view
// model's own scan of PATH (no window, nothing shown) runs first in the same
// process, against the same sandboxed home (P12: HOME, XDG_*, RCLONE_CONFIG in
// a temporary folder). On the finished tree the browser opens the folder with
// the most children and steps down it with the Down key.
//
// Prints "key: value" lines (wall and headless: the fastest of the runs;
// the other figures: of that run, stalls the worst of all runs):
//   nodes                 nodes of the finished tree
//   wall_ms               selecting the account to the finished tree shown (window)
//   headless_ms           the same scan by the view model without a window
//   wall_over_headless    wall_ms / headless_ms
//   main_busy_pct         main-thread processor time over wall_ms (window run)
//   max_main_stall_ms     the longest the main event loop was late for a 5 ms
//                         timer, from the selection to 500 ms after the finished
//                         tree is shown (its publish included)
//   refreshes             tree-change refreshes of the live browser
//   done_tree_is_live_tree  1 when the finished tree is the live tree's root
//                         (already published: no walk over it at the end)
//   publish_finished_tree_ms, unpublish_finished_tree_ms
//                         the one walk that publishes the finished tree to the
//                         change notification (what a browser over a cached
//                         tree does when it is made) and the one that ends it
//   key_column_items      items of the column the key steps run in
//   key_step_ms_p95       200 Down keys in that column, each to its paint done
//                         (the key event and the paint it asks for): 95th percentile
#include "../tests/support/EventLoop.h"

#include "ContentView/DetailArea.h"
#include "ContentView/LiveScanDetail.h"
#include "ContentView/MainWindow.h"
#include "StallProbe.h"
#include "ViewModelWait.h"
#include "TreeDetailView/ColumnListModel.h"
#include "TreeDetailView/ColumnListView.h"
#include "TreeDetailView/TreeDetailView.h"
#include "diagnostics/ScanUISettings.h"
#include "kit/SystemPlatformServices.h"
#include "platform/Logging.h"
#include "tree/FileNode.h"
#include "tree/TreeChangeNotifier.h"
#include "viewmodel/ScannerViewModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class TemporaryHome {
public:
    TemporaryHome()
    {
        QDir().mkpath(m_dir.path() + QStringLiteral("/config/rclone"));
        QDir().mkpath(m_dir.path() + QStringLiteral("/cache"));
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/cache")).toUtf8());
        qputenv("RCLONE_CONFIG", (m_dir.path() + QStringLiteral("/config/rclone/rclone.conf")).toUtf8());
        QFile file(m_dir.path() + QStringLiteral("/config/rclone/rclone.conf"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("[local]\ntype = local\n");
    }
    QString cacheDir() const { return m_dir.path() + QStringLiteral("/cache/Marblethorne"); }

private:
    QTemporaryDir m_dir;
};

using mt::bench::waitFor;

mt::ProviderPtr localProvider(mt::ScannerViewModel &vm)
{
    QCoro::waitFor(vm.refreshProviders());
    for (const mt::ProviderPtr &p : vm.providers())
        if (p->remoteID() == QLatin1String("local"))
            return p;
    return nullptr;
}

// Each scan starts from nothing: no cache file of an earlier run.
void clearCache(const TemporaryHome &home)
{
    QDir(home.cacheDir()).removeRecursively();
}

// The application, timing every event it hands out on the main thread: the
// longest one, and what it was, say where a stall comes from.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        const int depth = m_depth++;
        QElapsedTimer t;
        t.start();
        const int type = int(event->type());
        const char *cls = receiver->metaObject()->className();
        const bool r = QApplication::notify(receiver, event);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        --m_depth;
        if (depth == 0 && ms > longestMs) {
            longestMs = ms;
            longestWhat = QStringLiteral("%1 event %2").arg(QLatin1String(cls)).arg(type);
        }
        if (depth > 0 && depth < 6 && ms > 20 && qEnvironmentVariableIsSet("MT_BENCH_NESTED"))
            std::fprintf(stderr, "nested depth %d: %s event %d %.1f ms\n", depth, cls, type, ms);
        return r;
    }
    double longestMs = 0;
    QString longestWhat;

private:
    int m_depth = 0;
};

TimedApplication *timedApp()
{
    return static_cast<TimedApplication *>(QCoreApplication::instance());
}

struct HeadlessRun {
    double wallMs = 0;
    double stepMs = 0;
    QString stepWhat;
    bool doneIsLiveTree = false;
    mt::FileNodePtr finishedRoot; // kept past the window of the last run
};

// The view model's scan without a window. `publish`: the growing tree is
// observed through the change notification as the browser observes it, with
// nobody listening, to tell the notification's share from the browser's.
HeadlessRun headlessScan(const TemporaryHome &home, const QString &path, bool publish)
{
    clearCache(home);
    mt::ScannerViewModel vm;
    const mt::ProviderPtr provider = localProvider(vm);
    std::shared_ptr<mt::TreeChangeNotifier> notifier;
    if (publish)
        QObject::connect(&vm, &mt::ScannerViewModelInterface::stateChanged, &vm, [&] {
            if (const auto *scanning = std::get_if<mt::PaneScanning>(&vm.state()))
                if (scanning->liveTree && !notifier)
                    notifier = mt::TreeChangeNotifier::forTree(scanning->liveTree);
        });
    timedApp()->longestMs = 0;
    const auto start = Clock::now();
    vm.selectProvider(provider);
    vm.confirmLocalDiskScan(QStringLiteral("local"), path);
    waitFor(vm, [&] { return mt::isDonePane(vm.state()); });
    HeadlessRun out;
    out.wallMs = msSince(start);
    out.stepMs = timedApp()->longestMs;
    out.stepWhat = timedApp()->longestWhat;
    waitFor(vm, [&] { return vm.remoteIDsLoading().isEmpty(); });
    return out;
}

// Selects, in the live browser, the first chain of folders down to one three
// levels below the root, once the tree reaches that deep.
bool selectThreeLevelsDown(mt::TreeDetailView &browser)
{
    if (browser.path().size() >= 3 && browser.path()[2]->isDirectory())
        return true;
    std::vector<mt::FileNodePtr> chain;
    mt::FileNodePtr folder = browser.root();
    for (int level = 0; level < 3; ++level) {
        mt::FileNodePtr next;
        for (const mt::FileNodePtr &child : folder->children())
            if (child->isDirectory() && !child->children().empty()) {
                next = child;
                break;
            }
        if (!next)
            return false;
        chain.push_back(next);
        folder = next;
    }
    for (int d = 0; d < 3; ++d)
        browser.setSelection(d, chain[size_t(d)]);
    return true;
}

// Counts the paints of the widget it watches.
struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

struct WindowRun {
    double wallMs = 0;
    double busyPct = 0;
    double stallMs = 0;
    int refreshes = 0;
    long long nodes = 0;
    long long keyItems = 0;
    double keyP95 = 0;
    double paintsPerKey = 0;
    double stepMs = 0;
    QString stepWhat;
    bool doneIsLiveTree = false;
    mt::FileNodePtr finishedRoot; // kept past the window of the last run
};

WindowRun windowScan(const TemporaryHome &home, const QString &path, bool measureKeys)
{
    clearCache(home);
    WindowRun out;
    mt::ScannerViewModel vm;
    mt::SystemPlatformServices services;
    mt::MainWindow window(&vm, &services);
    window.resize(1200, 800);
    window.show();
    const mt::ProviderPtr provider = localProvider(vm);
    // The window's first paint (fonts, symbols) before the clock starts.
    mt::test::spinUntil([] { return false; }, std::chrono::milliseconds(300));

    QPointer<mt::TreeDetailView> live;
    mt::FileNodePtr liveRoot;
    bool deepSelected = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!live) {
            if (auto *detail = qobject_cast<mt::LiveScanDetail *>(window.detail()->current()))
                live = qobject_cast<mt::TreeDetailView *>(detail->browser());
        }
        if (live && !liveRoot)
            liveRoot = live->root();
        if (live && !deepSelected)
            deepSelected = selectThreeLevelsDown(*live);
        if (live)
            out.refreshes = live->treeRefreshCount();
    });

    mt::bench::StallProbe probe;
    probe.start();
    watch.start();
    timedApp()->longestMs = 0;
    const double cpu = mt::bench::threadCpuMs();
    const auto start = Clock::now();
    vm.selectProvider(provider);
    vm.confirmLocalDiskScan(QStringLiteral("local"), path);
    waitFor(vm, [&] { return mt::isDonePane(vm.state()); });
    // Shown: the finished tree's browser made and painted.
    QCoreApplication::processEvents();
    out.wallMs = msSince(start);
    const double busy = mt::bench::threadCpuMs() - cpu;
    watch.stop();
    mt::test::spinUntil([] { return false; }, std::chrono::milliseconds(500));
    probe.tick();
    probe.timer.stop();
    out.stallMs = probe.stallMs();
    out.stepMs = timedApp()->longestMs;
    out.stepWhat = timedApp()->longestWhat;
    out.busyPct = out.wallMs > 0 ? 100.0 * busy / out.wallMs : 0;
    if (!deepSelected)
        std::fprintf(stderr, "note: the live tree never showed three levels of folders\n");

    auto *done = qobject_cast<mt::TreeDetailView *>(window.detail()->current());
    if (!done) {
        std::fprintf(stderr, "the finished tree is not shown in the browser\n");
        return out;
    }
    out.doneIsLiveTree = liveRoot && liveRoot == done->root();
    // Nodes, and the folder with the most children with its path.
    std::vector<mt::FileNodePtr> stack{done->root()};
    mt::FileNodePtr widest = done->root();
    while (!stack.empty()) {
        mt::FileNodePtr n = std::move(stack.back());
        stack.pop_back();
        ++out.nodes;
        if (n->children().size() > widest->children().size())
            widest = n;
        for (const mt::FileNodePtr &c : n->children())
            stack.push_back(c);
    }
    if (!measureKeys)
        return out;
    out.finishedRoot = done->root();
    std::vector<mt::FileNodePtr> chain;
    for (mt::FileNodePtr n = widest; n && n != done->root(); n = n->parent())
        chain.insert(chain.begin(), n);
    for (size_t d = 0; d < chain.size(); ++d)
        done->setSelection(int(d), chain[d]);
    const int depth = int(chain.size());
    mt::ColumnListView *column = done->column(depth);
    if (!column || widest->children().empty()) {
        std::fprintf(stderr, "no column to step through\n");
        return out;
    }
    done->setSelection(depth, widest->children().front());
    mt::test::spinUntil([] { return false; }, std::chrono::milliseconds(400));
    out.keyItems = (long long)widest->children().size();
    PaintCounter paints;
    column->viewport()->installEventFilter(&paints);
    std::vector<double> steps;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        const int before = paints.count;
        QTest::keyClick(column, Qt::Key_Down);
        QCoreApplication::processEvents(); // the update request: the paint
        if (paints.count == before)
            column->viewport()->repaint(); // never a step without its paint
        steps.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    out.paintsPerKey = double(paints.count) / 200.0;
    std::sort(steps.begin(), steps.end());
    out.keyP95 = steps[size_t(double(steps.size() - 1) * 0.95)];
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TimedApplication app(argc, argv);
    mt::installLogHandler();
    QString path;
    int runs = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            path = args[i];
    }
    if (path.isEmpty() || QDir(path).absolutePath() == QLatin1String("/")) {
        std::fprintf(stderr, "usage: bench_live_browser PATH [--runs R]   (PATH must not be /)\n");
        return 2;
    }
    path = QDir(path).absolutePath();
    const TemporaryHome home;
    mt::ScanUISettings::appShortName = QStringLiteral("Marblethorne");
    mt::ScanUISettings::liveTreeDuringScan = true;

    headlessScan(home, path, false); // warm-up: the file system's caches
    double headless = std::numeric_limits<double>::max();
    double headlessStep = 0;
    double publishedStep = 0;
    WindowRun best;
    best.wallMs = std::numeric_limits<double>::max();
    double worstStall = 0;
    double worstStep = 0;
    QString worstStepWhat;
    WindowRun keys;
    for (int run = 0; run < runs; ++run) {
        const HeadlessRun h = headlessScan(home, path, false);
        headless = std::min(headless, h.wallMs);
        headlessStep = std::max(headlessStep, h.stepMs);
        publishedStep = std::max(publishedStep, headlessScan(home, path, true).stepMs);
        WindowRun w = windowScan(home, path, run == runs - 1);
        worstStall = std::max(worstStall, w.stallMs);
        if (w.stepMs > worstStep) {
            worstStep = w.stepMs;
            worstStepWhat = w.stepWhat;
        }
        if (w.keyItems)
            keys = w;
        if (w.wallMs < best.wallMs)
            best = w;
    }
    // A finished tree shown without a live scan before it (a cached one) is
    // published by its browser in one walk on the main thread; the window is
    // gone, so this tree is unobserved again.
    double publishMs = 0;
    double unpublishMs = 0;
    if (keys.finishedRoot && !keys.finishedRoot->isPublished()) {
        QElapsedTimer t;
        t.start();
        std::shared_ptr<mt::TreeChangeNotifier> notifier = mt::TreeChangeNotifier::forTree(keys.finishedRoot);
        publishMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        notifier.reset();
        unpublishMs = double(t.nsecsElapsed()) / 1e6;
    }
    keys.finishedRoot.reset();
    std::printf("nodes: %lld\n", best.nodes);
    std::printf("wall_ms: %.1f\n", best.wallMs);
    std::printf("headless_ms: %.1f\n", headless);
    std::printf("wall_over_headless: %.3f\n", best.wallMs / headless);
    std::printf("main_busy_pct: %.1f\n", best.busyPct);
    std::printf("max_main_stall_ms: %.1f\n", worstStall);
    std::printf("longest_main_step_ms: %.1f\n", worstStep);
    std::printf("longest_main_step: %s\n", qPrintable(worstStepWhat));
    std::printf("headless_longest_main_step_ms: %.1f\n", headlessStep);
    std::printf("headless_published_longest_main_step_ms: %.1f\n", publishedStep);
    std::printf("refreshes: %d\n", best.refreshes);
    std::printf("done_tree_is_live_tree: %d\n", best.doneIsLiveTree ? 1 : 0);
    std::printf("publish_finished_tree_ms: %.1f\n", publishMs);
    std::printf("unpublish_finished_tree_ms: %.1f\n", unpublishMs);
    std::printf("key_column_items: %lld\n", keys.keyItems);
    std::printf("key_step_ms_p95: %.2f\n", keys.keyP95);
    std::printf("key_paints_per_step: %.2f\n", keys.paintsPerKey);
    return 0;
}
