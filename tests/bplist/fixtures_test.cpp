// The reader against files made by Python's plistlib and by hand (other writers' habits),
// each with the JSON of what plistlib reads from it, and against damaged files.
#include "cache/plist/BinaryPlistReader.h"

#include "JsonTwin.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace mt {
namespace {

// A file that cannot be opened fails the running test here and yields an empty array. The recorded
// failure matters for the damaged files: the reader calls empty input TooShort, so a missing
// corrupt-too-short.plist would otherwise pass unnoticed.
QByteArray fixture(const QString& name)
{
    QFile f(QStringLiteral(MT_TEST_FIXTURES_DIR "/bplist/") + name);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    return f.readAll();
}

class ValidFixture : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ValidFixture, ReadsToItsJsonTwin)
{
    const QString name = QString::fromLatin1(GetParam());
    // Starts as an error on purpose: the check for None below then shows that a successful parse
    // resets it, which a start value of None could not show.
    BinaryPlistError error = BinaryPlistError::BadHeader;
    const std::optional<PlistValue> value = BinaryPlistReader::parse(fixture(name + u".plist"_s), &error);
    ASSERT_TRUE(value) << describe(error);
    EXPECT_EQ(error, BinaryPlistError::None);
    EXPECT_TRUE(test::matchesJsonTwin(*value, fixture(name + u".json"_s)));
}

