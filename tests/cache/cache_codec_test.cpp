// Snapshot, file format and decoding of cached trees: column order and
// contents, the record's strict reading, paths, dates, progress, the older JSON
// format, damaged input and a reference file written by other tools.
#include "cache/CacheCodec.h"
#include "cache/CacheSnapshot.h"
#include "cache/CacheV2.h"
#include "cache/LegacyCachedNode.h"
#include "cache/lzfse/Lzfse.h"
#include "cache/plist/BinaryPlistReader.h"
#include "cache/plist/BinaryPlistWriter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using ::testing::DoubleEq;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace mt {
namespace {

// Zero point of the times in a cache record: a time is stored as seconds from here, so 1.5 means
// 00:00:01.500 on this day, and earlier dates are negative.
const QDateTime kReference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());

// Builds a folder without date, provider id or MIME type. The path is taken as given and not
// derived from the name or the parent, so a test that compares paths has to pass matching ones.
FileNodePtr folder(const QString& name, const QString& path, int64_t size,
                   std::vector<FileNodePtr> children = {})
{
    return FileNode::create(name, path, true, size, std::nullopt, std::nullopt, std::nullopt,
                            std::move(children));
}

FileNodePtr file(const QString& name, const QString& path, int64_t size,
                 std::optional<QDateTime> date = std::nullopt,
                 std::optional<QString> pid = std::nullopt, std::optional<QString> mime = std::nullopt)
{
    return FileNode::create(name, path, false, size, date, pid, mime, {});
}

// Sorted and linked, as a scanner hands a tree out.
FileNodePtr finished(FileNodePtr root)
{
    root->sortChildren();
    root->relinkDescendantParentPointers();
    return root;
}

// Walks the tree with a stack of its own instead of recursion, so depth costs heap and not call
// stack. The result holds plain pointers into the tree and is valid only while the tree lives.
std::vector<const FileNode*> preorder(const FileNode& root)
{
    std::vector<const FileNode*> out;
    std::vector<const FileNode*> stack{&root};
    while (!stack.empty()) {
        const FileNode* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        const auto& kids = n->children();
        // Children are pushed last to first, because the stack gives back what was pushed last:
        // for children A, B it pushes B, then A, and visits A with all below it before B.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

// Every node's fields, children order and parent link, compared iteratively.
void expectSameTree(const FileNode& expected, const FileNode& actual)
{
    const auto a = preorder(expected);
    const auto b = preorder(actual);
    // The loop indexes both lists with one counter, so equal lengths have to be settled first. A
    // failure here leaves only this function; the calling test runs on.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i]->path().toStdString());
        EXPECT_EQ(a[i]->name(), b[i]->name());
        EXPECT_EQ(a[i]->path(), b[i]->path());
        EXPECT_EQ(a[i]->isDirectory(), b[i]->isDirectory());
        EXPECT_EQ(a[i]->size(), b[i]->size());
        EXPECT_EQ(a[i]->modifiedDate(), b[i]->modifiedDate());
        EXPECT_EQ(a[i]->providerID(), b[i]->providerID());
        EXPECT_EQ(a[i]->mimeType(), b[i]->mimeType());
        // Together with the equal names and paths in pre-order, equal child counts fix the shape
        // of the tree. fractionOfParent is not compared, and parent links are checked in the
        // actual tree only.
        EXPECT_EQ(a[i]->children().size(), b[i]->children().size());
        for (const FileNodePtr& child : b[i]->children())
            EXPECT_EQ(child->parent().get(), b[i]);
    }
    EXPECT_EQ(actual.parent(), nullptr);
}

// ---- snapshot ----------------------------------------------------------------------

TEST(CacheSnapshot, ASingleRootFolderGivesOneEntryPerColumn)
{
    const FileNodePtr root = folder(u"Disk"_s, u"/"_s, 0);
    const auto snap = snapshotForCache(*root);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->rootPath, u"/"_s);
    EXPECT_EQ(snap->rootName, u"Disk"_s);
    EXPECT_THAT(snap->names, ElementsAre(u"Disk"_s));
    EXPECT_THAT(snap->parents, ElementsAre(-1));
    EXPECT_THAT(snap->isDirs, ElementsAre(true));
    EXPECT_THAT(snap->sizes, ElementsAre(0));
    EXPECT_THAT(snap->modTimes, ElementsAre(0.0));
    EXPECT_THAT(snap->pids, ElementsAre(u""_s));
    EXPECT_THAT(snap->mimes, ElementsAre(u""_s));

    const auto bytes = encodeCacheSnapshot(*snap);
    ASSERT_TRUE(bytes);
    const FileNodePtr back = decodeCacheNode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), u"Disk"_s);
    EXPECT_EQ(back->path(), u"/"_s);
    EXPECT_TRUE(back->children().empty());
}

TEST(CacheSnapshot, NodesComeInPreorderWithChildrenInStoredOrder)
{
    // finished() sorts by size, so B with 9 comes before A with 5 although A is given first. B
    // becomes index 1, A index 2, and a1 follows its folder as index 3 with parent 2.
    const FileNodePtr root = finished(folder(u"r"_s, u"/r"_s, 15, {
        folder(u"A"_s, u"/r/A"_s, 5, {file(u"a1"_s, u"/r/A/a1"_s, 5)}),
        file(u"B"_s, u"/r/B"_s, 9),
    }));
    const auto snap = snapshotForCache(*root);
    ASSERT_TRUE(snap);
    EXPECT_THAT(snap->names, ElementsAre(u"r"_s, u"B"_s, u"A"_s, u"a1"_s));
    EXPECT_THAT(snap->parents, ElementsAre(-1, 0, 0, 2));
    EXPECT_THAT(snap->isDirs, ElementsAre(true, false, true, false));
    EXPECT_THAT(snap->sizes, ElementsAre(15, 9, 5, 5));
}

TEST(CacheSnapshot, AbsentFieldsBecomeZeroAndEmptyTexts)
{
    const QDateTime dated(QDate(2024, 3, 1), QTime(10, 0, 0, 250), QTimeZone::utc());
    // The sizes 30, 20 and 10 keep the files in this order after sorting, so index 1 is the dated
    // file, 2 the one dated exactly at the zero point and 3 the one with nothing set.
    const FileNodePtr root = finished(folder(u"r"_s, u"/r"_s, 40, {
        file(u"dated"_s, u"/r/dated"_s, 30, dated, u"id-1"_s, u"text/plain"_s),
        file(u"epoch"_s, u"/r/epoch"_s, 20, kReference, u""_s, u""_s),
        file(u"bare"_s, u"/r/bare"_s, 10),
    }));
    const auto snap = snapshotForCache(*root);
    ASSERT_TRUE(snap);
    EXPECT_THAT(snap->names, ElementsAre(u"r"_s, u"dated"_s, u"epoch"_s, u"bare"_s));
    // Milliseconds become seconds with a fraction, so the 250 ms survive as .25. The epoch file
    // also gives 0.0, the same as no date, and that is why the two cannot be told apart on
    // reading.
    EXPECT_THAT(snap->modTimes, ElementsAre(0.0, DoubleEq(double(kReference.msecsTo(dated)) / 1000.0),
                                            0.0, 0.0));
    EXPECT_THAT(snap->pids, ElementsAre(u""_s, u"id-1"_s, u""_s, u""_s));
    EXPECT_THAT(snap->mimes, ElementsAre(u""_s, u"text/plain"_s, u""_s, u""_s));

    // Read back: the reference date itself and empty texts come back as absent.
    const FileNodePtr back = decodeCacheNode(*encodeCacheSnapshot(*snap));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->children().size(), 3u);
    const FileNode& d = *back->children()[0];
    EXPECT_EQ(d.modifiedDate(), dated);
    EXPECT_EQ(d.providerID(), u"id-1"_s);
    EXPECT_EQ(d.mimeType(), u"text/plain"_s);
    for (int i : {1, 2}) {
        const FileNode& n = *back->children()[size_t(i)];
        EXPECT_EQ(n.modifiedDate(), std::nullopt) << n.name().toStdString();
        EXPECT_EQ(n.providerID(), std::nullopt);
        EXPECT_EQ(n.mimeType(), std::nullopt);
    }
}

