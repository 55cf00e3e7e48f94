// Encodes a small input as the opcode stream of one LZVN block ("bvxn"),
// the form the platform uses below 4 KiB, where LZFSE's tables cost more
// than they save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mt::lzfse::internal {

class LzvnWriter {
public:
    // The opcode stream for `in`, ending with the 8-byte end marker.
    // Meant for inputs of a few KiB (the match search is not built for more).
    static std::vector<uint8_t> encode(const uint8_t *in, size_t size);
};

} // namespace mt::lzfse::internal
