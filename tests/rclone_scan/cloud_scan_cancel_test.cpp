// The moments between a finished lsjson run and the main thread's use of its
// listing, with the real rclone over an alias remote. A cancel there: from the
// cancel on, the walk changes no tree (it may already be a newer scan's seed),
// and a cancel after the last listing still ends as cancelled, with no prune.
// A read of the tree elsewhere (a hold): the merge waits until it is done.
#include "ScanRecorder.h"

#include "rclone/GenericRcloneAdapter.h"
#include "support/AwaitTask.h"
#include "support/Sandbox.h"
#include "tree/FileNode.h"
#include "tree/TreeHold.h"
#include "platform/MainThread.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <map>
#include <mutex>

using namespace mt;
using namespace mt::test;

namespace {

int runRclone(const QStringList &args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("rclone"), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitCode();
}

FileNodePtr child(const FileNodePtr &node, const QString &name)
{
    for (const FileNodePtr &c : node->children())
        if (c->name() == name)
            return c;
    return nullptr;
}

// The children's names, sorted and joined by commas.
std::string names(const FileNodePtr &node)
{
    QStringList out;
    for (const FileNodePtr &c : node->children())
        out << c->name();
    out.sort();
    return out.join(QLatin1Char(',')).toStdString();
}

} // namespace