TEST(CacheSnapshot, EstimateFollowsTheTopTwoLevels)
{
    // c is the number of children and g that of grandchildren. The estimate is 1 + c + g plus 2·g
    // times a factor. The factor is g / c in the cases where g is larger, 4 / 2 = 2 and 10 / 1 =
    // 10, and it is 1 where 2 grandchildren are spread over 4 children.
    struct Case {
        std::vector<int> grandchildren;   // one entry per child
        int64_t estimate;
    };
    const std::vector<Case> cases = {
        {{}, 1},
        {{0, 0}, 3},                      // c = 2, g = 0: 1 + 2 + 0 + 0
        {{3, 1}, 23},                     // c = 2, g = 4: 1 + 2 + 4 + 2·4·2
        {{1, 1, 0, 0}, 11},               // c = 4, g = 2: 1 + 4 + 2 + 2·2·1
        {{10}, 1 + 1 + 10 + 2 * 10 * 10}, // c = 1, g = 10
    };
    for (const Case& c : cases) {
        std::vector<FileNodePtr> children;
        for (int g : c.grandchildren) {
            std::vector<FileNodePtr> kids;
            for (int k = 0; k < g; ++k)
                kids.push_back(file(u"f"_s, u"/r/c/f"_s, 1));
            children.push_back(folder(u"c"_s, u"/r/c"_s, g, std::move(kids)));
        }
        const FileNodePtr root = folder(u"r"_s, u"/r"_s, 0, std::move(children));
        EXPECT_EQ(estimatedTreeSize(*root), c.estimate);
    }
}

TEST(CacheSnapshot, ReservesNoMoreThanTheRealNodeCount)
{
    // One folder with 200,000 files: the estimate is 2·g·g, about 8·10^10 entries,
    // far beyond memory; the snapshot must size its columns by the real count.
    constexpr int kFiles = 200000;
    std::vector<FileNodePtr> files;
    files.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i)
        files.push_back(file(u"f"_s + QString::number(i), u"/r/d/f"_s + QString::number(i), 1));
    const FileNodePtr root = folder(u"r"_s, u"/r"_s, kFiles, {folder(u"d"_s, u"/r/d"_s, kFiles, std::move(files))});
    // With c = 1 and g = 200,000 the last term alone is 8·10^10, above 2^35 = 34,359,738,368.
    // Without this check the capacity checks below could pass merely because the estimate was
    // small.
    ASSERT_GT(estimatedTreeSize(*root), int64_t(1) << 35);

    const auto snap = snapshotForCache(*root);
    ASSERT_TRUE(snap);
    const size_t count = kFiles + 2;
    EXPECT_EQ(snap->names.size(), count);
    EXPECT_LE(snap->names.capacity(), count);
    // The structure column grows while the tree is walked, at most to twice its size.
    EXPECT_LE(snap->parents.capacity(), 2 * count);
    EXPECT_LE(snap->isDirs.capacity(), count);
    EXPECT_LE(snap->sizes.capacity(), count);
    EXPECT_LE(snap->modTimes.capacity(), count);
    EXPECT_LE(snap->pids.capacity(), count);
    EXPECT_LE(snap->mimes.capacity(), count);
}

TEST(CacheSnapshot, ATreeOverTheNodeLimitIsNotSnapshotted)
{
    // Four nodes with the root. A limit of 3 refuses and a limit of 4 accepts, so the limit is the
    // largest count still allowed.
    const FileNodePtr root = folder(u"r"_s, u"/r"_s, 3, {file(u"a"_s, u"/r/a"_s, 1),
                                                          file(u"b"_s, u"/r/b"_s, 1),
                                                          file(u"c"_s, u"/r/c"_s, 1)});
    EXPECT_FALSE(internal::snapshotForCache(*root, 3));
    EXPECT_TRUE(internal::snapshotForCache(*root, 4));
    // 2^31 nodes have indexes 0 to 2147483647, so each parent index fits a signed 32-bit number,
    // with -1 left for the root.
    EXPECT_EQ(kMaxCacheNodes, int64_t(2147483648));
}

// ---- round trip ------------------------------------------------------------------------

FileNodePtr sampleTree()
{
    // t1 has milliseconds, and t2 lies before the zero point of 2001, so its stored time is
    // negative.
    const QDateTime t1(QDate(2023, 5, 6), QTime(7, 8, 9, 123), QTimeZone::utc());
    const QDateTime t2(QDate(1999, 12, 31), QTime(23, 59, 59), QTimeZone::utc());   // before 2001
    // Each entry covers something that could get lost: sizes past 32 bits, accents and a surrogate
    // pair in names, a missing provider id, an empty folder, a carriage return. file9 and file10
    // have equal sizes, as have empty and zero, so their order depends on the names alone. There
    // are ten nodes in all, a number the Python test counts on.
    return finished(folder(u"photos"_s, u"/photos"_s, 8'000'000'123, {
        folder(u"Été 2023"_s, u"/photos/Été 2023"_s, 6'000'000'000, {
            file(u"IMG_0001.HEIC"_s, u"/photos/Été 2023/IMG_0001.HEIC"_s, 5'000'000'000, t1,
                 u"1AbC"_s, u"image/heic"_s),
            file(u"😀 smile.png"_s, u"/photos/Été 2023/😀 smile.png"_s, 1'000'000'000, t2,
                 std::nullopt, u"image/png"_s),
        }),
        folder(u"empty"_s, u"/photos/empty"_s, 0),
        file(u"file10"_s, u"/photos/file10"_s, 61),
        file(u"file9"_s, u"/photos/file9"_s, 61),
        file(u"zero"_s, u"/photos/zero"_s, 0),
        file(u"big"_s, u"/photos/big"_s, 2'000'000'001),
        file(u"line\rbreak"_s, u"/photos/line\rbreak"_s, 1),
    }));
}

TEST(CacheRoundTrip, ATreeComesBackWithEveryFieldSortedAndLinked)
{
    const FileNodePtr tree = sampleTree();
    const auto bytes = encodeCacheSnapshot(*snapshotForCache(*tree));
    ASSERT_TRUE(bytes);
    const FileNodePtr back = decodeCacheNode(*bytes);
    ASSERT_TRUE(back);
    expectSameTree(*tree, *back);
    // The ordering rule holds in the rebuilt tree: file9 before file10.
    std::vector<QString> names;
    for (const auto& c : back->children())
        names.push_back(c->name());
    // By size first, then by name within equal sizes: digits compare as numbers, so file9 comes
    // before file10, where a plain text comparison would put file10 first.
    EXPECT_THAT(names, ElementsAre(u"Été 2023"_s, u"big"_s, u"file9"_s, u"file10"_s,
                                   u"line\rbreak"_s, u"empty"_s, u"zero"_s));
}

TEST(CacheRoundTrip, NamesThatCollateTheSameComeBackInOneOrderWhateverTheFileHolds)
{
    // A file written before that order was kept (or by a scan that listed
    // the names the other way) holds them in either order.
    for (const bool lowerFirst : {true, false}) {
        // Equal sizes leave the name to decide, and the three names differ only in case, so a
        // comparison that ignores case finds them equal and would keep whatever order the file
        // has.
        std::vector<FileNodePtr> kids{file(u"readme"_s, u"/r/readme"_s, 5), file(u"README"_s, u"/r/README"_s, 5),
                                      file(u"ReadMe"_s, u"/r/ReadMe"_s, 5)};
        if (!lowerFirst)
            std::reverse(kids.begin(), kids.end());
        const FileNodePtr root = folder(u"r"_s, u"/r"_s, 15, std::move(kids)); // stored as given, unsorted
        const auto bytes = encodeCacheSnapshot(*snapshotForCache(*root));
        ASSERT_TRUE(bytes);
        const FileNodePtr back = decodeCacheNode(*bytes);
        ASSERT_TRUE(back);
        std::vector<QString> names;
        for (const auto& c : back->children())
            names.push_back(c->name());
        // The fixed order agrees with comparing code units: E comes before e, so README stands
        // before ReadMe, and R before r puts readme last.
        EXPECT_THAT(names, ElementsAre(u"README"_s, u"ReadMe"_s, u"readme"_s)) << lowerFirst;
    }
}

