// The two bit streams of an LZFSE block: payloads are written forwards and
// read backwards, so the decoder sees the encoder's writes in reverse order.
#pragma once

#include "cache/lzfse/internal/Format.h"

#include <cstddef>
#include <cstdint>

namespace mt::lzfse::baseline {

using namespace mt::lzfse::internal; // the format's constants and helpers, unchanged

// Reads a payload from its end towards its start. One refill() guarantees at
// least 56 readable bits, enough for a whole group of four literals or one
// whole (L, M, D) triple. Reads that run past the start of the payload are
// fed zero bits and remembered; overrun() tells the caller the data was bad,
// so the hot loops need no per-read bounds check.
class BackwardBitReader {
public:
    // `bits` is the header's count of used bits in the last byte minus 8
    // (-7..0). Fails on a value out of range or on non-zero padding bits.
    bool init(const uint8_t *data, size_t size, int bits)
    {
        m_data = data;
        m_acc = 0;
        m_count = 0;
        m_deficit = 0;
        if (bits < -7 || bits > 0)
            return false;
        if (size == 0) {
            m_next = 0;
            if (bits != 0)
                return false;
            refill();
            return true;
        }
        const int valid = 8 + bits;
        const uint32_t last = data[size - 1];
        if (valid < 8 && (last >> valid) != 0)
            return false;
        m_acc = last;
        m_count = valid;
        m_next = size - 1;
        refill();
        return true;
    }

    void refill()
    {
        if (m_count >= 56)
            return;
        if (m_next >= 8) {
            const uint64_t w = loadLE64(m_data + m_next - 8);
            const int bytes = (63 - m_count) >> 3; // 1..7, keeps m_count <= 63
            m_acc = (m_acc << (8 * bytes)) | (w >> (64 - 8 * bytes));
            m_next -= size_t(bytes);
            m_count += 8 * bytes;
            return;
        }
        while (m_count <= 55) {
            m_acc <<= 8;
            if (m_next > 0)
                m_acc |= m_data[--m_next];
            else
                m_deficit += 8;
            m_count += 8;
        }
    }

    // k <= 32, and no more than 56 bits in total between two refills.
    uint32_t read(int k)
    {
        m_count -= k;
        return uint32_t((m_acc >> m_count) & ((uint64_t(1) << k) - 1));
    }

    // The same with the mask (1 << k) - 1 supplied by the caller's table.
    uint32_t read(int k, uint32_t mask)
    {
        m_count -= k;
        return uint32_t(m_acc >> m_count) & mask;
    }

    // True once more bits were read than the payload holds.
    bool overrun() const { return m_count < m_deficit; }

    // Number of payload bits not read yet (meaningful when !overrun()).
    int64_t position() const { return int64_t(m_next) * 8 + m_count - m_deficit; }

private:
    const uint8_t *m_data = nullptr;
    size_t m_next = 0;   // bytes m_data[0 .. m_next) are not loaded yet
    uint64_t m_acc = 0;  // the m_count low bits are the next bits to read, top first
    int m_count = 0;
    int m_deficit = 0;   // zero bits supplied from before the payload's start
};

// Writes bits into a caller-sized buffer, least significant bit first. The
// caller sizes the buffer for the most bits it can write plus 8 bytes, and
// calls flush() at least every 56 bits: flushing is branch-free, so it can
// follow each group of symbols instead of being tested after every one.
class ForwardBitWriter {
public:
    explicit ForwardBitWriter(uint8_t *out) : m_start(out), m_out(out) {}

    // v < 2^k; at most 56 bits between two flushes.
    void append(uint64_t v, int k)
    {
        m_acc |= v << m_count;
        m_count += k;
    }

    // Moves the whole bytes gathered so far to the buffer.
    void flush()
    {
        storeLE64(m_out, m_acc);
        const int bytes = m_count >> 3;
        m_out += bytes;
        m_acc >>= 8 * bytes; // m_count <= 63, so at most 56
        m_count &= 7;
    }

    // Pads with zero bits to a whole byte; returns the bytes written. `bits`
    // gets the count of used bits in the last byte minus 8 (-7..0), as the
    // block header stores it.
    size_t finish(int &bits)
    {
        flush();
        bits = 0;
        if (m_count > 0) {
            *m_out++ = uint8_t(m_acc);
            bits = m_count - 8;
        }
        m_count = 0;
        m_acc = 0;
        return size_t(m_out - m_start);
    }

private:
    uint8_t *m_start;
    uint8_t *m_out;
    uint64_t m_acc = 0;
    int m_count = 0;
};

} // namespace mt::lzfse::baseline
