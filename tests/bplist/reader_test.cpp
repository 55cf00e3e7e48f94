// The reader on hand-assembled files: integer and text rules, every way a file can be
// damaged, sharing, cycles and nesting.
#include "cache/plist/BinaryPlistReader.h"

#include "PlistAssembler.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace mt {
namespace {

using test::hexBytes;
using test::utf16Units;
using test::PlistAssembler;

// A file whose top object is the given bytes.
QByteArray single(const char* hex)
{
    PlistAssembler a;
    a.object(hex);
    // For "10 05" the file has 8 header bytes, the object at offset 8, a one-byte table at 10 and
    // the trailer, 43 bytes in all. The object is always number 0.
    return a.build();
}

// The failure is recorded without ending the test, and the result is then empty, so callers must
// assert on it before they dereference it.
std::optional<BinaryPlistReader> openOk(const QByteArray& bytes)
{
    BinaryPlistError error = BinaryPlistError::None;
    std::optional<BinaryPlistReader> r = BinaryPlistReader::open(bytes, &error);
    EXPECT_TRUE(r) << describe(error);
    return r;
}

// None is also the answer when the parse succeeds, so a damaged file that is wrongly accepted
// fails the caller's comparison with the expected reason.
BinaryPlistError parseError(const QByteArray& bytes)
{
    BinaryPlistError error = BinaryPlistError::None;
    if (BinaryPlistReader::parse(bytes, &error))
        return BinaryPlistError::None;
    return error;
}

// --- integers ------------------------------------------------------------------------

struct IntCase
{
    const char* hex;
    // An empty optional means that the accessor must refuse the value because it does not fit its
    // type.
    std::optional<qint64> asInt64;
    std::optional<quint64> asUInt64;
};

class IntegerWidths : public ::testing::TestWithParam<IntCase>
{
};

TEST_P(IntegerWidths, ReadAsTheFormatDefines)
{
    const IntCase c = GetParam();
    const std::optional<BinaryPlistReader> r = openOk(single(c.hex));
    ASSERT_TRUE(r);
    // The type must be Integer even for the rows where neither accessor can give a number: being
    // too wide is a matter of the value, not of the marker.
    EXPECT_EQ(r->type(0), PlistValue::Type::Integer);
    EXPECT_EQ(r->integer(0), c.asInt64);
    EXPECT_EQ(r->unsignedInteger(0), c.asUInt64);
}

// The low digit n of the marker means 2^n bytes, so 10 carries one byte, 13 eight and 14 sixteen.
// Eight-byte values are signed, which is why all FF is -1 there and has no unsigned reading. Of
// the last two rows, the first is 2^64 and the second -2^63 - 1, each one step outside the range.
INSTANTIATE_TEST_SUITE_P(
    Bplist, IntegerWidths,
    ::testing::Values(
        IntCase{"10 FF", 255, 255u},
        IntCase{"11 FF FF", 65535, 65535u},
        // 4-byte integers are unsigned: these are +2^31 and 2^32 - 1, never negative.
        IntCase{"12 80 00 00 00", 2147483648LL, 2147483648u},
        IntCase{"12 FF FF FF FF", 4294967295LL, 4294967295u},
        IntCase{"13 FF FF FF FF FF FF FF FF", -1, std::nullopt},
        IntCase{"13 80 00 00 00 00 00 00 00", std::numeric_limits<qint64>::min(), std::nullopt},
        // Wider than needed is fine.
        IntCase{"13 00 00 00 00 00 00 00 05", 5, 5u},
        IntCase{"14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07", 7, 7u},
        IntCase{"14 00 00 00 00 00 00 00 00 80 00 00 00 00 00 00 00", std::nullopt, quint64(1) << 63},
        IntCase{"14 00 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF", std::nullopt, ~quint64(0)},
        // A 16-byte sign extension of a negative int64.
        IntCase{"14 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FB", -5, std::nullopt},
        // Outside -2^63 .. 2^64 - 1: neither.
        IntCase{"14 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00", std::nullopt, std::nullopt},
        IntCase{"14 FF FF FF FF FF FF FF FF 7F FF FF FF FF FF FF FF", std::nullopt, std::nullopt}));

// The accessors answer an integer beyond 64 bits with an empty optional, but a tree cannot leave a
// gap, so the whole conversion fails. 2^64 - 1 still fits, as an unsigned value only.
TEST(BinaryPlistReader, TooWideIntegerIsAnErrorForTheValueTree)
{
    EXPECT_EQ(parseError(single("14 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00")),
              BinaryPlistError::IntegerOutOfRange);
    const std::optional<PlistValue> big = BinaryPlistReader::parse(single("14 00 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF"));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->toUInt64(), ~quint64(0));
    EXPECT_FALSE(big->toInt64());
}

