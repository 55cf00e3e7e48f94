// Cost of the cloud scan on top of rclone's own time.
//
//   bench_cloud_scan REMOTE:PATH          (RCLONE_CONFIG must point at the remote's configuration)
//     Scans through the provider under a real event loop, with the tree
//     published to a change observer as a window would. Prints folders, files,
//     bytes, wall_ms, rclone_ms (summed wall time of the lsjson children),
//     overhead_pct ((wall - rclone) / wall), max_main_stall_ms (the longest
//     delay of a 2 ms event-loop timer), main_ms (tree work on the main thread)
//     and parse_ms (decoding and node building on the scan task).
//
//   bench_cloud_scan merge --entries N
//     Merges one listing of N entries into a published folder on the main
//     thread, first into an empty folder, then again with the same names into
//     the folder that now holds them (a rescan). Prints parse_ms (decoding the
//     listing's JSON), prepare_ms and prepare_seeded_ms (node building and the
//     matching plan, on the scan task in a scan), merge_ms and merge_seeded_ms
//     (the main thread's part: merge, new sum and order of the folder),
//     shares_ms (the children's shares, set once when the folder is finished)
//     and free_replaced_ms (freeing the replaced nodes, on the scan task).
#include "platform/Cancellation.h"
#include "rclone/CloudScanWalk.h"
#include "rclone/GenericRcloneAdapter.h"
#include "rclone/RcloneListingParser.h"
#include "rclone/RcloneTreeMerge.h"
#include "tree/FileNode.h"
#include "tree/TreeChangeNotifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace mt;

namespace {

double ms(int64_t ns)
{
    return double(ns) / 1e6;
}

// Measures how late a 2 ms timer fires: the longest stall of the event loop.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setInterval(2);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const int64_t now = m_clock.nsecsElapsed();
            const int64_t late = now - m_last - 2'000'000;
            if (late > m_worst)
                m_worst = late;
            m_last = now;
        });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double worstMs() const { return ms(m_worst); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    int64_t m_last = 0;
    int64_t m_worst = 0;
};

struct ScanOutcome {
    bool done = false;
    QString error;
    FileNodePtr root;
    ScanProgress last;
    std::shared_ptr<TreeChangeNotifier> notifier;
    int64_t deliveries = 0;
};

QCoro::Task<void> runScan(CloudScanWalk::Config config, QString path, ScanOutcome *out)
{
    ScanRequest request;
    request.path = path;
    request.scanSession = 1;
    request.progress = [out](const ScanProgress &p) {
        if (p.stage.kind == ScanStage::Kind::Complete)
            out->last = p;
    };
    request.partialStructure = [out](const FileNodePtr &root) {
        if (!out->notifier) {
            out->notifier = TreeChangeNotifier::forTree(root);
            QObject::connect(out->notifier.get(), &TreeChangeNotifier::treeChanged,
                             [out](const TreeChange &change) { out->deliveries += qint64(change.entries.size()); });
        }
    };
    try {
        out->root = co_await CloudScanWalk::run(std::move(config), std::move(request), CancellationToken());
    } catch (const std::exception &e) {
        out->error = QString::fromUtf8(e.what());
    }
    out->done = true;
    QCoreApplication::quit();
}

int scanMode(const QString &target)
{
    const qsizetype colon = target.indexOf(QLatin1Char(':'));
    if (colon <= 0) {
        std::fprintf(stderr, "usage: bench_cloud_scan REMOTE:PATH\n");
        return 2;
    }
    const QString remote = target.left(colon);
    const QString path = target.mid(colon + 1);
    GenericRcloneAdapter provider(remote, QStringLiteral("bench"), remote);
    CloudScanWalk::Config config = CloudScanWalk::Config::forProvider(provider);
    config.stats = std::make_shared<CloudScanWalk::Stats>();

    StallProbe probe;
    ScanOutcome outcome;
    QElapsedTimer wall;
    wall.start();
    auto task = runScan(config, path, &outcome);
    if (!outcome.done)
        QCoreApplication::exec();
    const int64_t wallNs = wall.nsecsElapsed();
    if (!outcome.error.isEmpty()) {
        std::fprintf(stderr, "scan failed: %s\n", qUtf8Printable(outcome.error));
        return 1;
    }
    const CloudScanWalk::Stats &s = *config.stats;
    const int64_t rcloneNs = s.listingNs.load();
    std::printf("target: %s\n", qUtf8Printable(target));
    std::printf("folders: %lld\n", (long long)s.folders.load());
    std::printf("files: %lld\n", (long long)outcome.last.filesScanned);
    std::printf("bytes: %lld\n", (long long)outcome.last.bytesAccountedFor);
    std::printf("wall_ms: %.1f\n", ms(wallNs));
    std::printf("rclone_ms: %.1f\n", ms(rcloneNs));
    std::printf("overhead_pct: %.2f\n", 100.0 * double(wallNs - rcloneNs) / double(wallNs));
    std::printf("max_main_stall_ms: %.2f\n", probe.worstMs());
    std::printf("main_ms: %.1f\n", ms(s.mainNs.load()));
    std::printf("longest_main_step_ms: %.2f\n", ms(s.longestMainNs.load()));
    std::printf("parse_ms: %.1f\n", ms(s.parseNs.load()));
    return 0;
}

