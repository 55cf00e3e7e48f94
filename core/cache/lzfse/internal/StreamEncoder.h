// Turns an input into a complete LZFSE stream: raw for tiny inputs, one LZVN
// block below 4 KiB, LZFSE blocks above (each falling back to a raw block
// when it would not shrink), then the end-of-stream block.
#pragma once

#include "cache/lzfse/internal/LzfseBlockWriter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mt::lzfse::internal {

class StreamEncoder {
public:
    std::vector<uint8_t> encode(const uint8_t *in, size_t size);

private:
    void encodeLzfse(const uint8_t *in, size_t size);
    void encodeSegment(const uint8_t *in, size_t size);

    // Adds one match (or, with m = 0, the trailing literals) to the current
    // block, splitting runs that exceed the per-triple limits.
    // The literals are the next L bytes at m_cursor.
    void addSequence(size_t l, size_t m, uint32_t d);
    void addTriple(uint32_t l, uint32_t m, uint32_t d);
    void flushBlock();

    std::vector<uint8_t> m_out;
    LzfseBlockWriter m_writer;
    std::vector<Triple> m_triples;
    std::vector<uint8_t> m_literals;
    const uint8_t *m_cursor = nullptr;      // input not yet in a triple
    const uint8_t *m_blockStart = nullptr;  // input the current block began at
    size_t m_blockBytes = 0;
    std::vector<uint32_t> m_hashTable;
};

} // namespace mt::lzfse::internal
