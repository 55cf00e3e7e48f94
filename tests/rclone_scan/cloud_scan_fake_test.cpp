// The cloud scan against a scripted rclone: the order of reports and partial
// trees, lsjson targets, failures, cancellation, seeds, odd listings.
#include "ScanRecorder.h"

#include "errors/MarblethorneError.h"
#include "rclone/GenericRcloneAdapter.h"
#include "rclone/GoogleDriveAdapter.h"
#include "support/AwaitTask.h"
#include "support/FakeRclone.h"
#include "support/Sandbox.h"
#include "tree/FileNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace mt;
using namespace mt::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Stands for one entry of an lsjson listing. Tests fill it by position, so the field order
// matters: {"g", false, 5} is a file of 5 bytes, and {"C", true} is a folder that takes the
// default time and gets no ID.
struct Item {
    QString name;
    bool dir = false;
    int64_t size = 0;
    QString modTime = QStringLiteral("2026-01-02T03:04:05Z");
    QString id;
};

// Renders the items as the compact JSON array that the fake rclone prints for one folder. Path and
// Name are equal because a listing covers a single level. The ID key is left out when the item has
// none, so the parser also meets entries without it.
QByteArray listing(const std::vector<Item> &items)
{
    QJsonArray array;
    for (const Item &i : items) {
        QJsonObject o;
        o.insert(QStringLiteral("Path"), i.name);
        o.insert(QStringLiteral("Name"), i.name);
        // A folder is written as -1 whatever size the item holds, so folder sizes in a scanned
        // tree have to come from adding up files. In ListDirectoryGivesBareNodesInRcloneOrder this
        // -1 must come out as size 0.
        o.insert(QStringLiteral("Size"), i.dir ? -1 : qint64(i.size));
        o.insert(QStringLiteral("ModTime"), i.modTime);
        o.insert(QStringLiteral("IsDir"), i.dir);
        if (!i.id.isEmpty())
            o.insert(QStringLiteral("ID"), i.id);
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Arguments of a plain listing call, used as the key of a scripted reply. The Drive adapter puts
// flags between "lsjson" and "--", so its tests key their reply on "lsjson" alone.
QStringList lsjsonTarget(const QString &target)
{
    return {QStringLiteral("lsjson"), QStringLiteral("--"), target};
}

// The lsjson targets of every call, in order.
QStringList targetsOf(const FakeRclone &fake)
{
    // The target is taken as the last argument, which holds with or without flags before it. Calls
    // other than lsjson are passed over.
    QStringList out;
    for (const FakeRclone::Call &c : fake.calls())
        if (!c.arguments.isEmpty() && c.arguments.first() == QLatin1String("lsjson"))
            out << c.arguments.last();
    return out;
}

// Builds a request whose callbacks feed the recorder, so the recorder has to outlive the scan. A
// rescan passes the earlier tree as seed together with a new session number; without a seed the
// scan builds its own root.
ScanRequest request(const QString &path, int64_t session, ScanRecorder &recorder, FileNodePtr seed = nullptr)
{
    ScanRequest r;
    r.path = path;
    r.scanSession = session;
    r.seedRoot = std::move(seed);
    recorder.attach(r);
    return r;
}

// Looks one level down and returns the first child of that name, or null. With duplicate names the
// later ones can't be reached this way, so DuplicateNamesKeepSeparateNodes counts children
// instead.
FileNodePtr child(const FileNodePtr &node, const QString &name)
{
    for (const FileNodePtr &c : node->children())
        if (c->name() == name)
            return c;
    return nullptr;
}

// Turns a cancelled scan into a flag that a test can poll while the scan still runs. The request
// and the token are taken by value so that they live in the coroutine frame across suspensions;
// the provider and the flag are not copied and must outlive the task. Only CancellationError is
// caught, so another error leaves the flag false and the waiting test fails.
QCoro::Task<void> scanExpectingCancel(CloudStorageProvider &provider, ScanRequest request, CancellationToken token,
                                      bool *threw)
{
    try {
        co_await provider.scan(std::move(request), std::move(token));
    } catch (const CancellationError &) {
        *threw = true;
    }
}

// Gives each test its own fake rclone and a provider for the remote "t". The sandbox is declared
// before the fake because the fake's folder lies in it: members are built in this order and
// destroyed in reverse.
class CloudScanFake : public ::testing::Test {
protected:
    Sandbox sandbox;
    FakeRclone fake{sandbox.path(QStringLiteral("fake"))};
    GenericRcloneAdapter provider{QStringLiteral("t"), QStringLiteral("sftp"), QStringLiteral("Test account")};

    // A call that no reply matches exits with code 9, so a scan that lists a folder the test did
    // not script ends in an error instead of passing unnoticed.
    void SetUp() override { fake.setDefaultReply({.exitCode = 9, .standardError = "unexpected call\n"}); }
    void TearDown() override { fake.releaseAll(); }

    // Root with A and B; A holds C.
    void scriptABC()
    {
        // The sizes are chosen so that sums can be told apart: h gives C 7, g and C give A 5 + 7 =
        // 12, and f and A give the root 10 + 12 = 22. B stays 0.
        fake.addReply(lsjsonTarget("t:"), {.standardOutput = listing({{"A", true}, {"B", true}, {"f", false, 10}})});
        fake.addReply(lsjsonTarget("t:A"), {.standardOutput = listing({{"C", true}, {"g", false, 5}})});
        fake.addReply(lsjsonTarget("t:A/C"), {.standardOutput = listing({{"h", false, 7}})});
        // An empty array with line breaks inside, so white space between the brackets must parse
        // as no entries. Other tests use the plain "[]".
        fake.addReply(lsjsonTarget("t:B"), {.standardOutput = "[\n]\n"});
    }
};

} // namespace

// In the script, "P" with a target is a listing report and "T" a partial tree. A folder reports
// before and after its listing, hands out a tree once its entries are merged, and another once its
// whole subtree is done. The walk is depth first, so A finishes only after C, and B is not listed
// until then.
TEST_F(CloudScanFake, ReportsAndPartialTreesComeInWalkOrder)
{
    scriptABC();
    ScanRecorder rec;
    const FileNodePtr root = awaitTask(provider.scan(request(QStringLiteral("/"), 4, rec), {}));

    EXPECT_THAT(rec.script(), ElementsAre("P t:", "P t:", "T",          // root
                                          "P t:A", "P t:A", "T",        // A
                                          "P t:A/C", "P t:A/C", "T", "T", // C, C finished
                                          "T",                          // A finished
                                          "P t:B", "P t:B", "T", "T",   // B, B finished
                                          "T",                          // root finished
                                          "complete"));
    // Remote paths relative to the remote's root; one run per folder.
    EXPECT_THAT(targetsOf(fake), ElementsAre("t:", "t:A", "t:A/C", "t:B"));

    // Listing reports arrive on another thread, while partial trees and completion arrive on the
    // main one. A listener that touches main-thread state from a listing report has to hand the
    // work over itself.
    for (const ScanRecorder::Event &e : rec.events()) {
        if (e.kind == ScanRecorder::Event::Listing)
            EXPECT_FALSE(e.onMainThread) << e.path.toStdString();
        else
            EXPECT_TRUE(e.onMainThread);
    }
    // The last event is the completion. Its counts are the files f, g and h, the folders A, B and
    // C without the root, and 10 + 5 + 7 = 22 bytes.
    const ScanProgress last = rec.events().back().progress;
    EXPECT_EQ(last.filesScanned, 3);
    EXPECT_EQ(last.foldersScanned, 3);
    EXPECT_EQ(last.bytesAccountedFor, 22);
    // The second report of a folder carries the counts with its entries.
    EXPECT_EQ(rec.events()[1].progress.itemsScanned(), 3);
    EXPECT_EQ(rec.events()[0].progress.itemsScanned(), 0);

    EXPECT_EQ(root->name(), QStringLiteral("Test account"));
    EXPECT_EQ(root->path(), QStringLiteral("/"));
    EXPECT_EQ(root->size(), 22);
    EXPECT_EQ(root->parent(), nullptr);
    const FileNodePtr a = child(root, "A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->path(), QStringLiteral("/A"));
    EXPECT_EQ(a->size(), 12);
    EXPECT_EQ(a->parent(), root);
    const FileNodePtr c = child(a, "C");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->path(), QStringLiteral("/A/C"));
    EXPECT_EQ(c->size(), 7);
    EXPECT_EQ(child(c, "h")->path(), QStringLiteral("/A/C/h"));
    // Children are ordered by size, largest first: A 12, f 10, B 0. The listing gave A, B, f, so
    // this order can't come from rclone.
    QStringList order;
    for (const FileNodePtr &n : root->children())
        order << n->name();
    EXPECT_EQ(order, (QStringList{"A", "f", "B"}));
    EXPECT_DOUBLE_EQ(a->fractionOfParent(), 12.0 / 22.0);
}

TEST_F(CloudScanFake, PartialTreesCarryCurrentSumsAlongThePath)
{
    scriptABC();
    ScanRecorder rec;
    std::vector<int64_t> rootSizes;
    ScanRequest r = request(QStringLiteral("/"), 1, rec);
    // The recorder's callback is copied out before the member is overwritten, and the new one
    // calls it first, so recording goes on as usual.
    auto record = r.partialStructure;
    r.partialStructure = [&, record](const FileNodePtr &root) {
        record(root);
        // The size is read inside the callback, so each value is the sum at that moment and not
        // the final one.
        rootSizes.push_back(root->size());
    };
    awaitTask(provider.scan(std::move(r), {}));
    // root merged: f only (10); A merged: +5; C merged: +7; unchanged after.
    EXPECT_THAT(rootSizes, ElementsAre(10, 15, 22, 22, 22, 22, 22, 22));
}

// A path without a leading slash keeps that form: the nodes below it are "mybucket/Photos" and not
// "/mybucket/Photos", whereas a scan of "/" gives "/A".
TEST_F(CloudScanFake, ScanOfABucketListsBelowIt)
{
    fake.addReply(lsjsonTarget("t:mybucket"), {.standardOutput = listing({{"Photos", true}})});
    fake.addReply(lsjsonTarget("t:mybucket/Photos"), {.standardOutput = listing({{"a.jpg", false, 3}})});
    ScanRecorder rec;
    const FileNodePtr root = awaitTask(provider.scan(request(QStringLiteral("mybucket"), 1, rec), {}));
    EXPECT_THAT(targetsOf(fake), ElementsAre("t:mybucket", "t:mybucket/Photos"));
    EXPECT_EQ(root->path(), QStringLiteral("mybucket"));
    EXPECT_EQ(child(root, "Photos")->path(), QStringLiteral("mybucket/Photos"));
    EXPECT_EQ(child(child(root, "Photos"), "a.jpg")->path(), QStringLiteral("mybucket/Photos/a.jpg"));
}

// An empty path is handled as "/": the target is the bare "t:" and the nodes get paths with a
// leading slash.
TEST_F(CloudScanFake, EmptyPathScansTheWholeAccount)
{
    fake.addReply(lsjsonTarget("t:"), {.standardOutput = listing({{"x", false, 1}})});
    ScanRecorder rec;
    const FileNodePtr root = awaitTask(provider.scan(request(QString(), 1, rec), {}));
    EXPECT_EQ(root->path(), QStringLiteral("/"));
    EXPECT_EQ(root->children()[0]->path(), QStringLiteral("/x"));
    EXPECT_EQ(rec.script().first(), QStringLiteral("P t:"));
}

TEST_F(CloudScanFake, FailureOnTheThirdFolderEndsTheScanWithItsError)
{
    // The first matching reply counts: the failure goes in before the script.
    fake.addReply(lsjsonTarget("t:A/C"), {.exitCode = 3, .standardError = "directory not found\n"});
    scriptABC();
    ScanRecorder rec;
    ScanRequest r = request(QStringLiteral("/"), 1, rec);
    try {
        awaitTask(provider.scan(std::move(r), {}));
        FAIL() << "the scan succeeded";
    } catch (const MarblethorneError &e) {
        EXPECT_EQ(e.kind(), MarblethorneError::Kind::ScanFailed);
        EXPECT_EQ(e.remote().toStdString(), "t");
        // The detail is rclone's error output unchanged, with its line break.
        EXPECT_EQ(e.detail().toStdString(), "directory not found\n");
    }
    // B is missing: one failed folder ends the whole walk, and its siblings are not tried.
    EXPECT_THAT(targetsOf(fake), ElementsAre("t:", "t:A", "t:A/C"));
    EXPECT_FALSE(rec.script().contains(QStringLiteral("complete")));
    // The failed folder has one report instead of two, since the second comes only with a listing
    // that was read.
    EXPECT_THAT(rec.script(), ElementsAre("P t:", "P t:", "T", "P t:A", "P t:A", "T", "P t:A/C"));
    // The tree handed out so far stays as it was at the failure.
    const FileNodePtr partial = rec.lastRoot();
    ASSERT_TRUE(partial);
    // f and g are in, 10 + 5 = 15. C is already a node of the tree, known from A's listing, but
    // has no children yet.
    EXPECT_EQ(partial->size(), 15);
    EXPECT_TRUE(child(child(partial, "A"), "C")->children().empty());
}

TEST_F(CloudScanFake, CancellingDuringAListingStopsTheChildAndStartsNoOther)
{
    const QString gate = sandbox.path(QStringLiteral("gate"));
    // This reply waits for a file that the test does not create, so the listing of A stays open
    // until the cancel. It is added before the script because the first matching reply counts.
    fake.addReply(lsjsonTarget("t:A"), {.standardOutput = listing({{"C", true}}), .waitForFile = gate});
    scriptABC();
    CancellationSource source;
    ScanRecorder rec;
    bool threw = false;
    auto running = scanExpectingCancel(provider, request(QStringLiteral("/"), 1, rec), source.token(), &threw);
    qint64 pid = 0;
    // Waiting for the call on A to show up with its process id makes sure that the cancel hits a
    // running listing and not the gap before it.
    ASSERT_TRUE(spinUntil([&] {
        for (const FakeRclone::Call &c : fake.calls())
            if (c.arguments.last() == QLatin1String("t:A"))
                pid = c.pid;
        return pid != 0;
    }));
    source.cancel();
    // The coroutine has to end with CancellationError, and the rclone process has to go as well.
    // They are awaited separately because one may happen before the other.
    ASSERT_TRUE(spinUntil([&] { return threw; }));
    EXPECT_TRUE(spinUntil([&] { return !processExists(pid); }));
    drainEvents();
    EXPECT_THAT(targetsOf(fake), ElementsAre("t:", "t:A"));
    EXPECT_FALSE(rec.script().contains(QStringLiteral("complete")));
}

// The token is checked before the first process starts, so even the root listing must not appear
// among the calls.
TEST_F(CloudScanFake, CancelledBeforeStartingRunsNothing)
{
    scriptABC();
    CancellationSource source;
    source.cancel();
    ScanRecorder rec;
    EXPECT_THROW(awaitTask(provider.scan(request(QStringLiteral("/"), 1, rec), source.token())), CancellationError);
    EXPECT_TRUE(targetsOf(fake).isEmpty());
}

TEST_F(CloudScanFake, WholeAndFractionalModTimesBothGiveDates)
{
    fake.addReply(lsjsonTarget("t:"),
                  {.standardOutput = listing({{"whole", false, 1, "2026-12-19T01:01:48Z"},
                                              {"frac", false, 2, "2026-12-19T01:01:48.429096285Z"},
                                              {"zoned", false, 3, "2026-12-19T02:01:48.5+01:00"},
                                              {"bad", false, 4, "yesterday"}})});
    ScanRecorder rec;
    const FileNodePtr root = awaitTask(provider.scan(request(QStringLiteral("/"), 1, rec), {}));
    // All four times are compared as UTC instants. The fraction .429096285 is kept to the
    // millisecond as 429, and 02:01:48.5 at +01:00 is 01:01:48.5 UTC. A time that can't be read
    // leaves the date empty but keeps the entry.
    const QDateTime base(QDate(2026, 12, 19), QTime(1, 1, 48), Qt::UTC);
    EXPECT_EQ(child(root, "whole")->modifiedDate(), base);
    EXPECT_EQ(child(root, "frac")->modifiedDate(), base.addMSecs(429));
    EXPECT_EQ(child(root, "zoned")->modifiedDate(), base.addMSecs(500));
    EXPECT_EQ(child(root, "bad")->modifiedDate(), std::nullopt);
}

// Some remotes allow two entries of one name in a folder. Neither is merged away: X is listed
// twice with the same target, and each X node gets its own copy of "in".
TEST_F(CloudScanFake, DuplicateNamesKeepSeparateNodes)
{
    fake.addReply(lsjsonTarget("t:"),
                  {.standardOutput = listing({{"X", true}, {"X", true}, {"dup.txt", false, 1}, {"dup.txt", false, 2}})});
    fake.addReply(lsjsonTarget("t:X"), {.standardOutput = listing({{"in", false, 4}})});
    ScanRecorder rec;
    const FileNodePtr root = awaitTask(provider.scan(request(QStringLiteral("/"), 1, rec), {}));
    EXPECT_THAT(targetsOf(fake), ElementsAre("t:", "t:X", "t:X"));
    ASSERT_EQ(root->children().size(), 4u);
    // 1 + 2 for the two dup.txt and 4 + 4 for the file found under both X folders.
    EXPECT_EQ(root->size(), 11);
    EXPECT_EQ(rec.events().back().progress.filesScanned, 4);
}

// "." and an empty name would lead back to the same folder, ".." out of it, and a slash inside a
// name would make its path ambiguous. Such entries are dropped before counting, so only "ok" is
// left in the tree and in the progress.
TEST_F(CloudScanFake, UnusableNamesAreNeitherWalkedNorCounted)
{
    fake.addReply(lsjsonTarget("t:"), {.standardOutput = listing({{"..", true}, {".", true}, {"", true},
                                                                  {"a/b", true}, {"ok", false, 2}})});
    ScanRecorder rec;
    const FileNodePtr root = awaitTask(provider.scan(request(QStringLiteral("/"), 1, rec), {}));
    EXPECT_THAT(targetsOf(fake), ElementsAre("t:"));
    ASSERT_EQ(root->children().size(), 1u);
    EXPECT_EQ(rec.events().back().progress.itemsScanned(), 1);
}

TEST_F(CloudScanFake, MalformedOutputFailsWithTheListingText)
{
    // The detail is the expected start of the message after the common prefix. What follows its
    // colon is not compared.
    struct Case {
        QByteArray output;
        const char *detail;
    };
    const Case cases[] = {
        {"not json", "Invalid or incomplete JSON (often truncated output): "},
        {"[{\"Path\":\"a\",\"Name\":\"a\",\"Size\":\"1\",\"IsDir\":false}]", "Type mismatch (expected Int64): "},
        {"[{\"Path\":\"a\",\"Name\":\"a\",\"Size\":1}]", "Missing key \"IsDir\": "},
        {"[{\"Path\":\"a\",\"Name\":\"a\",\"Size\":1,\"IsDir\":false}", "Invalid or incomplete JSON (often truncated output): "},
    };
    for (const Case &c : cases) {
        // Without clearing, the reply of the first case would match again and the later outputs
        // would never be parsed.
        fake.clearReplies();
        fake.addReply(lsjsonTarget("t:"), {.standardOutput = c.output});
        ScanRecorder rec;
        try {
            awaitTask(provider.scan(request(QStringLiteral("/"), 1, rec), {}));
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test at once.
            ADD_FAILURE() << "no failure for " << c.output.toStdString();
        } catch (const MarblethorneError &e) {
            EXPECT_EQ(e.kind(), MarblethorneError::Kind::ScanFailed);
            EXPECT_EQ(e.remote(), QStringLiteral("t"));
            EXPECT_THAT(e.detail().toStdString(),
                        StartsWith(std::string("Could not parse folder listing for t:. ") + c.detail));
        }
        EXPECT_FALSE(rec.script().contains(QStringLiteral("complete")));
    }
}

TEST_F(CloudScanFake, RescanWithSeedUpdatesInPlaceAndPrunes)
{
    scriptABC();
    ScanRecorder first;
    const FileNodePtr seed = awaitTask(provider.scan(request(QStringLiteral("/"), 1, first), {}));
    // Holding the old node keeps it alive, so its address can't be reused for a new one and the
    // inequality below means something.
    const FileNodePtr oldA = child(seed, "A");

    // f and A/C/h are gone; A/g grew.
    fake.clearReplies();
    fake.addReply(lsjsonTarget("t:"), {.standardOutput = listing({{"A", true}, {"B", true}})});
    fake.addReply(lsjsonTarget("t:A"), {.standardOutput = listing({{"C", true}, {"g", false, 50}})});
    fake.addReply(lsjsonTarget("t:A/C"), {.standardOutput = "[]"});
    fake.addReply(lsjsonTarget("t:B"), {.standardOutput = "[]"});
    ScanRecorder second;
    const FileNodePtr root = awaitTask(provider.scan(request(QStringLiteral("/"), 2, second, seed), {}));
    EXPECT_EQ(root, seed); // the seed object itself
    EXPECT_EQ(root->children().size(), 2u);
    EXPECT_EQ(child(root, "f"), nullptr);
    // The root object is kept, but A is a new node after the rescan. A pointer to A taken before
    // it no longer belongs to the tree.
    EXPECT_NE(child(root, "A"), oldA);
    EXPECT_TRUE(child(child(root, "A"), "C")->children().empty());
    EXPECT_EQ(child(root, "A")->size(), 50);
    EXPECT_EQ(root->size(), 50);
    // Walks the whole tree: a node still marked 1 would be a leftover of the first scan that
    // pruning missed, and a wrong parent would break sums and paths that go upwards.
    std::vector<FileNode *> stack{root.get()};
    while (!stack.empty()) {
        FileNode *n = stack.back();
        stack.pop_back();
        EXPECT_EQ(n->scanGeneration(), 2) << n->path().toStdString();
        for (const FileNodePtr &c : n->children()) {
            EXPECT_EQ(c->parent().get(), n);
            stack.push_back(c.get());
        }
    }
}

// Both files have 5 bytes, so size can't decide and the order falls to the names. The tie must
// break the same way for either listing order, in a first scan and in a rescan over a seed, or
// rows would swap places between scans.
TEST_F(CloudScanFake, NamesThatCollateTheSameKeepOneOrderWhateverTheListingOrder)
{
    const QStringList expected{"README", "readme"};
    fake.addReply(lsjsonTarget("t:"), {.standardOutput = listing({{"readme", false, 5}, {"README", false, 5}})});
    ScanRecorder first;
    const FileNodePtr seed = awaitTask(provider.scan(request(QStringLiteral("/"), 1, first), {}));
    QStringList names;
    for (const FileNodePtr &c : seed->children())
        names << c->name();
    EXPECT_EQ(names, expected);

    fake.clearReplies();
    fake.addReply(lsjsonTarget("t:"), {.standardOutput = listing({{"README", false, 5}, {"readme", false, 5}})});
    ScanRecorder second;
    const FileNodePtr root = awaitTask(provider.scan(request(QStringLiteral("/"), 2, second, seed), {}));
    names.clear();
    for (const FileNodePtr &c : root->children())
        names << c->name();
    EXPECT_EQ(names, expected);
}

TEST_F(CloudScanFake, RescanWithASessionBeyondThirtyTwoBitsPrunes)
{
    // 2^32 cut to 32 bits would be the unmarked 0, and nothing would be pruned.
    const int64_t session = int64_t(1) << 32;
    scriptABC();
    ScanRecorder first;
    // The seed is marked for session 4294967295 and the rescan runs as 4294967296, so the two lie
    // on either side of the 32-bit limit.
    const FileNodePtr seed = awaitTask(provider.scan(request(QStringLiteral("/"), session - 1, first), {}));
    fake.clearReplies();
    fake.addReply(lsjsonTarget("t:"), {.standardOutput = listing({{"A", true}})});
    fake.addReply(lsjsonTarget("t:A"), {.standardOutput = listing({{"g", false, 5}})});
    ScanRecorder second;
    const FileNodePtr root = awaitTask(provider.scan(request(QStringLiteral("/"), session, second, seed), {}));
    EXPECT_EQ(root, seed);
    // f and B are gone from the root and C from A, which leaves g with its 5 bytes.
    ASSERT_EQ(root->children().size(), 1u);
    ASSERT_EQ(child(root, "A")->children().size(), 1u);
    EXPECT_EQ(child(root, "A")->children()[0]->name(), QStringLiteral("g"));
    EXPECT_EQ(root->size(), 5);
    std::vector<FileNode *> stack{root.get()};
    while (!stack.empty()) {
        FileNode *n = stack.back();
        stack.pop_back();
        // Compared through scanMarkOf, because the mark kept in a node need not equal the session
        // number.
        EXPECT_EQ(n->scanGeneration(), FileNode::scanMarkOf(session)) << n->path().toStdString();
        for (const FileNodePtr &c : n->children())
            stack.push_back(c.get());
    }
}

TEST_F(CloudScanFake, SeedOfAnotherPathOrAFileIsNotUsed)
{
    fake.addReply(lsjsonTarget("t:"), {.standardOutput = "[]"});
    // The first seed is a folder with another path, the second has the right path but is a file.
    // Either one must be passed over for a fresh root, which shows in the provider's name instead
    // of "old".
    for (const FileNodePtr &seed : {FileNode::create("old", "/other", true, 0, {}, {}, {}, {}),
                                    FileNode::create("old", "/", false, 0, {}, {}, {}, {})}) {
        ScanRecorder rec;
        const FileNodePtr root = awaitTask(provider.scan(request(QStringLiteral("/"), 3, rec, seed), {}));
        EXPECT_NE(root, seed);
        EXPECT_EQ(root->name(), QStringLiteral("Test account"));
    }
}

TEST_F(CloudScanFake, GoogleDriveListsWithItsFlagsBeforeTheTarget)
{
    GoogleDriveAdapter drive(QStringLiteral("gdrive"), QStringLiteral("Drive"));
    fake.addReply({QStringLiteral("lsjson")}, {.standardOutput = "[]"});
    ScanRecorder rec;
    awaitTask(drive.scan(request(QStringLiteral("/"), 1, rec), {}));
    ASSERT_EQ(fake.calls().size(), 1);
    // The whole argument list is compared because order matters: rclone reads what follows "--" as
    // plain arguments, so a flag placed after it would be taken for a path.
    EXPECT_EQ(fake.calls()[0].arguments,
              (QStringList{"lsjson", "--exclude", "Shared with me/**", "--drive-skip-shortcuts",
                           "--drive-size-as-quota", "--", "gdrive:"}));
}

// The name comes from the remote and must not act as a flag. The "--" and the remote's name in
// front of it both keep it a path.
TEST_F(CloudScanFake, ANameThatLooksLikeAnOptionStaysAPath)
{
    fake.addReply(lsjsonTarget("t:"), {.standardOutput = listing({{"--config=x", true}})});
    fake.addReply(lsjsonTarget("t:--config=x"), {.standardOutput = "[]"});
    ScanRecorder rec;
    awaitTask(provider.scan(request(QStringLiteral("/"), 1, rec), {}));
    EXPECT_THAT(targetsOf(fake), ElementsAre("t:", "t:--config=x"));
}

TEST_F(CloudScanFake, ListDirectoryGivesBareNodesInRcloneOrder)
{
    GoogleDriveAdapter drive(QStringLiteral("gdrive"), QStringLiteral("Drive"));
    fake.addReply({QStringLiteral("lsjson")},
                  {.standardOutput = listing({{"IMG_0001.jpg", false, 9, "2026-01-02T03:04:05Z", "id1"},
                                              {"Album", true, 0, "2026-01-02T03:04:05.123456Z"}})});
    const auto nodes = awaitTask(drive.listDirectory(QStringLiteral("Photos"), {}));
    ASSERT_EQ(fake.calls().size(), 1);
    EXPECT_EQ(fake.calls()[0].arguments.last(), QStringLiteral("gdrive:Photos"));
    EXPECT_EQ(fake.calls()[0].arguments.mid(1, 4),
              (QStringList{"--exclude", "Shared with me/**", "--drive-skip-shortcuts", "--drive-size-as-quota"}));
    ASSERT_EQ(nodes.size(), 2u);
    // The path is the one rclone printed, relative to the listed folder, and not
    // "Photos/IMG_0001.jpg". These nodes belong to no tree: they have no parent and their scan
    // mark is 0, the unmarked value.
    EXPECT_EQ(nodes[0]->path(), QStringLiteral("IMG_0001.jpg"));
    EXPECT_EQ(nodes[0]->providerID(), QStringLiteral("id1"));
    EXPECT_EQ(nodes[0]->size(), 9);
    EXPECT_EQ(nodes[1]->size(), 0);
    EXPECT_TRUE(nodes[1]->isDirectory());
    EXPECT_EQ(nodes[1]->parent(), nullptr);
    EXPECT_EQ(nodes[1]->scanGeneration(), 0);
}

// Unlike a scan, which turns "/" into "t:", a directory listing hands the path on as given: "/"
// becomes "t:/" and an empty path "t:". The error text names that same target.
TEST_F(CloudScanFake, ListDirectoryPassesPathsAndFailuresOn)
{
    fake.addReply({QStringLiteral("lsjson")}, {.standardOutput = "[{}\n]"});
    try {
        awaitTask(provider.listDirectory(QStringLiteral("/"), {}));
        FAIL();
    } catch (const MarblethorneError &e) {
        EXPECT_THAT(e.detail().toStdString(), StartsWith("Could not parse folder listing for t:/. Missing key \"Path\""));
    }
    EXPECT_EQ(fake.calls().last().arguments.last(), QStringLiteral("t:/"));
    fake.clearReplies();
    fake.addReply({QStringLiteral("lsjson")}, {.standardOutput = "[]"});
    EXPECT_EQ(awaitTask(provider.listDirectory(QString(), {})).size(), 0u);
    EXPECT_EQ(fake.calls().last().arguments.last(), QStringLiteral("t:"));
}
