// The concurrent walk: trees on disk and invented ones, links, special files,
// failures, the time limit, the concurrency gate, partial trees, packages,
// rescans, cancel and a scan taken over by a newer one.
#include "LocalTestSupport.h"

#include "local/LocalScanWalk.h"
#include "tree/NameCollation.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace mt {
namespace {

using namespace std::chrono_literals;
using test::FakeReader;
using test::ScanLogCapture;
using test::TempTree;
using test::childNamed;
using test::childNames;
using test::fakeFile;
using test::fakeFolder;
using test::fakePackage;
using test::runWalk;
using test::walkConfig;
using test::expectFinished;

// What an independent count of a tree on disk gives, by the scanner's rules:
// files (links included) count their own allocated bytes, folders 0, a link
// to a folder counts as a folder.
struct DiskCount {
    int64_t files = 0;
    // The folder the count starts from is not included, in line with the walk's own reports: a
    // root that holds one subfolder gives 1.
    int64_t folders = 0;
    int64_t bytes = 0;
};

// Keeps the folders still to visit on its own stack, and returns sums alone, so the order of
// visits does not matter. It knows nothing of packages and would count their contents as ordinary
// items, so compare it with a walk just on trees without them. A folder that cannot be opened
// makes the directory iterator throw, which fails the test instead of giving a short count.
DiskCount countOnDisk(const QByteArray &root)
{
    DiskCount c;
    std::vector<QByteArray> stack{root};
    while (!stack.empty()) {
        const QByteArray dir = stack.back();
        stack.pop_back();
        for (const auto &e : std::filesystem::directory_iterator(std::string(dir.constData()))) {
            const std::string p = e.path().string();
            struct stat st;
            // lstat describes a link itself and not its target, which the link check further down
            // depends on. An entry that has gone since it was listed is left out of the count.
            if (::lstat(p.c_str(), &st) != 0)
                continue;
            const std::string name = e.path().filename().string();
            // These two names are left out of the walk's tree as well. Without this the expected
            // totals would be one file too high for the .DS_Store that the disk test creates.
            if (name == ".DS_Store" || name == "Thumbs.db")
                continue;
            // A folder adds to the folder count and to the stack but gives no bytes, although it
            // may well occupy blocks of its own.
            if (S_ISDIR(st.st_mode)) {
                ++c.folders;
                stack.push_back(QByteArray(p.c_str()));
                continue;
            }
            struct stat target;
            // The second call follows the link. It fails for a dangling link and for one that
            // points to itself, so both fall through and count as files, as does a link to a file.
            if (S_ISLNK(st.st_mode) && ::stat(p.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
                ++c.folders; // its contents are counted where they lie in the tree
                continue;
            }
            ++c.files;
            // st_blocks is in units of 512 bytes whatever the block size of the file system, so 8
            // blocks give 4096 bytes. Holes in a sparse file add nothing, and a file with two hard
            // links in the tree is added twice.
            c.bytes += int64_t(st.st_blocks) * 512;
        }
    }
    return c;
}

// Needs at least one report, since back() on an empty vector is undefined. It takes no lock and
// returns a reference into the vector, so call it once the walk is done and no report can still be
// appended.
const ScanProgress &lastReport(const test::ScanOutcome &o)
{
    return o.progress.back();
}

// --- Trees on disk --------------------------------------------------------------------

TEST(LocalScanWalk, ScansATreeOnDiskWithTheSizeRules)
{
    // Seven files should be counted here (a.txt, b.txt, z, top.bin, sparse.img, top-link.bin and
    // pipe) and four folders (docs, deep, deeper and empty).
    TempTree t;
    t.dir("docs");
    t.file("docs/a.txt", 5000);
    t.file("docs/b.txt", 100);
    t.dir("docs/deep");
    t.dir("docs/deep/deeper");
    t.file("docs/deep/deeper/z", 70000);
    t.dir("empty");
    t.file("top.bin", 12345);
    // The apparent size of 4 MiB is far above what is allocated, so a walk that added up file
    // lengths would miss the expected bytes.
    t.sparse("sparse.img", 4 * 1024 * 1024);
    t.hardlink("top.bin", "top-link.bin");
    t.fifo("pipe");
    t.file(".DS_Store", 10);

    auto o = runWalk(walkConfig(t.root()));
    ASSERT_TRUE(o->root);
    // Counted after the walk from the same unchanged tree, so the two totals can be compared
    // exactly without writing down block sizes that differ between file systems.
    const DiskCount expected = countOnDisk(t.rootBytes());
    const ScanProgress &last = lastReport(*o);
    EXPECT_EQ(last.stage, ScanStage::complete());
    EXPECT_EQ(last.filesScanned, expected.files);
    EXPECT_EQ(last.foldersScanned, expected.folders);
    EXPECT_EQ(last.bytesAccountedFor, expected.bytes);
    EXPECT_EQ(o->root->size(), expected.bytes);
    // The root carries a fixed label and not the last part of its path. The path itself stays the
    // real one, which the children's paths are built on.
    EXPECT_EQ(o->root->name(), QStringLiteral("Local disk"));
    EXPECT_EQ(o->root->path(), t.root());
    expectFinished(o->root, 1);

    const FileNodePtr docs = childNamed(o->root, "docs");
    ASSERT_TRUE(docs);
    EXPECT_TRUE(docs->isDirectory());
    EXPECT_EQ(docs->path(), t.root() + "/docs");
    EXPECT_EQ(childNamed(docs, "a.txt")->mimeType(), std::optional<QString>(QStringLiteral("text/plain")));
    // Both names of the hard-linked file carry its full size. The root's total therefore includes
    // those blocks twice, just as the independent count does.
    EXPECT_EQ(childNamed(o->root, "top-link.bin")->size(), childNamed(o->root, "top.bin")->size());
    EXPECT_EQ(childNamed(o->root, "sparse.img")->size(), t.allocated("sparse.img"));
    EXPECT_EQ(childNamed(o->root, "pipe")->size(), 0);
    EXPECT_FALSE(childNamed(o->root, ".DS_Store"));
    EXPECT_EQ(childNamed(o->root, "empty")->size(), 0);
}

TEST(LocalScanWalk, TwoListingReportsPerFolderAndLabelsFromTheTail)
{
    TempTree t;
    t.dir("a");
    t.dir("a/b");
    t.file("a/b/f", 10);
    auto o = runWalk(walkConfig(t.root()));
    // Labels drop the leading slash, so /tmp/x is reported as local:tmp/x. The scan of the whole
    // disk is the exception, tested further down.
    const QString tail = t.root().mid(1);
    std::map<QString, int> reports;
    for (const ScanProgress &p : o->progress)
        if (p.stage.kind == ScanStage::Kind::Listing)
            ++reports[p.stage.path];
    // operator[] adds a missing label with the value 0, so a folder that was never reported fails
    // here with 0 against 2.
    EXPECT_EQ(reports[QStringLiteral("local:") + tail], 2);
    EXPECT_EQ(reports[QStringLiteral("local:") + tail + "/a"], 2);
    EXPECT_EQ(reports[QStringLiteral("local:") + tail + "/a/b"], 2);
    // With the three labels above accounted for, a size of 3 shows that no report used some other
    // label, such as one for the file f.
    EXPECT_EQ(reports.size(), 3u);
    // The first report comes before anything is counted; the last is complete.
    EXPECT_EQ(o->progress.front(), (ScanProgress{ScanStage::listing(QStringLiteral("local:") + tail), 0, 0, 0}));
    // One file and two folders: a and a/b count, the root does not.
    EXPECT_EQ(o->progress.back(), (ScanProgress{ScanStage::complete(), 1, 2, t.allocated("a/b/f")}));
    int completes = 0;
    for (const ScanProgress &p : o->progress)
        completes += p.stage.kind == ScanStage::Kind::Complete;
    // That the last report is the complete one does not rule out an earlier one, so they are
    // counted: listeners may take the first as the end of the scan.
    EXPECT_EQ(completes, 1);
}

TEST(LocalScanWalk, SymbolicLinks)
{
    TempTree outside;
    outside.dir("shared");
    outside.file("shared/outside-file", 9000);
    TempTree t;
    t.dir("real");
    t.file("real/inner", 3000);
    t.dir("real/sub");
    // A relative target is resolved from the folder that holds the link, real/sub, so ".." means
    // real. Following it without a check for folders already met would never end.
    t.symlink("..", "real/sub/up");              // back to an ancestor
    t.symlink(t.path("real"), "also-real");     // the same folder under another name
    t.symlink(outside.path("shared"), "ext");   // outside the tree: walked
    t.symlink("real/inner", "file-link");
    t.symlink("nowhere", "broken");
    // Resolving this link fails with a loop error, so it has to be treated like the broken one and
    // stay a file.
    t.symlink("self", "self");

    auto o = runWalk(walkConfig(t.root()));
    expectFinished(o->root, 1);
    const FileNodePtr real = childNamed(o->root, "real");
    const FileNodePtr alsoReal = childNamed(o->root, "also-real");
    ASSERT_TRUE(real && alsoReal);
    EXPECT_TRUE(alsoReal->isDirectory());
    // The folder is read once: under one of its two names it stays empty.
    EXPECT_TRUE(real->children().empty() != alsoReal->children().empty());
    // real and also-real are separate subtrees of the root and may run at the same time, so the
    // test does not assume which of them gets to read the folder. It goes on with the one that has
    // children.
    const FileNodePtr readOne = real->children().empty() ? alsoReal : real;
    const FileNodePtr up = childNamed(childNamed(readOne, "sub"), "up");
    ASSERT_TRUE(up);
    EXPECT_TRUE(up->isDirectory());
    // By the time the walk gets to this link the folder it leads to has been taken, so the node is
    // a folder without children and without size.
    EXPECT_TRUE(up->children().empty());
    EXPECT_EQ(up->size(), 0);
    // The outside folder's contents appear, and count, under the link's name.
    const FileNodePtr ext = childNamed(o->root, "ext");
    ASSERT_TRUE(childNamed(ext, "outside-file"));
    EXPECT_EQ(childNamed(ext, "outside-file")->size(), outside.allocated("shared/outside-file"));
    for (const char *name : {"file-link", "broken", "self"}) {
        const FileNodePtr n = childNamed(o->root, name);
        ASSERT_TRUE(n) << name;
        EXPECT_FALSE(n->isDirectory()) << name;
        EXPECT_EQ(n->size(), t.allocated(name)) << name;
    }
    // inner is added once although two names lead to it. The links to folders (also-real, ext and
    // up) add nothing of their own, while the three links that count as files add their own
    // allocation.
    EXPECT_EQ(o->root->size(), t.allocated("real/inner") + outside.allocated("shared/outside-file")
                                   + t.allocated("file-link") + t.allocated("broken") + t.allocated("self"));
    // A folder left empty because it was met before and a link that leads nowhere are normal
    // results, not read failures.
    EXPECT_EQ(o->permissionErrors.load(), 0);
}

TEST(LocalScanWalk, NamesInUnicodeAndInvalidUtf8)
{
    TempTree t;
    t.dir("caf\xc3\xa9");
    t.file("caf\xc3\xa9/\xe2\x82\xac-price", 10);
    // The bytes e9 ff are not valid UTF-8, so the name has no direct text form. The test needs a
    // file system that accepts such bytes in names, as the usual Linux ones do.
    t.dir("raw-\xe9\xff");
    t.file("raw-\xe9\xff/inside-\x80", 10);
    auto o = runWalk(walkConfig(t.root()));
    expectFinished(o->root, 1);
    const FileNodePtr cafe = childNamed(o->root, QStringLiteral("caf\u00e9"));
    ASSERT_TRUE(cafe);
    EXPECT_TRUE(childNamed(cafe, QStringLiteral("\u20ac-price")));
    // The expected text comes from the conversion itself, so the test does not fix how invalid
    // bytes look as text. What it does fix is that the text leads back to the same bytes.
    const QString rawName = NativeFileName::toText("raw-\xe9\xff");
    const FileNodePtr raw = childNamed(o->root, rawName);
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->children().size(), 1u);
    // The node's path leads back to the file.
    const QByteArray bytes = NativeFileName::toBytes(raw->children()[0]->path());
    EXPECT_EQ(bytes, t.path("raw-\xe9\xff/inside-\x80"));
    struct stat st;
    // Comparing the bytes is not enough for a user who wants to open the file, so the system is
    // asked to find it by the converted path.
    EXPECT_EQ(::lstat(bytes.constData(), &st), 0);
}

TEST(LocalScanWalk, AFolderThatVanishesIsSkippedAndTheScanGoesOn)
{
    TempTree t;
    t.dir("keep");
    t.file("keep/f", 10);
    t.dir("gone");
    t.file("gone/f", 10);
    // A reader that reads the disk, but removes "gone" right after listing the
    // root, before the walk reaches it.
    struct VanishingReader : DirectoryReader {
        PosixDirectoryReader real;
        QByteArray root;
        QByteArray gone;
        std::vector<DirEntry> readEntries(const QByteArray &path) override
        {
            // The listing is taken before the removal, so it still names "gone". Removing first
            // would give a listing without it, and the failing read would never happen.
            auto entries = real.readEntries(path);
            // The walk learns of "gone" from the listing returned below, so the removal is
            // finished before any read of that folder can be asked for. No timing is involved.
            if (path == root)
                std::filesystem::remove_all(std::string(gone.constData()));
            return entries;
        }
        int64_t packageTotalSize(const QByteArray &p) override { return real.packageTotalSize(p); }
    };
    auto vanishing = std::make_shared<VanishingReader>();
    vanishing->root = t.rootBytes();
    vanishing->gone = t.path("gone");
    ScanLogCapture log;
    auto config = walkConfig(t.root());
    config.reader = vanishing;
    auto o = runWalk(std::move(config));
    expectFinished(o->root, 1);
    // The node stays in the tree because the root's listing named it. It just has no children.
    const FileNodePtr gone = childNamed(o->root, "gone");
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->children().empty());
    EXPECT_EQ(childNamed(o->root, "keep")->children().size(), 1u);
    const QString tail = t.root().mid(1);
    EXPECT_EQ(log.linesStartingWith("skip "),
              QStringList({QStringLiteral("skip ") + tail + "/gone: No such file or directory"}));
    // The callback is raised for this missing folder too, so its count covers more than refused
    // access.
    EXPECT_EQ(o->permissionErrors.load(), 1);
}

