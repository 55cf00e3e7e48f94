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
#include "GeneratedTree.h"

#include "tree/FileNode.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

    // The folder queue, sized up front so that its growth does not count as
    // tree memory.
    std::vector<mt::FileNode *> folders;
    folders.reserve(size_t(nodes));
    const long long before = residentBytes();

    auto start = Clock::now();
    mt::bench::GeneratedTree tree = mt::bench::generateTree(nodes, folders);
    mt::FileNodePtr &root = tree.root;
    const long long made = tree.nodes;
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