TEST(CacheRoundTrip, FilesAreCompressedPropertyLists)
{
    const auto bytes = encodeCacheSnapshot(*snapshotForCache(*sampleTree()));
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->startsWith("bplist00"));
    EXPECT_TRUE(bytes->startsWith("bvx"));
    const auto plain = lzfse::decode(*bytes, lzfse::DecodeMode::Strict);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->startsWith("bplist00"));
}

TEST(CacheRoundTrip, ChunksCompressedApartJoinIntoOneStream)
{
    QFile f(QStringLiteral(MT_TEST_FIXTURES_DIR "/cache/cache-50k.cache"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto plist = lzfse::decode(f.readAll());
    ASSERT_TRUE(plist);
    for (int chunks : {1, 2, 5}) {
        // The division rounds down, so with 5 chunks up to 4 bytes are left over beyond five equal
        // pieces. The comparison with the whole plist below fails if that rest is lost.
        const auto joined = internal::compressInChunks(*plist, plist->size() / chunks, chunks);
        ASSERT_TRUE(joined) << chunks;
        // bvx$ is the LZFSE end-of-stream block. It must not remain between chunks, since a
        // decoder stops at the first one and would return only the first chunk's bytes.
        EXPECT_TRUE(joined->endsWith("bvx$"));
        EXPECT_LT(joined->size(), plist->size() * 6 / 10) << chunks;   // still compressed
        EXPECT_EQ(lzfse::decode(*joined), plist) << chunks;
        // Decoded as a cache file, the tree is whole.
        const FileNodePtr root = decodeCacheNode(*joined);
        ASSERT_TRUE(root);
        EXPECT_EQ(preorder(*root).size(), 50000u);
    }
}

TEST(CacheRoundTrip, AnUncompressedPropertyListDecodesLikeACompressedOne)
{
    const FileNodePtr tree = sampleTree();
    // CacheV2::encode stops at the bare property list, while encodeCacheSnapshot returns it
    // compressed. decodeCacheNode gets only the bytes, so it has to tell the two apart by content.
    const auto plist = CacheV2::encode(*snapshotForCache(*tree));
    ASSERT_TRUE(plist);
    ASSERT_TRUE(plist->startsWith("bplist00"));
    const FileNodePtr back = decodeCacheNode(*plist);
    ASSERT_TRUE(back);
    expectSameTree(*tree, *back);
}

TEST(CacheRoundTrip, NamesWithEscapedFileNameBytesSurvive)
{
    // Undecodable bytes of local file names travel as lone surrogates U+DC80 + byte.
    const QString odd = u"caf"_s + QChar(0xDCE9) + u"-"_s + QChar(0xDCFF);
    // The odd units appear in a file name, in a folder name and in the path of a file below that
    // folder, so they must survive both in the stored names and in the paths joined from them.
    const FileNodePtr tree = finished(folder(u"r"_s, u"/r"_s, 2, {
        file(odd, u"/r/"_s + odd, 1),
        folder(QString(QChar(0xDC80)), u"/r/"_s + QChar(0xDC80), 1, {
            file(u"x"_s, u"/r/"_s + QChar(0xDC80) + u"/x"_s, 1)}),
    }));
    const FileNodePtr back = decodeCacheNode(*encodeCacheSnapshot(*snapshotForCache(*tree)));
    ASSERT_TRUE(back);
    expectSameTree(*tree, *back);
}

TEST(CacheRoundTrip, OtherLoneSurrogatesAreReplacedInsteadOfLosingTheCache)
{
    // A cloud name can carry a lone surrogate that a property list cannot hold.
    const QString bad = u"a"_s + QChar(0xD800) + u"b"_s;
    // The plist writer refuses U+D800 with BadText and then gives no file at all, so the unit has
    // to be replaced before the name reaches it.
    const FileNodePtr tree = finished(folder(u"r"_s, u"/r"_s, 1, {file(bad, u"/r/"_s + bad, 1)}));
    const auto bytes = encodeCacheSnapshot(*snapshotForCache(*tree));
    ASSERT_TRUE(bytes);
    const FileNodePtr back = decodeCacheNode(*bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->children().size(), 1u);
    EXPECT_EQ(back->children()[0]->name(), u"a\uFFFDb"_s);
    // The path shows the replacement too, because reading builds paths from the stored root path
    // and names; the original path of a node is not in the record.
    EXPECT_EQ(back->children()[0]->path(), u"/r/a\uFFFDb"_s);
}

TEST(CacheRoundTrip, PythonsPlistlibReadsAWrittenFile)
{
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(u"photos.plist"_s);
    {
        const auto bytes = encodeCacheSnapshot(*snapshotForCache(*sampleTree()));
        ASSERT_TRUE(bytes);
        const auto plist = lzfse::decode(*bytes);
        ASSERT_TRUE(plist);
        // The inner block ends before Python starts, and the end of f closes the file, so all
        // bytes are written when the script opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*plist);
    }
    // Prints four lines: the keys, the single values with the node count, the start of four
    // columns, and the type and texts of chosen entries. FMT_BINARY makes plistlib take the input
    // as a binary list instead of guessing the format.
    const QString script = uR"(
import plistlib, sys
d = plistlib.loads(open(sys.argv[1], 'rb').read(), fmt=plistlib.FMT_BINARY)
print(','.join(d.keys()))
print(d['v'], d['rp'], d['rn'], len(d['nm']))
print(d['nm'][0], d['nm'][1], d['pr'][:4], d['di'][:3], d['sz'][:3])
print(type(d['mt'][0]).__name__, d['pi'][2], d['mi'][2])
)"_s;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without this Python picks the encoding of its output from the environment, and a locale that
    // is not UTF-8 could break the accented name or the comparison.
    env.insert(u"PYTHONIOENCODING"_s, u"utf-8"_s);
    p.setProcessEnvironment(env);
    p.start(python, {u"-c"_s, script, path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], u"v,rp,rn,nm,pr,di,sz,mt,pi,mi"_s);
    EXPECT_EQ(lines[1], u"2 /photos photos 10"_s);
    // Index 1 is the largest child, with parent 0, and its two files follow with parent 1. True
    // and False show that plistlib sees real booleans, which it would print as 1 and 0 had they
    // been integers.
    EXPECT_EQ(lines[2], u"photos Été 2023 [-1, 0, 1, 1] [True, True, False] "
                        "[8000000123, 6000000000, 5000000000]"_s);
    EXPECT_EQ(lines[3], u"float 1AbC image/heic"_s);
}

// ---- the record, read strictly -------------------------------------------------------------

// A readable record of n nodes: a root "/r" with n - 1 files.
PlistValue::Dict recordEntries(int n)
{
    // The root takes index 0, parent -1 and size n - 1, the sum of its files at 1 each. All times
    // are 0 and all texts empty, so the optional fields read as absent. Tests start from this
    // readable record and spoil one thing, which makes that thing the cause of a refusal. With n =
    // 0 the columns are empty.
    PlistValue::Array nm, pr, di, sz, mt, pi, mi;
    for (int i = 0; i < n; ++i) {
        nm.push_back(PlistValue::string(i == 0 ? u"r"_s : u"f"_s + QString::number(i)));
        pr.push_back(PlistValue::integer(i == 0 ? -1 : 0));
        di.push_back(PlistValue::boolean(i == 0));
        sz.push_back(PlistValue::integer(i == 0 ? n - 1 : 1));
        mt.push_back(PlistValue::real(0));
        pi.push_back(PlistValue::string(QString()));
        mi.push_back(PlistValue::string(QString()));
    }
    return {{u"v"_s, PlistValue::integer(2)},  {u"rp"_s, PlistValue::string(u"/r"_s)},
            {u"rn"_s, PlistValue::string(u"r"_s)}, {u"nm"_s, PlistValue::array(nm)},
            {u"pr"_s, PlistValue::array(pr)},  {u"di"_s, PlistValue::array(di)},
            {u"sz"_s, PlistValue::array(sz)},  {u"mt"_s, PlistValue::array(mt)},
            {u"pi"_s, PlistValue::array(pi)},  {u"mi"_s, PlistValue::array(mi)}};
}

// Replaces the value in place, which keeps the key order, and adds the pair at the end only when
// the key is new. Adding it without looking would give the key twice, and the plist writer refuses
// that.
void set(PlistValue::Dict& d, const QString& key, PlistValue value)
{
    for (auto& [k, v] : d)
        if (k == key) {
            v = std::move(value);
            return;
        }
    d.emplace_back(key, std::move(value));
}

PlistValue::Array ints(std::initializer_list<qint64> values)
{
    PlistValue::Array out;
    for (qint64 v : values)
        out.push_back(PlistValue::integer(v));
    return out;
}

// The property list writer is used directly, so a record that breaks the cache's rules can be
// written as long as it is a proper property list.
QByteArray plistOf(const PlistValue::Dict& d)
{
    const auto bytes = BinaryPlistWriter::write(PlistValue::dict(d));
    EXPECT_TRUE(bytes);
    return bytes.value_or(QByteArray());
}

// Through the public entry point, compressed as a real file would be.
FileNodePtr decodeRecord(const PlistValue::Dict& d)
{
    return decodeCacheNode(*lzfse::encode(plistOf(d)));
}

TEST(CacheRecord, AValidRecordDecodes)
{
    const FileNodePtr root = decodeRecord(recordEntries(4));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), u"r"_s);
    EXPECT_EQ(root->path(), u"/r"_s);
    EXPECT_EQ(root->size(), 3);
    EXPECT_EQ(root->children().size(), 3u);
    EXPECT_EQ(root->children()[0]->path(), u"/r/f1"_s);
}