// --- Invented trees -----------------------------------------------------------------------

std::shared_ptr<FakeReader> fakeTree()
{
    // The sizes add up to 22: 10 for a, and 5 and 7 inside b. Folder c is there to be read
    // successfully and found empty, which is different from a folder that fails.
    auto r = std::make_shared<FakeReader>();
    r->folders["/data"] = {{fakeFile("a", 10), fakeFolder("b"), fakeFolder("c")}};
    r->folders["/data/b"] = {{fakeFile("x", 5), fakeFile("y", 7)}};
    r->folders["/data/c"] = {{}};
    return r;
}

TEST(LocalScanWalk, TheWholeDisk)
{
    {
        auto r = std::make_shared<FakeReader>();
        r->folders["/"] = {{fakeFolder("Users"), fakeFile("f", 3)}};
        r->folders["/Users"] = {{fakeFile("g", 4)}};
        ScanLogCapture log;
        auto config = walkConfig(QStringLiteral("/"));
        config.reader = r;
        auto o = runWalk(std::move(config));
        EXPECT_EQ(o->root->path(), QStringLiteral("/"));
        EXPECT_EQ(o->root->name(), QStringLiteral("Local disk"));
        // Joining a name to the root "/" must not give "//Users". The child of Users checks the
        // ordinary join one level further down.
        EXPECT_EQ(childNamed(o->root, "Users")->path(), QStringLiteral("/Users"));
        EXPECT_EQ(childNamed(childNamed(o->root, "Users"), "g")->path(), QStringLiteral("/Users/g"));
        // Here the slash is kept, as without it the root's label would be empty. The folders below
        // keep theirs as well: local:/Users, where a scan of /data would report local:data/b.
        EXPECT_EQ(o->progress.front().stage, ScanStage::listing(QStringLiteral("local:/")));
        bool sawChild = false;
        for (const ScanProgress &p : o->progress)
            sawChild |= p.stage == ScanStage::listing(QStringLiteral("local:/Users"));
        EXPECT_TRUE(sawChild);
        // The first merged folder always flushes; the root's line names "/".
        const QStringList flushes = log.linesStartingWith("flush dir=");
        // Guards the index into the list on the next line.
        ASSERT_FALSE(flushes.isEmpty());
        EXPECT_TRUE(flushes[0].startsWith("flush dir=/ children=2 rootChildren=2 ")) << flushes[0].toStdString();
        EXPECT_TRUE(flushes[0].endsWith("ms"));
        // Two folders are read but one partial tree is handed out: the second comes too soon after
        // the first for another flush.
        EXPECT_EQ(o->partials.size(), 1u);
        EXPECT_EQ(o->partials[0], o->root);
    }
}