INSTANTIATE_TEST_SUITE_P(Bplist, ValidFixture,
                         ::testing::Values("booleans", "cache-small", "cache-small-sorted-keys", "date-and-data",
                                           "empty-containers", "foreign-ref3-offset3", "foreign-variants",
                                           "ints-64bit", "ints-negative", "ints-unsigned-64bit", "reals",
                                           "refs-2byte", "shared-objects", "unicode-strings"),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so the hyphens go: "refs-2byte" becomes
                             // "refs_2byte". Two fixtures must not differ in a hyphen against an
                             // underscore alone, or their test names would collide.
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

// The twin comparison itself must be exact, or the table above proves little.
TEST(JsonTwin, ComparesIntegersExactlyAndRealsByTheirBits)
{
    using test::matchesJsonTwin;
    // 2^53 + 1 is the first positive integer a double cannot hold; it would round to
    // 9007199254740992. A comparison that passed through double would therefore accept the next
    // line's text as well.
    EXPECT_TRUE(matchesJsonTwin(PlistValue::integer(9007199254740993LL), "9007199254740993"));
    EXPECT_FALSE(matchesJsonTwin(PlistValue::integer(9007199254740993LL), "9007199254740992"));
    EXPECT_TRUE(matchesJsonTwin(PlistValue::unsignedInteger(~quint64(0)), "18446744073709551615"));
    EXPECT_FALSE(matchesJsonTwin(PlistValue::unsignedInteger(~quint64(0)), "18446744073709551614"));
    EXPECT_TRUE(matchesJsonTwin(PlistValue::integer(-1), "-1"));
    // -0.0 == 0.0 holds for doubles, so only a comparison of the bits, where the sign differs, can
    // tell these apart.
    EXPECT_FALSE(matchesJsonTwin(PlistValue::real(-0.0), "0.0"));
    // The form of the number's text decides its kind: without a fraction it stands for an integer
    // and cannot match a real, even of equal value. The next line checks the opposite direction.
    EXPECT_FALSE(matchesJsonTwin(PlistValue::real(1.0), "1"));
    EXPECT_FALSE(matchesJsonTwin(PlistValue::integer(1), "1.0"));
    EXPECT_FALSE(matchesJsonTwin(PlistValue::boolean(true), "1"));
    // The raw string hands the parser the escapes themselves, which it has to join into one
    // surrogate pair. The interoperability script prints non-ASCII text in this form too.
    EXPECT_TRUE(matchesJsonTwin(PlistValue::string(u"😀"_s), R"("\ud83d\ude00")"));
    const PlistValue d = PlistValue::dict({{u"a"_s, PlistValue::array({PlistValue::integer(1)})},
                                           {u"b"_s, PlistValue::date(0.5)}});
    EXPECT_TRUE(matchesJsonTwin(d, R"({"a": [1], "b": {"$date": 0.5}})"));
    EXPECT_FALSE(matchesJsonTwin(d, R"({"b": {"$date": 0.5}, "a": [1]})")) << "key order is compared";
    EXPECT_FALSE(matchesJsonTwin(d, R"({"a": [2], "b": {"$date": 0.5}})"));
    EXPECT_FALSE(matchesJsonTwin(d, R"({"a": [1], "b": 0.5})"));
}

struct CorruptCase
{
    // The full file name with its extension, unlike the bare names of ValidFixture.
    const char* file;
    BinaryPlistError expected;
};

class CorruptFixture : public ::testing::TestWithParam<CorruptCase>
{
};

TEST_P(CorruptFixture, IsRejectedWithItsReason)
{
    const CorruptCase c = GetParam();
    // Starts as None, so a parse that fails without giving a reason is caught by the comparison
    // below.
    BinaryPlistError error = BinaryPlistError::None;
    EXPECT_FALSE(BinaryPlistReader::parse(fixture(QString::fromLatin1(c.file)), &error));
    EXPECT_EQ(error, c.expected) << "got: " << describe(error);
}

INSTANTIATE_TEST_SUITE_P(
    Bplist, CorruptFixture,
    ::testing::Values(CorruptCase{"corrupt-truncated-trailer.plist", BinaryPlistError::BadTrailer},
                      CorruptCase{"corrupt-too-short.plist", BinaryPlistError::TooShort},
                      CorruptCase{"corrupt-offset-out-of-range.plist", BinaryPlistError::BadOffset},
                      CorruptCase{"corrupt-offset-in-header.plist", BinaryPlistError::BadOffset},
                      CorruptCase{"corrupt-ref-cycle.plist", BinaryPlistError::Cycle},
                      CorruptCase{"corrupt-ref-cycle-indirect.plist", BinaryPlistError::Cycle},
                      CorruptCase{"corrupt-ref-beyond-count.plist", BinaryPlistError::BadRef},
                      CorruptCase{"corrupt-top-beyond-count.plist", BinaryPlistError::BadTrailer},
                      CorruptCase{"corrupt-length-overrun.plist", BinaryPlistError::Overrun},
                      CorruptCase{"corrupt-non-string-key.plist", BinaryPlistError::BadKey},
                      CorruptCase{"corrupt-bad-magic.plist", BinaryPlistError::BadHeader},
                      CorruptCase{"corrupt-bad-size-marker.plist", BinaryPlistError::BadMarker}),
    [](const auto& info) {
        std::string n = info.param.file;
        // Cuts the six characters of ".plist", since a dot is not allowed in a test name either:
        // "corrupt-bad-magic.plist" ends up as "corrupt_bad_magic". Every file in the table must
        // have that extension.
        n = n.substr(0, n.size() - 6);
        for (char& c : n)
            if (c == '-')
                c = '_';
        return n;
    });

// What a cache decoder does with a real record: find the columns through the top
// dictionary and read them element by element. The figures are plistlib's reading of the
// same file.
TEST(CacheRecordFixture, FiftyThousandNodeRecordReadsColumnByColumn)
{
    const std::optional<BinaryPlistReader> reader = BinaryPlistReader::open(fixture(u"cache-50k.bplist"_s));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->objectCount(), 126197u);
    const quint64 top = reader->topObject();
    ASSERT_EQ(reader->type(top), PlistValue::Type::Dict);

    // Follows two steps, from key to object number and from there to the element references. A
    // failed step is recorded but does not stop the test, because fatal assertions cannot be used
    // in a lambda that returns a value; the count check on all seven columns below does the
    // stopping.
    auto column = [&](const char16_t* key) {
        const std::optional<quint64> ref = reader->dictValue(top, QStringView(key));
        EXPECT_TRUE(ref) << QString::fromUtf16(key).toStdString();
        const std::optional<PlistRefs> refs = ref ? reader->arrayElements(*ref) : std::nullopt;
        EXPECT_TRUE(refs);
        return refs.value_or(PlistRefs());
    };
    EXPECT_EQ(reader->integer(reader->dictValue(top, u"v").value()), 2);
    EXPECT_EQ(reader->string(reader->dictValue(top, u"rp").value()), u"/data"_s);
    EXPECT_EQ(reader->string(reader->dictValue(top, u"rn").value()), u"data"_s);

    const PlistRefs nm = column(u"nm"), pr = column(u"pr"), di = column(u"di"), sz = column(u"sz"),
                    mt = column(u"mt"), pi = column(u"pi"), mi = column(u"mi");
    // The columns are parallel, with element i of each describing node i, so the loop below may
    // index them all only if their lengths agree.
    for (const PlistRefs* c : {&nm, &pr, &di, &sz, &mt, &pi, &mi})
        ASSERT_EQ(c->count(), 50000u);

    qint64 sizeSum = 0, parentSum = 0;
    int dirs = 0, zeroTimes = 0, providerIds = 0, mimes = 0, nonAscii = 0, withCr = 0;
    double timeSum = 0;
    for (quint64 i = 0; i < 50000; ++i) {
        const std::optional<QString> name = reader->string(nm.at(i));
        const std::optional<qint64> parent = reader->integer(pr.at(i));
        const std::optional<bool> dir = reader->boolean(di.at(i));
        const std::optional<qint64> size = reader->integer(sz.at(i));
        const std::optional<double> time = reader->real(mt.at(i));
        const std::optional<QString> pid = reader->string(pi.at(i));
        const std::optional<QString> mime = reader->string(mi.at(i));
        // All seven must hold a value before any is dereferenced below. An empty string or a zero
        // counts as present here, as only the optionals are tested.
        ASSERT_TRUE(name && parent && dir && size && time && pid && mime) << "node " << i;
        // A parent comes before its children, with -1 for none. Node 0 can thus have only -1, and
        // node 5 anything from -1 to 4.
        ASSERT_TRUE(*parent < qint64(i) && *parent >= -1) << "node " << i;
        sizeSum += *size;
        parentSum += *parent;
        dirs += *dir;
        zeroTimes += *time == 0.0;
        timeSum += *time;
        providerIds += !pid->isEmpty();
        mimes += !mime->isEmpty();
        // Counts names rather than characters: a name with several non-ASCII characters adds one.
        nonAscii += std::any_of(name->cbegin(), name->cend(), [](QChar c) { return c.unicode() > 127; });
        withCr += name->contains(u'\r');
    }
    EXPECT_EQ(sizeSum, 137910113465);
    EXPECT_EQ(parentSum, 1241736672);
    EXPECT_EQ(dirs, 4124);
    EXPECT_EQ(zeroTimes, 532);
    EXPECT_EQ(providerIds, 2047);
    EXPECT_EQ(mimes, 3205);
    EXPECT_EQ(nonAscii, 1207);
    EXPECT_EQ(withCr, 417);
    // Adding 50,000 doubles rounds at each step, and near 3e13 neighbouring doubles are already
    // about 0.004 apart, so the sum gets a tolerance. The single time at the end is compared
    // exactly.
    EXPECT_NEAR(timeSum, 29702066944502.008, 1.0);
    EXPECT_EQ(reader->string(nm.at(0)), u"data"_s);
    // The last index, 49999, would show a column that is shifted or cut short.
    EXPECT_EQ(reader->string(nm.at(49999)), u"license-helpers_v6.txt"_s);
    EXPECT_EQ(reader->real(mt.at(49999)), 476250555.26046145);
}

TEST(CacheRecordFixture, FiftyThousandNodeRecordConvertsToAValueTree)
{
    const std::optional<PlistValue> value = BinaryPlistReader::parse(fixture(u"cache-50k.bplist"_s));
    ASSERT_TRUE(value);
    // The pointers lead into the tree held by `value`, so they are good only as long as it lives.
    // Each is tested for null before use, since a missing key or another type would give no array.
    const PlistValue* names = value->value(u"nm");
    ASSERT_TRUE(names && names->asArray());
    EXPECT_EQ(names->asArray()->size(), 50000u);
    const PlistValue* parents = value->value(u"pr");
    ASSERT_TRUE(parents && parents->asArray());
    // The first node has no parent, as in the column test above, and a signed -1 has to survive
    // the conversion.
    EXPECT_EQ(parents->asArray()->front().toInt64(), -1);
}

} // namespace
} // namespace mt
