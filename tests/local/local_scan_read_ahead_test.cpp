// Reading ahead: the queued subfolders of a wide folder, and the folders below
// them, are read before their tasks start. The gate, the order of starts, the
// time limit, cancelling and the diagnostics stay as they are; what is held
// ahead stays within its budget.
#include "LocalTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mt {
namespace {

using namespace std::chrono_literals;
using test::FakeReader;
using test::ScanLogCapture;
using test::childNamed;
using test::expectFinished;
using test::fakeFile;
using test::fakeFolder;
using test::walkConfig;

QByteArray sub(int i)
{
    return QStringLiteral("sub%1").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
}

// /w with `count` subfolders, each holding one file and a folder "deep".
std::shared_ptr<FakeReader> wideFolder(int count)
{
    auto r = std::make_shared<FakeReader>();
    std::vector<DirEntry> top;
    for (int i = 0; i < count; ++i) {
        top.push_back(fakeFolder(QString::fromUtf8(sub(i))));
        r->folders["/w/" + sub(i)] = {{fakeFile("f", 1), fakeFolder("deep")}};
        r->folders["/w/" + sub(i) + "/deep"] = {{fakeFile("g", 2)}};
    }
    r->folders["/w"] = {top};
    return r;
}

// The subfolders of /w whose task has started: their first `listing` report.
std::vector<int> started(const test::ScanOutcome &o, int count)
{
    std::vector<int> out;
    std::lock_guard lock(const_cast<std::mutex &>(o.mutex));
    for (int i = 0; i < count; ++i) {
        const ScanStage stage = ScanStage::listing(QStringLiteral("local:w/") + QString::fromUtf8(sub(i)));
        if (std::any_of(o.progress.begin(), o.progress.end(), [&](const ScanProgress &p) { return p.stage == stage; }))
            out.push_back(i);
    }
    return out;
}

bool wasRead(FakeReader &r, const QByteArray &path)
{
    const std::vector<QByteArray> reads = r.reads();
    return std::find(reads.begin(), reads.end(), path) != reads.end();
}

std::shared_ptr<test::ScanOutcome> startWalk(LocalScanWalk::Config config, CancellationToken token = {})
{
    auto o = std::make_shared<test::ScanOutcome>();
    test::recordInto(config, o);
    test::runWalkInto(std::move(config), std::move(token), o);
    return o;
}

TEST(LocalScanReadAhead, AWideFolderReadAheadStillRunsFourSubtreesAtATimeInNameOrder)
{
    constexpr int kCount = 40;
    auto r = wideFolder(kCount);
    for (int i = 0; i < kCount; ++i)
        r->hold("/w/" + sub(i) + "/deep"); // each subtree runs until its deep folder is let go
    auto config = walkConfig(QStringLiteral("/w"));
    config.reader = r;
    config.threadCount = 16;
    config.readTimeLimit = 60s;
    auto o = startWalk(std::move(config));

    // Subfolders further down the queue are read ahead of their start...
    ASSERT_TRUE(r->waitForRead("/w/" + sub(10)));
    ASSERT_TRUE(r->waitForRead("/w/" + sub(10) + "/deep"));
    // ...but only the first four subtrees run.
    std::this_thread::sleep_for(50ms);
    test::drainEvents();
    EXPECT_EQ(started(*o, kCount), std::vector<int>({0, 1, 2, 3}));
    // Each time one ends, the next one in name order starts.
    for (int i = 0; i + 4 < kCount; ++i) {
        r->release("/w/" + sub(i) + "/deep");
        ASSERT_TRUE(test::spinUntil([&] { return started(*o, kCount).size() == size_t(i) + 5; })) << i;
        const std::vector<int> now = started(*o, kCount);
        EXPECT_EQ(now.back(), i + 4);
    }
    for (int i = kCount - 4; i < kCount; ++i)
        r->release("/w/" + sub(i) + "/deep");
    ASSERT_TRUE(test::spinUntil([&] { return o->done; }));
    // Every folder read once, ahead or not.
    EXPECT_EQ(r->reads().size(), size_t(1 + 2 * kCount));
    EXPECT_EQ(o->root->size(), kCount * 3);
    EXPECT_EQ(o->progress.back(), (ScanProgress{ScanStage::complete(), 2 * kCount, 2 * kCount, 3 * kCount}));
    expectFinished(o->root, 1);
}

TEST(LocalScanReadAhead, ACancelWhileReadsAreHeldAheadIssuesNoMoreAndDropsThem)
{
    constexpr int kCount = 60;
    auto r = wideFolder(kCount);
    r->hold("/w/" + sub(0)); // keeps the gate shut; the others are read ahead
    r->hold("/w/" + sub(1));
    r->hold("/w/" + sub(2));
    r->hold("/w/" + sub(3));
    r->hold("/w/" + sub(30) + "/deep"); // a read ahead under way at the cancel
    ScanLogCapture log;
    CancellationSource source;
    auto config = walkConfig(QStringLiteral("/w"));
    config.reader = r;
    config.threadCount = 16;
    config.readTimeLimit = 60s;
    auto o = startWalk(std::move(config), source.token());
    ASSERT_TRUE(r->waitForRead("/w/" + sub(30) + "/deep"));
    source.cancel();
    ASSERT_TRUE(test::spinUntil([&] { return o->done; }, 20s));
    const size_t readsAtEnd = r->reads().size();
    for (int i = 0; i < 4; ++i)
        r->release("/w/" + sub(i));
    r->release("/w/" + sub(30) + "/deep");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(r->reads().size(), readsAtEnd) << "a read began after the cancel";
    // The folders given up say so, the cancel raises no permission advisory,
    // and what was read ahead but never taken is not in the tree.
    EXPECT_EQ(o->permissionErrors.load(), 0);
    EXPECT_EQ(log.linesStartingWith("timeout w/sub00").size(), 1);
    EXPECT_TRUE(childNamed(o->root, QStringLiteral("sub10"))->children().empty());
    EXPECT_EQ(o->progress.back().stage, ScanStage::complete());
    expectFinished(o->root, 1);
}

TEST(LocalScanReadAhead, AReadAheadThatHangsPastItsLimitEndsInOneTimeoutAndOneCallback)
{
    constexpr int kCount = 20;
    auto r = wideFolder(kCount);
    r->hold("/w/" + sub(12)); // never answers in time
    for (int i = 0; i < 4; ++i)
        r->hold("/w/" + sub(i) + "/deep"); // the gate stays shut meanwhile
    ScanLogCapture log;
    auto config = walkConfig(QStringLiteral("/w"));
    config.reader = r;
    config.threadCount = 16;
    config.readTimeLimit = 1s;
    auto o = startWalk(std::move(config));
    ASSERT_TRUE(r->waitForRead("/w/" + sub(12)));
    test::drainEvents();
    const std::vector<int> early = started(*o, kCount);
    EXPECT_TRUE(std::find(early.begin(), early.end(), 12) == early.end()) << "sub12 was read before its task started";
    EXPECT_LE(early.size(), 4u);
    for (int i = 0; i < 4; ++i)
        r->release("/w/" + sub(i) + "/deep");
    ASSERT_TRUE(test::spinUntil([&] { return o->done; }, 20s));
    EXPECT_EQ(log.linesStartingWith("timeout "), QStringList({"timeout w/sub12: readEntries took >4s, skipping"}));
    EXPECT_EQ(o->permissionErrors.load(), 1);
    EXPECT_TRUE(childNamed(o->root, QString::fromUtf8(sub(12)))->children().empty());
    EXPECT_EQ(o->root->size(), (kCount - 1) * 3);
    expectFinished(o->root, 1);
    r->release("/w/" + sub(12));
}

TEST(LocalScanReadAhead, TheBudgetBoundsWhatIsHeldOnAFolderOfAHundredThousandSubfolders)
{
    constexpr int kCount = 100000;
    auto r = std::make_shared<FakeReader>();
    std::vector<DirEntry> top;
    top.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        const QString name = QStringLiteral("d%1").arg(i, 6, 10, QLatin1Char('0'));
        top.push_back(fakeFolder(name));
        r->folders["/w/" + name.toUtf8()] = {{}};
    }
    r->folders["/w"] = {top};
    auto stats = std::make_shared<LocalScanWalk::Stats>();
    auto config = walkConfig(QStringLiteral("/w"));
    config.reader = r;
    config.threadCount = 16;
    config.readAheadListings = 64;
    config.stats = stats;
    auto o = startWalk(std::move(config));
    ASSERT_TRUE(test::spinUntil([&] { return o->done; }, 120s));
    EXPECT_GT(stats->listingsReadAhead.load(), 0);
    EXPECT_LE(stats->mostListingsHeldAhead.load(), 64);
    EXPECT_EQ(o->root->children().size(), size_t(kCount));
    EXPECT_EQ(r->reads().size(), size_t(kCount) + 1);
    EXPECT_EQ(o->progress.back(), (ScanProgress{ScanStage::complete(), 0, kCount, 0}));
}

} // namespace
} // namespace mt