TEST(LocalScanWalk, WithoutAPartialCallbackNothingIsFlushed)
{
    auto config = walkConfig(QStringLiteral("/data"));
    config.reader = fakeTree();
    ScanLogCapture log;
    auto o = std::make_shared<test::ScanOutcome>();
    // Progress is recorded by hand because recordInto would also set the partial-tree callback,
    // and this test is about a walk that has none.
    config.progress = [o](const ScanProgress &p) {
        std::lock_guard lock(o->mutex);
        o->progress.push_back(p);
    };
    test::runWalkInto(std::move(config), {}, o);
    ASSERT_TRUE(test::spinUntil([&] { return o->done; }));
    EXPECT_TRUE(log.linesStartingWith("flush").isEmpty());
    // The result is still complete (10 + 5 + 7): partial trees are an extra for the viewer, and
    // the final tree does not depend on them.
    EXPECT_EQ(o->root->size(), 22);
    expectFinished(o->root, 1);
}

TEST(LocalScanWalk, PermissionFailuresRaiseTheCallbackOutsideTheQuietLocations)
{
    auto r = std::make_shared<FakeReader>();
    r->folders["/"] = {{fakeFolder("System"), fakeFolder("Users"), fakeFolder("private"), fakeFolder("var")}};
    r->folders["/System"] = {{fakeFolder("Volumes")}};
    r->folders["/System/Volumes"] = {{fakeFolder("VM"), fakeFolder("Update")}};
    r->folders["/System/Volumes/VM"] = {{}, EACCES};
    // EPERM is tested next to EACCES because the system may refuse a folder with either. Both give
    // a skip line with the system's own text.
    r->folders["/System/Volumes/Update"] = {{}, EPERM};
    r->folders["/private"] = {{fakeFolder("var")}};
    r->folders["/private/var"] = {{fakeFolder("db"), fakeFolder("root")}};
    r->folders["/private/var/db"] = {{}, EACCES};
    r->folders["/private/var/root"] = {{}, EACCES};
    r->folders["/var"] = {{fakeFolder("db")}};
    r->folders["/var/db"] = {{}, EACCES};
    r->folders["/Users"] = {{fakeFolder("anna")}};
    r->folders["/Users/anna"] = {{fakeFolder("Library")}};
    r->folders["/Users/anna/Library"] = {{fakeFolder("Mail")}};
    r->folders["/Users/anna/Library/Mail"] = {{}, EACCES};
    ScanLogCapture log;
    auto config = walkConfig(QStringLiteral("/"));
    config.reader = r;
    auto o = runWalk(std::move(config));
    QStringList skips = log.linesStartingWith("skip ");
    // Sibling subtrees run at the same time, so the order of the log lines varies. They are sorted
    // before they are compared.
    skips.sort();
    // All six failures are logged, the quiet ones too. The quiet locations affect the callback and
    // not the log.
    EXPECT_EQ(skips, QStringList({"skip /System/Volumes/Update: Operation not permitted",
                                  "skip /System/Volumes/VM: Permission denied",
                                  "skip /Users/anna/Library/Mail: Permission denied",
                                  "skip /private/var/db: Permission denied",
                                  "skip /private/var/root: Permission denied",
                                  "skip /var/db: Permission denied"}));
    // /var/db (reached by another name) and Mail raise it; the system places do not.
    EXPECT_EQ(o->permissionErrors.load(), 2);
    expectFinished(o->root, 1);
}

