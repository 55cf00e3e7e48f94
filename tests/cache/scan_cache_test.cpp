// The cache store: file names, lookup order, dates, the log, unsafe stems,
// account removal with overlapping remote IDs, and the per-stem write order.
#include "cache/ScanCache.h"

#include "platform/MainThread.h"
#include "support/Sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimeZone>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

namespace mt {
namespace {

// An empty result means either an empty file or one that can't be opened, so tests that must tell
// these apart also ask QFileInfo.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Existing content is truncated, and the file is closed on return, so the store sees all the
// bytes. A failing ASSERT leaves only this helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Opened for reading and writing because setFileTime needs an open file and WriteOnly alone would
// truncate the content. Call it after the last write, which would otherwise set a new time.
void setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Drops the timestamps, which vary between runs, after checking their form. A missing or empty log
// gives an empty list. The checks are EXPECT because ASSERT can't be used in a function that
// returns a value; a malformed line therefore fails the test and adds an empty string.
QStringList logMessages(const ScanCache& cache)
{
    // Each line: "[yyyy-MM-dd HH:mm:ss +0000] message"
    static const QRegularExpression line(u"^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000\\] (.*)$"_s);
    QStringList messages;
    const QString text = QString::fromUtf8(readFile(cache.logPath()));
    if (text.isEmpty())
        return messages;
    // Without the final newline the next append would run into this entry.
    EXPECT_TRUE(text.endsWith(u'\n'));
    for (const QString& l : text.split(u'\n', Qt::SkipEmptyParts)) {
        const auto match = line.match(l);
        EXPECT_TRUE(match.hasMatch()) << l.toStdString();
        messages << match.captured(1);
    }
    return messages;
}

// Hidden entries are included so that a leftover temporary file with a leading dot can't go
// unnoticed. Sorting makes the result independent of directory order, so callers can list names in
// a fixed sequence.
QStringList filesIn(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Members are destroyed in reverse order, so the store is gone before the sandbox that holds its
// folder. Each test gets its own pair and starts with an empty cache directory.
class ScanCacheTest : public ::testing::Test {
protected:
    test::Sandbox sandbox;
    ScanCache cache;   // made after the sandbox: lives in its cache home
    QString file(const QString& name) const { return cache.cacheDir() + u'/' + name; }
    // Takes a fresh sequence number at the moment of the call, so consecutive writes through this
    // helper don't supersede each other. Tests of write order take their numbers earlier and call
    // writeBlocking themselves.
    CacheWriteResult write(const QByteArray& data, const QString& stem)
    {
        return cache.writeBlocking(data, stem, cache.takeWriteSequence());
    }
};

TEST_F(ScanCacheTest, LivesInTheMarblethorneFolderOfTheUserCacheDirectoryAndCreatesIt)
{
    EXPECT_EQ(cache.cacheDir(), sandbox.cacheHome() + u"/Marblethorne"_s);
    EXPECT_EQ(cache.logPath(), sandbox.cacheHome() + u"/Marblethorne/cache.log"_s);
    EXPECT_TRUE(QFileInfo(cache.cacheDir()).isDir());
    EXPECT_THAT(filesIn(cache.cacheDir()), IsEmpty());
}

TEST_F(ScanCacheTest, WriteReplacesTheCacheFileAndLogsTheByteCount)
{
    EXPECT_EQ(write(QByteArray(1234, 'x'), u"photos"_s), CacheWriteResult::Written);
    EXPECT_EQ(readFile(file(u"photos.cache"_s)), QByteArray(1234, 'x'));
    // Shorter than the first write, so bytes left over from the old 1234 would be seen in the next
    // comparison.
    EXPECT_EQ(write("new", u"photos"_s), CacheWriteResult::Written);
    EXPECT_EQ(readFile(file(u"photos.cache"_s)), QByteArray("new"));
    EXPECT_THAT(logMessages(cache), ElementsAre(u"Saved 1234 bytes \u2192 photos.cache"_s,
                                                u"Saved 3 bytes \u2192 photos.cache"_s));
    // No temporary file is left behind.
    EXPECT_THAT(filesIn(cache.cacheDir()), ElementsAre(u"cache.log"_s, u"photos.cache"_s));
}

TEST_F(ScanCacheTest, AnEmptyWriteCreatesAnEmptyFileAndLogsZero)
{
    EXPECT_EQ(write(QByteArray(), u"acct"_s), CacheWriteResult::Written);
    // Needed next to the size check, since QFileInfo also gives size 0 for a file that doesn't
    // exist.
    EXPECT_TRUE(QFileInfo(file(u"acct.cache"_s)).isFile());
    EXPECT_EQ(QFileInfo(file(u"acct.cache"_s)).size(), 0);
    EXPECT_THAT(logMessages(cache), ElementsAre(u"Saved 0 bytes \u2192 acct.cache"_s));
}

// Writing a stem touches only its .cache file. The .json file stays until a clear and is merely
// hidden, because loading prefers the .cache file.
TEST_F(ScanCacheTest, WriteLeavesTheOlderJsonFileAlone)
{
    writeFile(file(u"acct.json"_s), "{}");
    write("v2", u"acct"_s);
    EXPECT_EQ(readFile(file(u"acct.json"_s)), QByteArray("{}"));
}

TEST_F(ScanCacheTest, AFailedWriteIsLoggedAndReported)
{
    // A folder where the file should go: the atomic replace cannot succeed.
    ASSERT_TRUE(QDir().mkpath(file(u"stuck.cache"_s)));
    EXPECT_EQ(write("data", u"stuck"_s), CacheWriteResult::Failed);
    const QStringList messages = logMessages(cache);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(u"Save failed: "_s)) << messages[0].toStdString();
    // The prefix "Save failed: " is 13 characters long, so anything longer carries a reason. Its
    // text depends on the system and isn't compared.
    EXPECT_GT(messages[0].size(), 13);
    EXPECT_TRUE(QFileInfo(file(u"stuck.cache"_s)).isDir());
}

TEST_F(ScanCacheTest, LogLinesAreAppendedInCallOrderToAnExistingLog)
{
    // Uses the same line format as the store, because logMessages checks every line, including
    // those that were there before.
    writeFile(cache.logPath(), "[2026-01-31 14:05:09 +0000] earlier\n");
    write("a", u"one"_s);
    write("bb", u"two"_s);
    EXPECT_THAT(logMessages(cache), ElementsAre(u"earlier"_s, u"Saved 1 bytes \u2192 one.cache"_s,
                                                u"Saved 2 bytes \u2192 two.cache"_s));
}

TEST_F(ScanCacheTest, LoadPrefersTheCurrentFormatAndClearRemovesBoth)
{
    writeFile(file(u"acct.cache"_s), "current");
    writeFile(file(u"acct.json"_s), "older");
    // Whole seconds, so the equality checks don't depend on how finely the file system stores
    // times. QDateTime compares instants, so a date returned in local time would match as well.
    const QDateTime when(QDate(2025, 6, 1), QTime(12, 30, 15), QTimeZone::utc());
    setModified(file(u"acct.cache"_s), when);

    auto loaded = cache.loadDataBlocking(u"acct"_s);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->data, QByteArray("current"));
    EXPECT_EQ(loaded->date, when);
    EXPECT_EQ(cache.cacheDateBlocking(u"acct"_s), when);