TEST(CacheRecord, EveryKeyIsRequired)
{
    for (const QString& key : {u"v"_s, u"rp"_s, u"rn"_s, u"nm"_s, u"pr"_s, u"di"_s, u"sz"_s,
                               u"mt"_s, u"pi"_s, u"mi"_s}) {
        PlistValue::Dict d = recordEntries(3);
        std::erase_if(d, [&](const auto& e) { return e.first == key; });
        EXPECT_FALSE(decodeRecord(d)) << key.toStdString();
    }
}

TEST(CacheRecord, EveryKeyMustHaveItsType)
{
    const PlistValue text = PlistValue::string(u"x"_s);
    const PlistValue number = PlistValue::integer(1);
    // A matching number is not enough: the real 2 is refused for v, and one real for mt is refused
    // because the column has to be an array.
    const std::vector<std::pair<QString, PlistValue>> cases = {
        {u"v"_s, text},
        {u"v"_s, PlistValue::real(2)},
        {u"rp"_s, number},
        {u"rn"_s, PlistValue::array({})},
        {u"nm"_s, text},
        {u"pr"_s, number},
        {u"di"_s, PlistValue::dict({})},
        {u"sz"_s, text},
        {u"mt"_s, PlistValue::real(0)},
        {u"pi"_s, PlistValue::data("x")},
        {u"mi"_s, number},
    };
    for (const auto& [key, value] : cases) {
        PlistValue::Dict d = recordEntries(3);
        set(d, key, value);
        EXPECT_FALSE(decodeRecord(d)) << key.toStdString();
    }
}

TEST(CacheRecord, EveryEntryMustHaveItsColumnsType)
{
    // Entry 2 (a file attached to the root) gets a value of another type.
    const std::vector<std::pair<QString, PlistValue>> cases = {
        {u"nm"_s, PlistValue::integer(1)},
        {u"pr"_s, PlistValue::real(0)},
        {u"pr"_s, PlistValue::boolean(false)},
        {u"di"_s, PlistValue::integer(1)},
        {u"sz"_s, PlistValue::real(1)},
        {u"sz"_s, PlistValue::unsignedInteger(quint64(1) << 63)},
        {u"mt"_s, PlistValue::integer(0)},
        {u"mt"_s, PlistValue::date(5)},
        {u"pi"_s, PlistValue::data("")},
        {u"mi"_s, PlistValue::boolean(true)},
    };
    // The refusals include near misses: integer 0 among the times, real 0 among the parents, and
    // 2^63 as a size, which is an integer but one past the signed 64-bit maximum.
    for (const auto& [key, value] : cases) {
        PlistValue::Dict d = recordEntries(3);
        for (auto& [k, v] : d)
            if (k == key) {
                // The column is copied, changed at index 2 and wrapped again. The other columns
                // stay valid and all lengths stay 3, so only the type of this one entry is wrong.
                PlistValue::Array column = *v.asArray();
                column[2] = value;
                v = PlistValue::array(column);
            }
        EXPECT_FALSE(decodeRecord(d)) << key.toStdString();
    }
}

TEST(CacheRecord, EmptyOrUnequalColumnsAreUnreadable)
{
    PlistValue::Dict empty = recordEntries(0);
    EXPECT_FALSE(decodeRecord(empty));
    for (const QString& key : {u"pr"_s, u"di"_s, u"sz"_s, u"mt"_s, u"pi"_s, u"mi"_s}) {
        PlistValue::Dict d = recordEntries(3);
        // The shorter column comes from a record of two nodes, so its entries are valid and only
        // its length is wrong. nm is left out of the keys tried; each other column then disagrees
        // with it.
        const PlistValue::Dict two = recordEntries(2);
        for (const auto& [k, v] : two)
            if (k == key)
                set(d, key, v);
        EXPECT_FALSE(decodeRecord(d)) << key.toStdString();
    }
}

TEST(CacheRecord, ParentsMustPointToEarlierNodesWithin32Bits)
{
    struct Case {
        std::vector<qint64> parents;
        bool readable;
    };
    // Parents arrive as 64-bit numbers and have to be checked against the 32-bit range before
    // being narrowed. INT32_MAX + 1 cut to 32 bits would become INT32_MIN, which is accepted as
    // not attached, so a check after the cut would miss it. Otherwise a parent must be smaller
    // than the node's own index, which also rules out cycles.
    const std::vector<Case> cases = {
        {{-1, 0, 1}, true},
        {{-1, 1, 0}, false},          // a node that names itself
        {{0, 0, 0}, false},           // a root with a parent
        {{-1, 0, 2}, false},
        {{-1, 0, 3}, false},          // beyond the last node
        {{-1, 0, INT32_MIN}, true},   // negative: not attached
        {{-1, 0, qint64(INT32_MIN) - 1}, false},
        {{-1, 0, qint64(INT32_MAX) + 1}, false},
        {{qint64(1) << 32, 0, 0}, false},
    };
    for (const Case& c : cases) {
        PlistValue::Dict d = recordEntries(3);
        PlistValue::Array pr;
        for (qint64 p : c.parents)
            pr.push_back(PlistValue::integer(p));
        set(d, u"pr"_s, PlistValue::array(pr));
        EXPECT_EQ(bool(decodeRecord(d)), c.readable) << ::testing::PrintToString(c.parents);
    }
}

