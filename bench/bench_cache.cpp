// Speed and memory of the scan cache: snapshot, encode and decode of a tree,
// and the LZFSE codec alone on a cache file.
//
//   build/bench/bench_cache roundtrip --nodes 1000000 [--runs 3] [--out FILE]
//   build/bench/bench_cache decode FILE
//   build/bench/bench_cache lzfse-decode FILE [--out OUT] [--runs 7]
//   build/bench/bench_cache lzfse-encode FILE [--out OUT] [--runs 7]
//   build/bench/bench_cache snapshot-stall --nodes 1000000 [--runs 3]
//
// roundtrip builds a finished tree of the same shape as bench_tree's (folders of
// 1 to 200 entries, about 3 in 100 entries a folder, names of 4 to 24
// characters, dates on every node, MIME types on files, sorted and linked) and
// prints, best of --runs:
//   nodes, snapshot_ms (tree to columns), encode_ms (columns to file bytes),
//   file_bytes, decode_ms (file bytes to finished tree: decompress, parse, build,
//   relink, sort), peak_rss_mb (whole process). --out keeps the file.
// decode reads one cache file in a fresh process and prints nodes, root_size,
// root_path, decode_ms and its memory: tree_mb (resident growth that stays with
// the tree), decode_peak_mb (peak resident growth from before the file was read,
// so the input bytes count) and peak_over_tree; "unreadable: true" when the file
// holds no tree.
// snapshot-stall takes the snapshot of the same tree, published to a change
// observer as a window shows it, under a running event loop, both ways, best of
// --runs: in one piece on the main thread (snapshot_ms: the main thread is
// stalled all that time) and with snapshotForCacheWithoutStall
// (without_stall_ms: from the call to the resumed caller; max_main_stall_ms:
// the longest the event loop was late for a timer due every 5 ms meanwhile;
// main_busy_ms: the main thread's processor time meanwhile).
// lzfse-decode / lzfse-encode time the codec call alone (input and output in
// memory, best of --runs) and print in_bytes, out_bytes, best_ms and mb_per_s
// (10^6 bytes of uncompressed data per second).
#include "GeneratedTree.h"
#include "StallProbe.h"

#include "cache/CacheCodec.h"
#include "cache/CacheSnapshot.h"
#include "cache/lzfse/Lzfse.h"
#include "platform/MainThread.h"
#include "tree/FileNode.h"
#include "tree/TreeChangeNotifier.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long long residentBytes()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long long total = 0, resident = 0;
    const int got = std::fscanf(f, "%lld %lld", &total, &resident);
    std::fclose(f);
    return got == 2 ? resident * sysconf(_SC_PAGESIZE) : 0;
}

long long peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (long long)usage.ru_maxrss * 1024;
}

double mb(long long bytes) { return double(bytes) / (1024.0 * 1024.0); }

std::optional<QByteArray> readFile(const char* path)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return std::nullopt;
    }
    return f.readAll();
}

bool writeFile(const char* path, const QByteArray& bytes)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    return true;
}

// The tree bench_tree measures, finished as a scan leaves it: sorted and linked.
mt::FileNodePtr buildTree(long long nodes)
{
    std::vector<mt::FileNode*> folders;
    mt::FileNodePtr root = mt::bench::generateTree(nodes, folders).root;
    root->sortChildren();
    root->relinkDescendantParentPointers();
    return root;
}

long long countNodes(const mt::FileNode& root)
{
    long long count = 0;
    std::vector<const mt::FileNode*> stack{&root};
    while (!stack.empty()) {
        const mt::FileNode* n = stack.back();
        stack.pop_back();
        ++count;
        for (const auto& c : n->children())
            stack.push_back(c.get());
    }
    return count;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: bench_cache roundtrip --nodes N [--runs R] [--out FILE]\n"
                 "       bench_cache decode FILE\n"
                 "       bench_cache lzfse-decode FILE [--out OUT] [--runs R]\n"
                 "       bench_cache lzfse-encode FILE [--out OUT] [--runs R]\n"
                 "       bench_cache snapshot-stall --nodes N [--runs R]\n");
    return 2;
}