QByteArray listingJson(int n, QRandomGenerator &rng)
{
    QJsonArray array;
    for (int i = 0; i < n; ++i) {
        const bool dir = rng.bounded(20) == 0;
        const QString name = QStringLiteral("IMG_%1 holiday & more.jpg").arg(i, 6, 10, QLatin1Char('0'));
        QJsonObject o;
        o.insert(QStringLiteral("Path"), name);
        o.insert(QStringLiteral("Name"), name);
        o.insert(QStringLiteral("Size"), dir ? -1 : qint64(rng.bounded(50'000'000)));
        o.insert(QStringLiteral("MimeType"), dir ? QStringLiteral("inode/directory") : QStringLiteral("image/jpeg"));
        o.insert(QStringLiteral("ModTime"), QStringLiteral("2026-12-19T01:01:48.429096285Z"));
        o.insert(QStringLiteral("IsDir"), dir);
        o.insert(QStringLiteral("ID"), QStringLiteral("1AbCdEfGhIjKlMnOpQrStUvWxYz%1").arg(i));
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

int mergeMode(int n)
{
    QRandomGenerator rng(42);
    const QByteArray json = listingJson(n, rng);

    QElapsedTimer clock;
    clock.start();
    std::vector<RcloneEntry> entries = RcloneListingParser::parse(json, QStringLiteral("bench:big"), QStringLiteral("bench"));
    const int64_t parseNs = clock.nsecsElapsed();

    FileNodePtr root = FileNode::create(QStringLiteral("bench"), QStringLiteral("/"), true, 0, {}, {}, {}, {});
    FileNodePtr folder = FileNode::create(QStringLiteral("big"), QStringLiteral("/big"), true, 0, {}, {}, {}, {});
    root->appendChild(folder);
    root->relinkDescendantParentPointers();
    auto notifier = TreeChangeNotifier::forTree(root);
    QObject::connect(notifier.get(), &TreeChangeNotifier::treeChanged, [](const TreeChange &) {});

    // What the walk does: nodes and the matching plan on the scan task, then
    // on the main thread the merge with the folder's new sum and order.
    clock.restart();
    auto listing = RcloneTreeMerge::prepare(entries, QStringLiteral("/big"), QStringLiteral("big"), 1, folder.get());
    const int64_t prepareNs = clock.nsecsElapsed();
    clock.restart();
    RcloneTreeMerge::merge(folder, listing);
    RcloneTreeMerge::refreshSize(*folder);
    const int64_t mergeNs = clock.nsecsElapsed();
    QCoreApplication::processEvents();

    clock.restart();
    auto again = RcloneTreeMerge::prepare(entries, QStringLiteral("/big"), QStringLiteral("big"), 2, folder.get());
    const int64_t prepareSeededNs = clock.nsecsElapsed();
    clock.restart();
    RcloneTreeMerge::merge(folder, again);
    RcloneTreeMerge::refreshSize(*folder);
    const int64_t seededNs = clock.nsecsElapsed();
    QCoreApplication::processEvents();
    // The shares, once per folder when it is finished.
    clock.restart();
    folder->rebalanceChildren();
    const int64_t sharesNs = clock.nsecsElapsed();
    // The replaced nodes, freed on the scan task in a scan.
    clock.restart();
    again.previous.clear();
    const int64_t freeNs = clock.nsecsElapsed();

    if (folder->children().size() != size_t(n)) {
        std::fprintf(stderr, "merge kept %zu children, expected %d\n", folder->children().size(), n);
        return 1;
    }
    std::printf("entries: %d\n", n);
    std::printf("json_bytes: %lld\n", (long long)json.size());
    std::printf("parse_ms: %.1f\n", ms(parseNs));
    std::printf("prepare_ms: %.1f\n", ms(prepareNs));
    std::printf("merge_ms: %.1f\n", ms(mergeNs));
    std::printf("prepare_seeded_ms: %.1f\n", ms(prepareSeededNs));
    std::printf("merge_seeded_ms: %.1f\n", ms(seededNs));
    std::printf("shares_ms: %.1f\n", ms(sharesNs));
    std::printf("free_replaced_ms: %.1f\n", ms(freeNs));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 2 && args[1] == QLatin1String("merge")) {
        int n = 100000;
        for (int i = 2; i + 1 < args.size(); ++i)
            if (args[i] == QLatin1String("--entries"))
                n = args[i + 1].toInt();
        return mergeMode(n);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: bench_cloud_scan REMOTE:PATH | bench_cloud_scan merge --entries N\n");
        return 2;
    }
    return scanMode(args[1]);
}
