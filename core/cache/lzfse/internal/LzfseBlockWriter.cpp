#include "cache/lzfse/internal/LzfseBlockWriter.h"

#include "cache/lzfse/internal/BitStreams.h"

#include <cstring>

namespace mt::lzfse::internal {

namespace {

inline uint8_t lSymbol(uint32_t l)
{
    if (l < 16)
        return uint8_t(l);
    return l < 20 ? 16 : l < 28 ? 17 : l < 60 ? 18 : 19;
}

inline uint8_t mSymbol(uint32_t m)
{
    if (m < 16)
        return uint8_t(m);
    return m < 24 ? 16 : m < 56 ? 17 : m < 312 ? 18 : 19;
}

// Symbols 4k .. 4k+3 (k >= 1) carry k extra bits and start at
// 2^(k+2) - 4 + j * 2^k, so the symbol follows from the bit length of d + 4.
inline uint8_t dSymbol(uint32_t d)
{
    if (d < 4)
        return uint8_t(d);
    const uint32_t w = d + 4;
    const int k = highBit(w) - 2;
    return uint8_t(4 * k + int(w >> k) - 4);
}

// Appends the variable-length code of one v2 frequency value.
void writeFrequencyCode(ForwardBitWriter &w, uint32_t v)
{
    if (v < 2)
        w.append(v << 1, 2);
    else if (v < 4)
        w.append(1 | ((v - 2) << 2), 3);
    else if (v < 8)
        w.append(3 | ((v - 4) << 3), 5);
    else if (v < 24)
        w.append(7 | ((v - 8) << 4), 8);
    else
        w.append(15 | ((v - 24) << 4), 14);
    w.flush();
}

} // namespace

void LzfseBlockWriter::write(const Triple *triples, size_t count, const uint8_t *literals,
                             size_t literalCount, const uint8_t *raw, size_t rawBytes,
                             std::vector<uint8_t> &out)
{
    // Literals are coded four at a time; the padding is coded like any other
    // literal, so it must be counted in the histogram.
    const size_t paddedLiterals = (literalCount + 3) & ~size_t(3);
    m_literals.assign(literals, literals + literalCount);
    m_literals.resize(paddedLiterals, 0);

    // Four partial histograms: runs of one byte value would otherwise make
    // every increment wait for the previous one.
    uint32_t partial[4][kLiteralSymbols] = {};
    for (size_t i = 0; i < paddedLiterals; i += 4) {
        ++partial[0][m_literals[i]];
        ++partial[1][m_literals[i + 1]];
        ++partial[2][m_literals[i + 2]];
        ++partial[3][m_literals[i + 3]];
    }
    uint32_t literalCounts[kLiteralSymbols];
    for (int b = 0; b < kLiteralSymbols; ++b)
        literalCounts[b] = partial[0][b] + partial[1][b] + partial[2][b] + partial[3][b];

    uint32_t lCounts[kLSymbols] = {};
    uint32_t mCounts[kMSymbols] = {};
    uint32_t dCounts[kDSymbols] = {};
    m_coded.resize(count);
    uint32_t prevDistance = 0;
    for (size_t i = 0; i < count; ++i) {
        const Triple &t = triples[i];
        uint32_t code;
        if (t.d == 0) {
            // A literal-only triple still needs a valid distance: repeat the
            // previous one, or use 1 at the start of the block.
            code = prevDistance != 0 ? 0 : 1;
            if (prevDistance == 0)
                prevDistance = 1;
        } else {
            code = t.d == prevDistance ? 0 : t.d;
            prevDistance = t.d;
        }
        Coded &c = m_coded[i];
        c.lSym = lSymbol(t.l);
        c.mSym = mSymbol(t.m);
        c.dSym = dSymbol(code);
        c.lExtra = t.l - kLValues.base[c.lSym];
        c.mExtra = t.m - kMValues.base[c.mSym];
        c.dExtra = code - kDValues.base[c.dSym];
        ++lCounts[c.lSym];
        ++mCounts[c.mSym];
        ++dCounts[c.dSym];
    }

    uint16_t literalFreq[kLiteralSymbols];
    uint16_t lFreq[kLSymbols];
    uint16_t mFreq[kMSymbols];
    uint16_t dFreq[kDSymbols];
    normalizeCounts(literalCounts, kLiteralSymbols, kLiteralStateBits, literalFreq);
    normalizeCounts(lCounts, kLSymbols, kLStateBits, lFreq);
    normalizeCounts(mCounts, kMSymbols, kMStateBits, mFreq);
    normalizeCounts(dCounts, kDSymbols, kDStateBits, dFreq);

    EncodeEntry literalEnc[kLiteralSymbols];
    EncodeEntry lEnc[kLSymbols];
    EncodeEntry mEnc[kMSymbols];
    EncodeEntry dEnc[kDSymbols];
    buildEncodeTable(literalFreq, kLiteralSymbols, kLiteralStateBits, literalEnc);
    buildEncodeTable(lFreq, kLSymbols, kLStateBits, lEnc);
    buildEncodeTable(mFreq, kMSymbols, kMStateBits, mEnc);
    buildEncodeTable(dFreq, kDSymbols, kDStateBits, dEnc);

    // Literal payload: the decoder takes literal i with state i mod 4, first
    // to last, so the encoder goes from last to first.
    // At most 10 bits per literal and 54 bits per triple (state and extra
    // bits of L, M and D), plus the writers' 8 bytes of room.
    m_literalPayload.resize(paddedLiterals * 10 / 8 + 16);
    uint32_t literalStates[4] = {0, 0, 0, 0};
    int literalBits;
    {
        ForwardBitWriter w(m_literalPayload.data());
        uint32_t bits;
        uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        const uint8_t *lit = m_literals.data();
        for (size_t i = paddedLiterals; i > 0; i -= 4) {
            // Four literals take at most 40 bits: one flush per group.
            int n = encodeSymbol(literalEnc[lit[i - 1]], s3, bits);
            w.append(bits, n);
            n = encodeSymbol(literalEnc[lit[i - 2]], s2, bits);
            w.append(bits, n);
            n = encodeSymbol(literalEnc[lit[i - 3]], s1, bits);
            w.append(bits, n);
            n = encodeSymbol(literalEnc[lit[i - 4]], s0, bits);
            w.append(bits, n);
            w.flush();
        }
        literalStates[0] = s0;
        literalStates[1] = s1;
        literalStates[2] = s2;
        literalStates[3] = s3;
        m_literalPayload.resize(w.finish(literalBits));
    }

    // LMD payload: 64 leading zero bits, then the triples from last to first,
    // each as D, M, L (extra bits before state bits), so the decoder reads
    // L, M, D in order.
    m_lmdPayload.resize(kLmdLeadingZeroBytes + count * 7 + 16);
    uint32_t ls = 0, ms = 0, ds = 0;
    int lmdBits;
    {
        ForwardBitWriter w(m_lmdPayload.data());
        w.append(0, 32);
        w.flush();
        w.append(0, 32);
        w.flush();
        uint32_t bits;
        for (size_t i = count; i-- > 0;) {
            // At most 54 bits per triple: one flush per triple.
            const Coded &c = m_coded[i];
            w.append(c.dExtra, kDValues.extraBits[c.dSym]);
            int n = encodeSymbol(dEnc[c.dSym], ds, bits);
            w.append(bits, n);
            w.append(c.mExtra, kMValues.extraBits[c.mSym]);
            n = encodeSymbol(mEnc[c.mSym], ms, bits);
            w.append(bits, n);
            w.append(c.lExtra, kLValues.extraBits[c.lSym]);
            n = encodeSymbol(lEnc[c.lSym], ls, bits);
            w.append(bits, n);
            w.flush();
        }
        m_lmdPayload.resize(w.finish(lmdBits));
    }

    // 360 codes of at most 14 bits.
    m_tables.resize(kFrequencyCount * 14 / 8 + 16);
    {
        ForwardBitWriter w(m_tables.data());
        for (uint16_t f : lFreq)
            writeFrequencyCode(w, f);
        for (uint16_t f : mFreq)
            writeFrequencyCode(w, f);
        for (uint16_t f : dFreq)
            writeFrequencyCode(w, f);
        for (uint16_t f : literalFreq)
            writeFrequencyCode(w, f);
        int unused;
        m_tables.resize(w.finish(unused));
    }

    const size_t headerBytes = kV2FixedHeaderBytes + m_tables.size();
    const size_t blockBytes = headerBytes + m_literalPayload.size() + m_lmdPayload.size();
    const size_t at = out.size();
    if (blockBytes >= rawBytes + 8) {
        // Incompressible stretch: the raw bytes are smaller. Later blocks may
        // still refer back into them.
        out.resize(at + 8 + rawBytes);
        storeLE32(out.data() + at, kMagicRaw);
        storeLE32(out.data() + at + 4, uint32_t(rawBytes));
        if (rawBytes > 0)
            std::memcpy(out.data() + at + 8, raw, rawBytes);
        return;
    }

    uint64_t w0 = uint64_t(paddedLiterals) | (uint64_t(m_literalPayload.size()) << 20)
        | (uint64_t(count) << 40) | (uint64_t(literalBits + 7) << 60);
    uint64_t w1 = uint64_t(literalStates[0]) | (uint64_t(literalStates[1]) << 10)
        | (uint64_t(literalStates[2]) << 20) | (uint64_t(literalStates[3]) << 30)
        | (uint64_t(m_lmdPayload.size()) << 40) | (uint64_t(lmdBits + 7) << 60);
    uint64_t w2 = uint64_t(headerBytes) | (uint64_t(ls) << 32) | (uint64_t(ms) << 42)
        | (uint64_t(ds) << 52);

    out.resize(at + blockBytes);
    uint8_t *p = out.data() + at;
    storeLE32(p, kMagicV2);
    storeLE32(p + 4, uint32_t(rawBytes));
    storeLE64(p + 8, w0);
    storeLE64(p + 16, w1);
    storeLE64(p + 24, w2);
    p += kV2FixedHeaderBytes;
    for (const std::vector<uint8_t> *part : {&m_tables, &m_literalPayload, &m_lmdPayload}) {
        if (!part->empty())
            std::memcpy(p, part->data(), part->size());
        p += part->size();
    }
}

} // namespace mt::lzfse::internal
