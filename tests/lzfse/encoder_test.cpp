// The encoder's streams decode back in Strict mode (so they keep every limit
// a reference decoder checks), take the shapes the platform's tools use, and
// compress about as well as the reference.
#include "cache/lzfse/Lzfse.h"

#include "LzfseStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace mt::lzfse {
namespace {

using namespace test;

// Encodes, checks the Strict round trip and returns the stream.
QByteArray roundTrip(const QByteArray &input, const std::string &what)
{
    const std::optional<QByteArray> packed = encode(input);
    EXPECT_TRUE(packed.has_value()) << what;
    if (!packed)
        return {};
    const std::optional<QByteArray> back = decode(*packed, DecodeMode::Strict);
    EXPECT_TRUE(back.has_value()) << what << ": strict decode failed";
    if (back) {
        EXPECT_EQ(back->size(), input.size()) << what;
        EXPECT_TRUE(*back == input) << what << ": bytes differ";
    }
    return *packed;
}

std::string kinds(const QByteArray &stream)
{
    std::string out;
    for (const BlockInfo &b : walkBlocks(stream))
        out += b.magic.toStdString() + " ";
    return out;
}

// Words drawn at random: compressible text with matches at every distance.
QByteArray prose(size_t n, uint64_t seed)
{
    static const char *words[] = {"the ", "disk ", "usage ", "of ", "every ", "folder ", "is ",
                                  "shown ", "as ", "a ", "tree, ", "largest ", "first. ", "cache ",
                                  "files ", "keep ", "scans ", "between ", "runs.\n"};
    const QByteArray r = randomBytes(n, seed);
    QByteArray out;
    out.reserve(qsizetype(n) + 16);
    for (size_t i = 0; size_t(out.size()) < n; ++i)
        out += words[uint8_t(r[qsizetype(i % n)]) % 19];
    out.truncate(qsizetype(n));
    return out;
}

TEST(Encoder, RoundTripsEveryFixtureNoLargerThanTheReferenceAllows)
{
    for (const QString &name : fixtureCases()) {
        const QByteArray input = fixture(name + QStringLiteral(".bin"));
        const QByteArray packed = roundTrip(input, name.toStdString());
        // random-64k-tight is the reference's smallest form of that input.
        const QString reference = name == QStringLiteral("random-64k") ? QStringLiteral("random-64k-tight") : name;
        const qsizetype refSize = fixture(reference + QStringLiteral(".lzfse")).size();
        EXPECT_LE(packed.size(), refSize + refSize / 10 + 8) << name.toStdString();
    }
}

TEST(Encoder, CachePropertyListCompressesWithinTenPercentOfTheReference)
{
    // The reference tool writes 1,547,660 bytes (2.16:1) for this plist.
    const QByteArray plist = fixture(QStringLiteral("cache-50k.bplist"));
    ASSERT_EQ(plist.size(), 3347272);
    const QByteArray packed = roundTrip(plist, "cache-50k");
    EXPECT_LE(packed.size(), 1547660 * 11 / 10);
    EXPECT_GE(double(plist.size()) / double(packed.size()), 2.16 * 0.9);
}

TEST(Encoder, TinyInputsAreStoredRaw)
{
    const std::optional<QByteArray> empty = encode(QByteArray());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, QByteArray("bvx-\0\0\0\0bvx$", 12));
    EXPECT_TRUE(decode(*empty, DecodeMode::Strict).value().isEmpty());

    for (qsizetype n = 1; n < 8; ++n) {
        const QByteArray input(n, 'z');
        const QByteArray packed = roundTrip(input, "size " + std::to_string(n));
        EXPECT_EQ(packed, rawBlock(input) + endBlock());
    }
}

TEST(Encoder, SmallInputsUseLzvnWhenItGainsAndRawOtherwise)
{
    struct Case {
        qsizetype size;
        bool compressible;
        const char *expected;
    };
    // (The last 8 bytes always stay literals, so 8 bytes never shrink.)
    for (Case c : {Case{8, true, "bvx- bvx$ "}, Case{64, true, "bvxn bvx$ "}, Case{100, true, "bvxn bvx$ "},
                   Case{4095, true, "bvxn bvx$ "}, Case{4096, true, "bvx2 bvx$ "},
                   Case{8, false, "bvx- bvx$ "}, Case{4000, false, "bvx- bvx$ "},
                   Case{4095, false, "bvx- bvx$ "}}) {
        const QByteArray input = c.compressible ? QByteArray(c.size, 'q') : randomBytes(size_t(c.size), 5);
        const QByteArray packed = roundTrip(input, std::to_string(c.size));
        EXPECT_EQ(kinds(packed), c.expected) << c.size << (c.compressible ? " compressible" : " random");
    }
    // Every LZVN opcode kind comes up in prose of a few KiB.
    for (size_t n : {9, 50, 300, 1000, 2047, 3000, 4095})
        roundTrip(prose(n, n), "prose " + std::to_string(n));
}