    // Both files have to go: if the .json file stayed, the next load would fall back to it and the
    // cleared data would seem to return.
    cache.clearBlocking(u"acct"_s);
    EXPECT_FALSE(QFileInfo::exists(file(u"acct.cache"_s)));
    EXPECT_FALSE(QFileInfo::exists(file(u"acct.json"_s)));
    EXPECT_FALSE(cache.loadDataBlocking(u"acct"_s));
    EXPECT_FALSE(cache.cacheDateBlocking(u"acct"_s));
    EXPECT_THAT(logMessages(cache), IsEmpty());   // clearing logs nothing
}

TEST_F(ScanCacheTest, AnOlderJsonFileAloneIsLoadedWithItsDate)
{
    writeFile(file(u"acct.json"_s), "{\"name\":\"x\"}");
    const QDateTime when(QDate(2024, 2, 29), QTime(8, 0, 1), QTimeZone::utc());
    setModified(file(u"acct.json"_s), when);
    auto loaded = cache.loadDataBlocking(u"acct"_s);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->data, QByteArray("{\"name\":\"x\"}"));
    EXPECT_EQ(loaded->date, when);
    EXPECT_EQ(cache.cacheDateBlocking(u"acct"_s), when);
}

// Finding the .cache name is not enough to settle the lookup. When reading it fails, the load must
// go on to the .json file instead of reporting nothing.
TEST_F(ScanCacheTest, AnUnreadableCacheFileFallsBackToTheJsonFile)
{
    ASSERT_TRUE(QDir().mkpath(file(u"acct.cache"_s)));   // exists, cannot be read as a file
    writeFile(file(u"acct.json"_s), "older");
    auto loaded = cache.loadDataBlocking(u"acct"_s);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->data, QByteArray("older"));
}