struct Options {
    long long nodes = 1'000'000;
    int runs = 0;
    const char* file = nullptr;
    const char* out = nullptr;
};

std::optional<Options> parse(int argc, char** argv, bool wantsFile)
{
    Options o;
    int i = 2;
    if (wantsFile) {
        if (argc < 3)
            return std::nullopt;
        o.file = argv[i++];
    }
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--nodes") == 0 && i + 1 < argc)
            o.nodes = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            o.runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            o.out = argv[++i];
        else
            return std::nullopt;
    }
    if (o.nodes < 1 || o.runs < 0)
        return std::nullopt;
    return o;
}

int roundtrip(const Options& o)
{
    const int runs = o.runs > 0 ? o.runs : 3;
    mt::FileNodePtr tree = buildTree(o.nodes);

    double snapshotMs = 1e300, encodeMs = 1e300, decodeMs = 1e300;
    QByteArray bytes;
    long long decodedNodes = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        std::optional<mt::CacheSnapshot> snap = mt::snapshotForCache(*tree);
        snapshotMs = std::min(snapshotMs, msSince(start));
        if (!snap) {
            std::fprintf(stderr, "the tree was not snapshotted\n");
            return 1;
        }
        start = Clock::now();
        std::optional<QByteArray> encoded = mt::encodeCacheSnapshot(*snap);
        encodeMs = std::min(encodeMs, msSince(start));
        if (!encoded) {
            std::fprintf(stderr, "encoding failed\n");
            return 1;
        }
        snap.reset();
        bytes = std::move(*encoded);

        start = Clock::now();
        mt::FileNodePtr back = mt::decodeCacheNode(bytes);
        decodeMs = std::min(decodeMs, msSince(start));
        if (!back) {
            std::fprintf(stderr, "the written file did not decode\n");
            return 1;
        }
        decodedNodes = countNodes(*back);
    }
    if (o.out && !writeFile(o.out, bytes))
        return 1;
    std::printf("nodes: %lld\n", countNodes(*tree));
    std::printf("decoded_nodes: %lld\n", decodedNodes);
    std::printf("snapshot_ms: %.1f\n", snapshotMs);
    std::printf("encode_ms: %.1f\n", encodeMs);
    std::printf("file_bytes: %lld\n", (long long)bytes.size());
    std::printf("decode_ms: %.1f\n", decodeMs);
    std::printf("peak_rss_mb: %.1f\n", mb(peakResidentBytes()));
    return 0;
}

int decode(const Options& o)
{
    const long long beforeRead = residentBytes();
    std::optional<QByteArray> bytes = readFile(o.file);
    if (!bytes)
        return 1;
    const long long beforeDecode = residentBytes();
    const auto start = Clock::now();
    mt::FileNodePtr root = mt::decodeCacheNode(*bytes);
    const double decodeMs = msSince(start);
    const long long afterDecode = residentBytes();
    const long long peak = peakResidentBytes();
    if (!root) {
        std::printf("unreadable: true\n");
        std::printf("decode_ms: %.1f\n", decodeMs);
        return 0;
    }
    const long long tree = afterDecode - beforeDecode;
    std::printf("nodes: %lld\n", countNodes(*root));
    std::printf("root_size: %lld\n", (long long)root->size());
    std::printf("root_path: %s\n", root->path().toUtf8().constData());
    std::printf("decode_ms: %.1f\n", decodeMs);
    std::printf("file_bytes: %lld\n", (long long)bytes->size());
    std::printf("tree_mb: %.1f\n", mb(tree));
    std::printf("decode_peak_mb: %.1f\n", mb(peak - beforeRead));
    std::printf("peak_over_tree: %.2f\n", tree > 0 ? double(peak - beforeRead) / double(tree) : 0.0);
    return 0;
}