TEST(LocalScanWalk, AnUnreadableRoot)
{
    auto r = std::make_shared<FakeReader>();
    r->folders["/"] = {{}, EACCES};
    ScanLogCapture log;
    auto config = walkConfig(QStringLiteral("/"));
    config.reader = r;
    // A root that cannot be read does not make the scan fail: it still ends with a root node, a
    // complete report of zeros and one call of the callback.
    auto o = runWalk(std::move(config));
    EXPECT_EQ(log.linesStartingWith("skip "), QStringList({"skip /: Permission denied"}));
    EXPECT_TRUE(o->root->children().empty());
    EXPECT_EQ(o->root->size(), 0);
    EXPECT_EQ(o->progress.back(), (ScanProgress{ScanStage::complete(), 0, 0, 0}));
    EXPECT_EQ(o->permissionErrors.load(), 1);
}

TEST(LocalScanWalk, AReadPastTheTimeLimitIsGivenUpWithoutWaitingForIt)
{
    auto r = fakeTree();
    r->hold("/data/b"); // a read that hangs like a stalled network mount
    ScanLogCapture log;
    auto config = walkConfig(QStringLiteral("/data"));
    config.reader = r;
    // Set to four seconds to agree with the wording of the log line. That wording does not follow
    // this setting: scans with other limits log the same text.
    config.readTimeLimit = 4s;
    QElapsedTimer timer;
    timer.start();
    auto o = runWalk(std::move(config));
    const qint64 elapsed = timer.elapsed();
    // The walk returned while the read was still stuck.
    EXPECT_EQ(r->inFlightUnder("/data"), 1);
    // Allows 100 ms below the limit for differences between clocks and timers. A much shorter time
    // would mean that the read was given up early.
    EXPECT_GE(elapsed, 3900);
    EXPECT_EQ(log.linesStartingWith("timeout "), QStringList({"timeout data/b: readEntries took >4s, skipping"}));
    EXPECT_EQ(o->permissionErrors.load(), 1);
    EXPECT_TRUE(childNamed(o->root, "b")->children().empty());
    // Just file a is counted. The 12 bytes in b are missing because its listing never arrived in
    // time.
    EXPECT_EQ(o->root->size(), 10);
    expectFinished(o->root, 1);
    r->release("/data/b"); // its late answer is dropped
}

TEST(LocalScanWalk, AtMostFourSubtreesOfAFolderRunAtOnceSubfoldersBeforePackages)
{
    auto r = std::make_shared<FakeReader>();
    std::vector<DirEntry> entries;
    // Listed first on purpose: the package must still be started last, so the order cannot simply
    // be that of the listing.
    entries.push_back(fakePackage("Pack.app"));
    for (int i = 0; i < 10; ++i)
        entries.push_back(fakeFolder(QStringLiteral("sub%1").arg(i)));
    r->folders["/w"] = {entries};
    for (int i = 0; i < 10; ++i) {
        const QByteArray p = "/w/sub" + QByteArray::number(i);
        r->folders[p] = {{fakeFile("f", 1)}};
        // A held read keeps its subtree running, so the number of reads in flight shows how many
        // subtrees have been let through.
        r->hold(p);
    }
    r->packageSizes["/w/Pack.app"] = 4096;
    auto config = walkConfig(QStringLiteral("/w"));
    config.reader = r;
    // With far more threads than four, the limit seen below has to come from the gate and not from
    // a lack of workers.
    config.threadCount = 16;
    auto o = std::make_shared<test::ScanOutcome>();
    test::recordInto(config, o);
    test::runWalkInto(std::move(config), {}, o);

    ASSERT_TRUE(r->waitForRead("/w/sub3"));
    std::this_thread::sleep_for(50ms); // room for a fifth read, which must not come
    EXPECT_EQ(r->inFlightUnder("/w"), 4);
    EXPECT_FALSE(r->waitForRead("/w/sub4", 10ms));
    // Each time one ends, the next one in name order starts.
    for (int i = 0; i < 6; ++i) {
        // Letting sub0 go admits sub4 but not sub5, and so on up to sub5, which admits sub9. In
        // that last round the check for one more asks for sub10, which does not exist and so is
        // never read.
        r->release("/w/sub" + QByteArray::number(i));
        ASSERT_TRUE(r->waitForRead("/w/sub" + QByteArray::number(i + 4)));
        EXPECT_FALSE(r->waitForRead("/w/sub" + QByteArray::number(i + 5), 10ms));
        // The package has been waiting since the listing came in, but subfolders that free a place
        // are followed by other subfolders as long as there are some.
        EXPECT_TRUE(r->packageReads().empty());
    }
    for (int i = 6; i < 10; ++i)
        r->release("/w/sub" + QByteArray::number(i));
    ASSERT_TRUE(test::spinUntil([&] { return o->done; }));
    // The peak over the whole run, which also catches a short excess between the checks in the
    // loop.
    EXPECT_EQ(r->maxInFlightUnder("/w"), 4);
    EXPECT_EQ(r->reads().size(), 11u);
    // The package is measured after every subfolder was started.
    ASSERT_EQ(r->packageReads(), std::vector<QByteArray>({"/w/Pack.app"}));
    // The 11 reads are /w and its ten subfolders. All were issued before the package was measured,
    // so it came last in the queue.
    EXPECT_EQ(r->readsBeforePackage()[0], 11);
    const FileNodePtr pack = childNamed(o->root, "Pack.app");
    EXPECT_EQ(pack->size(), 4096);
    EXPECT_TRUE(pack->children().empty());
    EXPECT_EQ(o->root->size(), 4096 + 10);
    // The package counts as a folder, which makes 11 with the ten subfolders, but it is not one of
    // the 10 files.
    EXPECT_EQ(o->progress.back(), (ScanProgress{ScanStage::complete(), 10, 11, 4096 + 10}));
    expectFinished(o->root, 1);
}