TEST_F(ScanCacheTest, AnOversizedCacheFileIsNotRead)
{
    // Sparse: takes no room on disk, but reading it whole would take 5 GB.
    {
        QFile big(file(u"acct.cache"_s));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // One byte over the limit. The inner block closes the file before the load, so its full
        // size is in place by then.
        ASSERT_TRUE(big.resize(ScanCache::kMaxCacheFileBytes + 1));
    }
    writeFile(file(u"acct.json"_s), "older");
    auto loaded = cache.loadDataBlocking(u"acct"_s);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->data, QByteArray("older"));
}

TEST_F(ScanCacheTest, NothingCachedMeansNoDataAndNoDate)
{
    EXPECT_FALSE(cache.loadDataBlocking(u"nothing"_s));
    EXPECT_FALSE(cache.cacheDateBlocking(u"nothing"_s));
    cache.clearBlocking(u"nothing"_s);   // a missing file is no error
    EXPECT_THAT(logMessages(cache), IsEmpty());
}

// A file name with its extension, and whether the removal under test must delete it. Both removal
// tests below create all their files first, so a wrong match can hit any of the neighbours.
struct StemCase {
    const char* name;
    bool removed;
};

// A file goes if its stem is "a" or begins with "a_" and its extension is .cache or .json. So
// "a_.cache" matches with nothing after the underscore, "ab" and "a-b" lack the underscore, and
// "a_x.txt" has the right stem but a foreign extension. Case counts too: "a.cache" and "A.cache"
// are separate files here, which takes a case-sensitive file system.
TEST_F(ScanCacheTest, ClearAllStemsRemovesTheRemoteAndItsScanRootsOnly)
{
    const std::vector<StemCase> cases = {
        {"a.cache", true},       {"a_b__c.json", true}, {"a.json", true},   {"a_.cache", true},
        {"ab.cache", false},     {"a-b.cache", false},  {"b_a.cache", false}, {"cache.log", false},
        {"a_x.txt", false},      {"A.cache", false},
    };
    for (const StemCase& c : cases)
        writeFile(file(QString::fromUtf8(c.name)), "x");
    cache.clearAllStemsBlocking(u"a"_s);
    for (const StemCase& c : cases)
        EXPECT_EQ(!QFileInfo::exists(file(QString::fromUtf8(c.name))), c.removed) << c.name;
}

// Remote IDs may themselves contain underscores, so the prefix alone is ambiguous:
// "gdrive_2_Photos" begins with both "gdrive_" and "gdrive_2_". The caller passes the other
// remotes, and the longer match keeps the file. "gdrive_2x" still belongs to "gdrive", because
// "gdrive_2" is followed there by "x" and not by an underscore.
TEST_F(ScanCacheTest, RemovingARemoteKeepsTheCachesOfALongerRemoteID)
{
    const std::vector<StemCase> cases = {
        {"gdrive.cache", true},       {"gdrive_Photos.cache", true}, {"gdrive_2x.json", true},
        {"gdrive_2.cache", false},    {"gdrive_2_Photos.cache", false}, {"gdrive_2.json", false},
        {"gdrive2.cache", false},
    };
    for (const StemCase& c : cases)
        writeFile(file(QString::fromUtf8(c.name)), "x");
    cache.clearAllStemsBlocking(u"gdrive"_s, {u"gdrive_2"_s, u"gdrive2"_s, u"photos"_s});
    for (const StemCase& c : cases)
        EXPECT_EQ(!QFileInfo::exists(file(QString::fromUtf8(c.name))), c.removed) << c.name;

    // The longer remote's own removal takes its files.
    cache.clearAllStemsBlocking(u"gdrive_2"_s, {u"gdrive2"_s, u"photos"_s});
    // The exact list also shows that neither removal wrote a log, since cache.log would appear in
    // it.
    EXPECT_THAT(filesIn(cache.cacheDir()), ElementsAre(u"gdrive2.cache"_s));
}

