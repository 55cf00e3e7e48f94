// A scan tree of N nodes shaped like a real disk, for the benchmarks: folders
// of 1 to 200 entries, about 3 in 100 entries a folder, names of 4 to 24
// characters, paths joined the way the local scanner joins them ("/a/b/c"),
// dates on every node, MIME types on files, folder sizes summed bottom up.
// The seed is fixed, so every run and every benchmark builds the same tree.
//
//   std::vector<mt::FileNode *> folders;
//   mt::bench::GeneratedTree tree = mt::bench::generateTree(1'000'000, folders);
//   tree.root->sortChildren();
#pragma once

#include "tree/FileNode.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace mt::bench {

struct FileType {
    const char *extension;
    const char *mime;
};

// A plausible mix of what a home folder holds.
inline constexpr FileType kFileTypes[] = {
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

class TreeRandom {
public:
    explicit TreeRandom(uint64_t seed) : rng_(seed) {}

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

struct GeneratedTree {
    FileNodePtr root;
    long long nodes = 0;
};

// Builds a tree of `nodes` nodes (at least the root), unsorted and with sizes
// summed. `folders` is the walk's queue and ends up holding every folder in
// breadth-first order; it is the caller's so that it can be sized up front,
// keeping its growth out of any memory measured around the build.
inline GeneratedTree generateTree(long long nodes, std::vector<FileNode *> &folders)
{
    TreeRandom gen(20240601);
    folders.clear();
    GeneratedTree tree;
    tree.root = FileNode::create("bench", "/bench", true, 0, gen.date(), std::nullopt, std::nullopt, {});
    tree.nodes = 1;
    folders.push_back(tree.root.get());
    // Breadth first: each folder is filled with its entries in one go, as a
    // scanner merges one folder listing at a time.
    for (size_t next = 0; next < folders.size() && tree.nodes < nodes; ++next) {
        FileNode *folder = folders[next];
        const QString folderPath = folder->path();
        const int entries = int(std::min<long long>(gen.uniform(1, 200), nodes - tree.nodes));
        std::vector<FileNodePtr> children;
        for (int e = 0; e < entries; ++e) {
            // The last folder in the queue always gets a subfolder, so that the
            // walk cannot run out of folders before the tree has N nodes.
            const bool lastChance = e == entries - 1 && next + 1 == folders.size();
            const bool isFolder = lastChance || gen.chance(0.03);
            const FileType &type = kFileTypes[gen.uniform(0, int(std::size(kFileTypes)) - 1)];
            const QString name = gen.name(gen.uniform(4, 24), isFolder ? nullptr : type.extension);
            QString path = folderPath == QLatin1String("/") ? "/" + name : folderPath + "/" + name;
            // Date before size: the order of the draws is part of the tree's
            // shape, so it is spelled out rather than left to the compiler's
            // order of evaluating arguments.
            const QDateTime date = gen.date();
            const int64_t size = isFolder ? 0 : gen.fileSize();
            auto child = FileNode::create(
                name, std::move(path), isFolder, size, date, std::nullopt,
                isFolder ? std::nullopt : std::optional<QString>(QString::fromLatin1(type.mime)), {});
            if (isFolder)
                folders.push_back(child.get());
            children.push_back(std::move(child));
        }
        tree.nodes += entries;
        folder->setChildren(std::move(children));
    }
    // Folder sizes, children before parents: the reverse of breadth-first order.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        int64_t sum = 0;
        for (const auto &c : (*it)->children())
            sum += c->size();
        (*it)->setSize(sum);
    }
    return tree;
}

} // namespace mt::bench