TEST(Encoder, IncompressibleDataCostsOnlyBlockHeaders)
{
    const QByteArray input = randomBytes(3 << 20, 11);
    const QByteArray packed = roundTrip(input, "random 3 MiB");
    const std::vector<BlockInfo> blocks = walkBlocks(packed);
    EXPECT_LE(packed.size(), input.size() + 4 + 8 * qsizetype(blocks.size()));
    for (const BlockInfo &b : blocks)
        EXPECT_TRUE(b.magic == "bvx-" || b.magic == "bvx2" || b.magic == "bvx$");
}

TEST(Encoder, LongRunsAndShortPeriodsShrinkToAlmostNothing)
{
    const QByteArray zeros(8 << 20, '\0');
    EXPECT_LT(roundTrip(zeros, "8 MiB of zeros").size(), zeros.size() / 500);

    for (int period : {2, 3, 7, 13, 100, 4099}) {
        const QByteArray unit = randomBytes(size_t(period), uint64_t(period));
        QByteArray input;
        while (input.size() < (1 << 20))
            input += unit;
        EXPECT_LT(roundTrip(input, "period " + std::to_string(period)).size(), input.size() / 100 + 4 * period);
    }
}

TEST(Encoder, BlocksFillUpToTheTripleLimit)
{
    // Four bytes from a small set, then a random byte: a match every 5 bytes,
    // so blocks close on their triple count long before their literals.
    const QByteArray r = randomBytes(1 << 20, 21);
    QByteArray input;
    for (qsizetype i = 0; i + 1 < r.size(); i += 2) {
        const char token[4] = {'t', char('a' + (uint8_t(r[i]) & 15)), '0', ';'};
        input.append(token, 4);
        input.append(r[i + 1]);
    }
    const QByteArray packed = roundTrip(input, "short matches");
    uint32_t most = 0;
    for (const BlockInfo &b : walkBlocks(packed)) {
        EXPECT_LE(b.matches, 10000u);
        EXPECT_LE(b.literals, 40000u);
        most = std::max(most, b.matches);
    }
    EXPECT_GE(most, 9900u);
}

TEST(Encoder, BlocksFillUpToTheLiteralLimit)
{
    // Random letters: no matches worth taking, but the literals still
    // shrink, so blocks are LZFSE blocks full of literal-only triples.
    QByteArray input = randomBytes(1 << 20, 31);
    for (char &ch : input)
        ch = char('a' + uint8_t(ch) % 26);
    const QByteArray packed = roundTrip(input, "letters");
    uint32_t most = 0;
    for (const BlockInfo &b : walkBlocks(packed)) {
        EXPECT_LE(b.literals, 40000u);
        EXPECT_EQ(b.literals % 4, 0u);
        most = std::max(most, b.literals);
    }
    EXPECT_EQ(most, 40000u);
    EXPECT_LT(packed.size(), input.size() * 7 / 10);
}

TEST(Encoder, MatchesReachTheLargestDistanceButNotBeyond)
{
    // Random stretches repeated after runs of zeros: A comes back from exactly
    // the largest distance (262,139), B from one byte further.
    const QByteArray a = randomBytes(3000, 41);
    const QByteArray b = randomBytes(3000, 42);
    QByteArray input = a + QByteArray(262139 - 3000, '\0') + a;
    input += b + QByteArray(262140 - 3000, '\1') + b;
    const QByteArray packed = roundTrip(input, "far copies");
    // A's copy costs almost nothing; B and its copy stay literals.
    EXPECT_GT(packed.size(), 9000);
    EXPECT_LT(packed.size(), 10500);
}

TEST(Encoder, LargeMixedInputRoundTrips)
{
    // Several MB of prose, binary tables, random stretches and copies of
    // earlier stretches at distances that cross block boundaries.
    QByteArray input;
    uint64_t seed = 1;
    while (input.size() < (6 << 20)) {
        switch (seed % 4) {
        case 0:
            input += prose(200000, seed);
            break;
        case 1:
            input += randomBytes(30000, seed);
            break;
        case 2: {
            for (uint32_t v = 0; v < 40000; ++v) {
                const uint32_t x = v * 2654435761u;
                input.append(reinterpret_cast<const char *>(&x), 4);
            }
            break;
        }
        case 3:
            input += input.mid(input.size() - qsizetype(50000 + seed * 997 % 200000), 120000);
            break;
        }
        ++seed;
    }
    roundTrip(input, "mixed 6 MiB");
    roundTrip(fixture(QStringLiteral("cache-50k.bplist")) + fixture(QStringLiteral("mixed-1_5m.bin")),
              "cache and mixed");
}

} // namespace
} // namespace mt::lzfse