// The pure rule behind the removals, tested without files. A remote matches a stem that equals it
// or continues it with an underscore, and a longer match among the others takes the stem away.
TEST(ScanCacheOwnership, AStemBelongsToTheLongestMatchingRemoteID)
{
    struct Case {
        QString stem, remote;
        QStringList others;
        bool belongs;
    };
    // "a_b_c" goes to "a_b" when that remote exists, while "a_bc" stays with "a" because "a_b"
    // ends in the middle of a word. Listing the remote itself among the others changes nothing,
    // and in the last row the shorter "a" can't claim what "a_b" owns.
    const std::vector<Case> cases = {
        {u"a"_s, u"a"_s, {}, true},
        {u"a_b"_s, u"a"_s, {}, true},
        {u"a_b"_s, u"a"_s, {u"a_b"_s}, false},
        {u"a_b_c"_s, u"a"_s, {u"a_b"_s}, false},
        {u"a_bc"_s, u"a"_s, {u"a_b"_s}, true},
        {u"a_b"_s, u"a"_s, {u"a"_s, u"b"_s}, true},
        {u"ab"_s, u"a"_s, {}, false},
        {u"a_b"_s, u"a_b"_s, {u"a"_s}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanCache::stemBelongsTo(c.stem, c.remote, c.others), c.belongs)
            << c.stem.toStdString() << " / " << c.remote.toStdString();
}

TEST_F(ScanCacheTest, UnsafeStemsTouchNothingAndLogOneLineEach)
{
    // A file next to the cache folder that a stem with ".." would reach.
    const QString outside = sandbox.cacheHome() + u"/x.cache"_s;
    writeFile(outside, "not ours");
    writeFile(sandbox.cacheHome() + u"/.json"_s, "not ours");
    ASSERT_TRUE(QDir().mkpath(file(u"sub"_s)));
    writeFile(file(u"sub/y.cache"_s), "nested");

    // The _s literal keeps its full length, so "a\0b" really holds three characters with the null
    // in the middle. Passed on as a C string, such a name would end at "a" and reach another file.
    const QStringList unsafe = {u"../x"_s, u"."_s, u".."_s, u"sub/y"_s, u"a\0b"_s, u"/etc/x"_s};
    for (const QString& stem : unsafe) {
        SCOPED_TRACE(stem.toStdString());
        const int before = logMessages(cache).size();
        // Each of the five calls must refuse the stem by itself and log one line, which gives the
        // count of before + 5 below. Loads and clears of accepted stems log nothing, so these
        // lines come from the refusals alone.
        EXPECT_EQ(write("bad", stem), CacheWriteResult::Refused);
        EXPECT_FALSE(cache.loadDataBlocking(stem));
        EXPECT_FALSE(cache.cacheDateBlocking(stem));
        cache.clearBlocking(stem);
        cache.clearAllStemsBlocking(stem);
        const QStringList messages = logMessages(cache);
        ASSERT_EQ(messages.size(), before + 5);
        for (int i = before; i < messages.size(); ++i) {
            EXPECT_TRUE(messages[i].startsWith(u"Refused unsafe cache stem"_s)) << messages[i].toStdString();
            // Matters for "a\0b": the stem can't go into the log as it is, since a raw null would
            // end up in a text file.
            EXPECT_FALSE(messages[i].contains(QChar(u'\0')));
        }
    }
    EXPECT_EQ(readFile(outside), QByteArray("not ours"));
    EXPECT_EQ(readFile(sandbox.cacheHome() + u"/.json"_s), QByteArray("not ours"));
    EXPECT_EQ(readFile(file(u"sub/y.cache"_s)), QByteArray("nested"));
    // No .cache file was made for any of the stems, and "sub" is still there although one stem
    // named a path inside it.
    EXPECT_THAT(filesIn(cache.cacheDir()), ElementsAre(u"cache.log"_s, u"sub"_s));
    EXPECT_THAT(filesIn(sandbox.cacheHome()), ElementsAre(u".json"_s, u"Marblethorne"_s, u"x.cache"_s));
}

// The counterpart of the test above: dots are refused only when the whole stem is "." or "..".
// Three dots, dots inside a name, a leading dot, and spaces or characters outside ASCII all make
// ordinary file names.
TEST_F(ScanCacheTest, StemsThatOnlyLookOddAreAccepted)
{
    const QStringList stems = {u"..."_s, u"a..b"_s, u".hidden"_s, u"local_home__me__Photos"_s, u"\u00e9t\u00e9 \U0001F600"_s};
    for (const QString& stem : stems) {
        EXPECT_EQ(write("ok", stem), CacheWriteResult::Written) << stem.toStdString();
        EXPECT_TRUE(cache.loadDataBlocking(stem));
    }
}

// ---- write ordering ---------------------------------------------------------------

TEST_F(ScanCacheTest, AnOlderWriteNeverReplacesANewerOne)
{
    // Age is set by when the number is taken, not by when the write runs. The calls below come in
    // the opposite order, as can happen when a checkpoint is delayed on another thread.
    const quint64 checkpoint = cache.takeWriteSequence();
    const quint64 final = cache.takeWriteSequence();
    EXPECT_EQ(cache.writeBlocking("final", u"acct"_s, final), CacheWriteResult::Written);
    // A superseded write returns before touching the file or the log, so the log below holds only
    // the 5 bytes of "final".
    EXPECT_EQ(cache.writeBlocking("checkpoint", u"acct"_s, checkpoint), CacheWriteResult::Superseded);
    EXPECT_EQ(readFile(file(u"acct.cache"_s)), QByteArray("final"));
    EXPECT_THAT(logMessages(cache), ElementsAre(u"Saved 5 bytes \u2192 acct.cache"_s));
    // Other stems are not affected by that order.
    EXPECT_EQ(cache.writeBlocking("other", u"other"_s, checkpoint), CacheWriteResult::Written);
}

// The sequence number counts as used once the newer write has been tried, even if it failed.
// Otherwise a late checkpoint could store a state that is older than the one the caller last tried
// to save.
TEST_F(ScanCacheTest, AFailedNewerWriteStillSupersedesOlderOnes)
{
    const quint64 checkpoint = cache.takeWriteSequence();
    const quint64 final = cache.takeWriteSequence();
    ASSERT_TRUE(QDir().mkpath(file(u"acct.cache"_s)));
    EXPECT_EQ(cache.writeBlocking("final", u"acct"_s, final), CacheWriteResult::Failed);
    // With the obstacle gone the older write could succeed, so the result below can come only from
    // its number.
    ASSERT_TRUE(QDir(file(u"acct.cache"_s)).removeRecursively());
    EXPECT_EQ(cache.writeBlocking("checkpoint", u"acct"_s, checkpoint), CacheWriteResult::Superseded);
    EXPECT_FALSE(QFileInfo::exists(file(u"acct.cache"_s)));
}

// A clear outdates every number taken so far for the stem, even when there is no file to delete,
// as here. Without that, a write already on its way would bring the cleared data back.
TEST_F(ScanCacheTest, AWriteTakenBeforeAClearNeverLandsAfterIt)
{
    const quint64 inFlight = cache.takeWriteSequence();
    cache.clearBlocking(u"acct"_s);
    EXPECT_EQ(cache.writeBlocking("stale", u"acct"_s, inFlight), CacheWriteResult::Superseded);
    EXPECT_FALSE(QFileInfo::exists(file(u"acct.cache"_s)));
    // A snapshot taken after the clear is written.
    EXPECT_EQ(write("fresh", u"acct"_s), CacheWriteResult::Written);
    EXPECT_EQ(readFile(file(u"acct.cache"_s)), QByteArray("fresh"));
}

TEST_F(ScanCacheTest, AWriteTakenBeforeAnAccountRemovalNeverLandsAfterIt)
{
    const quint64 inFlightOwn = cache.takeWriteSequence();
    const quint64 inFlightRoot = cache.takeWriteSequence();
    const quint64 inFlightOther = cache.takeWriteSequence();
    // None of these stems has a file yet, so the removal can't rely on the files it finds. It must
    // also outdate writes to stems that belong to the remote by name, such as "gdrive_Photos".
    cache.clearAllStemsBlocking(u"gdrive"_s, {u"gdrive_2"_s});
    EXPECT_EQ(cache.writeBlocking("x", u"gdrive"_s, inFlightOwn), CacheWriteResult::Superseded);
    EXPECT_EQ(cache.writeBlocking("x", u"gdrive_Photos"_s, inFlightRoot), CacheWriteResult::Superseded);
    // This number is older than the removal too, but the stem belongs to "gdrive_2", so its write
    // must still land.
    EXPECT_EQ(cache.writeBlocking("x", u"gdrive_2_Photos"_s, inFlightOther), CacheWriteResult::Written);
    EXPECT_THAT(filesIn(cache.cacheDir()), ElementsAre(u"cache.log"_s, u"gdrive_2_Photos.cache"_s));
    // Removal doesn't block the stem for good: a number taken afterwards is valid, so an account
    // can be added again.
    EXPECT_EQ(write("re-added", u"gdrive"_s), CacheWriteResult::Written);
}

// The data of one writer below: its sequence number, repeated.
bool isOneSnapshot(const QByteArray& data)
{
    // Tries each length the repeated number may have. "121212" passes at two digits, while
    // "121213" fails at all four lengths. Four digits cover numbers up to 9999, well above the 320
    // taken in the test below. Empty data passes, so the final check there asserts separately that
    // the file isn't empty.
    for (int digits = 1; digits <= 4; ++digits) {
        if (data.size() % digits == 0 && data == data.left(digits).repeated(data.size() / digits))
            return true;
    }
    return false;
}

// Threads take numbers and write in whatever order they are scheduled, so many writes may arrive
// late. Whatever the order, the file must end as the snapshot with the highest number, and each
// load in between must return one complete snapshot.
TEST_F(ScanCacheTest, ConcurrentWritersLeaveTheNewestSnapshotWhole)
{
    constexpr int kThreads = 8;
    constexpr int kWrites = 40;
    std::atomic<quint64> newest{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                const quint64 seq = cache.takeWriteSequence();
                quint64 seen = newest.load();
                // Raises the shared maximum without a lock. A failed exchange reloads seen, so the
                // loop ends either when seq is stored or when another thread has already stored a
                // higher number.
                while (seen < seq && !newest.compare_exchange_weak(seen, seq)) {}
                // Large enough that an interleaved write would show as a torn file.
                const QByteArray data = QByteArray::number(seq).repeated(20000 + t * 100);
                // The result is ignored because both Written and Superseded are right here,
                // depending on timing.
                cache.writeBlocking(data, u"shared"_s, seq);
                // A reader in between sees one whole snapshot, never a mix.
                const auto now = cache.loadDataBlocking(u"shared"_s);
                // Holds even if this thread's write was superseded, since a newer snapshot must
                // then be in place. A failure leaves only the lambda, which ends this thread's
                // loop and not the test.
                ASSERT_TRUE(now);
                EXPECT_TRUE(isOneSnapshot(now->data));
            }
        });
    }
    for (auto& th : threads)
        th.join();
    const QByteArray final = readFile(file(u"shared.cache"_s));
    // Read after all joins, so it is the highest number of any writer. The file must consist of
    // this number alone, though its length depends on which thread took it.
    const QByteArray digits = QByteArray::number(newest.load());
    ASSERT_FALSE(final.isEmpty());
    EXPECT_EQ(final.size() % digits.size(), 0);
    EXPECT_EQ(final.left(digits.size()), digits);
    EXPECT_EQ(final, digits.repeated(final.size() / digits.size()));
    // Every Saved line is one whole line; no more lines than writes.
    const QStringList messages = logMessages(cache);
    // Superseded writes log nothing, so the count lies between 1 and 320 and varies from run to
    // run.
    EXPECT_LE(messages.size(), kThreads * kWrites);
    EXPECT_GE(messages.size(), 1);
}

