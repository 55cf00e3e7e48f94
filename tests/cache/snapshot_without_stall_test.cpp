// The cache snapshot taken off the main thread: the same columns as the one
// taken in one piece, the main thread free meanwhile, the tree kept alive by
// the call and let go off the main thread, and changes to the tree held back
// until it is done.
#include "GeneratedTree.h"

#include "cache/CacheSnapshot.h"
#include "support/AwaitTask.h"
#include "support/EventLoop.h"
#include "tree/TreeHold.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace mt {
namespace {

using test::awaitTask;
using test::spinUntil;

FileNodePtr generated(long long nodes)
{
    std::vector<FileNode *> folders;
    bench::GeneratedTree tree = bench::generateTree(nodes, folders);
    tree.root->sortChildren();
    tree.root->relinkDescendantParentPointers();
    return tree.root;
}

void expectSameSnapshot(const CacheSnapshot &a, const CacheSnapshot &b)
{
    auto texts = [](const CacheTextColumn &c) {
        std::vector<QString> out;
        for (QStringView t : c)
            out.push_back(t.toString());
        return out;
    };
    EXPECT_EQ(a.rootPath, b.rootPath);
    EXPECT_EQ(a.rootName, b.rootName);
    EXPECT_EQ(texts(a.names), texts(b.names));
    EXPECT_EQ(a.parents, b.parents);
    EXPECT_EQ(a.isDirs, b.isDirs);
    EXPECT_EQ(a.sizes, b.sizes);
    EXPECT_EQ(a.modTimes, b.modTimes);
    EXPECT_EQ(texts(a.pids), texts(b.pids));
    EXPECT_EQ(texts(a.mimes), texts(b.mimes));
}

struct Pending {
    bool done = false;
    std::optional<CacheSnapshot> snapshot;
};

QCoro::Task<void> snapshotInto(FileNodePtr root, std::shared_ptr<Pending> out)
{
    out->snapshot = co_await snapshotForCacheWithoutStall(std::move(root));
    out->done = true;
}

TEST(SnapshotWithoutStall, GivesTheColumnsOfTheSnapshotTakenInOnePiece)
{
    for (long long nodes : {1LL, 7LL, 40'000LL}) {
        const FileNodePtr root = generated(nodes);
        const std::optional<CacheSnapshot> inOnePiece = snapshotForCache(*root);
        ASSERT_TRUE(inOnePiece);
        const std::optional<CacheSnapshot> off = awaitTask(snapshotForCacheWithoutStall(root));
        ASSERT_TRUE(off);
        EXPECT_EQ(off->count(), nodes);
        expectSameSnapshot(*off, *inOnePiece);
    }
    EXPECT_FALSE(awaitTask(snapshotForCacheWithoutStall(nullptr)));
}

TEST(SnapshotWithoutStall, TheMainThreadGoesOnWhileTheTreeIsRead)
{
    const FileNodePtr root = generated(300'000);
    auto pending = std::make_shared<Pending>();
    snapshotInto(root, pending);
    // The call came back at once, the tree held for the read.
    EXPECT_FALSE(pending->done);
    EXPECT_TRUE(TreeHold::isHeld(*root));
    // A timer due now fires while the read goes on.
    bool timerFired = false;
    bool doneWhenTimerFired = true;
    QTimer::singleShot(0, [&] {
        timerFired = true;
        doneWhenTimerFired = pending->done;
    });
    ASSERT_TRUE(spinUntil([&] { return pending->done; }));
    EXPECT_TRUE(timerFired);
    EXPECT_FALSE(doneWhenTimerFired);
    EXPECT_FALSE(TreeHold::isHeld(*root));
    ASSERT_TRUE(pending->snapshot);
    EXPECT_EQ(pending->snapshot->count(), 300'000);
}

TEST(SnapshotWithoutStall, ATreeDroppedMeanwhileIsReadWholeAndFreedAfterwards)
{
    FileNodePtr root = generated(200'000);
    const std::optional<CacheSnapshot> expected = snapshotForCache(*root);
    std::weak_ptr<FileNode> weak = root;
    auto pending = std::make_shared<Pending>();
    snapshotInto(std::move(root), pending);
    EXPECT_FALSE(weak.expired()); // the call holds it
    ASSERT_TRUE(spinUntil([&] { return pending->done; }));
    EXPECT_TRUE(weak.expired()); // and let it go once read
    ASSERT_TRUE(pending->snapshot);
    expectSameSnapshot(*pending->snapshot, *expected);
}

} // namespace
} // namespace mt