TEST(LocalScanWalk, PackageContentsCountTowardsTheBytesButNotTheItems)
{
    TempTree t;
    t.dir("Tool.app");
    t.dir("Tool.app/Contents");
    t.file("Tool.app/Contents/binary", 8192);
    t.file("Tool.app/.hidden", 4096);
    t.file("plain", 100);
    auto config = walkConfig(t.root());
    // The predicate decides by path what a package is, so an ordinary folder with this ending can
    // stand in for a bundle on any platform.
    config.reader = std::make_shared<PosixDirectoryReader>([](const QByteArray &p) { return p.endsWith(".app"); });
    auto o = runWalk(std::move(config));
    const FileNodePtr pack = childNamed(o->root, "Tool.app");
    ASSERT_TRUE(pack);
    EXPECT_TRUE(pack->children().empty());
    // The 4096 bytes of .hidden are not in the expected size: hidden entries inside a package are
    // left out of its measurement.
    EXPECT_EQ(pack->size(), t.allocated("Tool.app/Contents/binary"));
    // One file (plain) and one folder (Tool.app). Neither Contents nor binary is counted as an
    // item, although binary's bytes are in the total.
    EXPECT_EQ(o->progress.back(), (ScanProgress{ScanStage::complete(), 1, 1,
                                                 t.allocated("plain") + t.allocated("Tool.app/Contents/binary")}));
    expectFinished(o->root, 1);
}

TEST(LocalScanWalk, PseudoFileSystemsAreNotDescended)
{
    ScanLogCapture log;
    // Here the root itself is the pseudo file system, using the /proc of the running Linux system.
    // The second half covers one that is met below an ordinary root.
    auto o = runWalk(walkConfig(QStringLiteral("/proc")));
    EXPECT_TRUE(o->root->children().empty());
    EXPECT_EQ(log.linesStartingWith("skip "), QStringList({"skip proc: pseudo file system proc, not descended"}));
    EXPECT_EQ(o->permissionErrors.load(), 0);

    // A pseudo file system met inside a scanned folder.
    auto r = std::make_shared<FakeReader>();
    DirEntry sys = fakeFolder("sys");
    // Device numbers are invented. They just have to differ, so that the lookup configured below
    // can give sys and home different file system types.
    sys.device = 77;
    DirEntry home = fakeFolder("home");
    home.device = 5;
    r->folders["/m"] = {{sys, home}};
    r->folders["/m/home"] = {{fakeFile("f", 1)}};
    // The folder has something to list, so an empty node in the result shows that it was never
    // descended into and not that there was nothing to find.
    r->folders["/m/sys"] = {{fakeFile("kernel", 1)}};
    ScanLogCapture log2;
    auto config = walkConfig(QStringLiteral("/m"));
    config.reader = r;
    config.fileSystemTypeOf = [](uint64_t d) -> std::optional<QString> {
        return d == 77 ? QStringLiteral("sysfs") : QStringLiteral("ext4");
    };
    auto o2 = runWalk(std::move(config));
    EXPECT_TRUE(childNamed(o2->root, "sys")->children().empty());
    EXPECT_EQ(childNamed(o2->root, "home")->children().size(), 1u);
    EXPECT_EQ(log2.linesStartingWith("skip "), QStringList({"skip m/sys: pseudo file system sysfs, not descended"}));
    // Skipping such a file system is a choice and not a failure, so it is logged without raising
    // the callback.
    EXPECT_EQ(o2->permissionErrors.load(), 0);
}

TEST(LocalScanWalk, AWideFolderIsBuiltByManyThreads)
{
    auto r = std::make_shared<FakeReader>();
    std::vector<DirEntry> entries;
    int64_t total = 0;
    for (int i = 0; i < 20000; ++i) {
        entries.push_back(fakeFile(QStringLiteral("f%1").arg(i), (i % 7) * 4096));
        // The sizes repeat every seven files, 21 blocks of 4096 per round. 20000 files make 2857
        // rounds plus one file of size 0, so the total is 59997 * 4096 = 245747712.
        total += (i % 7) * 4096;
    }
    entries.push_back(fakeFolder("sub"));
    r->folders["/wide"] = {entries};
    r->folders["/wide/sub"] = {{fakeFile("x", 1)}};
    auto config = walkConfig(QStringLiteral("/wide"));
    config.reader = r;
    config.threadCount = 8;
    auto o = runWalk(std::move(config));
    // 20000 files and the folder sub. The progress report below also says 20001, but there it
    // means files: the 20000 here and x inside sub.
    ASSERT_EQ(o->root->children().size(), 20001u);
    EXPECT_EQ(o->root->size(), total + 1);
    EXPECT_EQ(o->progress.back(), (ScanProgress{ScanStage::complete(), 20001, 1, total + 1}));
    // The subfolder comes last in a listing that several threads turn into nodes, so this shows
    // that it was still linked to its parent and its contents put in the right place.
    EXPECT_EQ(childNamed(childNamed(o->root, "sub"), "x")->path(), QStringLiteral("/wide/sub/x"));
    expectFinished(o->root, 1);
}

// Folders the main thread could already see when their subtree ended are
// finished by it at the end; folders still out of its reach were finished by
// their workers. Both come out the same, and the end of the walk goes in at
// once even when the next batch of changes is due only in an hour.
TEST(LocalScanWalk, FoldersSeenAndUnseenAreFinishedAlikeAndTheEndDoesNotWaitForTheNextBatch)
{
    auto r = std::make_shared<FakeReader>();
    r->folders["/r"] = {{fakeFolder("a"), fakeFolder("b"), fakeFile("top", 10)}};
    for (const char *name : {"a", "b"}) {
        const QByteArray folder = QByteArray("/r/") + name;
        // Listed in name order, sized so that the final order differs.
        r->folders[folder] = {{fakeFolder("deep"), fakeFile("f1", 1), fakeFile("f2", 300), fakeFile("f3", 20)}};
        r->folders[folder + "/deep"] = {{fakeFolder("x"), fakeFile("g1", 2), fakeFile("g2", 700)}};
        r->folders[folder + "/deep/x"] = {{fakeFile("h1", 5), fakeFile("h2", 50)}};
    }
    // a and b are read only once the root is on the main thread, so their reads
    // are changes for it to apply, while their subfolders are filled in out of
    // its reach.
    r->hold("/r/a");
    r->hold("/r/b");
    auto config = walkConfig(QStringLiteral("/r"));
    config.reader = r;
    // After the first batch nothing more would be applied for an hour. The test can end within its
    // 20 seconds just because the end of the walk does not wait for that interval.
    config.applyInterval = std::chrono::hours(1);
    auto o = std::make_shared<test::ScanOutcome>();
    test::recordInto(config, o);
    test::runWalkInto(std::move(config), {}, o);
    // A partial tree shows that the root has reached the main thread. Releasing a and b before
    // that could let them be filled in along with the root, and the case of folders already seen
    // would not be tested.
    ASSERT_TRUE(test::spinUntil([&] { return !o->partials.empty(); }, std::chrono::seconds(20)));
    r->release("/r/a");
    r->release("/r/b");
    ASSERT_TRUE(test::spinUntil([&] { return o->done; }, std::chrono::seconds(20)));

    ASSERT_TRUE(o->root);
    expectFinished(o->root, 1);
    // Per folder, 1 + 300 + 20 = 321 directly inside, 2 + 700 = 702 in deep and 5 + 50 = 55 in x,
    // so 1078. Twice that and the 10 of top make 2166.
    EXPECT_EQ(o->root->size(), 10 + 2 * (321 + 702 + 55));
    for (const char *name : {"a", "b"}) {
        const FileNodePtr folder = childNamed(o->root, name);
        ASSERT_TRUE(folder);
        // Largest first: deep has 702 + 55 = 757, then 300, 20 and 1. This order can come out
        // right only if the sizes of subfolders are summed before their parent is sorted.
        EXPECT_EQ(childNames(folder), QStringList({"deep", "f2", "f3", "f1"}));
        const FileNodePtr deep = childNamed(folder, "deep");
        // Here x with 55 belongs between 700 and 2, so the order again depends on a total from one
        // level further down.
        EXPECT_EQ(childNames(deep), QStringList({"g2", "x", "g1"}));
        EXPECT_EQ(childNamed(childNamed(deep, "x"), "h2")->path(), QStringLiteral("/r/%1/deep/x/h2").arg(name));
    }
}