// --- markers and lengths ---------------------------------------------------------------

struct DamageCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    const char* hex;
    BinaryPlistError expected;
};

class DamagedObject : public ::testing::TestWithParam<DamageCase>
{
};

// Each object alone as the top object of an otherwise sound file.
TEST_P(DamagedObject, IsRefusedByTypeAndConversion)
{
    const DamageCase c = GetParam();
    const std::optional<BinaryPlistReader> r = openOk(single(c.hex));
    // Opening has to succeed, because it checks only the frame of the file; damage inside an
    // object shows when that object is read.
    ASSERT_TRUE(r);
    BinaryPlistError error = BinaryPlistError::None;
    EXPECT_FALSE(r->toValue(0, &error));
    EXPECT_EQ(error, c.expected) << describe(error);
    // A bad marker or length already spoils the type. With BadText both are sound and only the
    // characters are wrong, so nothing is asserted about the type there.
    if (c.expected == BinaryPlistError::BadMarker || c.expected == BinaryPlistError::Overrun) {
        EXPECT_FALSE(r->type(0));
    }
    EXPECT_FALSE(r->string(0));
    EXPECT_FALSE(r->integer(0));
}

// The high digit of a marker is the kind and the low digit a size or count, where F says that an
// integer object with the count follows. In "5F 51 03 61 62 63" that place holds a string marker
// instead. "15 00" and "24 00" lack most of their payload too, so BadMarker there shows that the
// size is judged before the extent. A dictionary entry takes two references, so "D1 00" is one
// byte short.
INSTANTIATE_TEST_SUITE_P(
    Bplist, DamagedObject,
    ::testing::Values(
        DamageCase{"null", "00", BinaryPlistError::BadMarker},
        DamageCase{"fill", "0F", BinaryPlistError::BadMarker},
        DamageCase{"simple_other", "01", BinaryPlistError::BadMarker},
        DamageCase{"int_32_bytes", "15 00", BinaryPlistError::BadMarker},
        DamageCase{"real_2_bytes", "21 00 00", BinaryPlistError::BadMarker},
        DamageCase{"real_16_bytes", "24 00", BinaryPlistError::BadMarker},
        DamageCase{"date_4_bytes", "32 00 00 00 00", BinaryPlistError::BadMarker},
        DamageCase{"utf8_string", "71 61", BinaryPlistError::BadMarker},
        DamageCase{"uid", "80 01", BinaryPlistError::BadMarker},
        DamageCase{"marker_9", "90", BinaryPlistError::BadMarker},
        DamageCase{"ordered_set", "B0", BinaryPlistError::BadMarker},
        DamageCase{"set", "C0", BinaryPlistError::BadMarker},
        DamageCase{"marker_E", "E0", BinaryPlistError::BadMarker},
        DamageCase{"marker_F", "F0", BinaryPlistError::BadMarker},
        DamageCase{"count_not_an_integer", "5F 51 03 61 62 63", BinaryPlistError::BadMarker},
        DamageCase{"count_16_bytes", "5F 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 61",
                   BinaryPlistError::BadMarker},
        DamageCase{"count_negative", "5F 13 FF FF FF FF FF FF FF FF 61", BinaryPlistError::BadMarker},
        DamageCase{"count_missing", "5F", BinaryPlistError::Overrun},
        DamageCase{"count_cut_short", "5F 12 00 00", BinaryPlistError::Overrun},
        DamageCase{"ascii_overrun", "55 61 62", BinaryPlistError::Overrun},
        DamageCase{"utf16_overrun", "62 00 61 00", BinaryPlistError::Overrun},
        // 2^62 units would be 2^63 bytes: the check must not overflow.
        DamageCase{"utf16_huge_count", "6F 13 40 00 00 00 00 00 00 00 00 61", BinaryPlistError::Overrun},
        DamageCase{"data_overrun", "4F 10 20 00 01", BinaryPlistError::Overrun},
        DamageCase{"array_refs_overrun", "A3 00 00", BinaryPlistError::Overrun},
        DamageCase{"dict_refs_overrun", "D1 00", BinaryPlistError::Overrun},
        DamageCase{"int_payload_overrun", "13 00 00 00", BinaryPlistError::Overrun},
        DamageCase{"real_payload_overrun", "23 00 00", BinaryPlistError::Overrun},
        DamageCase{"ascii_high_byte", "53 61 E9 62", BinaryPlistError::BadText},
        DamageCase{"utf16_lone_high", "62 D8 3D 00 61", BinaryPlistError::BadText},
        DamageCase{"utf16_high_at_end", "62 00 61 D8 3D", BinaryPlistError::BadText},
        DamageCase{"utf16_lone_low_outside_escapes", "61 DC 00", BinaryPlistError::BadText},
        DamageCase{"utf16_lone_low_DFFF", "61 DF FF", BinaryPlistError::BadText},
        DamageCase{"utf16_lone_low_DD00", "61 DD 00", BinaryPlistError::BadText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryPlistReader, ObjectMayNotRunIntoTheOffsetTable)
{
    // The string claims 3 bytes; 2 remain before the table, whose bytes follow directly.
    PlistAssembler a;
    // The byte after "ab" is the table's only entry, 08, which is valid ASCII. A reader that
    // checked lengths against the end of the file would return three characters without complaint.
    a.object("53 61 62");
    const std::optional<BinaryPlistReader> r = openOk(a.build());
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->string(0));
}

// --- the frame: header, trailer, offset table -------------------------------------------

TEST(BinaryPlistReader, FrameDamageIsFoundByOpen)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        BinaryPlistError expected;
    };
    // Builds the same small file each time, with one change made before assembly. Unchanged it has
    // 46 bytes: the header at 0, the array at 8, the integer at 10, the table at 12 and the
    // trailer from 14. The numbers in the cases below refer to this layout: 20 lies in the
    // trailer, a third table entry would be its first byte, and 12 is the first offset past the
    // objects.
    auto with = [](auto change) {
        PlistAssembler a;
        a.object("A1 01").object("10 05");
        change(a);
        return a.build();
    };
    const QByteArray good = with([](PlistAssembler&) {});
    QByteArray badVersion = good;
    // The last of the eight header bytes, the second digit of the version.
    badVersion[7] = '1';
    QByteArray zeroUnused = good;
    zeroUnused[good.size() - 32] = char(0x77);   // unused trailer bytes are ignored
    // 41 bytes is one less than the smallest possible file, which has 8 header bytes, a one-byte
    // object, a one-byte offset and 32 trailer bytes. The far offset 2^20 is written with
    // four-byte offsets because a single byte would keep only its low 00, and the case would test
    // an offset in the header instead.
    const std::vector<Case> cases = {
        {"empty", QByteArray(), BinaryPlistError::TooShort},
        {"41 bytes", good.left(41), BinaryPlistError::TooShort},
        {"bplist01", badVersion, BinaryPlistError::BadHeader},
        {"offset size 0", with([](auto& a) { a.offsetSize = 0; }), BinaryPlistError::BadTrailer},
        {"offset size 9", with([](auto& a) { a.offsetSize = 9; }), BinaryPlistError::BadTrailer},
        {"ref size 0", with([](auto& a) { a.refSize = 0; }), BinaryPlistError::BadTrailer},
        {"ref size 9", with([](auto& a) { a.refSize = 9; }), BinaryPlistError::BadTrailer},
        {"no objects", with([](auto& a) { a.objectCountOverride = 0; }), BinaryPlistError::BadTrailer},
        {"top beyond count", with([](auto& a) { a.top = 2; }), BinaryPlistError::BadTrailer},
        {"top huge", with([](auto& a) { a.top = ~quint64(0); }), BinaryPlistError::BadTrailer},
        {"table inside header", with([](auto& a) { a.tableOffsetOverride = 8; }), BinaryPlistError::BadOffsetTable},
        {"table in trailer", with([](auto& a) { a.tableOffsetOverride = 20; }), BinaryPlistError::BadOffsetTable},
        {"table offset huge", with([](auto& a) { a.tableOffsetOverride = ~quint64(0); }),
         BinaryPlistError::BadOffsetTable},
        {"count runs into trailer", with([](auto& a) { a.objectCountOverride = 3; }), BinaryPlistError::BadOffsetTable},
        // count × width would wrap around 2^64 without care.
        {"count overflows", with([](auto& a) { a.objectCountOverride = quint64(1) << 61; a.offsetSize = 8; }),
         BinaryPlistError::BadOffsetTable},
        {"offset in header", with([](auto& a) { a.offsetOverrides = {{1, 7}}; }), BinaryPlistError::BadOffset},
        {"offset at table", with([](auto& a) { a.offsetOverrides = {{1, 12}}; }), BinaryPlistError::BadOffset},
        {"offset far out", with([](auto& a) { a.offsetSize = 4; a.offsetOverrides = {{0, 1u << 20}}; }),
         BinaryPlistError::BadOffset},
    };
    // The unchanged file must open first; otherwise the failures below could come from the base
    // file and not from the change.
    ASSERT_TRUE(BinaryPlistReader::open(good));
    ASSERT_TRUE(BinaryPlistReader::open(zeroUnused));
    for (const Case& c : cases) {
        BinaryPlistError error = BinaryPlistError::None;
        EXPECT_FALSE(BinaryPlistReader::open(c.bytes, &error)) << c.what;
        EXPECT_EQ(error, c.expected) << c.what << ": " << describe(error);
    }
}