TEST(CacheRecord, ANodeWithANegativeParentIsNotPartOfTheTree)
{
    PlistValue::Dict d = recordEntries(3);
    set(d, u"pr"_s, PlistValue::array(ints({-1, 0, -1})));
    const FileNodePtr root = decodeRecord(d);
    ASSERT_TRUE(root);
    // Node 2 has parent -1 like the root, yet does not become a second root: the tree starts at
    // index 0 and the stray node is left out of it.
    ASSERT_EQ(root->children().size(), 1u);
    EXPECT_EQ(root->children()[0]->name(), u"f1"_s);

    // The unattached node gets the root path.
    const auto record = CacheV2::decode(plistOf(d));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->count(), 3u);
}

TEST(CacheRecord, PathsJoinTheParentPathAndTheName)
{
    struct Case {
        QString rootPath, expected;
    };
    // A slash is put between the parent path and the name, except that the root path / does not
    // get a second one, so the result is /docs and not //docs. An empty root path still gets the
    // slash, and a path with a remote prefix is joined like plain text.
    const std::vector<Case> cases = {
        {u"/"_s, u"/docs"_s},
        {u"/photos"_s, u"/photos/docs"_s},
        {u""_s, u"/docs"_s},
        {u"remote:bucket"_s, u"remote:bucket/docs"_s},
    };
    for (const Case& c : cases) {
        PlistValue::Dict d = recordEntries(3);
        set(d, u"rp"_s, PlistValue::string(c.rootPath));
        set(d, u"nm"_s, PlistValue::array({PlistValue::string(u"root"_s), PlistValue::string(u"docs"_s),
                                           PlistValue::string(u"a.txt"_s)}));
        set(d, u"pr"_s, PlistValue::array(ints({-1, 0, 1})));
        const FileNodePtr root = decodeRecord(d);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->path(), c.rootPath);
        EXPECT_EQ(root->name(), u"root"_s);   // from "nm", not "rn"
        ASSERT_EQ(root->children().size(), 1u);
        EXPECT_EQ(root->children()[0]->path(), c.expected);
        ASSERT_EQ(root->children()[0]->children().size(), 1u);
        EXPECT_EQ(root->children()[0]->children()[0]->path(), c.expected + u"/a.txt"_s);
    }
}

TEST(CacheRecord, TimesAndTextsMapToOptionalFields)
{
    PlistValue::Dict d = recordEntries(5);
    set(d, u"mt"_s, PlistValue::array({PlistValue::real(0), PlistValue::real(-0.0), PlistValue::real(1.5),
                                       PlistValue::real(-86400), PlistValue::real(std::nan(""))}));
    set(d, u"pi"_s, PlistValue::array({PlistValue::string(u""_s), PlistValue::string(u"id"_s),
                                       PlistValue::string(u""_s), PlistValue::string(u""_s),
                                       PlistValue::string(u""_s)}));
    set(d, u"sz"_s, PlistValue::array(ints({10, 4, 3, 2, 1})));
    const FileNodePtr root = decodeRecord(d);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->modifiedDate(), std::nullopt);
    const auto& c = root->children();   // sorted by size: f1 (4), f2 (3), f3 (2), f4 (1)
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0]->modifiedDate(), std::nullopt);   // -0.0 is 0
    EXPECT_EQ(c[0]->providerID(), u"id"_s);
    // 1.5 seconds become 1500 ms, and -86400 seconds are one day back. Zero of either sign and NaN
    // all mean no date.
    EXPECT_EQ(c[1]->modifiedDate(), kReference.addMSecs(1500));
    EXPECT_EQ(c[2]->modifiedDate(), kReference.addDays(-1));
    EXPECT_EQ(c[3]->modifiedDate(), std::nullopt);   // not a time
    EXPECT_EQ(c[1]->providerID(), std::nullopt);
}

TEST(CacheRecord, ProgressComesAboutTwentyTimesPerBuild)
{
    struct Case {
        int n;
        std::vector<double> expected;
    };
    std::vector<double> hundred;
    // 100 nodes divided by 20 reports gives a step of 5, so the build reports 0, 0.05 and so on up
    // to 0.95. The end value 1 is not reported by the build itself.
    for (int i = 0; i < 100; i += 5)
        hundred.push_back(i / 100.0);
    // With 7 nodes, 7 / 20 would be a step of 0 in whole numbers, so the smallest step is 1 and
    // each node is reported: 0, 1/7, up to 6/7.
    std::vector<double> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back(i / 7.0);
    for (const Case& c : {Case{100, hundred}, Case{7, seven}}) {
        const auto record = CacheV2::decode(plistOf(recordEntries(c.n)));
        ASSERT_TRUE(record);
        std::vector<double> seen;
        EXPECT_TRUE(record->toFileNode([&](double f) { seen.push_back(f); }));
        EXPECT_THAT(seen, ElementsAreArray(c.expected)) << c.n;
    }
}

TEST(CacheRecord, DecodingReportsItsStepsInOrder)
{
    std::vector<double> seen;
    // The build's own fraction f is fitted into the range 0.5 to 0.85 as 0.5 + 0.35·f. That is why
    // 0.5 shows up twice, once as the step before the build and once as f = 0, and why f = 1/2
    // becomes 0.675.
    ASSERT_TRUE(decodeCacheNode(*lzfse::encode(plistOf(recordEntries(2))),
                                [&](double f) { seen.push_back(f); }));
    // Two entries: the build reports 0 and 1/2.
    EXPECT_THAT(seen, ElementsAre(0.0, 0.1, 0.5, 0.5, DoubleEq(0.5 + 0.35 * 0.5), 0.85, 0.92, 1.0));

    seen.clear();
    PlistValue::Dict bad = recordEntries(2);
    set(bad, u"pr"_s, PlistValue::array(ints({-1, 1})));
    EXPECT_FALSE(decodeCacheNode(plistOf(bad), [&](double f) { seen.push_back(f); }));
    // Record unreadable, then the JSON attempt fails: no report after it.
    EXPECT_THAT(seen, ElementsAre(0.0, 0.1, 0.5, 0.5));
}

TEST(CacheRecord, AChainTooDeepForItsPathsIsRefusedQuickly)
{
    // Each node's full path is built, so a chain 200,000 levels deep would need
    // about 4·10^10 characters. The decoder must refuse it rather than try.
    constexpr int kDepth = 200000;
    BinaryPlistWriter w;
    using Ref = BinaryPlistWriter::Ref;
    // The repeated values are added once and their references used 200,000 times, so the input
    // stays small while the paths it asks for would be huge.
    const Ref name = w.addString(u"d");
    const Ref yes = w.addBoolean(true);
    const Ref zero = w.addReal(0);
    const Ref empty = w.addString(u"");
    const Ref one = w.addInteger(1);
    auto column = [&](auto element) {
        w.beginArray();
        for (int i = 0; i < kDepth; ++i)
            w.append(element(i));
        return w.endArray();
    };
    const Ref nm = column([&](int) { return name; });
    // Node i hangs under node i - 1, and the root gets -1. The integers are added while the array
    // is open, which the writer allows for scalars.
    const Ref pr = column([&](int i) { return w.addInteger(i - 1); });
    const Ref di = column([&](int) { return yes; });
    const Ref sz = column([&](int) { return one; });
    const Ref mt = column([&](int) { return zero; });
    const Ref pi = column([&](int) { return empty; });
    const Ref mi = column([&](int) { return empty; });
    // Keys and values are matched by position, so both lists have to keep the same order. The
    // arrays are closed by now, as addDict is refused while one is open.
    const std::array keys{w.addString(u"v"), w.addString(u"rp"), w.addString(u"rn"), w.addString(u"nm"),
                          w.addString(u"pr"), w.addString(u"di"), w.addString(u"sz"), w.addString(u"mt"),
                          w.addString(u"pi"), w.addString(u"mi")};
    const std::array values{w.addInteger(2), name, name, nm, pr, di, sz, mt, pi, mi};
    const auto plist = w.finish(w.addDict(keys, values));
    ASSERT_TRUE(plist);
    EXPECT_FALSE(decodeCacheNode(*plist));
}