TEST(LocalScanWalk, ADeepChainNeedsNoRecursion)
{
    auto r = std::make_shared<FakeReader>();
    QByteArray path = "/deep";
    // Deep enough to show the shape; a real chain ends long before, where its
    // path outgrows what the system accepts.
    const int depth = 3000;
    for (int i = 0; i < depth; ++i) {
        r->folders[path] = {{fakeFolder("d"), fakeFile("f", 1)}};
        path += "/d";
    }
    // The innermost folder is empty and has no "d", which ends both the walk and the loop that
    // counts the levels.
    r->folders[path] = {{}};
    auto config = walkConfig(QStringLiteral("/deep"));
    config.reader = r;
    auto o = runWalk(std::move(config), {}, false);
    ASSERT_TRUE(o->root);
    // One file of size 1 on each of the 3000 levels, so the root's size shows that totals were
    // carried up the whole chain.
    EXPECT_EQ(o->root->size(), depth);
    FileNodePtr n = o->root;
    int levels = 0;
    // childNamed gives a null pointer when there is no such child, and that ends the loop at the
    // innermost folder.
    while (FileNodePtr d = childNamed(n, "d")) {
        n = d;
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    expectFinished(o->root, 1);
}

TEST(LocalScanWalk, PartialTreesAreThrottledAndASlowFlushPushesTheNextOneOut)
{
    auto r = std::make_shared<FakeReader>();
    r->folders["/t"] = {{fakeFolder("a"), fakeFolder("b"), fakeFolder("c"), fakeFolder("d")}};
    for (const char *f : {"/t/a", "/t/b", "/t/c", "/t/d"})
        r->folders[f] = {{fakeFile("f", 1)}};
    // A first scan gives the tree the second one updates folder by folder on
    // the main thread.
    auto first = runWalk([&] {
        auto c = walkConfig(QStringLiteral("/t"), 1);
        c.reader = r;
        return c;
    }());

    // A clock moved by hand, so the throttle depends on the times set here and not on how fast the
    // test runs. It is atomic and shared because the walk keeps a copy of the callback that reads
    // it.
    auto clock = std::make_shared<std::atomic<double>>(1000.0);
    auto flushes = std::make_shared<std::atomic<int>>(0);
    auto config = walkConfig(QStringLiteral("/t"), 2);
    config.reader = r;
    config.seedRoot = first->root;
    config.clock = [clock] { return clock->load(); };
    auto o = std::make_shared<test::ScanOutcome>();
    // Must come before the partial-tree callback is set: recordInto installs one of its own, which
    // would otherwise replace the counting one.
    test::recordInto(config, o);
    config.partialStructure = [clock, flushes](const FileNodePtr &) {
        if (++*flushes == 1)
            *clock = clock->load() + 0.5; // the first flush takes half a second
    };
    for (const char *f : {"/t/a", "/t/b", "/t/c", "/t/d"})
        r->hold(f);
    ScanLogCapture log;
    test::runWalkInto(std::move(config), {}, o);
    // The first merged folder (the root) always flushes.
    ASSERT_TRUE(test::spinUntil([&] { return flushes->load() == 1; }));
    // Lets one folder's read finish and waits until its listing is in the tree. The clock is set
    // before each call and stays put during it, so the merge happens at exactly that time.
    auto mergeOf = [&](const char *name) {
        const QByteArray path = QByteArray("/t/") + name;
        r->release(path);
        // Merged: the folder holds the new scan's node for its file.
        return test::spinUntil([&] {
            // Looked up again on each try, because merging the root's listing puts new nodes in
            // place of the old ones and a pointer taken earlier could be to a node no longer in
            // the tree.
            const FileNodePtr n = childNamed(first->root, QString::fromLatin1(name));
            return n && n->children().size() == 1 && n->children()[0]->scanGeneration() == 2;
        });
    };
    *clock = 1002.0; // within 3 s of the first flush
    // No flush is due yet. The folder is merged all the same: the throttle limits how often the
    // tree is shown, not when it is updated.
    ASSERT_TRUE(mergeOf("a"));
    *clock = 1003.2; // beyond 3 s, but not beyond 3 s plus the slow flush's 0.5 s
    ASSERT_TRUE(mergeOf("b"));
    // The first flush ran from 1000.0 to 1000.5 and its duration is added to the 3 s, so the next
    // one is due at 1003.5. At 1003.2 it is still too early.
    EXPECT_EQ(flushes->load(), 1);
    *clock = 1003.6;
    ASSERT_TRUE(mergeOf("c"));
    // At 1003.6 the delay is over. The count is read without another wait, so the flush has to be
    // done by the time the merge can be seen.
    EXPECT_EQ(flushes->load(), 2);
    *clock = 1005.0; // within 3 s of the second (quick) flush
    // The second flush took no time on this clock, so the next is due at 1006.6 and d does not
    // cause one.
    ASSERT_TRUE(mergeOf("d"));
    ASSERT_TRUE(test::spinUntil([&] { return o->done; }));
    // Checked after the end of the walk: the last changes reach the caller with the finished root
    // and not through one more partial tree.
    EXPECT_EQ(flushes->load(), 2);
    const QStringList lines = log.linesStartingWith("flush");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("flush dir=t children=4 rootChildren=4 ")) << lines[0].toStdString();
    // The line names the folder whose merge caused the flush. The folders a and b, merged while no
    // flush was due, get no line of their own.
    EXPECT_TRUE(lines[1].startsWith("flush dir=t/c children=1 rootChildren=4 ")) << lines[1].toStdString();
    // The flush recomputed the folder and its ancestors.
    EXPECT_EQ(o->root->size(), 4);
}

