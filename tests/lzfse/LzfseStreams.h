// Test helpers for the LZFSE codec: fixture access, builders for hand-made
// blocks (raw, LZVN, LZFSE v1 and v2 headers) and a walker that lists the
// blocks of a stream.
//
//   TinyBlock b;                       // 4 literals 'a', one triple L=4 M=0 D=1
//   b.dFreq.fill(0); b.dFreq[0] = 256; // ... now its first triple repeats a distance
//   QByteArray s = b.v1() + endBlock();
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace mt::lzfse::test {

// Bytes of tests/fixtures/lzfse/<file>; fails the current test when missing.
QByteArray fixture(const QString &file);

// Names of the fixture cases (NAME.bin and NAME.lzfse exist for each).
std::vector<QString> fixtureCases();

QByteArray le32(uint32_t v);
QByteArray le64(uint64_t v);

QByteArray endBlock();                                // "bvx$"
QByteArray rawBlock(const QByteArray &bytes);         // "bvx-" n bytes
// "bvxn" with the given decoded size; `ops` is followed by the end marker
// (0x06 and 7 zero bytes) unless `withEnd` is false.
QByteArray lzvnBlock(uint32_t rawBytes, const QByteArray &ops, bool withEnd = true);

// An LZFSE block whose every table gives all states to one symbol, so no bits
// are read at all: each triple is the same (L, M, D). The fields are public
// so that a test can break one of them.
struct TinyBlock {
    TinyBlock();

    uint32_t rawBytes = 4;
    uint32_t literals = 4;
    uint32_t matches = 1;
    int32_t literalBits = 0;
    int32_t lmdBits = 0;
    std::array<uint32_t, 4> literalStates{};
    uint32_t lState = 0, mState = 0, dState = 0;
    std::array<uint16_t, 20> lFreq{};
    std::array<uint16_t, 20> mFreq{};
    std::array<uint16_t, 64> dFreq{};
    std::array<uint16_t, 256> literalFreq{};
    QByteArray literalPayload;            // empty
    QByteArray lmdPayload;                // 8 zero bytes
    // v1 only: the payload size field (negative: the true sum).
    int64_t v1PayloadBytes = -1;
    // v2 only: header words OR-ed into the packed fields, and a header size
    // adjustment (0: exact).
    uint64_t v2ExtraBits[3] = {0, 0, 0};
    int v2HeaderSizeDelta = 0;
    bool v2OmitTables = false;            // header_size 32, no table bytes
    bool v2SetPaddingBit = false;         // set the last padding bit after the tables

    QByteArray v1() const;
    QByteArray v2() const;
    // Number of bits the 360 frequency codes take (v2).
    int v2TableBits() const;
};

struct BlockInfo {
    QByteArray magic;     // "bvx-", "bvxn", "bvx1", "bvx2" or "bvx$"
    uint32_t rawBytes = 0;
    uint32_t literals = 0; // LZFSE blocks only
    uint32_t matches = 0;  // LZFSE blocks only
};

// The blocks of a well-formed stream, up to and including "bvx$". Stops (and
// fails the current test) at anything it does not understand.
std::vector<BlockInfo> walkBlocks(const QByteArray &stream);

// Deterministic pseudo-random bytes.
QByteArray randomBytes(size_t n, uint64_t seed);

} // namespace mt::lzfse::test
