// Constants of the LZFSE stream format shared by the decoder and the encoder:
// block magics, the per-block limits, the FSE alphabets and the value tables
// that map L/M/D symbols to ranges of lengths and distances.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace mt::lzfse::internal {

// Block magics, read as little-endian 32-bit words.
inline constexpr uint32_t kMagicRaw = 0x2D787662;  // "bvx-"
inline constexpr uint32_t kMagicLzvn = 0x6E787662; // "bvxn"
inline constexpr uint32_t kMagicV1 = 0x31787662;   // "bvx1"
inline constexpr uint32_t kMagicV2 = 0x32787662;   // "bvx2"
inline constexpr uint32_t kMagicEnd = 0x24787662;  // "bvx$"

// Limits of one LZFSE block (inclusive) and of the values one triple carries.
inline constexpr uint32_t kMaxBlockLiterals = 40000;
inline constexpr uint32_t kMaxBlockMatches = 10000;
inline constexpr uint32_t kMaxL = 315;
inline constexpr uint32_t kMaxM = 2359;
inline constexpr uint32_t kMaxD = 262139;

// LZVN reaches back at most this far (large-distance opcode).
inline constexpr uint32_t kLzvnMaxD = 65535;

// FSE alphabets and state counts (log2).
inline constexpr int kLiteralSymbols = 256;
inline constexpr int kLSymbols = 20;
inline constexpr int kMSymbols = 20;
inline constexpr int kDSymbols = 64;
inline constexpr int kLiteralStateBits = 10;
inline constexpr int kLStateBits = 6;
inline constexpr int kMStateBits = 6;
inline constexpr int kDStateBits = 8;
inline constexpr int kFrequencyCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols; // 360

inline constexpr size_t kV1HeaderBytes = 772;
inline constexpr size_t kV2FixedHeaderBytes = 32;

// The LMD payload opens with 64 zero bits that the decoder never reads.
inline constexpr size_t kLmdLeadingZeroBytes = 8;

struct ValueTable {
    std::array<uint8_t, 64> extraBits{};
    std::array<uint32_t, 64> base{};
    int symbols = 0;
};

inline constexpr ValueTable makeLTable()
{
    ValueTable t;
    t.symbols = kLSymbols;
    for (int s = 0; s < 16; ++s)
        t.base[s] = uint32_t(s);
    const uint8_t extra[4] = {2, 3, 5, 8};
    const uint32_t base[4] = {16, 20, 28, 60};
    for (int i = 0; i < 4; ++i) {
        t.extraBits[16 + i] = extra[i];
        t.base[16 + i] = base[i];
    }
    return t;
}

inline constexpr ValueTable makeMTable()
{
    ValueTable t;
    t.symbols = kMSymbols;
    for (int s = 0; s < 16; ++s)
        t.base[s] = uint32_t(s);
    const uint8_t extra[4] = {3, 5, 8, 11};
    const uint32_t base[4] = {16, 24, 56, 312};
    for (int i = 0; i < 4; ++i) {
        t.extraBits[16 + i] = extra[i];
        t.base[16 + i] = base[i];
    }
    return t;
}

inline constexpr ValueTable makeDTable()
{
    ValueTable t;
    t.symbols = kDSymbols;
    for (int s = 0; s < kDSymbols; ++s) {
        t.extraBits[s] = s < 4 ? 0 : uint8_t(s / 4);
        t.base[s] = s == 0 ? 0 : t.base[s - 1] + (uint32_t(1) << t.extraBits[s - 1]);
    }
    return t;
}

inline constexpr ValueTable kLValues = makeLTable();
inline constexpr ValueTable kMValues = makeMTable();
inline constexpr ValueTable kDValues = makeDTable();

static_assert(kLValues.base[19] + (1u << kLValues.extraBits[19]) - 1 == kMaxL);
static_assert(kMValues.base[19] + (1u << kMValues.extraBits[19]) - 1 == kMaxM);
static_assert(kDValues.base[63] + (1u << kDValues.extraBits[63]) - 1 == kMaxD);

inline uint32_t loadLE32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline uint64_t loadLE64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline void storeLE32(uint8_t *p, uint32_t v)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, 4);
}

inline void storeLE64(uint8_t *p, uint64_t v)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    std::memcpy(p, &v, 8);
}

// Index of the highest set bit; v must not be 0.
inline int highBit(uint32_t v)
{
    return 31 - __builtin_clz(v);
}

} // namespace mt::lzfse::internal
