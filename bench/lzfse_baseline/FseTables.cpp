#include "lzfse_baseline/FseTables.h"

#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace mt::lzfse::baseline {

using namespace mt::lzfse::internal; // the format's constants and helpers, unchanged

namespace {

// Calls visit(state, nbits, base) for each state a symbol of frequency f owns,
// the states being start .. start + f - 1.
template <typename Visit>
void forEachState(uint32_t f, int stateBits, Visit &&visit)
{
    const uint32_t n = uint32_t(1) << stateBits;
    const int k = stateBits - highBit(f); // n <= f * 2^k < 2n
    const uint32_t j0 = ((2 * n) >> k) - f;
    for (uint32_t j = 0; j < f; ++j) {
        if (j < j0)
            visit(j, k, ((f + j) << k) - n);
        else
            visit(j, k - 1, (j - j0) << (k - 1));
    }
}

} // namespace

bool frequenciesAreExact(const uint16_t *freq, int symbols, int stateBits)
{
    uint32_t sum = 0;
    for (int s = 0; s < symbols; ++s)
        sum += freq[s];
    return sum == (uint32_t(1) << stateBits);
}

void buildLiteralDecodeTable(const uint16_t *freq, LiteralDecodeEntry *table)
{
    uint32_t start = 0;
    for (int s = 0; s < kLiteralSymbols; ++s) {
        const uint32_t f = freq[s];
        if (f == 0)
            continue;
        forEachState(f, kLiteralStateBits, [&](uint32_t j, int nbits, uint32_t base) {
            table[start + j] = {uint8_t(nbits), uint8_t(s), uint16_t(base), (1u << nbits) - 1};
        });
        start += f;
    }
}

void buildValueDecodeTable(const uint16_t *freq, int stateBits, const ValueTable &values,
                           ValueDecodeEntry *table)
{
    uint32_t start = 0;
    for (int s = 0; s < values.symbols; ++s) {
        const uint32_t f = freq[s];
        if (f == 0)
            continue;
        const uint8_t extra = values.extraBits[s];
        forEachState(f, stateBits, [&](uint32_t j, int nbits, uint32_t base) {
            const int total = nbits + extra;
            table[start + j] = {uint8_t(total), extra, uint16_t(base), values.base[s],
                                (1u << total) - 1, (1u << extra) - 1};
        });
        start += f;
    }
}

void buildEncodeTable(const uint16_t *freq, int symbols, int stateBits, EncodeEntry *table)
{
    const int32_t n = int32_t(1) << stateBits;
    int32_t start = 0;
    for (int s = 0; s < symbols; ++s) {
        const int32_t f = freq[s];
        EncodeEntry &e = table[s];
        if (f == 0) {
            e = EncodeEntry{};
            continue;
        }
        const int k = stateBits - highBit(uint32_t(f));
        e.k = uint8_t(k);
        e.threshold = uint16_t((f << k) - n);
        e.deltaHigh = start - f + (n >> k);
        e.deltaLow = k > 0 ? start - f + ((2 * n) >> k) : 0;
        start += f;
    }
}

void normalizeCounts(const uint32_t *counts, int symbols, int stateBits, uint16_t *freq)
{
    const int32_t n = int32_t(1) << stateBits;
    uint64_t total = 0;
    for (int s = 0; s < symbols; ++s)
        total += counts[s];
    if (total == 0) {
        for (int s = 0; s < symbols; ++s)
            freq[s] = 0;
        freq[0] = uint16_t(n);
        return;
    }

    // Round each share to the nearest state count, at least 1 for a symbol
    // that occurs; then settle the difference one state at a time where it
    // costs least. The cost of a symbol with count c and frequency f is about
    // c * log2(N / f) bits, so a state added to (or taken from) a symbol
    // changes the size by about c / f.
    int32_t sum = 0;
    for (int s = 0; s < symbols; ++s) {
        const uint64_t c = counts[s];
        int32_t f = 0;
        if (c > 0) {
            f = int32_t((c * uint64_t(n) + total / 2) / total);
            if (f < 1)
                f = 1;
        }
        freq[s] = uint16_t(f);
        sum += f;
    }
    // The adjustments go through a heap keyed by the cost of the next step,
    // so even a large excess (many rare symbols raised to 1) stays cheap.
    using Step = std::pair<double, int>; // (cost of one more step, symbol)
    if (sum < n) {
        // Adding a state to s saves about c / (f + 0.5); take the largest savings.
        std::priority_queue<Step> gains;
        for (int s = 0; s < symbols; ++s) {
            if (counts[s] > 0)
                gains.push({double(counts[s]) / (double(freq[s]) + 0.5), s});
        }
        for (; sum < n; ++sum) {
            const int s = gains.top().second;
            gains.pop();
            freq[s] = uint16_t(freq[s] + 1);
            gains.push({double(counts[s]) / (double(freq[s]) + 0.5), s});
        }
    } else if (sum > n) {
        // Taking a state from s costs about c / (f - 0.5); take the cheapest,
        // never below 1.
        std::priority_queue<Step, std::vector<Step>, std::greater<Step>> losses;
        for (int s = 0; s < symbols; ++s) {
            if (freq[s] > 1)
                losses.push({double(counts[s]) / (double(freq[s]) - 0.5), s});
        }
        for (; sum > n; --sum) {
            const int s = losses.top().second;
            losses.pop();
            freq[s] = uint16_t(freq[s] - 1);
            if (freq[s] > 1)
                losses.push({double(counts[s]) / (double(freq[s]) - 0.5), s});
        }
    }
}

} // namespace mt::lzfse::baseline