TEST(BinaryPlistReader, AnyReferenceAndOffsetWidthFromOneToEightBytes)
{
    // Includes widths that match no machine integer, such as 3, 5 and 7, so the reader has to put
    // the numbers together byte by byte.
    for (int refSize = 1; refSize <= 8; ++refSize) {
        for (int offsetSize : {1, 3, 5, 7, 8}) {
            PlistAssembler a;
            a.refSize = refSize;
            a.offsetSize = offsetSize;
            QByteArray array = hexBytes("A2");
            // Writes each reference big-endian in refSize bytes, with the number in the last one:
            // for refSize 3, target 2 becomes 00 00 02. The two targets are the string "x" and the
            // integer 42 added below.
            for (int target : {1, 2}) {
                for (int i = refSize - 1; i >= 0; --i)
                    array.append(char(i == 0 ? target : 0));
            }
            a.object(array).object("51 78").object("10 2A");
            const std::optional<PlistValue> v = BinaryPlistReader::parse(a.build());
            ASSERT_TRUE(v) << refSize << "/" << offsetSize;
            EXPECT_EQ(*v, PlistValue::array({PlistValue::string(u"x"_s), PlistValue::integer(42)}));
        }
    }
}

// --- references, sharing, cycles, depth ---------------------------------------------

TEST(BinaryPlistReader, ReferenceBeyondCountFailsOnlyWhereItIsFollowed)
{
    PlistAssembler a;
    // The array refers to objects 1 and 9, but the file has only objects 0 and 1.
    a.object("A2 01 09").object("51 61");
    const std::optional<BinaryPlistReader> r = openOk(a.build());
    ASSERT_TRUE(r);
    const std::optional<PlistRefs> refs = r->arrayElements(0);
    ASSERT_TRUE(refs);
    ASSERT_EQ(refs->count(), 2u);
    EXPECT_EQ(r->string(refs->at(0)), u"a"_s);
    EXPECT_FALSE(r->string(refs->at(1)));
    EXPECT_FALSE(r->type(refs->at(1)));
    // Asking for an element past the count gives this marker value, which the accessors refuse
    // like any other number without an object, so a chain of calls needs no check in between.
    EXPECT_EQ(refs->at(2), PlistRefs::kNoObject);
    EXPECT_FALSE(r->integer(refs->at(2)));
    BinaryPlistError error = BinaryPlistError::None;
    EXPECT_FALSE(r->toValue(0, &error));
    // Conversion follows every reference, so a single bad one fails the whole tree, while reading
    // element by element still got the good one above.
    EXPECT_EQ(error, BinaryPlistError::BadRef);
}