// ---- the awaitable forms -----------------------------------------------------------

struct AsyncOutcome {
    // The defaults are values the test doesn't accept, so a step that never ran can't pass. The
    // thread flag works the other way round: it starts true, and one wrong resume turns it false
    // for good.
    CacheWriteResult first = CacheWriteResult::Failed;
    CacheWriteResult stale = CacheWriteResult::Failed;
    std::optional<CachedData> loaded;
    std::optional<QDateTime> date;
    bool allOnMainThread = true;
};

// Returns the results instead of checking them here, because the ASSERT macros use a plain return,
// which a coroutine doesn't allow. The pointer must stay valid until the task ends; the caller
// ensures that by waiting for it.
QCoro::Task<AsyncOutcome> runOnMainThread(ScanCache* cache)
{
    AsyncOutcome out;
    // Taken before the first write, which is given no number and so gets a newer one. That makes
    // the second write the stale one, although it is called later.
    const quint64 older = cache->takeWriteSequence();
    out.first = co_await cache->write(QByteArray("tree"), u"acct"_s);
    out.allOnMainThread &= isMainThread();
    out.stale = co_await cache->write(QByteArray("older"), u"acct"_s, older);
    out.allOnMainThread &= isMainThread();
    out.loaded = co_await cache->loadData(u"acct"_s);
    out.allOnMainThread &= isMainThread();
    out.date = co_await cache->cacheDate(u"acct"_s);
    out.allOnMainThread &= isMainThread();
    co_await cache->clear(u"acct"_s);
    out.allOnMainThread &= isMainThread();
    co_await cache->clearAllStems(u"other"_s, {});
    out.allOnMainThread &= isMainThread();
    co_return out;
}

