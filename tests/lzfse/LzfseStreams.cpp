/*
 * Supplies the LZFSE tests with input: stored fixtures, streams put together block by block, and
 * repeatable noise. The block builders return byte strings that are joined and closed with
 * endBlock. TinyBlock holds the fields of one compressed block and writes them as either a v1 or a
 * v2 header, with overrides that let a header disagree with its contents. In the other direction,
 * walkBlocks steps through a stream by its headers alone and decodes no payload.
 */
#include "LzfseStreams.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

namespace mt::lzfse::test {

// A missing file fails the test without stopping it, and the caller goes on with an empty array.
QByteArray fixture(const QString &file)
{
    QFile f(QStringLiteral(MT_TEST_FIXTURES_DIR "/lzfse/") + file);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << file.toStdString();
        return {};
    }
    return f.readAll();
}

std::vector<QString> fixtureCases()
{
    std::vector<QString> names;
    const QStringList files = QDir(QStringLiteral(MT_TEST_FIXTURES_DIR "/lzfse"))
                                  .entryList({QStringLiteral("*.lzfse")}, QDir::Files, QDir::Name);
    // Cuts off the six characters of ".lzfse", which leaves the name of the case.
    for (const QString &f : files)
        names.push_back(f.chopped(6));
    return names;
}