// --- Rescans, cancel, a scan taken over --------------------------------------------------

TEST(LocalScanWalk, ARescanUpdatesTheSeedInPlace)
{
    TempTree t;
    t.dir("folder");
    t.file("folder/old", 100);
    t.file("folder/kept", 100);
    // This name and the next one swap kinds between the scans: a folder with a child becomes a
    // file, and a file becomes a folder with a child.
    t.dir("becomes-file");
    t.file("becomes-file/x", 10);
    t.file("becomes-folder", 10);
    auto first = runWalk(walkConfig(t.root(), 1));
    const FileNodePtr seed = first->root;
    const FileNodePtr oldFolder = childNamed(seed, "folder");
    const FileNodePtr oldKept = childNamed(oldFolder, "kept");

    ::unlink(t.path("folder/old").constData());
    t.file("folder/new", 200);
    // The folder has to be gone before the file of the same name can be created. The unlink below
    // does the same for the opposite change.
    std::filesystem::remove_all(std::string(t.path("becomes-file").constData()));
    t.file("becomes-file", 10);
    ::unlink(t.path("becomes-folder").constData());
    t.dir("becomes-folder");
    t.file("becomes-folder/y", 10);

    auto config = walkConfig(t.root(), 2);
    config.seedRoot = seed;
    auto second = runWalk(std::move(config));
    // Whoever holds the root from the first scan sees the new contents without being handed
    // another object. Below the root that does not hold, as the checks on folder and kept show.
    EXPECT_EQ(second->root, seed); // the same object
    expectFinished(seed, 2);
    const FileNodePtr folder = childNamed(seed, "folder");
    EXPECT_NE(folder, oldFolder); // every listed entry is a new node
    EXPECT_EQ(childNames(folder), QStringList({"kept", "new"})); // same size: by name
    EXPECT_NE(childNamed(folder, "kept"), oldKept);
    EXPECT_FALSE(childNamed(seed, "becomes-file")->isDirectory());
    // The old child x must not survive on the node that is now a file.
    EXPECT_TRUE(childNamed(seed, "becomes-file")->children().empty());
    EXPECT_TRUE(childNamed(seed, "becomes-folder")->isDirectory());
    EXPECT_EQ(childNames(childNamed(seed, "becomes-folder")), QStringList({"y"}));
    // Compared with a fresh count of the disk, so sizes left over from deleted entries would show
    // up here.
    EXPECT_EQ(seed->size(), countOnDisk(t.rootBytes()).bytes);
}

TEST(LocalScanWalk, ASeedOfAnotherPathOrAFileIsNotUsed)
{
    TempTree t;
    t.file("f", 10);
    // The first seed is a folder but has another path. The second has the right path but is not a
    // folder. Each fails one of the two conditions a seed has to meet.
    auto other = FileNode::create("x", t.root() + "/elsewhere", true, 0, {}, {}, {}, {});
    auto file = FileNode::create("x", t.root(), false, 0, {}, {}, {}, {});
    for (const FileNodePtr &seed : {other, file}) {
        auto config = walkConfig(t.root(), 3);
        config.seedRoot = seed;
        auto o = runWalk(std::move(config));
        // The walk does not fail on an unsuitable seed but makes a root of its own and scans as if
        // none had been given.
        EXPECT_NE(o->root, seed);
        EXPECT_EQ(o->root->path(), t.root());
        EXPECT_EQ(o->root->children().size(), 1u);
    }
}

TEST(LocalScanWalk, ARescanKeepsUnreadFoldersUntilThePrune)
{
    auto r = fakeTree();
    auto first = runWalk([&] {
        auto c = walkConfig(QStringLiteral("/data"), 1);
        c.reader = r;
        return c;
    }());
    // The second time, /data/b cannot be read: its old children go.
    r->folders["/data/b"].error = EACCES;
    auto config = walkConfig(QStringLiteral("/data"), 2);
    config.reader = r;
    config.seedRoot = first->root;
    auto second = runWalk(std::move(config));
    // The failed read brings no listing to replace x and y from the first scan, so they have to be
    // removed in some other way before the walk ends. Otherwise the tree would show contents
    // nobody could confirm.
    EXPECT_TRUE(childNamed(second->root, "b")->children().empty());
    EXPECT_EQ(second->root->size(), 10);
    expectFinished(second->root, 2);
}

TEST(LocalScanWalk, NamesThatCollateTheSameKeepOneOrderAcrossScansAndRescans)
{
    // The same folder listed in two orders (a file system may list it either
    // way): names that collate the same end in code point order every time.
    auto listed = [](bool lowerFirst) {
        auto r = std::make_shared<FakeReader>();
        std::vector<DirEntry> top = {fakeFile("readme", 10), fakeFile("README", 10), fakeFolder("docs"),
                                     fakeFolder("Docs")};
        // The reversed listing is Docs, docs, README, readme, so both pairs change their order and
        // a sort that merely kept the listing's order for equal names would be found out.
        if (!lowerFirst)
            std::reverse(top.begin(), top.end());
        r->folders["/data"] = {top};
        r->folders["/data/docs"] = {{}};
        r->folders["/data/Docs"] = {{}};
        return r;
    };
    // The files come first because 10 is more than the folders' 0. Within each pair the capital
    // wins, as its code point is lower: R is 0x52 and r is 0x72.
    const QStringList expected{"README", "readme", "Docs", "docs"};
    auto first = runWalk([&] {
        auto c = walkConfig(QStringLiteral("/data"), 1);
        c.reader = listed(true);
        return c;
    }());
    EXPECT_EQ(childNames(first->root), expected);
    auto rescan = walkConfig(QStringLiteral("/data"), 2);
    rescan.reader = listed(false);
    rescan.seedRoot = first->root;
    auto second = runWalk(std::move(rescan));
    EXPECT_EQ(childNames(second->root), expected);
    expectFinished(second->root, 2);
    // No seed this time, so the order cannot have been carried over from an earlier tree and must
    // come from the sort alone.
    auto fresh = walkConfig(QStringLiteral("/data"), 3);
    fresh.reader = listed(false);
    EXPECT_EQ(childNames(runWalk(std::move(fresh))->root), expected);
}

