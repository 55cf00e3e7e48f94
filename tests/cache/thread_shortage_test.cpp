// Snapshot, encoding and decoding of a large tree in a process that can make no
// new thread (a thread limit reached): each falls back to the calling thread and
// gives the same result as with helpers, instead of letting std::system_error
// escape or taking a readable file for a damaged one.
#include "cache/CacheCodec.h"
#include "cache/CacheSnapshot.h"
#include "cache/lzfse/Lzfse.h"
#include "platform/HelperThreads.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace mt {
namespace {

// Large enough that every step shares its work with helper threads.
FileNodePtr largeTree()
{
    auto root = FileNode::create(QStringLiteral("root"), QStringLiteral("/big"), true, 0, {}, {}, {}, {});
    std::vector<FileNodePtr> folders;
    int64_t total = 0;
    for (int f = 0; f < 200; ++f) {
        auto folder = FileNode::create(QStringLiteral("folder %1").arg(f), QStringLiteral("/big/folder %1").arg(f),
                                       true, 0, {}, {}, {}, {});
        const FileNode::FolderPath in(folder->path());
        std::vector<FileNodePtr> files;
        int64_t sum = 0;
        for (int k = 0; k < 250; ++k) {
            const int64_t size = (f * 7919 + k * 104729) % 100000;
            files.push_back(FileNode::create(QStringLiteral("file %1.txt").arg(k), in, false, size,
                                             QDateTime::fromSecsSinceEpoch(1700000000 + k, Qt::UTC),
                                             QStringLiteral("text/plain")));
            sum += size;
        }
        folder->setChildren(std::move(files));
        folder->setSize(sum);
        total += sum;
        folders.push_back(std::move(folder));
    }
    root->setChildren(std::move(folders));
    root->setSize(total);
    root->relinkDescendantParentPointers();
    root->sortChildren();
    return root;
}

bool sameSnapshot(const CacheSnapshot &a, const CacheSnapshot &b)
{
    auto sameTexts = [](const CacheTextColumn &x, const CacheTextColumn &y) {
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != y[i])
                return false;
        return true;
    };
    return a.rootPath == b.rootPath && a.rootName == b.rootName && sameTexts(a.names, b.names)
           && a.parents == b.parents && a.isDirs == b.isDirs && a.sizes == b.sizes && a.modTimes == b.modTimes
           && sameTexts(a.pids, b.pids) && sameTexts(a.mimes, b.mimes);
}

// In a forked child: from here on no new thread can be made. Root is exempt
// from the thread limit, so the child first becomes the unprivileged "nobody".
void forbidNewThreads()
{
    const rlimit one{1, 1};
    if (::setrlimit(RLIMIT_NPROC, &one) != 0)
        std::_Exit(10);
    if (::geteuid() == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
            || ::setresuid(65534, 65534, 65534) != 0)
            std::_Exit(11);
    }
    try {
        std::thread([] {}).join();
        std::_Exit(12); // the limit did not take: the test would prove nothing
    } catch (const std::system_error &) {
    }
}

enum Outcome { Same = 0, Different = 1, Threw = 2 };

// Runs `step` in a child that cannot make threads; _Exit keeps the child from
// running anything (leak checks, atexit handlers) that would want a thread.
template <typename Step>
void expectSameWithoutThreads(Step step)
{
    EXPECT_EXIT(
        {
            forbidNewThreads();
            int outcome = Threw;
            try {
                outcome = step() ? Same : Different;
            } catch (...) {
            }
            std::_Exit(outcome);
        },
        ::testing::ExitedWithCode(Same), "");
}

class ThreadShortage : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");
        if (QThread::idealThreadCount() < 2)
            GTEST_SKIP() << "one processor: nothing runs on helper threads";
        tree = largeTree();
        expected = snapshotForCache(*tree);
        ASSERT_TRUE(expected);
    }

    FileNodePtr tree;
    std::optional<CacheSnapshot> expected;
};

TEST_F(ThreadShortage, TheSnapshotIsTakenOnTheCallingThreadAlone)
{
    expectSameWithoutThreads([&] {
        const std::optional<CacheSnapshot> snap = snapshotForCache(*tree);
        return snap && sameSnapshot(*snap, *expected);
    });
}

TEST_F(ThreadShortage, CompressionInChunksRunsOnTheCallingThreadAlone)
{
    const std::optional<QByteArray> plain = encodeCacheSnapshot(*expected);
    ASSERT_TRUE(plain);
    const std::optional<QByteArray> plist = lzfse::decode(*plain);
    ASSERT_TRUE(plist);
    ASSERT_GT(plist->size(), 1 << 20);
    const std::optional<QByteArray> chunked = internal::compressInChunks(*plist, 256 << 10, 4);
    ASSERT_TRUE(chunked);
    expectSameWithoutThreads([&] {
        const std::optional<QByteArray> again = internal::compressInChunks(*plist, 256 << 10, 4);
        const std::optional<QByteArray> encoded = encodeCacheSnapshot(*expected);
        return again == chunked && encoded && decodeCacheNode(*encoded);
    });
}

TEST_F(ThreadShortage, ADecodedFileIsBuiltOnTheCallingThreadAlone)
{
    const std::optional<QByteArray> bytes = encodeCacheSnapshot(*expected);
    ASSERT_TRUE(bytes);
    expectSameWithoutThreads([&] {
        const FileNodePtr root = decodeCacheNode(*bytes);
        if (!root)
            return false;
        const std::optional<CacheSnapshot> snap = snapshotForCache(*root);
        return snap && sameSnapshot(*snap, *expected);
    });
}

TEST(HelperThreads, EveryPartRunsOnceAndTheFirstFailureComesBack)
{
    std::vector<std::atomic<int>> runs(1000);
    runInParts(runs.size(), 7, [&](size_t p) { runs[p].fetch_add(1); });
    for (const auto &r : runs)
        EXPECT_EQ(r.load(), 1);
    EXPECT_THROW(runInParts(100, 3,
                            [](size_t p) {
                                if (p == 42)
                                    throw std::runtime_error("part 42");
                            }),
                 std::runtime_error);
    runInParts(0, 3, [](size_t) { ADD_FAILURE() << "no parts, no call"; });
}

} // namespace
} // namespace mt