int codec(const Options& o, bool decoding)
{
    const int runs = o.runs > 0 ? o.runs : 7;
    std::optional<QByteArray> in = readFile(o.file);
    if (!in)
        return 1;
    double best = 1e300;
    QByteArray out;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        std::optional<QByteArray> result = decoding ? mt::lzfse::decode(*in) : mt::lzfse::encode(*in);
        const double ms = msSince(start);
        if (!result) {
            std::printf("unreadable: true\n");
            return decoding ? 0 : 1;
        }
        best = std::min(best, ms);
        out = std::move(*result);
    }
    if (o.out && !writeFile(o.out, out))
        return 1;
    const double uncompressed = double(decoding ? out.size() : in->size());
    std::printf("in_bytes: %lld\n", (long long)in->size());
    std::printf("out_bytes: %lld\n", (long long)out.size());
    std::printf("best_ms: %.2f\n", best);
    std::printf("mb_per_s: %.1f\n", uncompressed / 1e6 / (best / 1000.0));
    return 0;
}

struct StallFigures {
    double snapshotMs = 1e300;
    double withoutStallMs = 1e300;
    double maxStallMs = 1e300;
    double busyMs = 1e300;
    long long nodes = 0;
};

QCoro::Task<void> measureStalls(mt::FileNodePtr tree, int runs, StallFigures* out)
{
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        std::optional<mt::CacheSnapshot> inOnePiece = mt::snapshotForCache(*tree);
        out->snapshotMs = std::min(out->snapshotMs, msSince(start));
        inOnePiece.reset();

        mt::bench::StallProbe probe;
        probe.start();
        const double cpuBefore = mt::bench::threadCpuMs();
        start = Clock::now();
        std::optional<mt::CacheSnapshot> snap = co_await mt::snapshotForCacheWithoutStall(tree);
        const double took = msSince(start);
        const double busy = mt::bench::threadCpuMs() - cpuBefore;
        probe.tick();
        probe.timer.stop();
        out->withoutStallMs = std::min(out->withoutStallMs, took);
        out->maxStallMs = std::min(out->maxStallMs, probe.stallMs());
        out->busyMs = std::min(out->busyMs, busy);
        out->nodes = snap ? snap->count() : 0;
        // Freed off the main thread, as the encoder would.
        auto done = std::make_shared<std::optional<mt::CacheSnapshot>>(std::move(snap));
        mt::postToThreadPool([done] { done->reset(); });
    }
    QCoreApplication::quit();
}

int snapshotStall(const Options& o, int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = o.runs > 0 ? o.runs : 3;
    mt::FileNodePtr tree = buildTree(o.nodes);
    const auto observer = mt::TreeChangeNotifier::forTree(tree);
    StallFigures figures;
    QMetaObject::invokeMethod(&app, [&] { measureStalls(tree, runs, &figures); }, Qt::QueuedConnection);
    app.exec();
    std::printf("nodes: %lld\n", figures.nodes);
    std::printf("snapshot_ms: %.1f\n", figures.snapshotMs);
    std::printf("without_stall_ms: %.1f\n", figures.withoutStallMs);
    std::printf("max_main_stall_ms: %.1f\n", figures.maxStallMs);
    std::printf("main_busy_ms: %.1f\n", figures.busyMs);
    return figures.nodes == countNodes(*tree) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    const bool wantsFile = command != "roundtrip" && command != "snapshot-stall";
    const std::optional<Options> options = parse(argc, argv, wantsFile);
    if (!options)
        return usage();
    if (command == "roundtrip")
        return roundtrip(*options);
    if (command == "decode")
        return decode(*options);
    if (command == "lzfse-decode")
        return codec(*options, true);
    if (command == "lzfse-encode")
        return codec(*options, false);
    if (command == "snapshot-stall")
        return snapshotStall(*options, argc, argv);
    return usage();
}