TEST(BinaryPlistReader, SharedContainersAreNoCycle)
{
    // object 0: [1, 1, 2]; object 1: [2, 2]; object 2: "s" (referenced four times).
    PlistAssembler a;
    a.object("A3 01 01 02").object("A2 02 02").object("51 73");
    const std::optional<PlistValue> v = BinaryPlistReader::parse(a.build());
    ASSERT_TRUE(v);
    const PlistValue::Array& top = *v->asArray();
    ASSERT_EQ(top.size(), 3u);
    // Compares the pointers, not the contents: both elements must share one converted array.
    EXPECT_EQ(top[0].asArray(), top[1].asArray()) << "a shared container is converted once";
    EXPECT_EQ(top[2].toString(), u"s"_s);
}

TEST(BinaryPlistReader, CyclesThroughDictionariesAndArraysAreFound)
{
    {
        // A dictionary whose value is an array holding the dictionary.
        PlistAssembler a;
        // Object 0 has key 1, "k", and value 2, an array that refers back to object 0. The cycle
        // thus passes through both kinds of container.
        a.object("D1 01 02").object("51 6B").object("A1 00");
        EXPECT_EQ(parseError(a.build()), BinaryPlistError::Cycle);
    }
    {
        // Three arrays in a ring, entered from a fourth.
        PlistAssembler a;
        // The way is 3, 0, 1, 2 and back to 0. Object 3 is not itself part of the ring, so looking
        // only for a return to the top object would never end. Object 2 first holds the harmless
        // object 4, true, and closes the ring with its second element.
        a.top = 3;
        a.object("A1 01").object("A1 02").object("A2 04 00").object("A1 00").object("09");
        EXPECT_EQ(parseError(a.build()), BinaryPlistError::Cycle);
    }
}

