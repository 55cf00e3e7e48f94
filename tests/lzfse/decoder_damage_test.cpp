// Damaged, truncated and hostile streams give nullopt (never a crash, a hang
// or an unbounded allocation), and Strict turns away what no conforming
// encoder writes.
#include "cache/lzfse/Lzfse.h"

#include "LzfseStreams.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

namespace mt::lzfse {
namespace {

using namespace test;

// Feeds broken and borderline streams to decode in both modes and checks what comes back.
// damagedStreams lists hand-made streams, many of them a TinyBlock with a small change, and gives
// each a Verdict; DamagedStream runs the entries one by one, so a new case is just a new entry.
// The other tests cut fixtures short, flip bytes in them or put random bytes behind a block magic.
// Where the right output is not known in advance, expectModesAgree compares the two modes with
// each other instead. The noise is seeded, so a failing case repeats.
enum class Verdict {
    Rejected,      // both modes give nullopt
    StrictRejects, // lenient decodes to `expected`, strict gives nullopt
    Accepted,      // both modes decode to `expected`
};

// `expected` is not looked at for Rejected entries, which therefore pass {}.
struct Damaged {
    std::string what;
    QByteArray stream;
    Verdict verdict;
    QByteArray expected;
};

// gtest finds this overload by argument-dependent lookup and prints the description with a failing
// case instead of the contents of the struct.
void PrintTo(const Damaged &d, std::ostream *os)
{
    *os << d.what;
}

TinyBlock tiny(const std::function<void(TinyBlock &)> &change)
{
    // The block starts out valid, so a case differs from a decodable one only by what its lambda
    // assigns. The lambda runs before tiny returns, so it may capture locals by reference.
    TinyBlock b;
    change(b);
    return b;
}

// The same LZFSE case as a v1 and as a v2 block.
void both(std::vector<Damaged> &cases, const std::string &what, const TinyBlock &b, Verdict v,
          const QByteArray &expected = {})
{
    // The end block is intact in both streams, which leaves the LZFSE block as the only thing
    // under test. A value that the packed v2 header cannot hold has to be listed as a v1 case by
    // itself.
    cases.push_back({what + " (v1)", b.v1() + endBlock(), v, expected});
    cases.push_back({what + " (v2)", b.v2() + endBlock(), v, expected});
}

// 0xE3 is a literal run with its length, 3, in the low four bits. The string is split after the
// escape because a, b and c are hex digits and would be read as part of it.
const QByteArray kAbc = QByteArrayLiteral("\xE3" "abc");              // 3 literals
// Opcode 0x00 means no literals, a match of 0 + 3 bytes and zero high distance bits; the next byte
// supplies the distance 3. The explicit length is needed because a plain C string would end at the
// NUL.
const QByteArray kAbcAbc = kAbc + QByteArray("\x00\x03", 2);           // + 3 bytes from 3 back

// Frequencies 254 and 2 make the v2 tables end mid-byte (and the D state
// read one bit, hence the 65-bit LMD payload).
TinyBlock midByteTables()
{
    return tiny([](TinyBlock &b) {
        // 254 + 2 still fills the 256 D states, and state 0 still belongs to symbol 1, so the
        // block decodes to the same four bytes.
        b.dFreq[1] = 254;
        b.dFreq[2] = 2;
        // Nine bytes are 72 bits, and lmdBits -7 leaves out the top seven of the last byte: 65
        // remain, the one bit that is read and 64 zero bits before it.
        b.lmdPayload = QByteArray(9, '\0');
        b.lmdBits = -7;
    });
}

TEST(TinyBlockBuilder, BuildsTheHeadersTheCasesRelyOn)
{
    // The v1 header is 772 bytes, followed here by the 8-byte LMD payload.
    EXPECT_EQ(TinyBlock().v1().size(), 772 + 8);
    // 360 codes: 356 zero frequencies of 2 bits and 4 large ones of 14.
    EXPECT_EQ(TinyBlock().v2TableBits(), 356 * 2 + 4 * 14);
    // The fixed header is 32 bytes and the 768 table bits fill exactly 96, so a plain TinyBlock
    // has no table padding to test.
    EXPECT_EQ(TinyBlock().v2().size(), 32 + 96 + 8);
    // A 3-bit code for frequency 2 replaces one 2-bit zero code: 769 bits, or 97 bytes with seven
    // padding bits.
    EXPECT_NE(midByteTables().v2TableBits() % 8, 0);
}

std::vector<Damaged> damagedStreams()
{
    std::vector<Damaged> c;
    const Verdict R = Verdict::Rejected, S = Verdict::StrictRejects, A = Verdict::Accepted;

    // Stream level.
    c.push_back({"nothing at all", QByteArray(), R, {}});
    c.push_back({"end block alone", endBlock(), A, QByteArray()});
    c.push_back({"no end block", rawBlock("abc"), R, {}});
    // Three bytes are left where a four-byte magic is due.
    c.push_back({"end block cut short", rawBlock("abc") + "bvx", R, {}});
    c.push_back({"unknown magic", QByteArrayLiteral("bvx3") + le32(0) + endBlock(), R, {}});
    c.push_back({"uncompressed property list", QByteArrayLiteral("bplist00\xd0\x08"), R, {}});
    c.push_back({"bytes after the end block", rawBlock("abc") + endBlock() + "x", S, "abc"});

    // Raw blocks.
    c.push_back({"raw block", rawBlock("abc") + endBlock(), A, "abc"});
    // Ten bytes are declared and seven follow: the three letters and the end block.
    c.push_back({"raw block longer than the input",
                 QByteArrayLiteral("bvx-") + le32(10) + "abc" + endBlock(), R, {}});
    // The declared size must be held against the remaining input before it is used to reserve
    // memory.
    c.push_back({"raw block claiming 4 GiB", QByteArrayLiteral("bvx-") + le32(0xFFFFFFFF) + "abc", R, {}});
    c.push_back({"raw header cut", QByteArrayLiteral("bvx-\x01"), R, {}});

    // LZVN blocks.
    c.push_back({"lzvn literals and a small distance", lzvnBlock(6, kAbcAbc) + endBlock(), A, "abcabc"});
    // 0x4E carries one literal and a 4-byte match at the previous distance, 3. After abcabcx the
    // match copies b, c, x and then the b it has just written, for 6 + 1 + 4 = 11 bytes.
    c.push_back({"lzvn previous distance carries on",
                 lzvnBlock(11, kAbcAbc + QByteArray("\x4E" "x", 2)) + endBlock(), A, "abcabcxbcxb"});
    c.push_back({"lzvn no-ops", lzvnBlock(3, kAbc + "\x0E\x16") + endBlock(), A, "abc"});
    c.push_back({"lzvn empty block", lzvnBlock(0, {}) + endBlock(), A, QByteArray()});
    // 0xF3 is a 3-byte match at the previous distance. The declared size agrees with 3 + 3, so the
    // missing distance is the only thing wrong.
    c.push_back({"lzvn match before any distance", lzvnBlock(6, kAbc + "\xF3") + endBlock(), R, {}});
    // The long form adds 16 to its length byte, so the declared size is 3 + 0 + 16 = 19.
    c.push_back({"lzvn large match before any distance",
                 lzvnBlock(19, kAbc + QByteArray("\xF0\x00", 2)) + endBlock(), R, {}});
    // 0x46 holds one literal and a 3-byte match, hence 3 + 1 + 3 = 7.
    c.push_back({"lzvn previous distance before any distance",
                 lzvnBlock(7, kAbc + "\x46x") + endBlock(), R, {}});
    c.push_back({"lzvn distance 0", lzvnBlock(6, kAbc + QByteArray("\x00\x00", 2)) + endBlock(), R, {}});
    c.push_back({"lzvn medium distance 0",
                 lzvnBlock(6, kAbc + QByteArray("\xA0\x00\x00", 3)) + endBlock(), R, {}});
    // Only three bytes have been written, so distance 4 is the nearest one that is out of range.
    c.push_back({"lzvn small distance before the start",
                 lzvnBlock(6, kAbc + QByteArray("\x00\x04", 2)) + endBlock(), R, {}});
    c.push_back({"lzvn large distance before the start",
                 lzvnBlock(6, kAbc + QByteArray("\x07\x10\x00", 3)) + endBlock(), R, {}});
    for (uint8_t op : {0x1E, 0x26, 0x2E, 0x36, 0x3E, 0x70, 0x77, 0x7F, 0xD0, 0xD9, 0xDF}) {
        c.push_back({"lzvn undefined opcode " + std::to_string(op),
                     lzvnBlock(3, kAbc + QByteArray(1, char(op))) + endBlock(), R, {}});
    }
    // The marker is spelled out in the ops and the automatic one is turned off, so that the x is
    // the last byte of the payload.
    c.push_back({"lzvn end marker not last",
                 lzvnBlock(3, kAbc + QByteArray("\x06\0\0\0\0\0\0\0", 8) + "x", false) + endBlock(), R, {}});
    // The literals fill the declared nine bytes and the 12-byte payload has room for a marker, so
    // a full output alone must not count as success.
    c.push_back({"lzvn without end marker",
                 lzvnBlock(9, kAbc + "\xE3" "def" "\xE3" "ghi", false) + endBlock(), R, {}});
    c.push_back({"lzvn short of its size", lzvnBlock(7, kAbcAbc) + endBlock(), R, {}});
    c.push_back({"lzvn beyond its size", lzvnBlock(5, kAbcAbc) + endBlock(), R, {}});
    c.push_back({"lzvn claiming 4 GiB", lzvnBlock(0xFFFFFFFF, kAbcAbc) + endBlock(), R, {}});
    // 0xEF asks for 15 literals, but the three letters and the eight marker bytes make only 11.
    c.push_back({"lzvn literals past the payload", lzvnBlock(15, "\xEF" "abc") + endBlock(), R, {}});
    // 0xFF + 16 gives 271 literals, the same as the declared size, with only the eight marker
    // bytes behind the opcode.
    c.push_back({"lzvn large literal past the payload",
                 lzvnBlock(271, QByteArray("\xE0\xFF", 2)) + endBlock(), R, {}});
    // The header holds the decoded size first and the payload size second; here the latter, 100,
    // runs past the end of the stream.
    c.push_back({"lzvn payload longer than the input",
                 QByteArrayLiteral("bvxn") + le32(3) + le32(100) + kAbc + endBlock(), R, {}});
    c.push_back({"lzvn payload shorter than an end marker",
                 QByteArrayLiteral("bvxn") + le32(0) + le32(4) + QByteArray("\x06\0\0\0", 4) + endBlock(),
                 R, {}});
    c.push_back({"lzvn end marker with non-zero tail",
                 lzvnBlock(3, kAbc + QByteArray("\x06\0\0\0\0\0\x01\0", 8), false) + endBlock(), S, "abc"});

    // LZFSE blocks built from the tiny block (4 literals 'a', one triple
    // L=4 M=0 D=1), one rule broken at a time.
    const QByteArray aaaa("aaaa");
    both(c, "lzfse tiny block", TinyBlock(), A, aaaa);
    // M symbol 8 is a match of 8 bytes. At distance 1 it repeats the last literal, so the single
    // triple writes 4 + 8 = 12 bytes.
    both(c, "lzfse match after the literals", tiny([](TinyBlock &b) {
             b.mFreq = {};
             b.mFreq[8] = 64;
             b.rawBytes = 12;
         }), A, QByteArray(12, 'a'));
    // 10000 triples of four literals use up all 40000, so both counts sit on their limits with
    // nothing left over.
    both(c, "lzfse block limits are inclusive", tiny([](TinyBlock &b) {
             b.literals = 40000;
             b.matches = 10000;
             b.rawBytes = 40000;
         }), A, QByteArray(40000, 'a'));
    // 2666 * 15 is 39990, which leaves ten literals unused. Strict objects to that, while the
    // lenient result shows that the count of 40000 itself is allowed.
    both(c, "lzfse 40000 literals in runs of 15", tiny([](TinyBlock &b) {
             b.literals = 40000;
             b.matches = 2666;
             b.lFreq = {};
             b.lFreq[15] = 64;
             b.rawBytes = 2666 * 15;
         }), S, QByteArray(2666 * 15, 'a'));
    // Same triples as the case before and still a multiple of 4, so the literal count over the
    // limit is what turns the lenient result into a failure.
    both(c, "lzfse 40004 literals", tiny([](TinyBlock &b) {
             b.literals = 40004;
             b.matches = 2666;
             b.lFreq = {};
             b.lFreq[15] = 64;
             b.rawBytes = 2666 * 15;
         }), R);
    {
        // Triples of one byte each, copying the byte of the raw block before.
        auto ones = [](uint32_t n) {
            // L is 0 and M is 1 while D stays 1, so each triple repeats the byte before it. The
            // raw block in front is needed to give the first triple something to copy.
            return tiny([n](TinyBlock &b) {
                b.literals = 0;
                b.matches = n;
                b.lFreq = {};
                b.lFreq[0] = 64;
                b.mFreq = {};
                b.mFreq[1] = 64;
                b.rawBytes = n;
            });
        };
        for (bool v2 : {false, true}) {
            const std::string kind = v2 ? " (v2)" : " (v1)";
            // One raw byte and 10000 copies make 10001 bytes of output.
            c.push_back({"lzfse 10000 triples" + kind,
                         rawBlock("x") + (v2 ? ones(10000).v2() : ones(10000).v1()) + endBlock(), A,
                         QByteArray(10001, 'x')});
            c.push_back({"lzfse 10001 triples" + kind,
                         rawBlock("x") + (v2 ? ones(10001).v2() : ones(10001).v1()) + endBlock(), R, {}});
        }
    }
    both(c, "lzfse literal frequencies short of 1024",
         tiny([](TinyBlock &b) { b.literalFreq['a'] = 1023; }), R);
    both(c, "lzfse literal frequencies over 1024", tiny([](TinyBlock &b) { b.literalFreq['b'] = 1; }), R);
    both(c, "lzfse empty L table", tiny([](TinyBlock &b) { b.lFreq[4] = 0; }), R);
    both(c, "lzfse M frequencies over 64", tiny([](TinyBlock &b) { b.mFreq[3] = 1; }), R);
    both(c, "lzfse D frequencies over 256", tiny([](TinyBlock &b) { b.dFreq[2] = 1; }), R);
    // v1 stores each literal state in 16 bits. v2 packs it into 10, where the largest value is
    // 1023, so this case has no v2 twin.
    c.push_back({"lzfse literal state 1024 (v1)",
                 tiny([](TinyBlock &b) { b.literalStates[2] = 1024; }).v1() + endBlock(), R, {}});
    // The valid states run from 0 to 63 for L and M and to 255 for D. The 10-bit v2 fields can
    // hold the values tested here, so both headers need the range check.
    both(c, "lzfse L state 64", tiny([](TinyBlock &b) { b.lState = 64; }), R);
    both(c, "lzfse M state 64", tiny([](TinyBlock &b) { b.mState = 64; }), R);
    both(c, "lzfse D state 256", tiny([](TinyBlock &b) { b.dState = 256; }), R);
    // D symbol 0 means the distance of the triple before, and the first triple of a block has
    // none.
    both(c, "lzfse first triple repeats a distance", tiny([](TinyBlock &b) {
             b.dFreq = {};
             b.dFreq[0] = 256;
         }), R);
    // The triple writes two literals and copies nothing, but distance 3 is still checked against
    // the two bytes of output.
    both(c, "lzfse literal-only triple with a distance before the start", tiny([](TinyBlock &b) {
             b.lFreq = {};
             b.lFreq[2] = 64;
             b.dFreq = {};
             b.dFreq[3] = 256;
             b.rawBytes = 2;
         }), R);
    {
        // The same triple is fine when an earlier block supplies the output.
        TinyBlock b = tiny([](TinyBlock &b) {
            b.lFreq = {};
            b.lFreq[2] = 64;
            b.dFreq = {};
            b.dFreq[3] = 256;
            b.rawBytes = 2;
        });
        // With x in front, three bytes exist once the literals are out, so distance 3 just fits.
        // Two of the four literals stay unused, which Strict accepts as rounding up to a multiple
        // of 4.
        c.push_back({"lzfse distance into an earlier block (v1)", rawBlock("x") + b.v1() + endBlock(), A, "xaa"});
        c.push_back({"lzfse distance into an earlier block (v2)", rawBlock("x") + b.v2() + endBlock(), A, "xaa"});
    }
    // Two triples of four literals need eight, but the block holds four.
    both(c, "lzfse literal runs beyond the literals", tiny([](TinyBlock &b) {
             b.matches = 2;
             b.rawBytes = 8;
         }), R);
    // Seven bytes are enough for the lenient reader only while lmdBits is 0. The next two cases
    // show that a partial last byte needs more and that six bytes are too few.
    both(c, "lzfse 7-byte LMD payload with a full last byte",
         tiny([](TinyBlock &b) { b.lmdPayload = QByteArray(7, '\0'); }), S, aaaa);
    both(c, "lzfse 7-byte LMD payload with a partial last byte", tiny([](TinyBlock &b) {
             b.lmdPayload = QByteArray(7, '\0');
             b.lmdBits = -1;
         }), R);
    both(c, "lzfse 6-byte LMD payload", tiny([](TinyBlock &b) { b.lmdPayload = QByteArray(6, '\0'); }), R);
    // lmdBits -1 declares the top bit of the last byte unused, and 0x80 sets just that bit.
    both(c, "lzfse LMD padding bit set", tiny([](TinyBlock &b) {
             b.lmdPayload[7] = char(0x80);
             b.lmdBits = -1;
         }), R);
    both(c, "lzfse literal padding bit set", tiny([](TinyBlock &b) {
             b.literalPayload = QByteArray(1, char(0x80));
             b.literalBits = -1;
         }), R);
    // The tables read no bits at all, so the seven declared literal bits are left over.
    both(c, "lzfse literal bits left unread", tiny([](TinyBlock &b) {
             b.literalPayload = QByteArray(1, '\0');
             b.literalBits = -1;
         }), S, aaaa);
    // The bit counts range from -7 to 0. v2 stores them plus 7 in three bits and so cannot express
    // 1 or -8.
    c.push_back({"lzfse literal bits +1 (v1)", tiny([](TinyBlock &b) { b.literalBits = 1; }).v1() + endBlock(), R, {}});
    c.push_back({"lzfse literal bits -8 (v1)", tiny([](TinyBlock &b) { b.literalBits = -8; }).v1() + endBlock(), R, {}});
    c.push_back({"lzfse LMD bits -8 (v1)", tiny([](TinyBlock &b) { b.lmdBits = -8; }).v1() + endBlock(), R, {}});
    // The block still declares eight payload bytes and takes the b of the end block as the last
    // one, so vx$ is left where a magic is due.
    c.push_back({"lzfse payload cut (v1)", TinyBlock().v1().chopped(1) + endBlock(), R, {}});
    c.push_back({"lzfse payload cut (v2)", TinyBlock().v2().chopped(1) + endBlock(), R, {}});
    c.push_back({"lzfse header cut (v1)", TinyBlock().v1().left(700), R, {}});
    c.push_back({"lzfse header cut (v2)", TinyBlock().v2().left(60), R, {}});
    both(c, "lzfse wrong block size", tiny([](TinyBlock &b) { b.rawBytes = 5; }), S, aaaa);
    // The lenient mode takes the output length from the triples, so this field must not decide how
    // much is allocated.
    both(c, "lzfse block size of 4 GiB", tiny([](TinyBlock &b) { b.rawBytes = 0xFFFFFFFF; }), S, aaaa);
    both(c, "lzfse literal count not a multiple of 4", tiny([](TinyBlock &b) { b.literals = 5; }), S, aaaa);
    // The triple uses four of the eight literals. Four left over is a whole group, more than
    // rounding up explains.
    both(c, "lzfse 4 literals left unused", tiny([](TinyBlock &b) { b.literals = 8; }), S, aaaa);
    both(c, "lzfse LMD payload with a spare byte",
         tiny([](TinyBlock &b) { b.lmdPayload = QByteArray(9, '\0'); }), S, aaaa);
    // The bits are read from the end of the payload towards its start and none are consumed here,
    // so the first byte does not affect the output.
    both(c, "lzfse LMD payload not opening with zero bytes",
         tiny([](TinyBlock &b) { b.lmdPayload[0] = 1; }), S, aaaa);
    c.push_back({"lzfse wrong payload size field (v1)",
                 tiny([](TinyBlock &b) { b.v1PayloadBytes = 7; }).v1() + endBlock(), S, aaaa});
    // The extra x keeps the end block where the longer header puts it, so the failure comes from
    // the header size and not from a misplaced magic.
    c.push_back({"lzfse header size one too many (v2)",
                 tiny([](TinyBlock &b) { b.v2HeaderSizeDelta = 1; }).v2() + "x" + endBlock(), R, {}});
    // One byte less leaves 95 for tables that need 96.
    c.push_back({"lzfse header size one too few (v2)",
                 tiny([](TinyBlock &b) { b.v2HeaderSizeDelta = -1; }).v2() + endBlock(), R, {}});
    c.push_back({"lzfse header without tables (v2)",
                 tiny([](TinyBlock &b) { b.v2OmitTables = true; }).v2() + endBlock(), R, {}});
    for (int word = 0; word < 3; ++word) {
        // The fields of words 0 and 1 take up 63 bits, which leaves bit 63 free. Those of word 2
        // take 62, so bit 62 is its first free one.
        const int bit = word == 2 ? 62 : 63;
        c.push_back({"lzfse unused header bit " + std::to_string(bit) + " of word " + std::to_string(word) + " (v2)",
                     tiny([&](TinyBlock &b) { b.v2ExtraBits[word] = uint64_t(1) << bit; }).v2() + endBlock(),
                     S, aaaa});
    }
    {
        TinyBlock b = midByteTables();
        c.push_back({"lzfse tables ending mid-byte (v2)", b.v2() + endBlock(), A, aaaa});
        // Same block as the accepted case above, so the padding bit alone accounts for the
        // different verdict.
        b.v2SetPaddingBit = true;
        c.push_back({"lzfse table padding bit set (v2)", b.v2() + endBlock(), S, aaaa});
    }
    return c;
}

class DamagedStream : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedStream, GetsItsVerdict)
{
    const Damaged &d = GetParam();
    const std::optional<QByteArray> lenient = decode(d.stream, DecodeMode::Lenient);
    const std::optional<QByteArray> strict = decode(d.stream, DecodeMode::Strict);
    switch (d.verdict) {
    case Verdict::Rejected:
        EXPECT_FALSE(lenient.has_value());
        EXPECT_FALSE(strict.has_value());
        break;
    case Verdict::StrictRejects:
        // The ASSERT ends the test before an empty optional is dereferenced.
        ASSERT_TRUE(lenient.has_value());
        EXPECT_EQ(lenient->toStdString(), d.expected.toStdString());
        EXPECT_FALSE(strict.has_value());
        break;
    case Verdict::Accepted:
        ASSERT_TRUE(lenient.has_value());
        EXPECT_EQ(lenient->toStdString(), d.expected.toStdString());
        ASSERT_TRUE(strict.has_value());
        EXPECT_EQ(strict->toStdString(), d.expected.toStdString());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedStream, ::testing::ValuesIn(damagedStreams()),
                         [](const auto &info) {
                             std::string name;
                             for (char ch : info.param.what)
                                 name += std::isalnum(uint8_t(ch)) ? ch : '_';
                             // The index keeps names unique when two descriptions differ only in
                             // punctuation; the entry "raw block" becomes raw_block_7.
                             return name + "_" + std::to_string(info.index);
                         });

// A decode that succeeds in Strict mode must give the same bytes leniently.
void expectModesAgree(const QByteArray &s, const std::string &what)
{
    const std::optional<QByteArray> lenient = decode(s, DecodeMode::Lenient);
    const std::optional<QByteArray> strict = decode(s, DecodeMode::Strict);
    // The check goes one way: when Strict fails, the lenient result may be anything. The ASSERT
    // leaves only this helper, so the loops of the callers go on.
    if (strict) {
        ASSERT_TRUE(lenient.has_value()) << what;
        EXPECT_TRUE(*lenient == *strict) << what;
    }
}

TEST(TruncatedStream, EveryPrefixFails)
{
    for (const char *name : {"text-3k", "lzvn-mix-3900", "text-4096", "zeros-128k", "repetitive-200k",
                             "one-byte", "empty"}) {
        const QByteArray s = fixture(QLatin1String(name) + QStringLiteral(".lzfse"));
        // n stops short of the full size, since the whole stream is valid. The view avoids copying
        // each prefix.
        for (qsizetype n = 0; n < s.size(); ++n) {
            const QByteArrayView prefix(s.constData(), n);
            EXPECT_FALSE(decode(prefix, DecodeMode::Lenient).has_value()) << name << " cut at " << n;
            EXPECT_FALSE(decode(prefix, DecodeMode::Strict).has_value()) << name << " cut at " << n;
        }
    }
}

TEST(TruncatedStream, CutsThroughLargeMultiBlockStreamsFail)
{
    for (const char *name : {"random-64k", "mixed-1_5m", "cache-50k"}) {
        const QByteArray s = fixture(QLatin1String(name) + QStringLiteral(".lzfse"));
        // Cuts spread over the whole stream, plus the last few bytes.
        std::vector<qsizetype> cuts;
        // The added i moves the cuts off exact sixtieths: with 6000 bytes, i = 30 cuts at 3030.
        // The last cut, 59/60 of the size plus 59, stays inside only if the stream is longer than
        // 3540 bytes.
        for (int i = 0; i < 60; ++i)
            cuts.push_back(s.size() * i / 60 + i);
        for (qsizetype back = 1; back <= 5; ++back)
            cuts.push_back(s.size() - back);
        for (qsizetype n : cuts) {
            const QByteArrayView prefix(s.constData(), n);
            EXPECT_FALSE(decode(prefix).has_value()) << name << " cut at " << n;
            EXPECT_FALSE(decode(prefix, DecodeMode::Strict).has_value()) << name << " cut at " << n;
        }
    }
}

TEST(FlippedStream, ByteFlipsNeverBreakTheDecoder)
{
    // Whatever a flip does (mostly an error, sometimes other bytes), the
    // decoder must stay within its buffers and the modes must agree.
    struct Case {
        const char *name;
        int flips;
    };
    for (Case c : {Case{"text-3k", 600}, Case{"lzvn-mix-3900", 600}, Case{"text-4096", 600},
                   Case{"zeros-128k", 400}, Case{"repetitive-200k", 200}, Case{"random-64k", 100},
                   Case{"mixed-1_5m", 40}, Case{"cache-50k", 20}}) {
        const QByteArray original = fixture(QLatin1String(c.name) + QStringLiteral(".lzfse"));
        // Each round uses eight noise bytes: one for the number of flips, two for each of up to
        // three positions and one for the mask.
        const QByteArray noise = randomBytes(size_t(c.flips) * 8, uint64_t(original.size()));
        for (int f = 0; f < c.flips; ++f) {
            // Each round starts from the intact stream, so damage does not add up and the round
            // number in a failure message is enough to repeat it.
            QByteArray s = original;
            const uint8_t *r = reinterpret_cast<const uint8_t *>(noise.constData()) + 8 * f;
            const int count = 1 + r[0] % 3;
            for (int k = 0; k < count; ++k) {
                // Bias a third of the flips to the first 800 bytes, where the headers are.
                const uint32_t pick = uint32_t(r[1 + 2 * k]) | (uint32_t(r[2 + 2 * k]) << 8);
                const qsizetype span = (f % 3 == 0) ? std::min<qsizetype>(s.size(), 800) : s.size();
                // Multiplying by 65537 repeats the 16-bit pick in the upper half, so positions
                // beyond 65535 can be reached. With pick 2, f = 3 and a span of 800 this is
                // (131074 + 23757) % 800 = 431.
                const qsizetype at = qsizetype((uint64_t(pick) * 65537u + uint64_t(f) * 7919u) % uint64_t(span));
                // The | 1 keeps the mask from being zero, so the byte does change. Two flips of a
                // round on the same byte cancel out.
                s[at] = char(s[at] ^ (r[7] | 1));
            }
            expectModesAgree(s, std::string(c.name) + " flip " + std::to_string(f));
        }
    }
}

TEST(FlippedStream, RandomBytesBehindEveryMagicNeverBreakTheDecoder)
{
    const char *magics[] = {"bvx-", "bvxn", "bvx1", "bvx2"};
    for (int i = 0; i < 4000; ++i) {
        // The extra 772 bytes go to bvx1 bodies, whose fixed header would otherwise be cut short
        // before any field could be tried.
        const QByteArray body = randomBytes(size_t(i % 200) + (i % 4 == 2 ? 772 : 0), uint64_t(i) + 99);
        QByteArray s = QByteArray(magics[i % 4]) + body;
        if (i % 2)
            s += endBlock();
        expectModesAgree(s, "random body " + std::to_string(i));
    }
}

} // namespace
} // namespace mt::lzfse
