// The local walk and reads of its tree elsewhere: a cache snapshot taken off
// the main thread while the walk runs, a hold that keeps the walk's changes
// back until the read is done (also across a cancel), and a rescan's last pass,
// read on a worker, while a newer walk is given the same tree.
#include "LocalTestSupport.h"

#include "cache/CacheSnapshot.h"
#include "tree/TreeHold.h"

#include <gtest/gtest.h>

namespace mt {
namespace {

using namespace std::chrono_literals;
using test::FakeReader;
using test::childNamed;
using test::childNames;
using test::expectFinished;
using test::fakeFile;
using test::fakeFolder;
using test::runWalk;
using test::walkConfig;

std::shared_ptr<FakeReader> smallTree()
{
    auto r = std::make_shared<FakeReader>();
    r->folders["/data"] = {{fakeFile("a", 10), fakeFolder("b"), fakeFolder("c")}};
    r->folders["/data/b"] = {{fakeFile("x", 5), fakeFile("y", 7)}};
    r->folders["/data/c"] = {{}};
    return r;
}

// /data with `folders` folders of `files` files each; `grow` is added to every
// file's size (a rescan then changes every folder).
std::shared_ptr<FakeReader> wideTree(int folders, int files, int64_t grow = 0)
{
    auto r = std::make_shared<FakeReader>();
    std::vector<DirEntry> top;
    for (int f = 0; f < folders; ++f) {
        const QString name = QStringLiteral("f%1").arg(f, 4, 10, QLatin1Char('0'));
        top.push_back(fakeFolder(name));
        std::vector<DirEntry> inside;
        for (int k = 0; k < files; ++k)
            inside.push_back(fakeFile(QStringLiteral("file%1").arg(k), 1 + (f * 31 + k) % 1000 + grow));
        r->folders["/data/" + name.toUtf8()] = {std::move(inside)};
    }
    r->folders["/data"] = {std::move(top)};
    return r;
}

LocalScanWalk::Config configFor(const std::shared_ptr<FakeReader> &reader, int64_t session, FileNodePtr seed = {})
{
    auto c = walkConfig(QStringLiteral("/data"), session);
    c.reader = reader;
    c.seedRoot = std::move(seed);
    c.readTimeLimit = 60s;
    return c;
}

std::shared_ptr<test::ScanOutcome> startWalk(LocalScanWalk::Config config, CancellationToken token = {})
{
    auto o = std::make_shared<test::ScanOutcome>();
    test::recordInto(config, o);
    test::runWalkInto(std::move(config), std::move(token), o);
    return o;
}

TEST(LocalScanHold, AHeldTreeKeepsTheWalksChangesBackUntilTheReadIsDone)
{
    for (const bool cancelMeanwhile : {false, true}) {
        SCOPED_TRACE(cancelMeanwhile ? "cancelled while held" : "not cancelled");
        auto r1 = smallTree();
        const FileNodePtr seed = runWalk(configFor(r1, 1))->root;

        auto r2 = smallTree();
        r2->folders["/data/b"] = {{fakeFile("x", 5), fakeFile("y", 7), fakeFile("z", 100)}};
        r2->hold("/data/b");
        CancellationSource source;
        auto o = startWalk(configFor(r2, 2, seed), source.token());
        ASSERT_TRUE(r2->waitForRead("/data/b"));
        // The top folder's listing is in; b's read waits.
        ASSERT_TRUE(test::spinUntil([&] { return childNamed(seed, "a")->scanGeneration() == 2; }));
        const FileNodePtr b = childNamed(seed, "b");

        std::optional<TreeHold> hold(std::in_place, seed);
        r2->release("/data/b");
        // b's second report follows its listing, which is now on its way to
        // the main thread.
        ASSERT_TRUE(test::spinUntil([&] {
            std::lock_guard lock(o->mutex);
            return std::count_if(o->progress.begin(), o->progress.end(), [](const ScanProgress &p) {
                       return p.stage == ScanStage::listing(QStringLiteral("local:data/b"));
                   }) == 2;
        }));
        if (cancelMeanwhile)
            source.cancel();
        // While the tree is held the listing is not merged, and the walk cannot end.
        EXPECT_FALSE(test::spinUntil([&] { return o->done; }, 300ms));
        EXPECT_EQ(childNamed(seed, "b"), b);
        EXPECT_EQ(childNames(b), QStringList({"y", "x"}));
        EXPECT_EQ(b->scanGeneration(), 2);
        EXPECT_EQ(childNamed(b, "x")->scanGeneration(), 0);

        hold.reset();
        ASSERT_TRUE(test::spinUntil([&] { return o->done; }));
        EXPECT_EQ(o->root, seed);
        EXPECT_EQ(childNames(childNamed(seed, "b")), QStringList({"z", "y", "x"}));
        EXPECT_EQ(seed->size(), 122);
        expectFinished(seed, 2);
    }
}

TEST(LocalScanHold, ASnapshotDuringARescanIsTheTreeAsItWasWhenItWasCalled)
{
    auto r1 = wideTree(120, 400);
    const FileNodePtr seed = runWalk(configFor(r1, 1))->root;
    ASSERT_EQ(seed->children().size(), 120u);

    // The rescan finds every file grown; half of the folders come in while
    // the snapshot reads the tree.
    auto r2 = wideTree(120, 400, 1000);
    for (int f = 60; f < 120; ++f)
        r2->hold("/data/" + QStringLiteral("f%1").arg(f, 4, 10, QLatin1Char('0')).toUtf8());
    auto o = startWalk(configFor(r2, 2, seed));
    ASSERT_TRUE(test::spinUntil([&] {
        int merged = 0;
        for (const FileNodePtr &f : seed->children())
            merged += !f->children().empty() && f->children().front()->scanGeneration() == 2;
        return merged >= 30;
    }));

    const std::optional<CacheSnapshot> atCall = snapshotForCache(*seed);
    ASSERT_TRUE(atCall);
    std::optional<CacheSnapshot> off;
    std::optional<CacheSnapshot> atEnd;
    bool done = false;
    auto take = [](FileNodePtr root, std::optional<CacheSnapshot> *out, std::optional<CacheSnapshot> *end,
                   bool *finished) -> QCoro::Task<void> {
        *out = co_await snapshotForCacheWithoutStall(root);
        *end = snapshotForCache(*root); // before the held changes get a turn
        *finished = true;
    };
    take(seed, &off, &atEnd, &done);
    for (int f = 60; f < 120; ++f)
        r2->release("/data/" + QStringLiteral("f%1").arg(f, 4, 10, QLatin1Char('0')).toUtf8());
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    ASSERT_TRUE(off && atEnd);
    auto same = [](const CacheSnapshot &a, const CacheSnapshot &b) {
        return a.parents == b.parents && a.sizes == b.sizes && a.isDirs == b.isDirs
               && std::equal(a.names.begin(), a.names.end(), b.names.begin(), b.names.end());
    };
    EXPECT_TRUE(same(*off, *atCall));
    EXPECT_TRUE(same(*atEnd, *atCall)) << "the tree changed while it was read";

    ASSERT_TRUE(test::spinUntil([&] { return o->done; }, 60s));
    expectFinished(seed, 2);
    EXPECT_EQ(seed->children().size(), 120u);
    for (const FileNodePtr &f : seed->children())
        ASSERT_EQ(f->children().size(), 400u);
}

TEST(LocalScanHold, ARescanReadingItsLastPassHoldsOffANewerWalkOfTheSameTree)
{
    // Walk 2 is cancelled-and-replaced while it works out its last pass on a
    // worker: walk 3, given the same tree at once, must not change it before
    // that read is done, and walk 2 must then leave the tree to walk 3.
    auto r1 = wideTree(200, 1000);
    const FileNodePtr seed = runWalk(configFor(r1, 1))->root;

    auto o2 = startWalk(configFor(wideTree(200, 1000, 7), 2, seed));
    ASSERT_TRUE(test::spinUntil([&] { return o2->done || TreeHold::isHeld(*seed); }, 60s));
    ASSERT_FALSE(o2->done) << "walk 2 ended without reading its last pass under a hold";

    auto r3 = wideTree(200, 1000, 3);
    r3->folders["/data/f0000"] = {{fakeFile("only-in-three", 5)}};
    auto o3 = startWalk(configFor(r3, 3, seed));
    ASSERT_TRUE(test::spinUntil([&] { return o2->done && o3->done; }, 60s));
    EXPECT_EQ(o2->root, seed);
    EXPECT_EQ(o3->root, seed);
    expectFinished(seed, 3);
    EXPECT_EQ(childNames(childNamed(seed, "f0000")), QStringList({"only-in-three"}));
    EXPECT_EQ(childNamed(seed, "f0001")->children().size(), 1000u);
}

} // namespace
} // namespace mt