// A record of `folders` folders under the root, each with `files` files, written
// in depth-first pre-order or breadth first (every folder before every file; still
// readable, since each parent comes first). `badEntry` gets a size of the wrong type.
QByteArray largeRecord(int folders, int files, bool breadthFirst, qint64 badEntry = -1,
                       int detachedTail = 0)
{
    struct Entry {
        QString name;
        qint64 parent;
        bool dir;
        qint64 size;
    };
    std::vector<Entry> entries{{u"root"_s, -1, true, qint64(folders) * files}};
    std::vector<qint64> folderIndex;
    // Breadth first, folder f has index f + 1, and the indexes are kept since its files come much
    // later. In pre-order folder f starts at 1 + f·(files + 1): with 1000 files, folder 1 is entry
    // 1002. In both orders a parent's index is smaller than its child's, as the decoder demands.
    if (breadthFirst) {
        for (int f = 0; f < folders; ++f) {
            folderIndex.push_back(qint64(entries.size()));
            entries.push_back({u"folder "_s + QString::number(f), 0, true, files});
        }
        for (int f = 0; f < folders; ++f)
            for (int k = 0; k < files; ++k)
                entries.push_back({u"file "_s + QString::number(k), folderIndex[size_t(f)], false, 1});
    } else {
        for (int f = 0; f < folders; ++f) {
            const qint64 folder = qint64(entries.size());
            entries.push_back({u"folder "_s + QString::number(f), 0, true, files});
            for (int k = 0; k < files; ++k)
                entries.push_back({u"file "_s + QString::number(k), folder, false, 1});
        }
    }
    // The first stray has parent -1; each later one names the entry just before it, so together
    // they form a chain that never reaches the root.
    for (int k = 0; k < detachedTail; ++k)   // after the tree, attached to nothing
        entries.push_back({u"stray"_s, k == 0 ? -1 : qint64(entries.size()) - 1, false, 1});

    BinaryPlistWriter w;
    using Ref = BinaryPlistWriter::Ref;
    auto column = [&](auto element) {
        w.beginArray();
        for (size_t i = 0; i < entries.size(); ++i)
            w.append(element(i));
        return w.endArray();
    };
    const Ref nm = column([&](size_t i) { return w.addString(entries[i].name); });
    const Ref pr = column([&](size_t i) { return w.addInteger(entries[i].parent); });
    const Ref di = column([&](size_t i) { return w.addBoolean(entries[i].dir); });
    const Ref sz = column([&](size_t i) {
        // A text in a column of integers. The default of -1 matches no index, so by default the
        // record is readable.
        return qint64(i) == badEntry ? w.addString(u"x") : w.addInteger(entries[i].size);
    });
    const Ref mt = column([&](size_t i) { return w.addReal(double(i)); });
    const Ref pi = column([&](size_t) { return w.addString(u""); });
    const Ref mi = column([&](size_t i) { return w.addString(entries[i].dir ? u"" : u"text/plain"); });
    const std::array keys{w.addString(u"v"), w.addString(u"rp"), w.addString(u"rn"), w.addString(u"nm"),
                          w.addString(u"pr"), w.addString(u"di"), w.addString(u"sz"), w.addString(u"mt"),
                          w.addString(u"pi"), w.addString(u"mi")};
    const std::array values{w.addInteger(2), w.addString(u"/big"), w.addString(u"root"), nm, pr, di, sz, mt, pi, mi};
    const auto plist = w.finish(w.addDict(keys, values));
    EXPECT_TRUE(plist);
    return plist.value_or(QByteArray());
}

TEST(CacheRecord, ALargeRecordInAnyParentFirstOrderGivesTheSameTree)
{
    // 50 folders of 1,000 files: large enough to be built by several threads when
    // in pre-order; breadth first it is built in one pass.
    const FileNodePtr preorder = decodeCacheNode(largeRecord(50, 1000, false));
    const FileNodePtr breadth = decodeCacheNode(largeRecord(50, 1000, true));
    ASSERT_TRUE(preorder);
    ASSERT_TRUE(breadth);
    EXPECT_EQ(preorder->children().size(), 50u);
    EXPECT_EQ(preorder->children()[0]->children().size(), 1000u);
    EXPECT_EQ(preorder->children()[0]->children()[0]->path(),
              preorder->children()[0]->path() + u"/file 0"_s);
    // The times differ (they count entries), everything else must match.
    const auto a = mt::preorder(*preorder);
    const auto b = mt::preorder(*breadth);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i]->path(), b[i]->path());
        ASSERT_EQ(a[i]->size(), b[i]->size());
        ASSERT_EQ(a[i]->mimeType(), b[i]->mimeType());
        for (const FileNodePtr& child : a[i]->children())
            ASSERT_EQ(child->parent().get(), a[i]);
    }
}

TEST(CacheRecord, ALargeRecordWithOneBadEntryIsUnreadable)
{
    // Entries in the middle, at the end, and after the tree (not part of it, but
    // still read).
    for (qint64 bad : {qint64(25025), qint64(50050)})
        EXPECT_FALSE(decodeCacheNode(largeRecord(50, 1000, false, bad))) << bad;
    // The tree takes entries 0 to 50050, so 50050 is its last file, and 25025 is the last file of
    // folder 24, which starts at 24025. The 5000 strays alone do no harm; entry 54051 among them
    // has a size of the wrong type and makes the whole record unreadable.
    EXPECT_TRUE(decodeCacheNode(largeRecord(50, 1000, false, -1, 5000)));
    EXPECT_FALSE(decodeCacheNode(largeRecord(50, 1000, false, 50051 + 4000, 5000)));
}

// ---- the older JSON format ------------------------------------------------------------------

QJsonObject legacyNode(const QString& name, const QString& path, bool dir, qint64 size,
                       double fraction, QJsonArray children = {})
{
    // The six keys written here are the required ones; date, provider id and MIME type are added
    // by the tests that need them. Unlike the current record, each node carries its full path and
    // its share of the parent.
    return QJsonObject{{u"name"_s, name},      {u"path"_s, path},
                       {u"isDirectory"_s, dir}, {u"size"_s, size},
                       {u"fractionOfParent"_s, fraction}, {u"children"_s, children}};
}

QJsonObject legacySample()
{
    QJsonObject doc = legacyNode(u"a.txt"_s, u"/r/a.txt"_s, false, 25, 0.25);
    doc[u"modifiedDate"_s] = 700000000.5;
    doc[u"providerID"_s] = u"id-a"_s;
    doc[u"mimeType"_s] = u"text/plain"_s;
    // An optional key may be null, which reads as absent, and an unknown key is skipped. This node
    // is the larger one but is listed second, so the decoder has to sort.
    QJsonObject nulls = legacyNode(u"b"_s, u"/r/b"_s, true, 75, 0.75,
                                   QJsonArray{legacyNode(u"c"_s, u"/r/b/c"_s, false, 75, 1.0)});
    nulls[u"modifiedDate"_s] = QJsonValue::Null;
    nulls[u"providerID"_s] = QJsonValue::Null;
    nulls[u"extra"_s] = u"ignored"_s;
    return legacyNode(u"r"_s, u"/r"_s, true, 100, 0, QJsonArray{doc, nulls});
}

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

