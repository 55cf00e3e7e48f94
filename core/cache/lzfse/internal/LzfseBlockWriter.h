// Entropy-codes one LZFSE block (a "bvx2" block) from its (L, M, D) triples
// and literal bytes, or writes the same bytes as a raw block when that is
// smaller.
#pragma once

#include "cache/lzfse/internal/FseTables.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mt::lzfse::internal {

// One step of a block: L literals, then M bytes from D back. D = 0 marks a
// literal-only triple (M = 0) that may take any valid distance.
struct Triple {
    uint32_t l;
    uint32_t m;
    uint32_t d;
};

class LzfseBlockWriter {
public:
    // Appends a block to `out`. The caller keeps every triple within the
    // per-triple limits (a literal-only triple has L >= 1, so distance 1 is
    // valid for it), at most kMaxBlockMatches triples and at most
    // kMaxBlockLiterals literals; `raw` are the bytes the block stands for.
    void write(const Triple *triples, size_t count, const uint8_t *literals, size_t literalCount,
               const uint8_t *raw, size_t rawBytes, std::vector<uint8_t> &out);

private:
    struct Coded {
        uint8_t lSym, mSym, dSym;
        uint32_t lExtra, mExtra, dExtra;
    };

    std::vector<uint8_t> m_literals;
    std::vector<Coded> m_coded;
    std::vector<uint8_t> m_literalPayload;
    std::vector<uint8_t> m_lmdPayload;
    std::vector<uint8_t> m_tables;
};

} // namespace mt::lzfse::internal
