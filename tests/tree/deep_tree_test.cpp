#include "tree/FileNode.h"
#include "tree/TreeChangeNotifier.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

using namespace mt;

namespace {

constexpr int kDepth = 1'000'000;

// A chain kDepth folders deep, each holding the next and one file. Returns the
// root; `deepest` gets the last folder. Paths are short stand-ins: the real
// joined paths of such a chain would take terabytes.
FileNodePtr buildChain(FileNodePtr *deepest)
{
    const QString path = QStringLiteral("deep");
    auto root = FileNode::create("level0", path, true, 0, std::nullopt, std::nullopt, std::nullopt, {});
    FileNode *current = root.get();
    for (int i = 1; i < kDepth; ++i) {
        auto next = FileNode::create("level", path, true, 0, std::nullopt, std::nullopt,
                                     std::nullopt, {});
        auto leaf = FileNode::create("file", path, false, 1, std::nullopt, std::nullopt,
                                     std::nullopt, {});
        current->setChildren({leaf, next});
        current = next.get();
        if (i == kDepth - 1 && deepest)
            *deepest = next;
    }
    return root;
}

} // namespace

TEST(DeepTree, MillionLevelChainIsSortedRelinkedPublishedAndFreed)
{
    FileNodePtr deepest;
    FileNodePtr root = buildChain(&deepest);
    std::weak_ptr<FileNode> deepestWatch = deepest;

    // Sizes along the chain, bottom up, without recursion: walk down once to
    // collect the folders, then sum in reverse.
    std::vector<FileNode *> folders;
    for (FileNode *n = root.get(); n;) {
        folders.push_back(n);
        FileNode *next = nullptr;
        for (const auto &c : n->children())
            if (c->isDirectory())
                next = c.get();
        n = next;
    }
    ASSERT_EQ(folders.size(), size_t(kDepth));
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        int64_t sum = 0;
        for (const auto &c : (*it)->children())
            sum += c->size();
        (*it)->setSize(sum);
    }
    EXPECT_EQ(root->size(), kDepth - 1);

    root->sortChildren();
    // The folder holding the rest is larger than the one-byte file everywhere
    // but near the bottom: the last folder is empty, the one above it holds one
    // byte like the file beside it, and "file" collates before "level".
    EXPECT_TRUE(root->children().front()->isDirectory());
    EXPECT_TRUE(folders[size_t(kDepth - 4)]->children().front()->isDirectory());
    EXPECT_FALSE(folders[size_t(kDepth - 3)]->children().front()->isDirectory());
    EXPECT_FALSE(folders[size_t(kDepth - 2)]->children().front()->isDirectory());

    root->relinkDescendantParentPointers();
    EXPECT_EQ(deepest->parent().get(), folders[size_t(kDepth - 2)]);
    EXPECT_EQ(folders[1]->parent(), root);

    {
        auto notifier = TreeChangeNotifier::forTree(root);
        EXPECT_TRUE(deepest->isPublished());
        deepest->setSize(1);
        test::drainEvents();
    } // unpublished again: another walk over the chain
    EXPECT_FALSE(deepest->isPublished());

    deepest.reset();
    folders.clear();
    root.reset();
    EXPECT_TRUE(deepestWatch.expired());
}
