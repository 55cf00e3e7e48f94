// Finite-state entropy tables of LZFSE: frequency checks, the decoder's
// per-state tables, the encoder's per-symbol transforms and the
// normalisation of symbol counts into frequencies.
//
// States are handed to symbols as contiguous runs in symbol order; the
// decoder and the encoder are built from the same rule so they agree.
#pragma once

#include "cache/lzfse/internal/Format.h"

#include <cstdint>

namespace mt::lzfse::baseline {

using namespace mt::lzfse::internal; // the format's constants and helpers, unchanged

// One literal state: emit `symbol`, read `nbits` bits r, go to base + r.
struct LiteralDecodeEntry {
    uint8_t nbits;
    uint8_t symbol;
    uint16_t base;
    uint32_t mask; // (1 << nbits) - 1, spares the hot loop a variable shift
};

// One L, M or D state, with the symbol's value range folded in: read
// `totalBits` bits v at once; the high (totalBits - extraBits) bits lead to
// the next state (stateBase + them), the low extraBits bits are added to
// valueBase to give the value.
struct ValueDecodeEntry {
    uint8_t totalBits;
    uint8_t extraBits;
    uint16_t stateBase;
    uint32_t valueBase;
    uint32_t totalMask; // (1 << totalBits) - 1
    uint32_t extraMask; // (1 << extraBits) - 1
};

// Per-symbol encoder transform (see encodeSymbol).
struct EncodeEntry {
    int32_t deltaHigh = 0;
    int32_t deltaLow = 0;
    uint16_t threshold = 0;
    uint8_t k = 0;
};

// True when the frequencies sum to exactly 2^stateBits.
bool frequenciesAreExact(const uint16_t *freq, int symbols, int stateBits);

// Tables sized 2^stateBits. The frequencies must be exact.
void buildLiteralDecodeTable(const uint16_t *freq, LiteralDecodeEntry *table);
void buildValueDecodeTable(const uint16_t *freq, int stateBits, const ValueTable &values,
                           ValueDecodeEntry *table);

// Entries for `symbols` symbols. The frequencies must be exact.
void buildEncodeTable(const uint16_t *freq, int symbols, int stateBits, EncodeEntry *table);

// Turns symbol counts into frequencies summing to 2^stateBits, with at least
// 1 for every symbol that occurs. With no symbols at all, symbol 0 gets every
// state (a table must still be exact).
void normalizeCounts(const uint32_t *counts, int symbols, int stateBits, uint16_t *freq);

// Moves the encoder from `state` to the state that decodes the symbol of
// `e`; returns the number of low bits of the old state to write (the decoder
// reads them to come back). Bits are written before the state changes.
inline int encodeSymbol(const EncodeEntry &e, uint32_t &state, uint32_t &bitsOut)
{
    const int nbits = state >= e.threshold ? e.k : e.k - 1;
    bitsOut = state & ((uint32_t(1) << nbits) - 1);
    state = uint32_t((nbits == e.k ? e.deltaHigh : e.deltaLow) + int32_t(state >> nbits));
    return nbits;
}

} // namespace mt::lzfse::baseline