// Arrays nested `depth` levels deep: object i holds object i + 1, the last holds an int.
QByteArray nested(int depth)
{
    PlistAssembler a;
    // One byte could not number the 200,000 objects of the deepest file, nor reach their offsets.
    a.refSize = 4;
    a.offsetSize = 4;
    for (int i = 0; i < depth; ++i) {
        QByteArray o = hexBytes("A1");
        const quint32 next = quint32(i + 1);
        // The four bytes, highest first, must agree with the refSize of 4 set above; each char()
        // keeps the low eight bits.
        o.append(char(next >> 24)).append(char(next >> 16)).append(char(next >> 8)).append(char(next));
        a.object(o);
    }
    // This is object number `depth`, the one the last array refers to. With depth 0 it would be
    // the top object itself.
    a.object("10 01");
    return a.build();
}

TEST(BinaryPlistReader, NestingIsBounded)
{
    // The integer at the bottom does not count as a level: exactly kMaxDepth arrays are accepted
    // and one more is refused.
    EXPECT_TRUE(BinaryPlistReader::parse(nested(BinaryPlistReader::kMaxDepth)));
    EXPECT_EQ(parseError(nested(BinaryPlistReader::kMaxDepth + 1)), BinaryPlistError::TooDeep);
    // Far deeper than any call stack would take.
    EXPECT_EQ(parseError(nested(200000)), BinaryPlistError::TooDeep);
}

TEST(BinaryPlistReader, HeavilySharedFileIsNotExpanded)
{
    // 200 arrays, each holding the next one twice: 2^200 paths through a small file.
    PlistAssembler a;
    // The 200 arrays take three bytes each, so the last object starts at 8 + 600 = 608, too far
    // for a one-byte offset. References can stay at one byte, as the highest object number is 200.
    a.offsetSize = 2;
    for (int i = 0; i < 200; ++i) {
        QByteArray o = hexBytes("A2");
        o.append(char(i + 1)).append(char(i + 1));
        a.object(o);
    }
    a.object("10 07");
    const std::optional<PlistValue> v = BinaryPlistReader::parse(a.build());
    ASSERT_TRUE(v);
    const PlistValue* p = &*v;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(p->asArray());
        ASSERT_EQ(p->asArray()->size(), 2u);
        // Equal pointers at each level show that a shared array is converted once, which keeps the
        // tree at 200 arrays. The walk can therefore follow just the first element.
        EXPECT_EQ((*p->asArray())[0].asArray(), (*p->asArray())[1].asArray());
        p = &(*p->asArray())[0];
    }
    EXPECT_EQ(p->toInt64(), 7);
}

