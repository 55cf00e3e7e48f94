// How fast the window comes up, lists the accounts and opens a big cached
// tree, next to a bare Qt Widgets program and rclone's own configuration dump
// in the same run. Each figure is timed in a child process started for it,
// offscreen (QT_QPA_PLATFORM=offscreen), against a sandboxed configuration of
// 12 remotes (11 alias remotes and one local) whose alias "archive" has a
// cached tree of N nodes; the start-up purge flag is already set.
//
//   build/bench/bench_app_start [--nodes 1000000] [--runs 5]
//
// Prints "key: value" lines (medians over the runs):
//   window_ms       start of the program's process to its first painted window
//   bare_window_ms  the same for a program with one empty QMainWindow
//   list_ms         start of the process to the sidebar painted with every account
//   dump_ms         one `rclone config dump` of the same configuration
//   open_ms         picking "archive" to its finished tree painted
//   vm_open_ms      picking "archive" to the `done` pane, the view model alone (no window)
//   window_ratio    window_ms / bare_window_ms               (target: at most 1.5)
//   list_excess     (list_ms - window_ms) / dump_ms           (target: at most 3)
//   open_ratio      open_ms / vm_open_ms                      (target: at most 1.2)
#include "GeneratedTree.h"
#include "ContentView/DetailArea.h"
#include "ContentView/MainWindow.h"
#include "ContentView/SidebarView.h"
#include "cache/CacheCodec.h"
#include "cache/CacheSnapshot.h"
#include "diagnostics/ScanUISettings.h"
#include "kit/SystemPlatformServices.h"
#include "platform/DetachedTask.h"
#include "platform/Logging.h"
#include "platform/UserDefaults.h"
#include "viewmodel/ScannerViewModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr int kRemotes = 12;
const QString kCachedRemote = QStringLiteral("archive");

double monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Milliseconds since the parent started this process (CLOCK_MONOTONIC is one
// clock for every process of the machine).
double sinceSpawn()
{
    return monotonicMs() - qEnvironmentVariable("MT_BENCH_SPAWN_MS").toDouble();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Calls `done` once a widget of `window` (or `only`, when given) has been
// painted and the event loop has come round again, so the whole frame is done.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget *window, std::function<void()> done) : window_(window), done_(std::move(done))
    {
        qApp->installEventFilter(this);
    }
    void arm(QWidget *only = nullptr)
    {
        only_ = only;
        armed_ = true;
        if (only)
            only->update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (armed_ && event->type() == QEvent::Paint) {
            auto *w = qobject_cast<QWidget *>(watched);
            const bool ours = w && (only_ ? (w == only_ || only_->isAncestorOf(w)) : w->window() == window_);
            if (ours) {
                armed_ = false;
                QTimer::singleShot(0, this, [this] { done_(); });
            }
        }
        return false;
    }

private:
    QWidget *window_;
    QWidget *only_ = nullptr;
    std::function<void()> done_;
    bool armed_ = false;
};

// ---- Child: a bare window ----------------------------------------------------

int runBare(QApplication &app)
{
    QMainWindow window;
    window.resize(1100, 720);
    PaintWatch watch(&window, [&] {
        std::printf("window_ms: %.1f\n", sinceSpawn());
        app.quit();
    });
    watch.arm();
    window.show();
    return app.exec();
}

// ---- Child: the program's window ----------------------------------------------

bool everyAccountListed(const mt::ScannerViewModel &vm)
{
    if (vm.configuredRemoteNames().size() < kRemotes || vm.sidebarRemoteReadyForUse().size() < kRemotes - 1)
        return false;
    int listed = 0;
    for (const mt::ProviderPtr &p : vm.providers())
        listed += vm.configuredRemoteNames().contains(p->remoteID());
    return listed == kRemotes;
}

mt::ProviderPtr providerWithID(const mt::ScannerViewModel &vm, const QString &id)
{
    for (const mt::ProviderPtr &p : vm.providers())
        if (p->remoteID() == id)
            return p;
    return nullptr;
}

int runApp(QApplication &app)
{
    mt::ScanUISettings::appShortName = QStringLiteral("Marblethorne");
    mt::ScanUISettings::liveTreeDuringScan = true;
    mt::ScannerViewModel vm;
    mt::SystemPlatformServices services;
    mt::MainWindow window(&vm, &services);

    enum class Phase { Window, List, Open, Done } phase = Phase::Window;
    double openStart = 0;
    std::unique_ptr<PaintWatch> watch;
    auto next = [&] {
        if (phase == Phase::List && everyAccountListed(vm)) {
            phase = Phase::Open;  // armed: waiting for the list's paint
            watch->arm(window.sidebar()->list()->viewport());
        }
    };
    watch = std::make_unique<PaintWatch>(&window, [&] {
        switch (phase) {
        case Phase::Window:
            std::printf("window_ms: %.1f\n", sinceSpawn());
            phase = Phase::List;
            next();
            break;
        case Phase::Open:
            std::printf("list_ms: %.1f\n", sinceSpawn());
            if (mt::ProviderPtr archive = providerWithID(vm, kCachedRemote)) {
                openStart = monotonicMs();
                phase = Phase::Done;
                vm.selectProvider(archive);
            } else {
                std::fprintf(stderr, "the cached account is not listed\n");
                app.exit(1);
            }
            break;
        case Phase::Done:
            std::printf("open_ms: %.1f\n", monotonicMs() - openStart);
            app.quit();
            break;
        case Phase::List: break;
        }
    });
    QObject::connect(&vm, &mt::ScannerViewModel::providersChanged, &window, next);
    QObject::connect(&vm, &mt::ScannerViewModel::sidebarRemoteReadyForUseChanged, &window, next);
    QObject::connect(&vm, &mt::ScannerViewModel::stateChanged, &window, [&] {
        if (phase == Phase::Done && mt::isDonePane(vm.state()))
            watch->arm(window.detail());
    });
    watch->arm();
    window.show();
    QTimer::singleShot(120000, &app, [&] {
        std::fprintf(stderr, "timed out\n");
        app.exit(1);
    });
    return app.exec();
}

// ---- Child: the view model alone -----------------------------------------------

QCoro::Task<> openWithViewModel(mt::ScannerViewModel *vm, QApplication *app)
{
    co_await vm->refreshProviders();
    const mt::ProviderPtr archive = providerWithID(*vm, kCachedRemote);
    if (!archive) {
        std::fprintf(stderr, "the cached account is not listed\n");
        app->exit(1);
        co_return;
    }
    const double start = monotonicMs();
    QObject::connect(vm, &mt::ScannerViewModel::stateChanged, app, [vm, app, start] {
        if (mt::isDonePane(vm->state())) {
            std::printf("vm_open_ms: %.1f\n", monotonicMs() - start);
            app->quit();
        }
    });
    vm->selectProvider(archive);
}

int runViewModel(QApplication &app)
{
    mt::ScanUISettings::liveTreeDuringScan = true;
    mt::ScannerViewModel vm;
    mt::detach(openWithViewModel(&vm, &app), "open the cached account");
    return app.exec();
}

// ---- Parent -------------------------------------------------------------------

bool writeSandbox(const QTemporaryDir &dir, long long nodes)
{
    const QString root = dir.path();
    for (const char *sub : {"home", "config", "cache/Marblethorne", "runtime", "trees"})
        QDir().mkpath(root + "/" + sub);
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", (root + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    qputenv("RCLONE_CONFIG", (root + "/rclone.conf").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QString conf;
    for (int i = 1; i < kRemotes; ++i) {
        const QString name = i == 1 ? kCachedRemote : QStringLiteral("account%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString tree = root + "/trees/" + name;
        QDir().mkpath(tree);
        QFile f(tree + "/file.bin");
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QByteArray(1000 * i, 'x'));
        conf += QStringLiteral("[%1]\ntype = alias\nremote = %2\n\n").arg(name, tree);
    }
    conf += QStringLiteral("[disk]\ntype = local\n");
    QFile rc(root + "/rclone.conf");
    if (!rc.open(QIODevice::WriteOnly) || rc.write(conf.toUtf8()) < 0)
        return false;
    rc.close();

    // The start-up purge already done, as on every start after the first.
    mt::UserDefaults defaults(root + "/config/Marblethorne/Marblethorne.conf");
    defaults.setBool(QStringLiteral("Marblethorne.didPurgeQxUnderscoreTestRemotes.v1"), true);
    defaults.sync();

    // The cached tree: a generated disk-shaped tree under the root path a
    // cloud remote's scan has ("/").
    std::vector<mt::FileNode *> folders;
    folders.reserve(size_t(nodes / 20 + 16));
    mt::bench::GeneratedTree generated = mt::bench::generateTree(nodes, folders);
    auto cachedRoot = mt::FileNode::create(kCachedRemote, QStringLiteral("/"), true, generated.root->size(), {}, {},
                                           {}, generated.root->children());
    generated.root.reset();
    cachedRoot->sortChildren();
    cachedRoot->relinkDescendantParentPointers();
    std::optional<mt::CacheSnapshot> snapshot = mt::snapshotForCache(*cachedRoot);
    std::optional<QByteArray> bytes = snapshot ? mt::encodeCacheSnapshot(*snapshot) : std::nullopt;
    if (!bytes)
        return false;
    QFile cache(root + "/cache/Marblethorne/" + kCachedRemote + ".cache");
    return cache.open(QIODevice::WriteOnly) && cache.write(*bytes) == bytes->size();
}

// Runs this program in `mode` and collects its "key: value" lines.
std::map<std::string, double> runChild(const char *mode)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--child"), QString::fromLatin1(mode)});
    child.setStandardInputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const double spawn = monotonicMs();
    env.insert(QStringLiteral("MT_BENCH_SPAWN_MS"), QString::number(spawn, 'f', 3));
    child.setProcessEnvironment(env);
    child.start();
    child.waitForFinished(180000);
    std::map<std::string, double> values;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            values[line.left(colon).toStdString()] = line.mid(colon + 1).trimmed().toDouble();
    }
    return values;
}