TEST_F(ScanCacheTest, AwaitableFormsRunOffTheMainThreadAndResumeOnIt)
{
    writeFile(file(u"other_x.cache"_s), "x");
    // Runs an event loop until the task is done. Blocking the main thread in another way would
    // keep the coroutine from resuming on it.
    const AsyncOutcome out = QCoro::waitFor(runOnMainThread(&cache));
    EXPECT_TRUE(out.allOnMainThread);
    EXPECT_EQ(out.first, CacheWriteResult::Written);
    EXPECT_EQ(out.stale, CacheWriteResult::Superseded);
    ASSERT_TRUE(out.loaded);
    EXPECT_EQ(out.loaded->data, QByteArray("tree"));
    ASSERT_TRUE(out.date);
    EXPECT_EQ(*out.date, out.loaded->date);
    // Both clears took effect: acct.cache went with clear and other_x.cache with clearAllStems,
    // which leaves only the log of the first write.
    EXPECT_THAT(filesIn(cache.cacheDir()), ElementsAre(u"cache.log"_s));
}

// The data is taken by value so that it lives in the coroutine's frame. A reference to the
// caller's temporary would dangle after the first suspension.
QCoro::Task<CacheWriteResult> delayedWrite(ScanCache* cache, QByteArray data, quint64 seq)
{
    // Moves to a pool thread first, so that the sleep doesn't hold up the main thread, which has
    // to call the clear.
    co_await resumeOnThreadPool();
    QThread::msleep(30);   // the clear below is called meanwhile
    co_return co_await cache->write(std::move(data), u"acct"_s, seq);
}

