// Memory and speed of a scan tree of N nodes shaped like a real disk: folders
// of 1 to 200 entries, about 3 in 100 entries a folder, names of 4 to 24
// characters, paths joined the way the local scanner joins them ("/a/b/c"),
// MIME types and dates on files, folder sizes summed bottom up.
//
//   build/bench/bench_tree --nodes 1000000
//
// Prints one "key: value" line each:
//   nodes                  nodes built
//   bytes_per_node         resident-set growth after the build / nodes
//   bytes_per_node_sorted  the same after sortChildren (exactly sized child arrays)
//   build_ms               making the nodes, attaching them and summing sizes
//   sort_ms                sortChildren() on the root
//   relink_ms              relinkDescendantParentPointers() on the root
//   free_ms                releasing the root
#include "tree/FileNode.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident set size in bytes, from /proc/self/statm (second field, in pages).
long long residentBytes()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) {
        std::perror("/proc/self/statm");
        std::exit(1);
    }
    long long total = 0, resident = 0;
    const int got = std::fscanf(f, "%lld %lld", &total, &resident);
    std::fclose(f);
    if (got != 2) {
        std::fprintf(stderr, "cannot read /proc/self/statm\n");
        std::exit(1);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

struct FileType {
    const char *extension;
    const char *mime;
};

// A plausible mix of what a home folder holds.
const FileType kFileTypes[] = {
    {".jpg", "image/jpeg"},        {".png", "image/png"},
    {".heic", "image/heic"},       {".mp4", "video/mp4"},
    {".mov", "video/quicktime"},   {".mp3", "audio/mpeg"},
    {".pdf", "application/pdf"},   {".txt", "text/plain"},
    {".md", "text/markdown"},      {".json", "application/json"},
    {".zip", "application/zip"},   {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".html", "text/html"},        {".cpp", "text/x-c++src"},
    {".h", "text/x-chdr"},         {".py", "text/x-python"},
    {".o", "application/x-object"}, {".so", "application/x-sharedlib"},
    {".bin", "application/octet-stream"},
};

class Generator {
public:
    explicit Generator(uint64_t seed) : rng_(seed) {}

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    // A name of `length` characters, ending in `extension` when given.
    QString name(int length, const char *extension)
    {
        static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_- ";
        const int extLength = extension ? int(std::strlen(extension)) : 0;
        std::string s;
        const int stem = std::max(1, length - extLength);
        for (int i = 0; i < stem; ++i)
            s += alphabet[uniform(0, int(sizeof alphabet) - 2)];
        if (extension)
            s += extension;
        return QString::fromLatin1(s.data(), qsizetype(s.size()));
    }

    // Many small files, few large ones; some empty.
    int64_t fileSize()
    {
        if (chance(0.03))
            return 0;
        const double exponent = std::uniform_real_distribution<double>(4, 31)(rng_);
        return int64_t(std::exp2(exponent));
    }

    QDateTime date()
    {
        const int64_t from = 1420070400000; // 2015-01-01
        const int64_t to = 1735689600000;   // 2025-01-01
        return QDateTime::fromMSecsSinceEpoch(std::uniform_int_distribution<int64_t>(from, to)(rng_),
                                              Qt::UTC);
    }

private:
    std::mt19937_64 rng_;
};

int usage()
{
    std::fprintf(stderr, "usage: bench_tree --nodes N\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    long long nodes = 1'000'000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--nodes") == 0 && i + 1 < argc)
            nodes = std::atoll(argv[++i]);
        else
            return usage();
    }
    if (nodes < 1)
        return usage();

    Generator gen(20240601);
    // The folder queue and the list of filled folders, sized up front so that
    // their growth does not count as tree memory.
    std::vector<mt::FileNode *> folders;
    folders.reserve(size_t(nodes));
    const long long before = residentBytes();

    auto start = Clock::now();
    auto root = mt::FileNode::create("bench", "/bench", true, 0, gen.date(), std::nullopt,
                                     std::nullopt, {});
    long long made = 1;
    folders.push_back(root.get());
    // Breadth first: each folder is filled with its entries in one go, as a
    // scanner merges one folder listing at a time.
    for (size_t next = 0; next < folders.size() && made < nodes; ++next) {
        mt::FileNode *folder = folders[next];
        const QString folderPath = folder->path();
        const int entries = int(std::min<long long>(gen.uniform(1, 200), nodes - made));
        std::vector<mt::FileNodePtr> children;
        for (int e = 0; e < entries; ++e) {
            // The last folder in the queue always gets a subfolder, so that the
            // walk cannot run out of folders before the tree has N nodes.
            const bool lastChance = e == entries - 1 && next + 1 == folders.size();
            const bool isFolder = lastChance || gen.chance(0.03);
            const FileType &type = kFileTypes[gen.uniform(0, int(std::size(kFileTypes)) - 1)];
            const QString name = gen.name(gen.uniform(4, 24), isFolder ? nullptr : type.extension);
            QString path = folderPath == QLatin1String("/") ? "/" + name : folderPath + "/" + name;
            auto child = mt::FileNode::create(
                name, std::move(path), isFolder, isFolder ? 0 : gen.fileSize(), gen.date(),
                std::nullopt,
                isFolder ? std::nullopt : std::optional<QString>(QString::fromLatin1(type.mime)),
                {});
            if (isFolder)
                folders.push_back(child.get());
            children.push_back(std::move(child));
        }
        made += entries;
        folder->setChildren(std::move(children));
    }
    // Folder sizes, children before parents: the reverse of breadth-first order.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        int64_t sum = 0;
        for (const auto &c : (*it)->children())
            sum += c->size();
        (*it)->setSize(sum);
    }
    const double buildMs = msSince(start);
    const long long afterBuild = residentBytes();

    start = Clock::now();
    root->sortChildren();
    const double sortMs = msSince(start);
    const long long afterSort = residentBytes();

    start = Clock::now();
    root->relinkDescendantParentPointers();
    const double relinkMs = msSince(start);

    folders.clear();
    start = Clock::now();
    root.reset();
    const double freeMs = msSince(start);

    std::printf("nodes: %lld\n", made);
    std::printf("bytes_per_node: %.1f\n", double(afterBuild - before) / double(made));
    std::printf("bytes_per_node_sorted: %.1f\n", double(afterSort - before) / double(made));
    std::printf("build_ms: %.1f\n", buildMs);
    std::printf("sort_ms: %.1f\n", sortMs);
    std::printf("relink_ms: %.1f\n", relinkMs);
    std::printf("free_ms: %.1f\n", freeMs);
    return 0;
}
