// Small trees for the column tests: files and folders with chosen names and
// sizes, linked to their parents like a scanned tree.
//
//   auto items = mt::test::files({{"big.iso", 5'000'000}, {"notes.txt", 12'000}});
//   FileNodePtr folder = mt::test::folder("Photos", 30'000, mt::test::files({{"a.jpg", 30'000}}));
#pragma once

#include "tree/FileNode.h"

#include <QString>

#include <utility>
#include <vector>

namespace mt::test {

inline FileNodePtr file(const QString &name, int64_t size)
{
    return FileNode::create(name, QStringLiteral("/") + name, false, size, {}, {}, {}, {});
}

inline std::vector<FileNodePtr> files(std::initializer_list<std::pair<const char *, int64_t>> entries)
{
    std::vector<FileNodePtr> out;
    for (const auto &[name, size] : entries)
        out.push_back(file(QString::fromUtf8(name), size));
    return out;
}

// `count` files "<stem>N" of `size` bytes each.
inline std::vector<FileNodePtr> manyFiles(int count, int64_t size, const QString &stem = QStringLiteral("file"))
{
    std::vector<FileNodePtr> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        out.push_back(file(stem + QString::number(i), size));
    return out;
}

inline FileNodePtr folder(const QString &name, int64_t size, std::vector<FileNodePtr> children = {})
{
    FileNodePtr node = FileNode::create(name, QStringLiteral("/") + name, true, size, {}, {}, {}, std::move(children));
    node->relinkDescendantParentPointers();
    return node;
}

} // namespace mt::test