// --- dictionaries ----------------------------------------------------------------------

TEST(BinaryPlistReader, DictionaryLookup)
{
    // {"v": 2, "nm": ["a"], "é": true} with the key "é" in UTF-16.
    PlistAssembler a;
    // The references come as all the keys and then all the values: keys 1, 2, 3 and values 4, 5,
    // 7, paired by position. Object 6 is the "a" inside array 5, so it is skipped in the
    // dictionary's own list.
    a.object("D3 01 02 03 04 05 07").object("51 76").object("52 6E 6D").object("61 00 E9")
        .object("10 02").object("A1 06").object("51 61").object("09");
    const std::optional<BinaryPlistReader> r = openOk(a.build());
    ASSERT_TRUE(r);
    // dictValue gives the object number of the value, which then goes to a typed accessor: "v"
    // leads to object 4, the integer 2.
    EXPECT_EQ(r->dictValue(0, u"v"), 4u);
    EXPECT_EQ(r->dictValue(0, u"nm"), 5u);
    EXPECT_EQ(r->dictValue(0, u"é"), 7u);
    // "n" is a prefix of "nm" and "nmx" extends it, so a comparison over the shorter length would
    // wrongly find both.
    EXPECT_FALSE(r->dictValue(0, u"n"));
    EXPECT_FALSE(r->dictValue(0, u"nmx"));
    EXPECT_FALSE(r->dictValue(5, u"v")) << "an array is no dictionary";
    const std::optional<PlistDictRefs> entries = r->dictEntries(0);
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->keys.count(), 3u);
    EXPECT_EQ(r->string(entries->keys.at(2)), u"é"_s);
    EXPECT_EQ(r->boolean(entries->values.at(2)), true);
}

TEST(BinaryPlistReader, DuplicateKeysAreRefused)
{
    {
        PlistAssembler a;   // "a" twice, as two objects
        a.object("D2 01 02 03 03").object("51 61").object("51 61").object("10 01");
        const QByteArray bytes = a.build();
        EXPECT_EQ(parseError(bytes), BinaryPlistError::DuplicateKey);
        // The file still opens, since duplicate keys are damage inside an object. The lookup gives
        // nothing, not the first or the last match.
        EXPECT_FALSE(BinaryPlistReader::open(bytes)->dictValue(0, u"a"));
    }
    {
        PlistAssembler a;   // "a" in ASCII and in UTF-16 is the same key
        // Keys are compared as text, so the two encodings of "a" must not hide the repetition.
        a.object("D2 01 02 03 03").object("51 61").object("61 00 61").object("10 01");
        EXPECT_EQ(parseError(a.build()), BinaryPlistError::DuplicateKey);
    }
    {
        PlistAssembler a;   // one key object referenced twice
        // Both key references name object 1, so a check for equal object numbers would find this
        // one, but not the two cases above.
        a.object("D2 01 01 02 02").object("51 61").object("10 01");
        EXPECT_EQ(parseError(a.build()), BinaryPlistError::DuplicateKey);
    }
}

TEST(BinaryPlistReader, ANonStringOrDamagedKeyMakesTheDictionaryUnusable)
{
    {
        PlistAssembler a;   // {"v": 1, 5: 2}
        a.object("D2 01 02 03 04").object("51 76").object("10 05").object("10 01").object("10 02");
        const QByteArray bytes = a.build();
        EXPECT_EQ(parseError(bytes), BinaryPlistError::BadKey);
        // "v" is a good key and stands before the bad one, yet the lookup must fail. It may not
        // stop at the first match but has to check the remaining keys too.
        EXPECT_FALSE(BinaryPlistReader::open(bytes)->dictValue(0, u"v"));
    }
    {
        PlistAssembler a;   // {"v": 1, <ASCII with a high byte>: 2}
        a.object("D2 01 02 03 04").object("51 76").object("52 61 FF").object("10 01").object("10 02");
        const QByteArray bytes = a.build();
        // The marker says ASCII string, so the key has the right type and the reason is BadText,
        // not BadKey.
        EXPECT_EQ(parseError(bytes), BinaryPlistError::BadText);
        EXPECT_FALSE(BinaryPlistReader::open(bytes)->dictValue(0, u"v"));
    }
}