double timeConfigDump()
{
    const double start = monotonicMs();
    QProcess dump;
    dump.setStandardInputFile(QProcess::nullDevice());
    dump.start(QStringLiteral("rclone"), {QStringLiteral("config"), QStringLiteral("dump")});
    dump.waitForFinished(60000);
    return monotonicMs() - start;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        mt::installLogHandler();
        if (std::strcmp(argv[2], "bare") == 0)
            return runBare(app);
        if (std::strcmp(argv[2], "app") == 0)
            return runApp(app);
        if (std::strcmp(argv[2], "vm") == 0)
            return runViewModel(app);
        return 2;
    }

    long long nodes = 1000000;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--nodes") == 0 && i + 1 < argc)
            nodes = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_app_start [--nodes N] [--runs R]\n");
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !writeSandbox(dir, nodes)) {
        std::fprintf(stderr, "cannot write the sandbox\n");
        return 1;
    }
    std::map<std::string, std::vector<double>> samples;
    runChild("bare");  // warm-up: libraries and fonts into the page cache
    runChild("app");
    for (int run = 0; run < runs; ++run) {
        for (const char *mode : {"bare", "app", "vm"}) {
            for (const auto &[key, value] : runChild(mode))
                samples[std::string(mode) == "bare" ? "bare_" + key : key].push_back(value);
        }
        samples["dump_ms"].push_back(timeConfigDump());
    }
    const double window = median(samples["window_ms"]), bare = median(samples["bare_window_ms"]);
    const double list = median(samples["list_ms"]), dump = median(samples["dump_ms"]);
    const double open = median(samples["open_ms"]), vmOpen = median(samples["vm_open_ms"]);
    std::printf("nodes: %lld\nremotes: %d\nruns: %d\n", nodes, kRemotes, runs);
    std::printf("window_ms: %.1f\nbare_window_ms: %.1f\nlist_ms: %.1f\ndump_ms: %.1f\n", window, bare, list, dump);
    std::printf("open_ms: %.1f\nvm_open_ms: %.1f\n", open, vmOpen);
    std::printf("window_ratio: %.2f\nlist_excess: %.2f\nopen_ratio: %.2f\n", window / bare, (list - window) / dump,
                open / vmOpen);
    return 0;
}
