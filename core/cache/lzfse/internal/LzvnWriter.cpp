/*
 * Turns bytes into LZVN opcodes in one greedy pass: hash chains give earlier positions that may
 * share the next three bytes, and the candidate that saves the most bytes wins. Unmatched bytes
 * collect behind an anchor until the next match or the end of the input. The search and the
 * emitter both track the previous distance and must agree, since a match is priced by the opcode
 * it will get.
 */
#include "cache/lzfse/internal/LzvnWriter.h"

#include "cache/lzfse/internal/Format.h"

#include <algorithm>

namespace mt::lzfse::internal {

namespace {

constexpr int kHashBits = 12;
constexpr int kMaxChain = 32;
constexpr size_t kMinMatch = 3;
// The platform's encoder keeps the last 8 input bytes as literals; doing the
// same costs nothing measurable and keeps us on its well-trodden path.
constexpr size_t kLiteralTail = 8;

// Reads three bytes from p; the top 12 bits of the product index the 4096 chain heads.
inline uint32_t hash3(const uint8_t *p)
{
    const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
}

class Emitter {
public:
    explicit Emitter(std::vector<uint8_t> &out) : m_out(out) {}

    // L literals from `lit`, then (when m > 0) m bytes from distance d.
    void emit(const uint8_t *lit, size_t l, size_t m, size_t d)
    {
        // The length byte holds n - 16, so 280 literals go out as 271 here and 9 in the short form
        // below.
        while (l > 15) {
            const size_t n = std::min<size_t>(l, 271);
            m_out.push_back(0xE0);
            m_out.push_back(uint8_t(n - 16));
            m_out.insert(m_out.end(), lit, lit + n);
            lit += n;
            l -= n;
        }
        // One to three literals before a match wait for the match opcode.
        if (l >= 4 || (l > 0 && m == 0)) {
            m_out.push_back(uint8_t(0xE0 | l));
            m_out.insert(m_out.end(), lit, lit + l);
            lit += l;
            l = 0;
        }
        if (m == 0)
            return;

        // 0..3 literals ride along in the opcode that starts the match; the
        // length that opcode can carry shrinks as L grows (10, 8, 6, 4).
        const size_t first = std::min(m, 10 - 2 * l);
        size_t rest = m - first;
        // Without literals, the form ending in 6 would collide with other codes: length 3 would
        // give 0x06, the end marker.
        if (d == m_prevDistance) {
            if (l == 0)
                m_out.push_back(uint8_t(0xF0 | first));
            else
                m_out.push_back(uint8_t((l << 6) | ((first - 3) << 3) | 6));
        } else if (d < 1536) {
            // Here d >> 8 is at most 5, which leaves 6 and 7 in the low bits to mark the other
            // forms.
            m_out.push_back(uint8_t((l << 6) | ((first - 3) << 3) | (d >> 8)));
            m_out.push_back(uint8_t(d));
        } else if (d >= 16384 || rest == 0 || m > 34) {
            m_out.push_back(uint8_t((l << 6) | ((first - 3) << 3) | 7));
            m_out.push_back(uint8_t(d));
            m_out.push_back(uint8_t(d >> 8));
        } else {
            // Medium distance: one opcode for the whole match of 3..34 bytes.
            const size_t w = ((m - 3) & 3) | (d << 2);
            // The length is split across the opcode and the distance word: l = 0, m = 20, d = 2000
            // gives 0xA4 0x41 0x1F.
            m_out.push_back(uint8_t(0xA0 | (l << 3) | ((m - 3) >> 2)));
            m_out.push_back(uint8_t(w));
            m_out.push_back(uint8_t(w >> 8));
            rest = 0;
        }
        m_out.insert(m_out.end(), lit, lit + l);
        m_prevDistance = d;

        // The rest repeats the same distance: a match of 300 after a first part of 10 leaves 290,
        // sent as 271 and 19.
        while (rest >= 16) {
            const size_t n = std::min<size_t>(rest, 271);
            m_out.push_back(0xF0);
            m_out.push_back(uint8_t(n - 16));
            rest -= n;
        }
        if (rest > 0)
            m_out.push_back(uint8_t(0xF0 | rest));
    }

    void finish()
    {
        m_out.push_back(0x06);
        m_out.insert(m_out.end(), 7, 0);
    }

private:
    std::vector<uint8_t> &m_out;
    // No match has distance 0, so the first one always spells its distance out.
    size_t m_prevDistance = 0;
};

} // namespace

std::vector<uint8_t> LzvnWriter::encode(const uint8_t *in, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve(size + size / 8 + 16);
    Emitter emitter(out);

    const size_t limit = size > kLiteralTail ? size - kLiteralTail : 0;
    std::vector<int32_t> head(size_t(1) << kHashBits, -1);
    std::vector<int32_t> prev(size, -1);
    auto insert = [&](size_t p) {
        const uint32_t h = hash3(in + p);
        prev[p] = head[h];
        head[h] = int32_t(p);
    };
    // Source and match may overlap, so a run of one byte matches at distance 1. Stopping at limit
    // keeps the tail literal.
    auto matchLength = [&](size_t from, size_t at) {
        size_t len = 0;
        while (at + len < limit && in[from + len] == in[at + len])
            ++len;
        return len;
    };

    size_t prevDistance = 0;
    size_t anchor = 0;
    size_t i = 0;
    while (i + kMinMatch <= limit) {
        // An opcode costs 1 byte at the previous distance, 2 below 1536 and
        // 3 beyond; a match is worth taking when it saves bytes.
        size_t bestLen = 0, bestDistance = 0;
        // Ties keep the earlier candidate. Three bytes at a new distance of 2000 gain 0 and stay
        // literals; at 100 they gain 1.
        long bestGain = 0;
        auto consider = [&](size_t c) {
            const size_t d = i - c;
            if (d == 0 || d > kLzvnMaxD)
                return;
            const size_t len = matchLength(c, i);
            if (len < kMinMatch)
                return;
            const long cost = d == prevDistance ? 1 : d < 1536 ? 2 : 3;
            const long gain = long(len) - cost;
            if (gain > bestGain) {
                bestGain = gain;
                bestLen = len;
                bestDistance = d;
            }
        };
        if (prevDistance != 0 && i >= prevDistance)
            consider(i - prevDistance);
        int32_t c = head[hash3(in + i)];
        for (int steps = 0; c >= 0 && steps < kMaxChain; ++steps, c = prev[size_t(c)]) {
            // Chains run from newest to oldest, so all later candidates are even farther away.
            if (i - size_t(c) > kLzvnMaxD)
                break;
            consider(size_t(c));
        }
        insert(i);
        if (bestLen == 0) {
            ++i;
            continue;
        }
        emitter.emit(in + anchor, i - anchor, bestLen, bestDistance);
        prevDistance = bestDistance;
        // Positions inside the match are indexed too, so that later matches can refer to them.
        for (size_t p = i + 1; p < i + bestLen && p + kMinMatch <= size; ++p)
            insert(p);
        i += bestLen;
        anchor = i;
    }
    // For empty input this writes nothing, leaving only the end marker.
    emitter.emit(in + anchor, size - anchor, 0, 0);
    emitter.finish();
    return out;
}

} // namespace mt::lzfse::internal