QByteArray le32(uint32_t v)
{
    QByteArray b(4, '\0');
    // The lowest byte goes first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

QByteArray le64(uint64_t v)
{
    QByteArray b(8, '\0');
    for (int i = 0; i < 8; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

QByteArray endBlock()
{
    return QByteArrayLiteral("bvx$");
}

QByteArray rawBlock(const QByteArray &bytes)
{
    return QByteArrayLiteral("bvx-") + le32(uint32_t(bytes.size())) + bytes;
}

// rawBytes is written as given and not compared with what ops would produce, so the two can be
// made to disagree. The payload size does count the end marker.
QByteArray lzvnBlock(uint32_t rawBytes, const QByteArray &ops, bool withEnd)
{
    QByteArray payload = ops;
    // The length is passed because the marker contains zero bytes, at which a plain C string would
    // end.
    if (withEnd)
        payload += QByteArray("\x06\0\0\0\0\0\0\0", 8);
    return QByteArrayLiteral("bvxn") + le32(rawBytes) + le32(uint32_t(payload.size())) + payload;
}

// Each table gives its whole weight to a single symbol, so each decoded literal, L, M and D is the
// same whatever the state.
TinyBlock::TinyBlock()
{
    literalFreq['a'] = 1024; // every literal is 'a'
    lFreq[4] = 64;           // L = 4
    mFreq[0] = 64;           // M = 0
    dFreq[1] = 256;          // D = 1
    lmdPayload = QByteArray(8, '\0');
}

QByteArray TinyBlock::v1() const
{
    auto u16 = [](uint32_t v) {
        QByteArray b(2, '\0');
        b[0] = char(v);
        b[1] = char(v >> 8);
        return b;
    };
    // A negative v1PayloadBytes means the true sum of both payloads; any other value is written as
    // it is.
    const int64_t payloadBytes = v1PayloadBytes >= 0 ? v1PayloadBytes
                                                     : literalPayload.size() + lmdPayload.size();
    QByteArray h = QByteArrayLiteral("bvx1");
    h += le32(rawBytes);
    h += le32(uint32_t(payloadBytes));
    h += le32(literals);
    h += le32(matches);
    h += le32(uint32_t(literalPayload.size()));
    h += le32(uint32_t(lmdPayload.size()));
    h += le32(uint32_t(literalBits));
    for (uint32_t s : literalStates)
        h += u16(s);
    h += le32(uint32_t(lmdBits));
    // The order here and in the tables below is fixed by the format: L, M, D, then literals.
    h += u16(lState) + u16(mState) + u16(dState);
    for (uint16_t f : lFreq)
        h += u16(f);
    for (uint16_t f : mFreq)
        h += u16(f);
    for (uint16_t f : dFreq)
        h += u16(f);
    for (uint16_t f : literalFreq)
        h += u16(f);
    // Two bytes of padding bring the header to the 772 bytes that walkBlocks steps over.
    h += u16(0);
    return h + literalPayload + lmdPayload;
}

namespace {

// The v2 frequency codes, least significant bit first, from the code table.
struct CodeBits {
    std::vector<bool> bits;
    void add(uint32_t code, int len)
    {
        for (int i = 0; i < len; ++i)
            bits.push_back((code >> i) & 1);
    }
    // Small frequencies get short codes, with the prefix in the low bits and the offset above it.
    // For 5 the code is 3 + (1 << 3) = 11 in 5 bits; for 1024 it is 15 + (1000 << 4) = 16015 in 14
    // bits. The longest form has 10 bits for the offset, so it reaches 24 + 1023 = 1047.
    void value(uint32_t v)
    {
        if (v == 0)
            add(0, 2);
        else if (v == 1)
            add(2, 2);
        else if (v == 2)
            add(1, 3);
        else if (v == 3)
            add(5, 3);
        else if (v < 8)
            add(3 + ((v - 4) << 3), 5);
        else if (v < 24)
            add(7 + ((v - 8) << 4), 8);
        else
            add(15 + ((v - 24) << 4), 14);
    }
};

CodeBits tableCodes(const TinyBlock &b)
{
    CodeBits c;
    for (uint16_t f : b.lFreq)
        c.value(f);
    for (uint16_t f : b.mFreq)
        c.value(f);
    for (uint16_t f : b.dFreq)
        c.value(f);
    for (uint16_t f : b.literalFreq)
        c.value(f);
    return c;
}

} // namespace

// Counts the bits before they are rounded up to bytes, which shows whether the last byte has
// padding.
int TinyBlock::v2TableBits() const
{
    return int(tableCodes(*this).bits.size());
}

QByteArray TinyBlock::v2() const
{
    QByteArray tables;
    if (!v2OmitTables) {
        const CodeBits c = tableCodes(*this);
        // Rounds up to whole bytes: 9 bits take (9 + 7) / 8 = 2 bytes, and bit 8 becomes the
        // lowest bit of the second.
        tables = QByteArray(int((c.bits.size() + 7) / 8), '\0');
        for (size_t i = 0; i < c.bits.size(); ++i) {
            if (c.bits[i])
                tables[int(i / 8)] = char(tables[int(i / 8)] | (1 << (i % 8)));
        }
        // The top bit of the last byte is padding only if the number of code bits is not a
        // multiple of 8.
        if (v2SetPaddingBit)
            tables[tables.size() - 1] = char(tables[tables.size() - 1] | 0x80);
    }
    // The sum is signed so that a negative delta can make the stated header size too small.
    const uint64_t headerSize = uint64_t(int64_t(32 + tables.size()) + v2HeaderSizeDelta);
    // Three 20-bit fields and a bit count are packed without masks, so a value too large for its
    // field would spill into the next. The count runs from -7 to 0 and is stored with 7 added, as
    // 0 to 7.
    const uint64_t w0 = uint64_t(literals) | (uint64_t(literalPayload.size()) << 20)
        | (uint64_t(matches) << 40) | (uint64_t(literalBits + 7) << 60);
    const uint64_t w1 = uint64_t(literalStates[0]) | (uint64_t(literalStates[1]) << 10)
        | (uint64_t(literalStates[2]) << 20) | (uint64_t(literalStates[3]) << 30)
        | (uint64_t(lmdPayload.size()) << 40) | (uint64_t(lmdBits + 7) << 60);
    const uint64_t w2 = headerSize | (uint64_t(lState) << 32) | (uint64_t(mState) << 42)
        | (uint64_t(dState) << 52);
    // The extra bits are ORed in, so they can set bits in the packed words but not clear any.
    return QByteArrayLiteral("bvx2") + le32(rawBytes) + le64(w0 | v2ExtraBits[0])
        + le64(w1 | v2ExtraBits[1]) + le64(w2 | v2ExtraBits[2]) + tables + literalPayload
        + lmdPayload;
}

std::vector<BlockInfo> walkBlocks(const QByteArray &stream)
{
    std::vector<BlockInfo> blocks;
    // The cast to uint8_t keeps a byte such as 0xFF from being sign-extended over the higher bytes
    // where char is signed.
    auto u32 = [&stream](qsizetype at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(stream[at + i])) << (8 * i);
        return v;
    };
    auto u64 = [&u32](qsizetype at) { return uint64_t(u32(at)) | (uint64_t(u32(at + 4)) << 32); };
    qsizetype at = 0;
    while (at + 4 <= stream.size()) {
        BlockInfo b;
        b.magic = stream.mid(at, 4);
        // The end block finishes the walk, and bytes after it are not looked at.
        if (b.magic == "bvx$") {
            blocks.push_back(b);
            return blocks;
        }
        if (b.magic == "bvx-" && at + 8 <= stream.size()) {
            b.rawBytes = u32(at + 4);
            // Only the header is known to fit. If the stated size runs past the stream, the loop
            // ends and the failure below is reported.
            at += 8 + qsizetype(b.rawBytes);
        } else if (b.magic == "bvxn" && at + 12 <= stream.size()) {
            b.rawBytes = u32(at + 4);
            at += 12 + qsizetype(u32(at + 8));
        } else if (b.magic == "bvx2" && at + 32 <= stream.size()) {
            b.rawBytes = u32(at + 4);
            const uint64_t w0 = u64(at + 8), w1 = u64(at + 16), w2 = u64(at + 24);
            b.literals = uint32_t(w0 & 0xFFFFF);
            b.matches = uint32_t((w0 >> 40) & 0xFFFFF);
            // The stated header size already includes the tables, so only the two payloads are
            // added: 128 + 8 + 8 moves on by 144.
            at += qsizetype((w2 & 0xFFFFFFFF) + ((w0 >> 20) & 0xFFFFF) + ((w1 >> 40) & 0xFFFFF));
        } else if (b.magic == "bvx1" && at + 772 <= stream.size()) {
            b.rawBytes = u32(at + 4);
            b.literals = u32(at + 12);
            b.matches = u32(at + 16);
            at += 772 + qsizetype(u32(at + 20)) + qsizetype(u32(at + 24));
        } else {
            break;
        }
        blocks.push_back(b);
    }
    ADD_FAILURE() << "stream ends without a well-formed end block";
    return blocks;
}

// A xorshift generator: the same seed gives the same bytes on each run. A state of zero would stay
// zero for good; the added 1 prevents that for seed 0.
QByteArray randomBytes(size_t n, uint64_t seed)
{
    QByteArray out(qsizetype(n), '\0');
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < n; ++i) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        out[qsizetype(i)] = char(s >> 24);
    }
    return out;
}

} // namespace mt::lzfse::test