TEST(LegacyCache, AnOlderJsonFileDecodesThroughTheFallback)
{
    std::vector<double> seen;
    const FileNodePtr root = decodeCacheNode(json(legacySample()), [&](double f) { seen.push_back(f); });
    ASSERT_TRUE(root);
    EXPECT_THAT(seen, ElementsAre(0.0, 0.1, 0.5, 0.8, 0.92, 1.0));
    EXPECT_EQ(root->name(), u"r"_s);
    EXPECT_EQ(root->parent(), nullptr);
    const auto& c = root->children();
    ASSERT_EQ(c.size(), 2u);
    // Sorted: b (75) before a.txt (25); the stored shares are kept.
    EXPECT_EQ(c[0]->name(), u"b"_s);
    EXPECT_DOUBLE_EQ(c[0]->fractionOfParent(), 0.75);
    EXPECT_EQ(c[0]->modifiedDate(), std::nullopt);
    EXPECT_EQ(c[0]->providerID(), std::nullopt);
    EXPECT_EQ(c[0]->parent(), root);
    ASSERT_EQ(c[0]->children().size(), 1u);
    EXPECT_EQ(c[0]->children()[0]->path(), u"/r/b/c"_s);
    EXPECT_EQ(c[0]->children()[0]->parent(), c[0]);
    EXPECT_EQ(c[1]->name(), u"a.txt"_s);
    EXPECT_DOUBLE_EQ(c[1]->fractionOfParent(), 0.25);
    EXPECT_EQ(c[1]->modifiedDate(), kReference.addMSecs(700000000500));
    EXPECT_EQ(c[1]->providerID(), u"id-a"_s);
    EXPECT_EQ(c[1]->mimeType(), u"text/plain"_s);
}

TEST(LegacyCache, AFileRootWithChildrenIsLinkedLikeAFolder)
{
    // Odd, but readable: the children must still lead back to their root.
    const QJsonObject root = legacyNode(u"r"_s, u"/r"_s, false, 2, 0,
                                        QJsonArray{legacyNode(u"a"_s, u"/r/a"_s, false, 1, 0.5),
                                                   legacyNode(u"b"_s, u"/r/b"_s, false, 1, 0.5)});
    const FileNodePtr back = decodeCacheNode(json(root));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->children().size(), 2u);
    // The root says it is not a directory; linking has to go by whether it has children and not by
    // that flag.
    for (const FileNodePtr& child : back->children())
        EXPECT_EQ(child->parent(), back);
    // The same in the current format.
    PlistValue::Dict d = recordEntries(3);
    set(d, u"di"_s, PlistValue::array({PlistValue::boolean(false), PlistValue::boolean(false),
                                       PlistValue::boolean(false)}));
    const FileNodePtr fromRecord = decodeRecord(d);
    ASSERT_TRUE(fromRecord);
    for (const FileNodePtr& child : fromRecord->children())
        EXPECT_EQ(child->parent(), fromRecord);
}

TEST(LegacyCache, RequiredKeysAndTypesAreChecked)
{
    for (const QString& key : {u"name"_s, u"path"_s, u"isDirectory"_s, u"size"_s,
                               u"fractionOfParent"_s, u"children"_s}) {
        // The broken node is a child, so this also shows that one bad node below the root makes
        // the whole file unreadable instead of being skipped.
        QJsonObject child = legacyNode(u"a"_s, u"/r/a"_s, false, 1, 1);
        child.remove(key);
        const QJsonObject root = legacyNode(u"r"_s, u"/r"_s, true, 1, 0, QJsonArray{child});
        EXPECT_FALSE(decodeCacheNode(json(root))) << "missing " << key.toStdString();
    }
    // Null is allowed for the optional keys only, so a null path is refused. A size has to be a
    // whole number in the 64-bit range: 1.5 has a fraction and 1e30 is far too large, while 5.0
    // further down is accepted as 5.
    const std::vector<std::pair<QString, QJsonValue>> wrong = {
        {u"name"_s, 5},           {u"path"_s, QJsonValue::Null},  {u"isDirectory"_s, 1},
        {u"size"_s, u"1"_s},      {u"size"_s, 1.5},               {u"size"_s, 1e30},
        {u"fractionOfParent"_s, u"x"_s}, {u"children"_s, QJsonObject{}},
        {u"modifiedDate"_s, u"2020"_s},  {u"providerID"_s, 7},    {u"mimeType"_s, false},
    };
    for (const auto& [key, value] : wrong) {
        QJsonObject child = legacyNode(u"a"_s, u"/r/a"_s, false, 1, 1);
        child[key] = value;
        const QJsonObject root = legacyNode(u"r"_s, u"/r"_s, true, 1, 0, QJsonArray{child});
        EXPECT_FALSE(decodeCacheNode(json(root))) << "wrong " << key.toStdString();
    }
    // A whole number written with a fraction part is a size.
    QJsonObject root = legacyNode(u"r"_s, u"/r"_s, true, 1, 0);
    root[u"size"_s] = 5.0;
    const FileNodePtr ok = decodeCacheNode(json(root));
    ASSERT_TRUE(ok);
    // The size 9007199254740993 in the check that follows is 2^53 + 1, which a double cannot hold
    // and would round to 9007199254740992, so it must not pass through one on the way.
    EXPECT_EQ(ok->size(), 5);
    // Exact 64-bit sizes.
    EXPECT_EQ(decodeCacheNode(R"({"name":"r","path":"/r","isDirectory":false,"size":9007199254740993,)"
                              R"("fractionOfParent":0,"children":[]})")->size(),
              int64_t(9007199254740993));
}

TEST(LegacyCache, OtherJsonShapesAreUnreadable)
{
    EXPECT_FALSE(decodeCacheNode("[]"));
    EXPECT_FALSE(decodeCacheNode("{}"));
    EXPECT_FALSE(decodeCacheNode("null"));
    EXPECT_FALSE(decodeCacheNode(R"({"name":"r","path":"/r","isDirectory":true,"size":1,)"
                                 R"("fractionOfParent":0,"children":[5]})"));
    EXPECT_FALSE(decodeCacheNode(json(legacySample()).chopped(1)));
}

QByteArray legacyChain(int depth)
{
    // Builds the text in loops: depth opening parts, one file as the innermost node, then depth
    // closing pairs. Each level opens an object and its children array, so 500 levels and the file
    // come to 2·500 + 2 = 1002 open containers, just under the parser's limit.
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += R"({"name":"d","path":"/d","isDirectory":true,"size":1,"fractionOfParent":1,"children":[)";
    text += R"({"name":"f","path":"/f","isDirectory":false,"size":1,"fractionOfParent":1,"children":[]})";
    for (int i = 0; i < depth; ++i)
        text += "]}";
    return text;
}

TEST(LegacyCache, DeepNestingIsReadUpToTheParsersLimitAndRefusedBeyond)
{
    // Each level nests an object and an array; the JSON parser allows 1024.
    const FileNodePtr root = decodeCacheNode(legacyChain(500));
    ASSERT_TRUE(root);
    int levels = 0;
    for (const FileNode* n = root.get(); !n->children().empty(); n = n->children()[0].get())
        ++levels;
    EXPECT_EQ(levels, 500);
    // Far past the limit the answer must be a refusal and not an overflow of the call stack.
    EXPECT_FALSE(decodeCacheNode(legacyChain(100000)));
}

// ---- damaged input ---------------------------------------------------------------------------

TEST(CacheDecode, BytesOfNoFormatAreUnreadable)
{
    const QByteArray plist = plistOf(recordEntries(5));
    const QByteArray packed = *lzfse::encode(plist);
    // Some cuts hit the formats at their ends: a property list is read from its trailer at the
    // very end, so one missing byte shifts every field, and the last 4 bytes of packed are the
    // end-of-stream mark of LZFSE.
    std::vector<QByteArray> inputs = {
        QByteArray(),
        "x",
        "bplist00",
        QByteArray(4096, '\0'),
        plist.left(plist.size() / 2),
        plist.left(plist.size() - 1),
        packed.left(packed.size() - 4),
        *lzfse::encode("not a property list"),
        *lzfse::encode(QByteArray()),
    };
    QRandomGenerator rng(42);
    for (int i = 0; i < 200; ++i) {
        // Odd rounds damage the bare list and even ones the compressed bytes, with 1 to 5 random
        // bytes replaced. A replacement can equal the old byte, so a round may change nothing.
        QByteArray damaged = (i % 2) ? plist : packed;
        for (int k = 0; k < 1 + i % 5; ++k)
            damaged[rng.bounded(int(damaged.size()))] = char(rng.bounded(256));
        inputs.push_back(damaged);
    }
    int readable = 0;
    for (const QByteArray& in : inputs)
        readable += decodeCacheNode(in) != nullptr;
    // The first nine are unreadable; a damaged byte may hit a value that still fits.
    for (size_t i = 0; i < 9; ++i)
        EXPECT_FALSE(decodeCacheNode(inputs[i])) << i;
    EXPECT_LT(readable, int(inputs.size()));
}