// --- text --------------------------------------------------------------------------

TEST(BinaryPlistReader, TextForms)
{
    struct Case
    {
        const char* hex;
        QString expected;
    };
    // The forms cover empty strings of both encodings, ASCII characters stored as UTF-16, a short
    // string with a needless separate count, and a zero character that must not end the text. In
    // the third row from the end, "53 61 00 62" gives three units.
    const std::vector<Case> cases = {
        {"50", QString()},
        {"60", QString()},
        {"63 00 61 00 62 00 63", u"abc"_s},
        {"5F 10 03 78 79 7A", u"xyz"_s},
        {"62 D8 3D DE 00", u"😀"_s},
        {"53 61 00 62", utf16Units({u'a', 0x0000, u'b'})},
        // Lone U+DC80..U+DCFF stand for undecodable bytes of file names and are kept.
        {"63 00 61 DC 80 DC FF", utf16Units({u'a', 0xDC80, 0xDCFF})},
        // A high surrogate before one of them is an ordinary pair.
        {"62 D8 00 DC 80", utf16Units({0xD800, 0xDC80})},
    };
    for (const Case& c : cases) {
        const std::optional<BinaryPlistReader> r = openOk(single(c.hex));
        ASSERT_TRUE(r);
        const std::optional<QString> s = r->string(0);
        ASSERT_TRUE(s) << c.hex;
        EXPECT_EQ(*s, c.expected) << c.hex;
        EXPECT_TRUE(s->isEmpty() == c.expected.isEmpty());
    }
}

// --- types -------------------------------------------------------------------------

TEST(BinaryPlistReader, AccessorsKeepTypesApart)
{
    // [0, 0.0, false, "", date 0, data <>, float32 0.5]
    PlistAssembler a;
    // The array is object 0, so the numbers 1 to 7 used below follow the order of the list above.
    // The last object, 22 3F 00 00 00, is a four-byte real, which must widen to exactly 0.5.
    a.object("A7 01 02 03 04 05 06 07").object("10 00").object("23 00 00 00 00 00 00 00 00").object("08")
        .object("50").object("33 00 00 00 00 00 00 00 00").object("40").object("22 3F 00 00 00");
    const std::optional<BinaryPlistReader> r = openOk(a.build());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type(1), PlistValue::Type::Integer);
    EXPECT_EQ(r->type(2), PlistValue::Type::Real);
    EXPECT_EQ(r->type(3), PlistValue::Type::Boolean);
    EXPECT_EQ(r->type(4), PlistValue::Type::String);
    EXPECT_EQ(r->type(5), PlistValue::Type::Date);
    EXPECT_EQ(r->type(6), PlistValue::Type::Data);
    EXPECT_EQ(r->type(0), PlistValue::Type::Array);
    // Zero, false and empty values must come back as filled optionals, since an empty optional
    // means a wrong type or damage. Nothing is converted between types: integer 0, real 0.0 and
    // false each answer to their own accessor only.
    EXPECT_EQ(r->integer(1), 0);
    EXPECT_FALSE(r->integer(2));
    EXPECT_FALSE(r->integer(3));
    EXPECT_EQ(r->real(2), 0.0);
    EXPECT_FALSE(r->real(1));
    EXPECT_FALSE(r->real(5)) << "a date is not a real";
    EXPECT_EQ(r->real(7), 0.5);
    EXPECT_EQ(r->boolean(3), false);
    EXPECT_FALSE(r->boolean(1));
    EXPECT_EQ(r->string(4), QString());
    EXPECT_FALSE(r->string(6));
    EXPECT_EQ(r->date(5), 0.0);
    EXPECT_EQ(r->data(6), QByteArray());
    EXPECT_FALSE(r->arrayElements(4));
    EXPECT_FALSE(r->dictEntries(0));
    // Eight objects are numbered 0 to 7, so 8 is the first number without one.
    EXPECT_FALSE(r->type(8));
}

} // namespace
} // namespace mt