TEST(CloudScanCancel, ACancelAfterAListingChangesNoTreeAndEndsAsCancelled)
{
    struct Case {
        const char *cancelAfter; // the lsjson target whose run the cancel follows
        std::string rootChildren, inA, inB; // sorted, joined by commas
        std::string listed;
    };
    // The first scan saw f.txt, A/a1 and B/b1. Since then f.txt, A/a1 and B/b1
    // were deleted and g.txt, A/a2 and B/b2 made. A merged listing adds its
    // new items; what it no longer lists stays until the final prune, which a
    // cancelled walk never makes.
    const Case cases[] = {
        {"tree:", "A,B,f.txt", "a1", "b1", "tree:"},
        {"tree:A", "A,B,f.txt,g.txt", "a1", "b1", "tree:,tree:A"},
        {"tree:B", "A,B,f.txt,g.txt", "a1,a2", "b1", "tree:,tree:A,tree:B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cancelAfter);
        Sandbox sandbox;
        const QString top = sandbox.makeDir(QStringLiteral("tree"));
        sandbox.writeFile(QStringLiteral("tree/f.txt"), "12345");
        sandbox.writeFile(QStringLiteral("tree/A/a1"), QByteArray(10, 'a'));
        sandbox.writeFile(QStringLiteral("tree/B/b1"), QByteArray(20, 'b'));
        ASSERT_EQ(runRclone({"config", "create", "--non-interactive", "--", "tree", "alias", "remote=" + top}), 0);
        GenericRcloneAdapter provider(QStringLiteral("tree"), QStringLiteral("alias"), QStringLiteral("Tree"));

        ScanRecorder first;
        ScanRequest r1;
        r1.path = QStringLiteral("/");
        r1.scanSession = 1;
        first.attach(r1);
        const FileNodePtr seed = awaitTask(provider.scan(std::move(r1), {}), std::chrono::seconds(60));

        ASSERT_TRUE(QFile::remove(top + "/f.txt"));
        ASSERT_TRUE(QFile::remove(top + "/A/a1"));
        ASSERT_TRUE(QFile::remove(top + "/B/b1"));
        sandbox.writeFile(QStringLiteral("tree/g.txt"), "1");
        sandbox.writeFile(QStringLiteral("tree/A/a2"), QByteArray(30, 'a'));
        sandbox.writeFile(QStringLiteral("tree/B/b2"), QByteArray(40, 'b'));

        // The cancel comes with the second report of the chosen folder: its
        // run has ended and its listing is decoded, not yet merged.
        CancellationSource source;
        ScanRecorder second;
        ScanRequest r2;
        r2.path = QStringLiteral("/");
        r2.scanSession = 2;
        r2.seedRoot = seed;
        second.attach(r2);
        auto record = r2.progress;
        auto reportsOf = std::make_shared<std::map<QString, int>>();
        auto eventsAtCancel = std::make_shared<std::atomic<size_t>>(0);
        auto mutex = std::make_shared<std::mutex>();
        const QString target = QString::fromLatin1(c.cancelAfter);
        r2.progress = [&second, &source, record, reportsOf, eventsAtCancel, mutex, target](const ScanProgress &p) {
            record(p);
            std::lock_guard lock(*mutex);
            if (p.stage.path == target && ++(*reportsOf)[target] == 2) {
                *eventsAtCancel = second.events().size();
                source.cancel();
            }
        };
        EXPECT_THROW(awaitTask(provider.scan(std::move(r2), source.token()), std::chrono::seconds(60)),
                     CancellationError);

        ASSERT_GT(eventsAtCancel->load(), 0u);
        const std::vector<ScanRecorder::Event> events = second.events();
        EXPECT_EQ(events.size(), eventsAtCancel->load()) << "the walk went on after the cancel";
        for (const ScanRecorder::Event &e : events)
            EXPECT_NE(e.kind, ScanRecorder::Event::Complete);
        QStringList listed;
        for (const ScanRecorder::Event &e : events)
            if (e.kind == ScanRecorder::Event::Listing && !listed.contains(e.path))
                listed << e.path;
        EXPECT_EQ(listed.join(QLatin1Char(',')).toStdString(), c.listed);

        // Not merged, not pruned: what was there at the cancel is still there.
        EXPECT_EQ(names(seed), c.rootChildren);
        EXPECT_EQ(names(child(seed, "A")), c.inA);
        EXPECT_EQ(names(child(seed, "B")), c.inB);
    }
}

namespace {

struct ScanRun {
    bool done = false;
    FileNodePtr root;
    bool cancelled = false;
    std::string error;
};

QCoro::Task<void> scanInto(GenericRcloneAdapter *provider, ScanRequest request, CancellationToken token,
                           std::shared_ptr<ScanRun> run)
{
    try {
        run->root = co_await provider->scan(std::move(request), std::move(token));
    } catch (const CancellationError &) {
        run->cancelled = true;
    } catch (const std::exception &e) {
        run->error = e.what();
    }
    run->done = true;
}

} // namespace

TEST(CloudScanHold, AListingWaitsWhileTheTreeIsReadElsewhere)
{
    for (const bool cancelWhileHeld : {false, true}) {
        SCOPED_TRACE(cancelWhileHeld ? "cancelled while held" : "not cancelled");
        Sandbox sandbox;
        const QString top = sandbox.makeDir(QStringLiteral("tree"));
        sandbox.writeFile(QStringLiteral("tree/f.txt"), "12345");
        sandbox.writeFile(QStringLiteral("tree/A/a1"), QByteArray(10, 'a'));
        ASSERT_EQ(runRclone({"config", "create", "--non-interactive", "--", "tree", "alias", "remote=" + top}), 0);
        GenericRcloneAdapter provider(QStringLiteral("tree"), QStringLiteral("alias"), QStringLiteral("Tree"));
        ScanRecorder first;
        ScanRequest r1;
        r1.path = QStringLiteral("/");
        r1.scanSession = 1;
        first.attach(r1);
        const FileNodePtr seed = awaitTask(provider.scan(std::move(r1), {}), std::chrono::seconds(60));
        const FileNodePtr oldA = child(seed, "A");
        sandbox.writeFile(QStringLiteral("tree/g.txt"), "1");

        // A read of the tree begins on the main thread right after the root's
        // listing is decoded: posted from the scan task before the walk's own
        // hop to the main thread, so it comes first.
        std::optional<TreeHold> hold;
        ScanRecorder second;
        ScanRequest r2;
        r2.path = QStringLiteral("/");
        r2.scanSession = 2;
        r2.seedRoot = seed;
        second.attach(r2);
        auto record = r2.progress;
        auto rootReports = std::make_shared<std::atomic<int>>(0);
        r2.progress = [record, rootReports, &hold, seed](const ScanProgress &p) {
            record(p);
            if (p.stage.path == QLatin1String("tree:") && ++*rootReports == 2)
                postToMainThread([&hold, seed] { hold.emplace(seed); });
        };
        CancellationSource source;
        auto run = std::make_shared<ScanRun>();
        scanInto(&provider, std::move(r2), source.token(), run);
        ASSERT_TRUE(spinUntil([&] { return hold.has_value(); }, std::chrono::seconds(30)));
        // The listing is in, but the root is not merged while the tree is held.
        EXPECT_FALSE(spinUntil([&] { return run->done; }, std::chrono::milliseconds(300)));
        EXPECT_EQ(names(seed), "A,f.txt");
        EXPECT_EQ(child(seed, "A"), oldA);
        if (cancelWhileHeld)
            source.cancel();
        hold.reset();
        ASSERT_TRUE(spinUntil([&] { return run->done; }, std::chrono::seconds(60)));
        EXPECT_EQ(run->error, "");
        if (cancelWhileHeld) {
            EXPECT_TRUE(run->cancelled);
            EXPECT_EQ(names(seed), "A,f.txt"); // nothing merged after the cancel
            EXPECT_EQ(child(seed, "A"), oldA);
        } else {
            EXPECT_FALSE(run->cancelled);
            EXPECT_EQ(run->root, seed);
            EXPECT_EQ(names(seed), "A,f.txt,g.txt");
            EXPECT_EQ(seed->size(), 16);
        }
    }
}
