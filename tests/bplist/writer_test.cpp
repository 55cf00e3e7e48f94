// The writer: the bytes of each kind of object, reference and offset widths, sharing of
// equal scalars, round trips through the reader, the cache-shaped streaming path, and
// refusal of what would make an unreadable file.
#include "cache/plist/BinaryPlistReader.h"
#include "cache/plist/BinaryPlistWriter.h"

#include "CacheColumns.h"
#include "PlistAssembler.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace Qt::StringLiterals;

namespace mt {
namespace {

using test::hexBytes;
using test::utf16Units;

// The trailer as the format lays it out, read without the project's reader.
struct Trailer
{
    // Both widths are counts of bytes: the length of one entry in the offset table, and the length
    // of one object reference inside an array or dictionary.
    int offsetSize = 0;
    int refSize = 0;
    quint64 objectCount = 0;
    quint64 top = 0;
    // Position of the offset table counted from the start of the file. The objects fill the space
    // between the 8-byte header and the table, so it also marks where they end.
    quint64 tableOffset = 0;
};

// Reads the last 32 bytes by fixed position: bytes 6 and 7 are the two widths, then three
// big-endian 64-bit numbers start at 8, 16 and 24. The file must hold at least 32 bytes, since the
// position is counted back from its end.
Trailer trailerOf(const QByteArray& file)
{
    const auto* t = reinterpret_cast<const uchar*>(file.constData()) + file.size() - 32;
    return Trailer{t[6], t[7], qFromBigEndian<quint64>(t + 8), qFromBigEndian<quint64>(t + 16),
                   qFromBigEndian<quint64>(t + 24)};
}

// Writes a value that is expected to be writable. The error starts as Misuse, so the None check
// passes only if the writer itself sets None on success. A failure is recorded with EXPECT, since
// ASSERT cannot be used in a function that returns a value, and an empty array is handed back.
QByteArray writeOk(const PlistValue& v)
{
    BinaryPlistError error = BinaryPlistError::Misuse;
    const std::optional<QByteArray> bytes = BinaryPlistWriter::write(v, &error);
    EXPECT_TRUE(bytes) << describe(error);
    EXPECT_EQ(error, BinaryPlistError::None);
    return bytes.value_or(QByteArray());
}

QString repeated(char16_t c, int n)
{
    return QString(n, QChar(c));
}

struct EncodingCase
{
    const char* name;
    PlistValue value;
    QByteArray expected;
};

std::vector<EncodingCase> encodingCases()
{
    auto h = [](const char* hex) { return hexBytes(hex); };
    // Strings that are not ASCII are stored as big-endian UTF-16, so the high byte goes first:
    // U+0436 becomes 04 36.
    auto utf16 = [](const QString& s) {
        QByteArray b;
        for (QChar c : s)
            b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        return b;
    };
    // In the marker byte the high half is the kind and the low half a size. For integers and reals
    // the size is a power of two: 11 means 2^1 bytes, 13 means 2^3. For data, strings and
    // containers it is a count up to 14; F says that an integer object with the count follows, so
    // 300 characters give 5F, then 11 01 2C. Non-negative integers take 1, 2, 4 or 8 bytes,
    // negative ones take 8, and unsigned values past the signed range take 16.
    return {
        {"false", PlistValue::boolean(false), h("08")},
        {"true", PlistValue::boolean(true), h("09")},
        {"int_0", PlistValue::integer(0), h("10 00")},
        {"int_255", PlistValue::integer(255), h("10 FF")},
        {"int_256", PlistValue::integer(256), h("11 01 00")},
        {"int_65535", PlistValue::integer(65535), h("11 FF FF")},
        {"int_65536", PlistValue::integer(65536), h("12 00 01 00 00")},
        {"int_2_32_minus_1", PlistValue::integer(4294967295LL), h("12 FF FF FF FF")},
        {"int_2_32", PlistValue::integer(4294967296LL), h("13 00 00 00 01 00 00 00 00")},
        {"int_max", PlistValue::integer(std::numeric_limits<qint64>::max()), h("13 7F FF FF FF FF FF FF FF")},
        {"int_minus_1", PlistValue::integer(-1), h("13 FF FF FF FF FF FF FF FF")},
        {"int_min", PlistValue::integer(std::numeric_limits<qint64>::min()), h("13 80 00 00 00 00 00 00 00")},
        {"uint_2_63", PlistValue::unsignedInteger(quint64(1) << 63),
         h("14 00 00 00 00 00 00 00 00 80 00 00 00 00 00 00 00")},
        {"uint_max", PlistValue::unsignedInteger(~quint64(0)), h("14 00 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF")},
        {"uint_small", PlistValue::unsignedInteger(7), h("10 07")},
        {"real_half", PlistValue::real(0.5), h("23 3F E0 00 00 00 00 00 00")},
        {"real_minus_zero", PlistValue::real(-0.0), h("23 80 00 00 00 00 00 00 00")},
        {"date_0", PlistValue::date(0.0), h("33 00 00 00 00 00 00 00 00")},
        {"date_negative", PlistValue::date(-1.0), h("33 BF F0 00 00 00 00 00 00")},
        {"data_empty", PlistValue::data(QByteArray()), h("40")},
        {"data_3", PlistValue::data(h("00 01 FF")), h("43 00 01 FF")},
        {"data_15", PlistValue::data(QByteArray(15, 'z')), h("4F 10 0F") + QByteArray(15, 'z')},
        {"string_empty", PlistValue::string(QString()), h("50")},
        {"string_ascii", PlistValue::string(u"abc"_s), h("53 61 62 63")},
        {"string_nul", PlistValue::string(utf16Units({u'a', 0x0000, u'b'})), h("53 61 00 62")},
        {"string_latin1_is_utf16", PlistValue::string(u"é"_s), h("61 00 E9")},
        {"string_emoji", PlistValue::string(u"😀"_s), h("62 D8 3D DE 00")},
        {"string_14", PlistValue::string(repeated(u'a', 14)), h("5E") + QByteArray(14, 'a')},
        {"string_15", PlistValue::string(repeated(u'a', 15)), h("5F 10 0F") + QByteArray(15, 'a')},
        {"string_300_ascii", PlistValue::string(repeated(u'x', 300)), h("5F 11 01 2C") + QByteArray(300, 'x')},
        {"string_300_utf16", PlistValue::string(repeated(u'ж', 300)), h("6F 11 01 2C") + utf16(repeated(u'ж', 300))},
        {"string_65600_ascii", PlistValue::string(repeated(u'y', 65600)),
         h("5F 12 00 01 00 40") + QByteArray(65600, 'y')},
        {"string_escaped_byte", PlistValue::string(utf16Units({0xDC80})), h("61 DC 80")},
        {"array_empty", PlistValue::array({}), h("A0")},
        {"dict_empty", PlistValue::dict({}), h("D0")},
    };
}

TEST(BinaryPlistWriter, EachKindOfObjectIsEncodedAsTheUsualWritersDo)
{
    for (const EncodingCase& c : encodingCases()) {
        const QByteArray file = writeOk(c.value);
        // 40 is the header of 8 plus the trailer of 32. The check has to stop the test here,
        // because trailerOf reads back from the end of the file.
        ASSERT_GE(file.size(), 40) << c.name;
        const Trailer t = trailerOf(file);
        EXPECT_EQ(file.left(8), "bplist00") << c.name;
        EXPECT_EQ(t.objectCount, 1u) << c.name;
        EXPECT_EQ(t.top, 0u) << c.name;
        EXPECT_EQ(t.refSize, 1) << c.name;
        // The width follows from the table offset. For string_300_ascii the object is 4 + 300
        // bytes after a header of 8, so the table starts at 312, which is past 255 and needs
        // 2-byte offsets.
        EXPECT_EQ(t.offsetSize, t.tableOffset <= 0xFF ? 1 : t.tableOffset <= 0xFFFF ? 2 : 4) << c.name;
        EXPECT_EQ(file.mid(8, qsizetype(t.tableOffset) - 8).toHex(' ').left(200), c.expected.toHex(' ').left(200)) << c.name;
        EXPECT_EQ(file.mid(8, qsizetype(t.tableOffset) - 8), c.expected) << c.name;
        EXPECT_EQ(file.size(), qsizetype(t.tableOffset) + t.offsetSize + 32) << c.name;

        const std::optional<PlistValue> back = BinaryPlistReader::parse(file);
        ASSERT_TRUE(back) << c.name;
        // uint_small passes only because a value read from 10 07 equals one made with
        // unsignedInteger(7): the signedness it was created with leaves no trace in the file.
        EXPECT_EQ(*back, c.value) << c.name;
    }
}

// 255 integers and the array have numbers 0 to 255, which fit one byte. One more integer brings
// number 256 and with it 2-byte references. The same edge comes back at 65535 and 65536 integers,
// where the width goes from 2 straight to 4.
TEST(BinaryPlistWriter, ReferenceWidthIsTheSmallestThatNumbersEveryObject)
{
    struct Case
    {
        int distinctInts;
        int refSize;
    };
    // n distinct integers and their array make n + 1 objects, numbered 0 .. n.
    for (const Case c : {Case{255, 1}, Case{256, 2}, Case{65535, 2}, Case{65536, 4}}) {
        PlistValue::Array a;
        for (int i = 0; i < c.distinctInts; ++i)
            a.push_back(PlistValue::integer(i));
        const PlistValue value = PlistValue::array(std::move(a));
        const QByteArray file = writeOk(value);
        const Trailer t = trailerOf(file);
        EXPECT_EQ(t.objectCount, quint64(c.distinctInts) + 1);
        EXPECT_EQ(t.refSize, c.refSize) << c.distinctInts;
        // An empty optional never equals a value, so this fails for an unreadable file as well as
        // for a wrong one.
        EXPECT_EQ(BinaryPlistReader::parse(file), value);
    }
}

// The data is sized so that the table offset lands on each side of a limit. 244 bytes need marker
// 4F and count 10 F4, so 8 + 3 + 244 = 255 and one byte is enough; 245 bytes give 256. At 65523
// the count takes one byte more: 8 + 4 + 65523 = 65535.
TEST(BinaryPlistWriter, OffsetWidthIsTheSmallestThatHoldsTheTableOffset)
{
    struct Case
    {
        int dataBytes;
        quint64 tableOffset;
        int offsetSize;
    };
    // One data object: 8 header bytes, a 3- or 4-byte marker and count, the data.
    for (const Case c : {Case{244, 255, 1}, Case{245, 256, 2}, Case{65523, 65535, 2}, Case{65524, 65536, 4}}) {
        const QByteArray file = writeOk(PlistValue::data(QByteArray(c.dataBytes, '\x5A')));
        const Trailer t = trailerOf(file);
        EXPECT_EQ(t.tableOffset, c.tableOffset) << c.dataBytes;
        EXPECT_EQ(t.offsetSize, c.offsetSize) << c.dataBytes;
        EXPECT_TRUE(BinaryPlistReader::parse(file));
    }
}

TEST(BinaryPlistWriter, EqualScalarsAreStoredOnceAndTypesStayApart)
{
    // Three rounds append 36 elements, so each scalar has repeats to be merged. The first round
    // fixes the indexes used further down: 0 is the integer, 1 is 0.0, 2 is false and 7 is -0.0.
    PlistValue::Array a;
    for (int i = 0; i < 3; ++i) {
        a.push_back(PlistValue::integer(0));
        a.push_back(PlistValue::real(0.0));
        a.push_back(PlistValue::boolean(false));
        a.push_back(PlistValue::string(QString()));
        a.push_back(PlistValue::string(u"0"_s));
        a.push_back(PlistValue::date(0.0));
        a.push_back(PlistValue::data(QByteArray()));
        a.push_back(PlistValue::real(-0.0));
        a.push_back(PlistValue::integer(1));
        a.push_back(PlistValue::boolean(true));
        a.push_back(PlistValue::real(1.0));
        a.push_back(PlistValue::unsignedInteger(1));   // the same value as integer(1)
    }
    const PlistValue value = PlistValue::array(std::move(a));
    const QByteArray file = writeOk(value);
    // 11 distinct scalars and the array.
    EXPECT_EQ(trailerOf(file).objectCount, 12u);
    const std::optional<PlistValue> back = BinaryPlistReader::parse(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
    const PlistValue::Array& b = *back->asArray();
    EXPECT_EQ(b[0].type(), PlistValue::Type::Integer);
    EXPECT_EQ(b[1].type(), PlistValue::Type::Real);
    EXPECT_EQ(b[2].type(), PlistValue::Type::Boolean);
    // Comparing doubles with == treats -0.0 and 0.0 as equal, so the sign bit is looked at
    // directly. Sharing reals by == instead of by their bits would turn one of them into the
    // other.
    EXPECT_TRUE(std::signbit(*b[7].toReal())) << "-0.0 is not merged into 0.0";
    EXPECT_FALSE(std::signbit(*b[1].toReal()));
}

TEST(BinaryPlistWriter, RichValueRoundTrips)
{
    PlistValue::Array deep = {PlistValue::array({}), PlistValue::dict({}), PlistValue::string(QString())};
    const PlistValue shared = PlistValue::array({PlistValue::string(u"shared"_s), PlistValue::integer(-7)});
    // The values sit at edges: integers that change width, the smallest positive and the lowest
    // finite double, infinity, text with surrogate pairs and joined emoji, 70000 UTF-16 units
    // whose count needs 4 bytes, and an empty key. The blob passes its length explicitly because
    // its first byte is zero and would end a C string.
    const PlistValue value = PlistValue::dict({
        {u"ints"_s, PlistValue::array({PlistValue::integer(0), PlistValue::integer(255), PlistValue::integer(256),
                                       PlistValue::integer(-1), PlistValue::integer(std::numeric_limits<qint64>::min()),
                                       PlistValue::unsignedInteger(~quint64(0))})},
        {u"reals"_s, PlistValue::array({PlistValue::real(0.1), PlistValue::real(5e-324), PlistValue::real(-1.7976931348623157e308),
                                        PlistValue::real(std::numeric_limits<double>::infinity())})},
        {u"ключ"_s, PlistValue::string(u"значение 😀 𠜎 🇫🇷 👨‍👩‍👧"_s)},
        {u"nested"_s, PlistValue::array(std::move(deep))},
        {u"shared"_s, PlistValue::array({shared, shared, shared})},
        {u"when"_s, PlistValue::date(730989015.25)},
        {u"blob"_s, PlistValue::data(QByteArray("\x00\x01\xFE\xFF", 4))},
        {u"long"_s, PlistValue::string(repeated(u'é', 70000))},
        {QString(), PlistValue::boolean(true)},
    });
    const QByteArray file = writeOk(value);
    const std::optional<PlistValue> back = BinaryPlistReader::parse(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
    // The shared array is written once and read back as one shared container.
    const PlistValue::Array& s = *back->value(u"shared")->asArray();
    // asArray gives a pointer, so this compares addresses and not contents: equal contents in two
    // separate arrays would fail.
    EXPECT_EQ(s[0].asArray(), s[2].asArray());
    // Key order is kept.
    const PlistValue::Dict& d = *back->asDict();
    EXPECT_EQ(d.front().first, u"ints"_s);
    EXPECT_EQ(d.back().first, QString());
}

// Names that are not valid UTF-8 carry their undecodable bytes as U+DC80..U+DCFF; such a
// name must come back from the cache unchanged.
TEST(BinaryPlistWriter, LoneSurrogatesOfUndecodableBytesSurviveTheRoundTrip)
{
    const std::vector<QString> names = {
        utf16Units({u'c', u'a', u'f', 0xDCE9}),   // "caf" + the byte 0xE9
        utf16Units({0xDC80, 0xDCFF}),             // both ends of the range
        utf16Units({0xDCC3, 0xDCA9, u' ', 0xD83D, 0xDE00, u' ', 0xDCFF}),   // next to a real pair
        utf16Units({0xDCFF}),
    };
    // The streaming order: beginArray opens the array, addString stores a string and returns its
    // reference, append puts that reference into the open array, endArray closes it and returns
    // the array's own reference, and finish takes the reference of the root object.
    BinaryPlistWriter w;
    w.beginArray();
    for (const QString& n : names)
        w.append(w.addString(n));
    const std::optional<QByteArray> file = w.finish(w.endArray());
    ASSERT_TRUE(file) << describe(w.error());
    const std::optional<BinaryPlistReader> r = BinaryPlistReader::open(*file);
    ASSERT_TRUE(r);
    const std::optional<PlistRefs> refs = r->arrayElements(r->topObject());
    ASSERT_TRUE(refs);
    ASSERT_EQ(refs->count(), names.size());
    for (quint64 i = 0; i < refs->count(); ++i) {
        const std::optional<QString> s = r->string(refs->at(i));
        ASSERT_TRUE(s) << i;
        // Compares the raw UTF-16 units, two bytes each, so a lone surrogate that had been
        // replaced or dropped on the way shows up as different bytes.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(s->utf16()), s->size() * 2),
                  QByteArray(reinterpret_cast<const char*>(names[i].utf16()), names[i].size() * 2))
            << i;
    }
}

TEST(BinaryPlistWriter, TextTheReaderWouldRefuseIsNotWritten)
{
    // High surrogates with no partner, a pair in the wrong order, and low surrogates just outside
    // the accepted range: U+DC7F is one below U+DC80, and U+DD00 is one above U+DCFF.
    for (const QString& bad : {utf16Units({u'a', 0xD800}), utf16Units({0xD800, u'b'}), utf16Units({0xDC00}),
                               utf16Units({0xDC7F}), utf16Units({0xDD00}), utf16Units({0xDE00, 0xD83D})}) {
        // A new writer for each text, since an error stays with a writer and would hide what the
        // next text does.
        BinaryPlistWriter w;
        EXPECT_EQ(w.addString(bad), BinaryPlistWriter::kNoRef);
        EXPECT_EQ(w.error(), BinaryPlistError::BadText);
        EXPECT_FALSE(w.finish(0));
    }
}

TEST(BinaryPlistWriter, MisuseFailsTheWholeFile)
{
    {
        BinaryPlistWriter w;   // an array inside an open array
        w.beginArray();
        w.beginArray();
        EXPECT_EQ(w.error(), BinaryPlistError::Misuse);
    }
    {
        BinaryPlistWriter w;
        w.append(w.addInteger(1));
        EXPECT_EQ(w.error(), BinaryPlistError::Misuse);
    }
    {
        BinaryPlistWriter w;   // a dictionary while an array is open
        w.beginArray();
        // Scalars may be added while an array is open, so the string gets a valid reference and
        // the error can only come from addDict.
        const BinaryPlistWriter::Ref k = w.addString(u"k");
        EXPECT_EQ(w.addDict(std::array{k}, std::array{k}), BinaryPlistWriter::kNoRef);
        EXPECT_EQ(w.error(), BinaryPlistError::Misuse);
    }
    {
        BinaryPlistWriter w;   // left open
        const BinaryPlistWriter::Ref one = w.addInteger(1);
        w.beginArray();
        w.append(one);
        // The reference is valid, so what is refused is finishing with an array still open.
        EXPECT_FALSE(w.finish(one));
        EXPECT_EQ(w.error(), BinaryPlistError::Misuse);
    }
    {
        BinaryPlistWriter w;   // a reference this writer never gave
        w.beginArray();
        w.append(5);
        // The writer holds no objects yet, so 5 names nothing. The test reads the error only after
        // endArray and so leaves open which of the two calls notices it.
        EXPECT_EQ(w.endArray(), BinaryPlistWriter::kNoRef);
        EXPECT_EQ(w.error(), BinaryPlistError::BadRef);
        EXPECT_FALSE(w.finish(0)) << "errors are sticky";
    }
    {
        BinaryPlistWriter w;
        EXPECT_FALSE(w.finish(0));
        EXPECT_EQ(w.error(), BinaryPlistError::BadRef);
    }
    {
        BinaryPlistWriter w;
        const BinaryPlistWriter::Ref one = w.addInteger(1);
        EXPECT_TRUE(w.finish(one));
        // A writer gives its file once; a second finish fails even with the reference that worked
        // before.
        EXPECT_FALSE(w.finish(one));
        EXPECT_EQ(w.error(), BinaryPlistError::Misuse);
    }
}

TEST(BinaryPlistWriter, DictionaryKeysMustBeDistinctStrings)
{
    {
        BinaryPlistWriter w;
        const BinaryPlistWriter::Ref five = w.addInteger(5);
        EXPECT_EQ(w.addDict(std::array{five}, std::array{five}), BinaryPlistWriter::kNoRef);
        EXPECT_EQ(w.error(), BinaryPlistError::BadKey);
    }
    {
        BinaryPlistWriter w;
        const BinaryPlistWriter::Ref a1 = w.addString(u"a");
        const BinaryPlistWriter::Ref a2 = w.addString(u"a");
        const BinaryPlistWriter::Ref one = w.addInteger(1);
        // The two strings were added separately but have the same text, and the text is what
        // counts.
        EXPECT_EQ(w.addDict(std::array{a1, a2}, std::array{one, one}), BinaryPlistWriter::kNoRef);
        EXPECT_EQ(w.error(), BinaryPlistError::DuplicateKey);
    }
    BinaryPlistError error = BinaryPlistError::None;
    EXPECT_FALSE(BinaryPlistWriter::write(
        PlistValue::dict({{u"k"_s, PlistValue::integer(1)}, {u"k"_s, PlistValue::integer(2)}}), &error));
    EXPECT_EQ(error, BinaryPlistError::DuplicateKey);
    // Keys that differ only late, in long-form counts and UTF-16, are distinct.
    const PlistValue distinct = PlistValue::dict({{u"abcdefghijklmnopqrstuvwxyz"_s, PlistValue::integer(1)},
                                                  {u"abcdefghijklmnopqrstuvwxyZ"_s, PlistValue::integer(2)},
                                                  {u"ключ-ключ-ключ-ключ"_s, PlistValue::integer(3)},
                                                  {u"ключ-ключ-ключ-ключа"_s, PlistValue::integer(4)}});
    EXPECT_EQ(BinaryPlistReader::parse(writeOk(distinct)), distinct);
}

// The cache record, streamed column by column, read back the way its decoder reads it.
TEST(BinaryPlistWriter, CacheShapedRecordStreamsAndReadsBack)
{
    const int n = 70000;   // enough objects for 4-byte references
    const test::CacheColumns c = test::CacheColumns::generate(n, true);
    BinaryPlistError error = BinaryPlistError::Misuse;
    const std::optional<QByteArray> file = c.encode(&error);
    ASSERT_TRUE(file) << describe(error);

    // Sharing: never fewer objects than distinct values, and here (40,000 distinct names)
    // the table of recent values catches nearly every repeat.
    std::set<QString> strings = {c.rootPath, c.rootName, u"v"_s, u"rp"_s, u"rn"_s, u"nm"_s, u"pr"_s,
                                 u"di"_s, u"sz"_s, u"mt"_s, u"pi"_s, u"mi"_s};
    strings.insert(c.names.begin(), c.names.end());
    strings.insert(c.pids.begin(), c.pids.end());
    strings.insert(c.mimes.begin(), c.mimes.end());
    std::set<qint64> ints(c.sizes.begin(), c.sizes.end());
    ints.insert(c.parents.begin(), c.parents.end());
    ints.insert(2);
    std::set<quint64> reals;
    for (double t : c.modTimes)
        reals.insert(std::bit_cast<quint64>(t));
    // The 7 are the column arrays and the 1 is the dictionary around them.
    const quint64 distinct = strings.size() + ints.size() + reals.size() + 2 /* booleans */ + 7 + 1;
    const Trailer t = trailerOf(*file);
    EXPECT_GE(t.objectCount, distinct);
    // Allows 2 percent of repeats stored again: 100,000 distinct values may take up to 102,000
    // objects.
    EXPECT_LE(t.objectCount, distinct + distinct / 50);
    EXPECT_EQ(t.refSize, 4);

    const std::optional<BinaryPlistReader> r = BinaryPlistReader::open(*file);
    ASSERT_TRUE(r);
    const quint64 top = r->topObject();
    EXPECT_EQ(r->integer(r->dictValue(top, u"v").value()), 2);
    EXPECT_EQ(r->string(r->dictValue(top, u"rp").value()), c.rootPath);
    EXPECT_EQ(r->string(r->dictValue(top, u"rn").value()), c.rootName);
    auto column = [&](const char16_t* key) {
        const std::optional<PlistRefs> refs = r->arrayElements(r->dictValue(top, QStringView(key)).value());
        EXPECT_TRUE(refs);
        EXPECT_EQ(refs->count(), quint64(n));
        return refs.value_or(PlistRefs());
    };
    const PlistRefs nm = column(u"nm"), pr = column(u"pr"), di = column(u"di"), sz = column(u"sz"),
                    mt = column(u"mt"), pi = column(u"pi"), mi = column(u"mi");
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(r->string(nm.at(i)), c.names[i]) << i;
        ASSERT_EQ(r->integer(pr.at(i)), c.parents[i]) << i;
        ASSERT_EQ(r->boolean(di.at(i)), c.isDirs[i]) << i;
        ASSERT_EQ(r->integer(sz.at(i)), c.sizes[i]) << i;
        ASSERT_EQ(r->real(mt.at(i)), c.modTimes[i]) << i;
        ASSERT_EQ(r->string(pi.at(i)), c.pids[i]) << i;
        ASSERT_EQ(r->string(mi.at(i)), c.mimes[i]) << i;
    }
    // The generic path agrees with the streaming one.
    EXPECT_EQ(BinaryPlistReader::parse(*file), c.toValue());

    // Booleans, "" and small integers are always one object per value.
    int booleans = 0, empties = 0;
    std::set<qint64> smallInts;
    // Walks every object in the file, not the columns, so an object stored twice is seen even when
    // both copies hold the same value.
    for (quint64 i = 0; i < r->objectCount(); ++i) {
        switch (r->type(i).value()) {
        case PlistValue::Type::Boolean: ++booleans; break;
        case PlistValue::Type::String: empties += r->string(i)->isEmpty(); break;
        case PlistValue::Type::Integer: {
            const qint64 v = r->integer(i).value();
            // Only values from -1 to 4194303 are held to strict sharing; a larger integer may be
            // stored again, within the 2 percent allowed above.
            if (v >= -1 && v < (qint64(1) << 22)) {
                EXPECT_TRUE(smallInts.insert(v).second) << v << " stored twice";
            }
            break;
        }
        default: break;
        }
    }
    EXPECT_EQ(booleans, 2);
    EXPECT_EQ(empties, 1);
}

// A value used again and again stays shared while a great many other values pass by.
TEST(BinaryPlistWriter, FrequentValuesStaySharedAmongManyDistinctOnes)
{
    BinaryPlistWriter w;
    w.beginArray();
    // Each round brings three values not seen before, 900,000 in all, and each seventh round uses
    // the same three again. The fresh ones cannot meet the repeated ones: the reals start at
    // 1000.0, and the integers have bit 40 set with i, below 2^19, in the low bits, so none equals
    // 2^50.
    for (int i = 0; i < 300000; ++i) {
        w.append(w.addString(u"name-"_s + QString::number(i)));
        w.append(w.addReal(1000.0 + i));
        w.append(w.addInteger(qint64(1) << 40 | i));
        if (i % 7 == 0) {
            w.append(w.addString(u"image/jpeg"));
            w.append(w.addReal(0.0));
            w.append(w.addInteger(qint64(1) << 50));
        }
    }
    const std::optional<QByteArray> file = w.finish(w.endArray());
    ASSERT_TRUE(file);
    const std::optional<BinaryPlistReader> r = BinaryPlistReader::open(*file);
    ASSERT_TRUE(r);
    int mime = 0, zero = 0, big = 0;
    for (quint64 i = 0; i < r->objectCount(); ++i) {
        // Each getter is called on objects of all types. Where it gives an empty optional, the
        // comparison is false and adds 0.
        mime += r->string(i) == u"image/jpeg"_s;
        zero += r->real(i) == 0.0;
        big += r->integer(i) == (qint64(1) << 50);
    }
    // Each is used 42,858 times; a copy or two when a table grows is fine.
    EXPECT_LE(mime, 2);
    EXPECT_LE(zero, 2);
    EXPECT_LE(big, 2);
    EXPECT_LE(r->objectCount(), 3u * 300000 + 3 * 2 + 1);
}

TEST(BinaryPlistWriter, WritingAValueReadFromAFileReproducesTheFile)
{
    // What the fuzz target relies on: sharing in the value tree mirrors the file's, and the
    // writer is deterministic, so write(read(write(x))) == write(x).
    const QByteArray first = writeOk(test::CacheColumns::generate(300, true).toValue());
    const std::optional<PlistValue> back = BinaryPlistReader::parse(first);
    ASSERT_TRUE(back);
    // Byte equality is stricter than equal values: objects must come out in the same order and be
    // shared in the same places.
    EXPECT_EQ(writeOk(*back), first);
}

} // namespace
} // namespace mt