TEST_F(ScanCacheTest, AClearCalledWhileAWriteIsOnItsWaySupersedesIt)
{
    const quint64 seq = cache.takeWriteSequence();
    // A QCoro task starts at once and runs to its first suspension, so the delayed write is
    // already under way when the clear is called. Its number was taken before both.
    auto pending = delayedWrite(&cache, "checkpoint", seq);
    QCoro::waitFor(cache.clear(u"acct"_s));
    EXPECT_EQ(QCoro::waitFor(std::move(pending)), CacheWriteResult::Superseded);
    EXPECT_FALSE(QFileInfo::exists(file(u"acct.cache"_s)));
}

// With an empty directory, joining paths carelessly would give names relative to the working
// directory. The test therefore runs inside the sandbox, where such stray files would be found and
// would do no harm.
TEST(ScanCacheNoFolder, AStoreWithoutACacheDirectoryHoldsNothingAndWritesNowhere)
{
    test::Sandbox sandbox;
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(sandbox.root()));
    {
        ScanCache cache{QString()};
        // The stem itself is fine and the number is fresh, so only the absent folder can be the
        // reason for the refusal.
        EXPECT_EQ(cache.writeBlocking("x", u"acct"_s, cache.takeWriteSequence()), CacheWriteResult::Refused);
        EXPECT_FALSE(cache.loadDataBlocking(u"acct"_s));
        EXPECT_FALSE(cache.cacheDateBlocking(u"acct"_s));
        cache.clearAllStemsBlocking(u"acct"_s);
    }
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(u"acct.cache"_s)));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(u"/cache.log"_s)));
    // The working directory belongs to the whole process, so it is put back for later tests, and
    // before the sandbox is destroyed.
    QDir::setCurrent(cwd);
}

} // namespace
} // namespace mt
