// The local disk provider: identity, addresses, used bytes, the one-folder
// listing, and scans (a blank path, the permission callback, a folder that a
// user without privileges cannot read).
#include "LocalTestSupport.h"

#include "local/LocalDiskAdapter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/statvfs.h>

namespace mt {
namespace {

using namespace std::chrono_literals;
using test::FakeReader;
using test::ScanLogCapture;
using test::TempTree;
using test::childNamed;
using test::fakeFile;
using test::fakeFolder;

// Most checks here drive a LocalDiskAdapter directly, some against a real temporary tree and some
// against a fake folder or block reader that makes the expected numbers exact. Listings and scans
// are coroutines, so listInto and scanInto store the result or the error text in shared objects
// and set a done flag last, and the test spins on that flag before it reads the rest. The last two
// tests are a pair: the one that runs as root starts this same program again with fewer
// privileges, and that child does the scan and its checks.
std::shared_ptr<LocalDiskAdapter> makeDisk()
{
    return std::make_shared<LocalDiskAdapter>(QStringLiteral("localdisk"), QStringLiteral("Local disk"));
}

// Only the path varies between these nodes. The name stays "n", so an address that took anything
// from the name would fail the comparisons.
FileNodePtr nodeAt(const QString &path)
{
    return FileNode::create(QStringLiteral("n"), path, true, 0, {}, {}, {}, {});
}

TEST(LocalDiskAdapter, Identity)
{
    auto disk = makeDisk();
    EXPECT_EQ(disk->rcloneType(), QStringLiteral("local"));
    EXPECT_EQ(disk->remoteID(), QStringLiteral("localdisk"));
    EXPECT_EQ(disk->displayName(), QStringLiteral("Local disk"));
    EXPECT_EQ(disk->rcPort(), 5572);
    EXPECT_FALSE(disk->isServingWebConfig());
    EXPECT_TRUE(disk->isRcloneFamily());
    EXPECT_FALSE(disk->onPermissionError());
}

TEST(LocalDiskAdapter, WebURLIsTheFileURLOfTheNodePath)
{
    auto disk = makeDisk();
    EXPECT_EQ(disk->webURL(*nodeAt("/")), QUrl::fromLocalFile("/"));
    // An empty path means the root, a missing leading slash is added, and white space around the
    // path is dropped before the address is built.
    EXPECT_EQ(disk->webURL(*nodeAt("")), QUrl::fromLocalFile("/"));
    EXPECT_EQ(disk->webURL(*nodeAt("Users/anna")), QUrl::fromLocalFile("/Users/anna"));
    EXPECT_EQ(disk->webURL(*nodeAt("  /tmp\n")), QUrl::fromLocalFile("/tmp"));
    EXPECT_EQ(disk->webURL(*nodeAt("/home/My Docs")), QUrl::fromLocalFile("/home/My Docs"));
    // A name that is not UTF-8: the address carries the very bytes.
    const QUrl raw = *disk->webURL(*nodeAt(NativeFileName::toText("/data/caf\xe9")));
    // The byte 0xE9 alone is not valid UTF-8, so it has to come out as the single escape %E9.
    EXPECT_EQ(raw.toEncoded(), QByteArray("file:///data/caf%E9"));
}

TEST(LocalDiskAdapter, UsedBytesAreTotalMinusFree)
{
    auto disk = makeDisk();
    TempTree t;
    struct statvfs st;
    ASSERT_EQ(::statvfs(t.rootBytes().constData(), &st), 0);
    // statvfs counts both block fields in units of f_frsize, so that is the factor to use, not
    // f_bsize.
    const int64_t expected = int64_t(st.f_blocks - st.f_bfree) * int64_t(st.f_frsize);
    const auto used = disk->totalOccupiedBytesForScanPath(t.root());
    ASSERT_TRUE(used.has_value());
    // Other programs write to the disk meanwhile: allow a little drift.
    EXPECT_NEAR(double(*used), double(expected), 256.0 * 1024 * 1024);
    // Without its leading slash the path means the same.
    EXPECT_TRUE(disk->totalOccupiedBytesForScanPath(t.root().mid(1)).has_value());
    EXPECT_TRUE(disk->totalOccupiedBytesForScanPath(QStringLiteral("/")).has_value());
    // A path that cannot be measured gives no value instead of 0, so unknown usage cannot pass for
    // an empty disk.
    EXPECT_EQ(disk->totalOccupiedBytesForScanPath(t.root() + "/does/not/exist"), std::nullopt);
}

TEST(LocalDiskAdapter, UsedBytesCountTheReservedBlocksAsFree)
{
    // Free blocks include root's reserve, available ones do not: used is total
    // minus free, what df shows.
    struct Case {
        // The numbers stand for total, free and available blocks and the block size. In the first
        // case 1000 - 300 = 700 blocks are used; subtracting the 100 available ones would wrongly
        // give 900.
        LocalDiskAdapter::VolumeBlocks blocks;
        std::optional<int64_t> used;
    };
    // A wholly free volume gives a real 0, which is not the same as no value. In the last case
    // about 2^63 blocks of 2^12 bytes would be 2^75 bytes, more than int64_t holds.
    const Case cases[] = {
        {{1000, 300, 100, 4096}, int64_t(700) * 4096},
        {{1000, 1000, 900, 512}, 0},
        {{1000, 1001, 0, 4096}, std::nullopt},            // more free than there is
        {{1000, 10, 10, 0}, std::nullopt},                // no block size
        {{UINT64_MAX / 2, 0, 0, 4096}, std::nullopt},     // beyond 64-bit bytes
    };
    auto disk = makeDisk();
    for (const Case &c : cases) {
        QByteArray asked;
        // The reader refers to locals that last for one round, so it has to be replaced before the
        // adapter is asked again. The next round does so, and so does the line after the loop.
        disk->setVolumeBlocksReaderForTesting([&](const QByteArray &path) {
            asked = path;
            return std::optional<LocalDiskAdapter::VolumeBlocks>(c.blocks);
        });
        EXPECT_EQ(disk->totalOccupiedBytesForScanPath(QStringLiteral("data/photos")), c.used) << c.blocks.freeBlocks;
        // The leading slash is added before the reader is called, so a reader can rely on an
        // absolute path.
        EXPECT_EQ(asked, QByteArray("/data/photos"));
    }
    disk->setVolumeBlocksReaderForTesting([](const QByteArray &) { return std::nullopt; });
    EXPECT_EQ(disk->totalOccupiedBytesForScanPath(QStringLiteral("/")), std::nullopt);
}

// The parameters are taken by value because the coroutine can be suspended after the caller's
// expression has ended, when references would dangle. The shared results also stay valid if the
// caller stops waiting.
QCoro::Task<void> listInto(std::shared_ptr<LocalDiskAdapter> disk, QString path,
                           std::shared_ptr<std::vector<FileNodePtr>> out, std::shared_ptr<std::string> error,
                           std::shared_ptr<bool> done)
{
    // system_error derives from std::exception, so it must be caught first or the error number
    // would be lost.
    try {
        *out = co_await disk->listDirectory(path, {});
    } catch (const std::system_error &e) {
        *error = "system_error:" + std::to_string(e.code().value());
    } catch (const std::exception &e) {
        *error = e.what();
    }
    *done = true;
}

struct Listing {
    std::vector<FileNodePtr> nodes;
    std::string error;
};

// Makes a plain call out of the coroutine. A timeout is recorded with EXPECT because ASSERT cannot
// be used in a function that returns a value, so the caller still gets a Listing, whatever it
// holds by then.
Listing list(const std::shared_ptr<LocalDiskAdapter> &disk, const QString &path)
{
    auto out = std::make_shared<std::vector<FileNodePtr>>();
    auto error = std::make_shared<std::string>();
    auto done = std::make_shared<bool>(false);
    // A QCoro task starts at once and goes on after its Task object is dropped, so ignoring the
    // return value does not cancel the listing.
    listInto(disk, path, out, error, done);
    EXPECT_TRUE(test::spinUntil([&] { return *done; }));
    return {*out, *error};
}

TEST(LocalDiskAdapter, ListDirectoryGivesNewUnlinkedNodes)
{
    TempTree t;
    t.dir("sub");
    t.file("b.txt", 100);
    t.file("a.txt", 10);
    auto disk = makeDisk();
    const Listing l = list(disk, QStringLiteral("  ") + t.root() + QStringLiteral("\n"));
    ASSERT_TRUE(l.error.empty()) << l.error;
    ASSERT_EQ(l.nodes.size(), 3u);
    // The entries were made in the order sub, b.txt, a.txt, so finding a.txt first shows that the
    // listing is sorted by name.
    EXPECT_EQ(l.nodes[0]->name(), QStringLiteral("a.txt"));
    EXPECT_EQ(l.nodes[0]->path(), t.root() + "/a.txt");
    // The expected size is the space allocated on disk, not the 10 bytes written.
    EXPECT_EQ(l.nodes[0]->size(), t.allocated("a.txt"));
    EXPECT_EQ(l.nodes[0]->mimeType(), std::optional<QString>(QStringLiteral("text/plain")));
    EXPECT_EQ(l.nodes[2]->name(), QStringLiteral("sub"));
    EXPECT_TRUE(l.nodes[2]->isDirectory());
    // One level is read and nothing is linked: even the folder has no children yet, and generation
    // 0 marks nodes that no scan has stamped.
    for (const FileNodePtr &n : l.nodes) {
        EXPECT_EQ(n->parent(), nullptr);
        EXPECT_EQ(n->scanGeneration(), 0);
        EXPECT_TRUE(n->children().empty());
    }
    EXPECT_EQ(list(disk, t.root() + "/missing").error, "system_error:" + std::to_string(ENOENT));
}

TEST(LocalDiskAdapter, ListingTheRootGivesSlashNamePaths)
{
    auto r = std::make_shared<FakeReader>();
    r->folders["/"] = {{fakeFolder("Users"), fakeFile("vmlinuz", 1)}};
    r->folders["/Users"] = {{fakeFolder("anna")}};
    auto disk = makeDisk();
    disk->setScanTuningForTesting({r, {}, {}, 0, {}});
    const Listing root = list(disk, QString());
    ASSERT_EQ(root.nodes.size(), 2u);
    // The root path already ends in a slash, so joining must not add another and give "//Users".
    // One level down the slash is needed.
    EXPECT_EQ(root.nodes[0]->path(), QStringLiteral("/Users"));
    EXPECT_EQ(root.nodes[1]->path(), QStringLiteral("/vmlinuz"));
    const Listing users = list(disk, QStringLiteral("/Users"));
    ASSERT_EQ(users.nodes.size(), 1u);
    EXPECT_EQ(users.nodes[0]->path(), QStringLiteral("/Users/anna"));
}

// Any exception leaves the root null and its text in the outcome, and done is set either way, so a
// failed scan ends the wait as well.
QCoro::Task<void> scanInto(std::shared_ptr<LocalDiskAdapter> disk, ScanRequest request, CancellationToken token,
                           std::shared_ptr<test::ScanOutcome> out)
{
    try {
        out->root = co_await disk->scan(std::move(request), token);
    } catch (const std::exception &e) {
        out->error = e.what();
    }
    out->done = true;
}

// The callbacks share ownership of the outcome that scanInto fills, so a late report still has
// somewhere valid to go.
ScanRequest requestFor(const QString &path, const std::shared_ptr<test::ScanOutcome> &o)
{
    ScanRequest req;
    req.path = path;
    // This number comes back as the scanGeneration of the scanned nodes; being other than 0, it
    // tells them from merely listed ones.
    req.scanSession = 4;
    req.progress = [o](const ScanProgress &p) {
        std::lock_guard lock(o->mutex);
        o->progress.push_back(p);
    };
    req.partialStructure = [o](const FileNodePtr &root) { o->partials.push_back(root); };
    return req;
}

TEST(LocalDiskAdapter, ABlankPathScansTheWholeDisk)
{
    for (const QString &path : {QString(), QStringLiteral(" \n\t ")}) {
        auto r = std::make_shared<FakeReader>();
        r->folders["/"] = {{fakeFolder("Users"), fakeFile("f", 3)}};
        r->folders["/Users"] = {{fakeFile("g", 4)}};
        auto disk = makeDisk();
        disk->setScanTuningForTesting({r, {}, {}, 4, 5ms});
        auto o = std::make_shared<test::ScanOutcome>();
        scanInto(disk, requestFor(path, o), {}, o);
        ASSERT_TRUE(test::spinUntil([&] { return o->done; }));
        ASSERT_TRUE(o->root);
        EXPECT_EQ(o->root->path(), QStringLiteral("/"));
        // The path "/" has no last part to use as a name, so the root takes the display name of
        // the disk.
        EXPECT_EQ(o->root->name(), QStringLiteral("Local disk"));
        EXPECT_EQ(o->root->scanGeneration(), 4);
        EXPECT_EQ(o->root->size(), 7);
        EXPECT_EQ(o->progress.front().stage, ScanStage::listing(QStringLiteral("localdisk:/")));
        // Two files, one folder (the root itself is not counted) and 3 + 4 = 7 bytes.
        EXPECT_EQ(o->progress.back(), (ScanProgress{ScanStage::complete(), 2, 1, 7}));
    }
}

TEST(LocalDiskAdapter, ThePermissionCallbackIsReadWhenTheScanStarts)
{
    auto r = std::make_shared<FakeReader>();
    r->folders["/d"] = {{fakeFolder("locked"), fakeFolder("slow")}};
    // The second member is the error number with which reading the folder fails.
    r->folders["/d/locked"] = {{}, EACCES};
    r->folders["/d/slow"] = {{}, EACCES};
    r->hold("/d/slow");
    auto disk = makeDisk();
    disk->setScanTuningForTesting({r, {}, 60s, 4, 5ms});
    std::atomic<int> first{0}, second{0};
    disk->setOnPermissionError([&] { ++first; });
    auto o = std::make_shared<test::ScanOutcome>();
    scanInto(disk, requestFor(QStringLiteral("/d"), o), {}, o);
    // The scan is now inside the held read, so the error of "slow" is certain to come after the
    // callback is swapped.
    ASSERT_TRUE(r->waitForRead("/d/slow"));
    disk->setOnPermissionError([&] { ++second; }); // for later scans
    r->release("/d/slow");
    ASSERT_TRUE(test::spinUntil([&] { return o->done; }));
    // Both errors reach the first callback. Looking the callback up at the time of each error
    // would have counted "slow" in the second.
    EXPECT_EQ(first.load(), 2);
    EXPECT_EQ(second.load(), 0);
}

// --- A folder a user without privileges cannot read ------------------------------------

constexpr const char *kChildScanPath = "MT_TEST_UNPRIVILEGED_SCAN_PATH";

// Runs in a child process started with the privileges of "nobody" by the test
// below; on its own (without the variable) it does nothing.
TEST(LocalDiskAdapterUnprivileged, ChildScan)
{
    const QByteArray path = qgetenv(kChildScanPath);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of ScanAsNobody";
    // Root may read a folder whatever its mode, so a child still running as root would prove
    // nothing.
    ASSERT_NE(::geteuid(), 0u);
    auto disk = makeDisk();
    std::atomic<int> advisories{0};
    disk->setOnPermissionError([&] { ++advisories; });
    // The capture has to be in place before the scan starts, or an early skip line could be
    // missed.
    ScanLogCapture log;
    auto o = std::make_shared<test::ScanOutcome>();
    scanInto(disk, requestFor(QString::fromUtf8(path), o), {}, o);
    ASSERT_TRUE(test::spinUntil([&] { return o->done; }));
    ASSERT_TRUE(o->root);
    // The log shows paths without their leading slash.
    const QString tail = QString::fromUtf8(path).mid(1);
    EXPECT_EQ(log.linesStartingWith("skip "),
              QStringList({QStringLiteral("skip ") + tail + QStringLiteral("/secret: Permission denied")}));
    EXPECT_EQ(advisories.load(), 1);
    // An unreadable folder stays in the tree with no children and does not fail the scan; its
    // sibling is still read.
    EXPECT_TRUE(childNamed(o->root, "secret")->children().empty());
    EXPECT_EQ(childNamed(o->root, "open")->children().size(), 1u);
}

// Privileges are dropped in a child process, so this one stays root for the tests that follow.
TEST(LocalDiskAdapterUnprivileged, ScanAsNobody)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to drop privileges";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is not installed";
    TempTree t;
    ASSERT_EQ(::chmod(t.rootBytes().constData(), 0755), 0); // nobody may enter the tree ...
    t.dir("open");
    t.file("open/readable", 10);
    t.dir("secret");
    t.file("secret/hidden", 10);
    t.lock("secret"); // ... but not this folder (root's, 0700)

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildScanPath), t.root());
    child.setProcessEnvironment(env);
    child.setStandardInputFile(QProcess::nullDevice());
    // Clearing the groups matters because root's supplementary groups would otherwise stay with
    // the child. The filter keeps the child to the one test.
    child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=LocalDiskAdapterUnprivileged.ChildScan")});
    // This also fails if the child never started.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough, since a skipped test also gives it. A skipped run reports 0
    // tests passed, so this line shows that the scan really ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
} // namespace mt