TEST(LocalScanWalk, RescansWithSessionsBeyondThirtyTwoBitsMarkAndPrune)
{
    // Session numbers are 64-bit; the second of each pair would have marked
    // nothing (and pruned nothing) had it been cut to its low 32 bits.
    const std::pair<int64_t, int64_t> sessions[] = {
        {1, int64_t(1) << 32},
        {(int64_t(1) << 32) - 1, int64_t(1) << 32},
        {(int64_t(3) << 32) + 5, (int64_t(3) << 32) + 7},
    };
    // Cut to 32 bits, the second session of the first two pairs would be 0. In the last pair both
    // numbers lie above the limit and differ in their low part.
    for (const auto &[firstSession, secondSession] : sessions) {
        auto r = fakeTree();
        auto first = runWalk([&] {
            auto c = walkConfig(QStringLiteral("/data"), firstSession);
            c.reader = r;
            return c;
        }());
        // The first tree is checked too, so that a failure after the rescan cannot be due to a
        // seed that was marked wrongly.
        expectFinished(first->root, firstSession);
        r->folders["/data"] = {{fakeFile("a", 10), fakeFolder("b")}}; // c is gone
        r->folders["/data/b"] = {{fakeFile("x", 5)}};                  // so is y
        auto config = walkConfig(QStringLiteral("/data"), secondSession);
        config.reader = r;
        config.seedRoot = first->root;
        auto second = runWalk(std::move(config));
        EXPECT_EQ(second->root, first->root);
        // Folder c was marked by the first session but is not in the new listing, so it has to go.
        // The same holds for y one level below.
        EXPECT_EQ(childNames(second->root), QStringList({"a", "b"})) << secondSession;
        EXPECT_EQ(childNames(childNamed(second->root, "b")), QStringList({"x"})) << secondSession;
        // What is left is a with 10 and x with 5. Had c and y merely been hidden and not removed,
        // y's 7 could still be in the sum.
        EXPECT_EQ(second->root->size(), 15);
        expectFinished(second->root, secondSession);
    }
}

TEST(LocalScanWalk, CancelGivesUpPendingReadsAtOnceWithoutTheCallback)
{
    auto r = fakeTree();
    r->hold("/data/b");
    r->hold("/data/c");
    ScanLogCapture log;
    CancellationSource source;
    auto config = walkConfig(QStringLiteral("/data"));
    config.reader = r;
    // Far longer than the 20 seconds the test waits, so the walk can end in time only because of
    // the cancel and not because the reads ran out of time.
    config.readTimeLimit = 60s;
    auto o = std::make_shared<test::ScanOutcome>();
    test::recordInto(config, o);
    test::runWalkInto(std::move(config), source.token(), o);
    // Both reads have to be under way before the cancel. Otherwise it could come before they were
    // issued, which is the case tested next.
    ASSERT_TRUE(r->waitForRead("/data/b"));
    ASSERT_TRUE(r->waitForRead("/data/c"));
    source.cancel();
    ASSERT_TRUE(test::spinUntil([&] { return o->done; }, 20s));
    QStringList timeouts = log.linesStartingWith("timeout ");
    timeouts.sort();
    // A read given up by a cancel is logged in the same words as a real timeout, including the
    // four seconds, although the limit here is 60 and far less time has passed.
    EXPECT_EQ(timeouts, QStringList({"timeout data/b: readEntries took >4s, skipping",
                                     "timeout data/c: readEntries took >4s, skipping"}));
    // This is where a cancel differs from a timeout, which raises the callback once: the user's
    // own cancel must not lead to advice about permissions.
    EXPECT_EQ(o->permissionErrors.load(), 0);
    // The partial tree is finished as usual.
    EXPECT_EQ(o->root->size(), 10);
    EXPECT_EQ(o->progress.back().stage, ScanStage::complete());
    expectFinished(o->root, 1);
    // Lets the two stuck reads return. The walk has already ended without them.
    r->release("/data/b");
    r->release("/data/c");
}

TEST(LocalScanWalk, AScanThatIsAlreadyCancelledReadsNothing)
{
    auto r = fakeTree();
    CancellationSource source;
    source.cancel();
    ScanLogCapture log;
    auto config = walkConfig(QStringLiteral("/data"));
    config.reader = r;
    auto o = runWalk(std::move(config), source.token());
    // The cancel is noticed before the first read is issued, not just between folders.
    EXPECT_TRUE(r->reads().empty());
    // The root is given up like a pending read, so the log still says why the tree is empty.
    EXPECT_EQ(log.linesStartingWith("timeout "), QStringList({"timeout data: readEntries took >4s, skipping"}));
    EXPECT_EQ(o->permissionErrors.load(), 0);
    EXPECT_TRUE(o->root->children().empty());
}

TEST(LocalScanWalk, AWalkTakenOverByANewerScanChangesNothing)
{
    auto r = fakeTree();
    auto first = runWalk([&] {
        auto c = walkConfig(QStringLiteral("/data"), 1);
        c.reader = r;
        return c;
    }());
    const FileNodePtr seed = first->root;

    // Scan 2 on the seed stalls in /data/b; scan 3 takes the same seed over.
    r->hold("/data/b");
    auto c2 = walkConfig(QStringLiteral("/data"), 2);
    c2.reader = r;
    c2.seedRoot = seed;
    // Keeps scan 2 waiting for its read while scan 3 runs. A shorter limit could let it give up b
    // and end before the takeover was tested.
    c2.readTimeLimit = 60s;
    auto o2 = std::make_shared<test::ScanOutcome>();
    test::recordInto(c2, o2);
    test::runWalkInto(std::move(c2), {}, o2);
    // Makes sure that scan 2 has begun on the tree and asked for b before scan 3 starts, so its
    // answer comes late and for a tree that is no longer its own.
    ASSERT_TRUE(r->waitForRead("/data/b"));

    // Scan 3 needs a reader of its own, because b is held in the first one and scan 3 would get
    // stuck there too.
    auto r3 = fakeTree();
    // The name and size occur in no other listing, so the checks at the end can tell whose version
    // of b is in the tree.
    r3->folders["/data/b"] = {{fakeFile("only-in-three", 1000)}};
    auto c3 = walkConfig(QStringLiteral("/data"), 3);
    c3.reader = r3;
    c3.seedRoot = seed;
    // Runs to its end while scan 2 is still waiting: a newer walk does not wait for the one it
    // replaces to finish its reads.
    auto o3 = runWalk(std::move(c3));
    EXPECT_EQ(o3->root, seed);
    expectFinished(seed, 3);

    // Scan 2 wakes up late: it must not touch the tree of scan 3.
    r->release("/data/b");
    ASSERT_TRUE(test::spinUntil([&] { return o2->done; }));
    // The scan that was replaced still ends normally and hands back the shared root, so its caller
    // is not left waiting.
    EXPECT_EQ(o2->root, seed);
    expectFinished(seed, 3);
    EXPECT_EQ(childNames(childNamed(seed, "b")), QStringList({"only-in-three"}));
    // The 10 of a and the 1000 of only-in-three. Had scan 2 merged its listing of b, the total
    // would be 22, or 1022 with both versions mixed.
    EXPECT_EQ(seed->size(), 1010);
}

} // namespace
} // namespace mt
