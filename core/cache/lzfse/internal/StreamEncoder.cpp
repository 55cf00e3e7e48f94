#include "cache/lzfse/internal/StreamEncoder.h"

#include "cache/lzfse/internal/Format.h"
#include "cache/lzfse/internal/LzvnWriter.h"

#include <algorithm>
#include <cstring>

namespace mt::lzfse::internal {

namespace {

// As the platform's encoder does, inputs under 8 bytes are stored raw and
// inputs under 4 KiB as one LZVN block: LZFSE's frequency tables alone take
// about 100 bytes.
constexpr size_t kRawBelow = 8;
constexpr size_t kLzvnBelow = 4096;

// The match finder indexes positions as 32-bit offsets; inputs beyond this
// are cut into independent segments (a loss of one window per GiB).
constexpr size_t kSegmentBytes = size_t(1) << 30;

// Hash table of 4-byte prefixes: each line keeps the most recent positions.
constexpr int kHashBits = 15;
constexpr int kWays = 4;
constexpr uint32_t kEmpty = 0xFFFFFFFF;

constexpr size_t kMinMatch = 4;
// A match this long is taken without looking one byte further.
constexpr size_t kGoodMatch = 64;
// No match starts in the last bytes of the input; they end up as literals.
constexpr size_t kMatchTail = 8;
// Long literal runs (incompressible data) make the search step grow.
constexpr int kSkipShift = 7;
// How far ahead the hash lines of coming positions are fetched.
constexpr size_t kPrefetchAhead = 8;
// The match one byte on must save this many more bits to be preferred.
constexpr int64_t kLazyMargin = 3;

inline uint32_t hash4(uint32_t v)
{
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Number of equal bytes at a and b, b not going past end (a < b).
inline size_t matchLength(const uint8_t *a, const uint8_t *b, const uint8_t *end)
{
    const uint8_t *start = b;
    while (b + 8 <= end) {
        const uint64_t x = loadLE64(a) ^ loadLE64(b);
        if (x != 0)
            return size_t(b - start) + size_t(__builtin_ctzll(x) >> 3);
        a += 8;
        b += 8;
    }
    while (b < end && *a == *b) {
        ++a;
        ++b;
    }
    return size_t(b - start);
}

struct Match {
    size_t len = 0;
    uint32_t distance = 0;
    int64_t score = 0;
};

// Rough size saved by a match, in bits: each covered byte would otherwise be
// a literal of about 6 bits; a new distance costs about its extra bits plus
// a few bits of symbols, a repeated one almost nothing. (The weights were
// tuned on cache property lists and mixed data.)
inline int64_t matchScore(size_t len, uint32_t distance, bool repeat)
{
    const int64_t cost = repeat ? 4 : int64_t(highBit(distance)) + 6;
    return int64_t(len) * 6 - cost;
}

} // namespace

std::vector<uint8_t> StreamEncoder::encode(const uint8_t *in, size_t size)
{
    m_out.clear();
    m_out.reserve(size / 2 + 64);
    auto appendRaw = [this](const uint8_t *p, size_t n) {
        const size_t at = m_out.size();
        m_out.resize(at + 8 + n);
        storeLE32(m_out.data() + at, kMagicRaw);
        storeLE32(m_out.data() + at + 4, uint32_t(n));
        if (n > 0)
            std::memcpy(m_out.data() + at + 8, p, n);
    };

    if (size < kRawBelow) {
        appendRaw(in, size);
    } else if (size < kLzvnBelow) {
        const std::vector<uint8_t> payload = LzvnWriter::encode(in, size);
        if (12 + payload.size() < 8 + size) {
            const size_t at = m_out.size();
            m_out.resize(at + 12 + payload.size());
            storeLE32(m_out.data() + at, kMagicLzvn);
            storeLE32(m_out.data() + at + 4, uint32_t(size));
            storeLE32(m_out.data() + at + 8, uint32_t(payload.size()));
            std::memcpy(m_out.data() + at + 12, payload.data(), payload.size());
        } else {
            appendRaw(in, size);
        }
    } else {
        encodeLzfse(in, size);
    }

    const size_t at = m_out.size();
    m_out.resize(at + 4);
    storeLE32(m_out.data() + at, kMagicEnd);
    return std::move(m_out);
}

void StreamEncoder::encodeLzfse(const uint8_t *in, size_t size)
{
    m_triples.clear();
    m_triples.reserve(kMaxBlockMatches);
    m_literals.clear();
    m_literals.reserve(kMaxBlockLiterals);
    m_hashTable.resize(size_t(2 * kWays) << kHashBits);
    for (size_t at = 0; at < size; at += kSegmentBytes)
        encodeSegment(in + at, std::min(kSegmentBytes, size - at));
}

void StreamEncoder::encodeSegment(const uint8_t *in, size_t size)
{
    std::fill(m_hashTable.begin(), m_hashTable.end(), kEmpty);
    m_cursor = in;
    m_blockStart = in;
    m_blockBytes = 0;

    const uint8_t *const end = in + size;
    const size_t limit = size > kMatchTail ? size - kMatchTail : 0;
    uint32_t *const table = m_hashTable.data();
    uint32_t prevDistance = 0;
    size_t nextInsert = 0; // positions below this are in the table (or skipped)

    // Each line holds kWays positions, newest first, then the 4 bytes found
    // at each, so most candidates are rejected without touching the input.
    auto push = [](uint32_t *line, uint32_t pos, uint32_t value) {
        for (int w = kWays - 1; w > 0; --w) {
            line[w] = line[w - 1];
            line[kWays + w] = line[kWays + w - 1];
        }
        line[0] = pos;
        line[kWays] = value;
    };

    // Best match at p, then p goes into the table.
    auto find = [&](size_t p) {
        Match best;
        const uint32_t head = loadLE32(in + p);
        if (prevDistance != 0 && p >= prevDistance && loadLE32(in + p - prevDistance) == head) {
            best.len = kMinMatch + matchLength(in + p - prevDistance + kMinMatch, in + p + kMinMatch, end);
            best.distance = prevDistance;
            best.score = matchScore(best.len, prevDistance, true);
        }
        uint32_t *line = table + (size_t(hash4(head)) * 2 * kWays);
        // The table is larger than the cache: fetch the line of a position a
        // little ahead while this one is searched.
        if (p + kPrefetchAhead < limit)
            __builtin_prefetch(table + (size_t(hash4(loadLE32(in + p + kPrefetchAhead))) * 2 * kWays));
        for (int w = 0; w < kWays; ++w) {
            const uint32_t c = line[w];
            if (line[kWays + w] != head || c >= p || p - c > kMaxD)
                continue;
            const uint32_t d = uint32_t(p - c);
            if (d == prevDistance)
                continue;
            const size_t len = kMinMatch + matchLength(in + c + kMinMatch, in + p + kMinMatch, end);
            const int64_t score = matchScore(len, d, false);
            if (score > best.score) {
                best.len = len;
                best.distance = d;
                best.score = score;
            }
        }
        push(line, uint32_t(p), head);
        nextInsert = p + 1;
        return best;
    };
    auto insert = [&](size_t p) {
        if (p + kPrefetchAhead < limit)
            __builtin_prefetch(table + (size_t(hash4(loadLE32(in + p + kPrefetchAhead))) * 2 * kWays));
        const uint32_t head = loadLE32(in + p);
        push(table + (size_t(hash4(head)) * 2 * kWays), uint32_t(p), head);
    };

    size_t i = 0;
    size_t anchor = 0;
    while (i < limit) {
        Match m = find(i);
        if (m.score <= 0) {
            i += 1 + ((i - anchor) >> kSkipShift);
            continue;
        }
        // Lazy step: a better match one byte on wins over this one.
        while (m.len < kGoodMatch && i + 1 < limit) {
            const Match next = find(i + 1);
            if (next.score <= m.score + kLazyMargin)
                break;
            ++i;
            m = next;
        }
        // Grow the match backwards over the pending literals.
        size_t start = i;
        size_t src = i - m.distance;
        while (start > anchor && src > 0 && in[start - 1] == in[src - 1]) {
            --start;
            --src;
            ++m.len;
        }
        addSequence(start - anchor, m.len, m.distance);
        prevDistance = m.distance;
        const size_t matchEnd = start + m.len;
        for (size_t p = std::max(nextInsert, i + 1); p < matchEnd && p < limit; ++p)
            insert(p);
        nextInsert = matchEnd;
        i = matchEnd;
        anchor = matchEnd;
    }
    addSequence(size - anchor, 0, 0);
    flushBlock();
}

void StreamEncoder::addSequence(size_t l, size_t m, uint32_t d)
{
    while (l > kMaxL) {
        addTriple(kMaxL, 0, 0);
        l -= kMaxL;
    }
    if (m == 0) {
        if (l > 0)
            addTriple(uint32_t(l), 0, 0);
        return;
    }
    uint32_t piece = uint32_t(std::min<size_t>(m, kMaxM));
    addTriple(uint32_t(l), piece, d);
    m -= piece;
    while (m > 0) {
        piece = uint32_t(std::min<size_t>(m, kMaxM));
        addTriple(0, piece, d);
        m -= piece;
    }
}

void StreamEncoder::addTriple(uint32_t l, uint32_t m, uint32_t d)
{
    if (m_triples.size() + 1 > kMaxBlockMatches || m_literals.size() + l > kMaxBlockLiterals)
        flushBlock();
    m_literals.insert(m_literals.end(), m_cursor, m_cursor + l);
    m_triples.push_back({l, m, d});
    m_cursor += size_t(l) + m;
    m_blockBytes += size_t(l) + m;
}

void StreamEncoder::flushBlock()
{
    if (!m_triples.empty()) {
        m_writer.write(m_triples.data(), m_triples.size(), m_literals.data(), m_literals.size(),
                       m_blockStart, m_blockBytes, m_out);
    }
    m_triples.clear();
    m_literals.clear();
    m_blockStart = m_cursor;
    m_blockBytes = 0;
}

} // namespace mt::lzfse::internal