// ---- a file written by other tools -----------------------------------------------------------

QMap<QString, QString> readExpected(const QString& path)
{
    QMap<QString, QString> out;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    // A line is split at its first colon and space: "nodes: 50000" gives the key nodes and the
    // value 50000, and a later colon stays in the value. Lines without the separator, or with
    // nothing before it, are skipped.
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(": ");
        if (colon > 0)
            out.insert(QString::fromUtf8(line.left(colon)), QString::fromUtf8(line.mid(colon + 2)));
    }
    return out;
}

// See tests/fixtures/cache/README.md for the line format.
QString nodeLinesDigest(const FileNode& root, int* directories, int* dated)
{
    // One line per node with its fields joined by tabs. The two counters are added to and not
    // reset, so the caller starts them at 0.
    QList<QByteArray> lines;
    for (const FileNode* n : preorder(root)) {
        const auto date = n->modifiedDate();
        const QString ms = date ? QString::number(kReference.msecsTo(*date)) : u"-"_s;
        const QStringList fields = {n->path(), n->name(), QString::number(n->size()),
                                    n->isDirectory() ? u"1"_s : u"0"_s,
                                    QString::number(n->children().size()), ms,
                                    n->providerID().value_or(QString()), n->mimeType().value_or(QString())};
        lines.push_back(fields.join(u'\t').toUtf8());
        *directories += n->isDirectory();
        *dated += date.has_value();
    }
    // Sorting the lines makes the digest independent of the order of the walk. It therefore says
    // nothing about sibling order, which the test checks on its own.
    std::sort(lines.begin(), lines.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray& line : lines) {
        hash.addData(line);
        hash.addData("\n");
    }
    return QString::fromLatin1(hash.result().toHex());
}

TEST(CacheFixture, AFiftyThousandNodeFileDecodesToItsRecord)
{
    const QString dir = QStringLiteral(MT_TEST_FIXTURES_DIR "/cache/");
    QFile f(dir + u"cache-50k.cache"_s);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const auto expected = readExpected(dir + u"cache-50k.expected"_s);

    std::vector<double> progress;
    const FileNodePtr root = decodeCacheNode(bytes, [&](double p) { progress.push_back(p); });
    ASSERT_TRUE(root);
    EXPECT_EQ(root->path(), expected[u"root_path"_s]);
    EXPECT_EQ(root->name(), expected[u"root_name"_s]);
    EXPECT_EQ(QString::number(root->size()), expected[u"root_size"_s]);
    int directories = 0, dated = 0;
    const QString digest = nodeLinesDigest(*root, &directories, &dated);
    EXPECT_EQ(QString::number(preorder(*root).size()), expected[u"nodes"_s]);
    EXPECT_EQ(QString::number(directories), expected[u"directories"_s]);
    EXPECT_EQ(QString::number(dated), expected[u"dated"_s]);
    EXPECT_EQ(digest, expected[u"node_lines_sha256"_s]);

    // Finished: every folder sorted by size, every parent link set.
    for (const FileNode* n : preorder(*root)) {
        const auto& kids = n->children();
        for (size_t i = 0; i < kids.size(); ++i) {
            EXPECT_EQ(kids[i]->parent().get(), n);
            if (i > 0) {
                ASSERT_GE(kids[i - 1]->size(), kids[i]->size());
            }
        }
    }
    // Progress rises from 0 to 1, about 20 reports in the build.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // 0, 0.1 and 0.5 come before the build and 0.85, 0.92 and 1 after it; 50,000 nodes in steps of
    // 2500 give the 20 between.
    EXPECT_EQ(progress.size(), 3u + 20u + 3u);

    // Written again by this program and read back, the tree is the same.
    const FileNodePtr again = decodeCacheNode(*encodeCacheSnapshot(*snapshotForCache(*root)));
    ASSERT_TRUE(again);
    expectSameTree(*root, *again);
}

// ---- depth ----------------------------------------------------------------------------------

// Runs `work` on a thread with a small stack, where recursion over a deep tree
// would overflow.
void onSmallStack(const std::function<void()>& work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    // The stack size has to be set before start, since it takes effect when the system creates the
    // thread.
    thread->setStackSize(256 * 1024);
    thread->start();
    ASSERT_TRUE(thread->wait(QDeadlineTimer(std::chrono::minutes(5))));
}

TEST(CacheDepth, DeepChainsAreSnapshottedEncodedAndDecodedWithoutRecursion)
{
    onSmallStack([] {
        // A chain deep enough to overflow a small stack under recursion, with
        // short names so its paths stay within what the decoder accepts.
        constexpr int kDepth = 5000;
        FileNodePtr root = folder(u"r"_s, u"/r"_s, 1);
        FileNode* tip = root.get();
        QString path = u"/r"_s;
        for (int i = 0; i < kDepth; ++i) {
            path += u"/d"_s;
            FileNodePtr next = folder(u"d"_s, path, 1);
            // The plain pointer is taken before next is moved into its parent, since next must not
            // be used afterwards; the parent then keeps the node alive.
            FileNode* raw = next.get();
            tip->appendChild(std::move(next));
            tip = raw;
        }
        const auto snap = snapshotForCache(*root);
        ASSERT_TRUE(snap);
        EXPECT_EQ(snap->count(), kDepth + 1);
        EXPECT_EQ(snap->parents.back(), kDepth - 1);
        const auto bytes = encodeCacheSnapshot(*snap);
        ASSERT_TRUE(bytes);
        FileNodePtr back = decodeCacheNode(*bytes);
        ASSERT_TRUE(back);
        int levels = 0;
        const FileNode* n = back.get();
        for (; !n->children().empty(); n = n->children()[0].get())
            ++levels;
        EXPECT_EQ(levels, kDepth);
        EXPECT_EQ(n->path(), path);
        // Freed here, on the small stack, so taking the tree apart must not recurse too deep
        // either.
        back.reset();
        root.reset();
    });
}

TEST(CacheDepth, AMillionLevelChainIsSnapshottedWithoutRecursion)
{
    onSmallStack([] {
        // The snapshot stores the root path and the names, so the node paths do not have to be
        // right, and leaving them short keeps the million nodes affordable.
        constexpr int kDepth = 1000000;
        FileNodePtr root = folder(u"r"_s, u"/r"_s, 1);
        FileNode* tip = root.get();
        for (int i = 0; i < kDepth; ++i) {
            FileNodePtr next = folder(u"d"_s, u"/d"_s, 1);   // paths are not walked here
            FileNode* raw = next.get();
            tip->appendChild(std::move(next));
            tip = raw;
        }
        const auto snap = snapshotForCache(*root);
        ASSERT_TRUE(snap);
        EXPECT_EQ(snap->count(), kDepth + 1);
        const auto bytes = encodeCacheSnapshot(*snap);
        ASSERT_TRUE(bytes);
        // Its joined paths would need about 10^12 characters: refused, not built.
        EXPECT_FALSE(decodeCacheNode(*bytes));
        // Freeing a million nodes nested one inside another would overflow 256 KiB if each
        // destructor called the next, so this line tests the destructor as well.
        root.reset();
    });
}

} // namespace
} // namespace mt
