#include "cache/lzfse/internal/StreamDecoder.h"

#include "cache/lzfse/internal/BitStreams.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace mt::lzfse::internal {

namespace {

// Bytes past the logical end of the output and literal buffers that the
// 16-byte copies below may scribble on.
constexpr size_t kSlack = 32;

// No LZVN opcode yields more than 271 bytes from 2 payload bytes, so a block
// claiming more than this many bytes per payload byte cannot be valid.
constexpr uint64_t kLzvnMaxExpansion = 136;

// Appends `len` bytes from `src`; may write up to 15 bytes more.
inline void copyLiterals(uint8_t *dst, const uint8_t *src, size_t len)
{
    for (size_t i = 0; i < len; i += 16)
        std::memcpy(dst + i, src + i, 16);
}

// Appends `len` bytes, each the byte `distance` before it (1 <= distance);
// may write up to 15 bytes more. Overlapping copies repeat the pattern.
inline void copyMatch(uint8_t *dst, size_t distance, size_t len)
{
    const uint8_t *src = dst - distance;
    if (distance >= 16) {
        for (size_t i = 0; i < len; i += 16)
            std::memcpy(dst + i, src + i, 16);
    } else if (distance == 1) {
        std::memset(dst, src[0], len);
    } else if (distance >= 8) {
        for (size_t i = 0; i < len; i += 8)
            std::memcpy(dst + i, src + i, 8);
    } else {
        // A short period: lay down whole periods byte by byte until they span
        // at least 8 bytes, then copy 8 bytes at a time from that many back.
        size_t period = distance;
        while (period < 8)
            period += distance;
        const size_t head = std::min(len, period);
        size_t i = 0;
        for (; i < head; ++i)
            dst[i] = src[i];
        for (; i < len; i += 8)
            std::memcpy(dst + i, dst + i - period, 8);
    }
}

// Asks for huge pages behind a large output buffer. Every 4 KiB page of a
// fresh buffer costs a page fault on its first write; a stored block or a
// well-compressed one writes faster than the faults come, so they took most of
// its time. A 2 MiB page is one fault. Only the whole 2 MiB ranges inside the
// buffer are advised, never memory around it; the advice is just that, so a
// refusal changes nothing but the speed.
void adviseHugePages(uint8_t *data, size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (size < 2 * kHuge)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

enum class LzvnOp : uint8_t {
    SmallDistance,
    PreviousDistance,
    LargeDistance,
    MediumDistance,
    SmallLiteral,
    LargeLiteral,
    SmallMatch,
    LargeMatch,
    EndOfStream,
    Nop,
    Undefined,
};

constexpr LzvnOp classifyLzvn(unsigned b)
{
    if (b >= 0xF0)
        return b == 0xF0 ? LzvnOp::LargeMatch : LzvnOp::SmallMatch;
    if (b >= 0xE0)
        return b == 0xE0 ? LzvnOp::LargeLiteral : LzvnOp::SmallLiteral;
    if (b >= 0xD0)
        return LzvnOp::Undefined;
    if (b >= 0xA0 && b < 0xC0)
        return LzvnOp::MediumDistance;
    if (b >= 0x70 && b < 0x80)
        return LzvnOp::Undefined;
    // The LLMMMDDD family: 0x00-0x6F, 0x80-0x9F, 0xC0-0xCF.
    switch (b & 7) {
    case 6:
        if ((b >> 6) != 0)
            return LzvnOp::PreviousDistance;
        if (b == 0x06)
            return LzvnOp::EndOfStream;
        if (b == 0x0E || b == 0x16)
            return LzvnOp::Nop;
        return LzvnOp::Undefined;
    case 7:
        return LzvnOp::LargeDistance;
    default:
        return LzvnOp::SmallDistance;
    }
}

constexpr std::array<LzvnOp, 256> makeLzvnTable()
{
    std::array<LzvnOp, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = classifyLzvn(b);
    return t;
}

constexpr std::array<LzvnOp, 256> kLzvnOps = makeLzvnTable();

// Forward, least-significant-bit-first reader over the v2 frequency codes.
class FrequencyCodeReader {
public:
    FrequencyCodeReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    // Next code's value; reads zero bits past the end (see overrun()).
    uint32_t next()
    {
        while (m_count <= 48) {
            const uint64_t byte = m_next < m_size ? m_data[m_next] : 0;
            m_acc |= byte << m_count;
            ++m_next;
            m_count += 8;
        }
        const uint32_t v = uint32_t(m_acc & 0x3FFF);
        int len;
        uint32_t value;
        if ((v & 1) == 0) {
            len = 2;
            value = (v >> 1) & 1;
        } else if ((v & 3) == 1) {
            len = 3;
            value = 2 + ((v >> 2) & 1);
        } else if ((v & 7) == 3) {
            len = 5;
            value = 4 + ((v >> 3) & 3);
        } else if ((v & 15) == 7) {
            len = 8;
            value = 8 + ((v >> 4) & 15);
        } else {
            len = 14;
            value = 24 + ((v >> 4) & 1023);
        }
        m_acc >>= len;
        m_count -= len;
        m_used += uint64_t(len);
        return value;
    }

    uint64_t bitsUsed() const { return m_used; }

    // The bits after the last code up to the next byte boundary are zero.
    bool paddingIsZero() const
    {
        const int pad = int((8 - m_used % 8) % 8);
        return (m_acc & ((uint64_t(1) << pad) - 1)) == 0;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_next = 0;
    uint64_t m_acc = 0;
    int m_count = 0;
    uint64_t m_used = 0;
};

} // namespace

StreamDecoder::StreamDecoder(QByteArrayView in, DecodeMode mode, qsizetype maxDecodedBytes)
    : m_in(reinterpret_cast<const uint8_t *>(in.data())),
      m_size(size_t(in.size())),
      m_mode(mode),
      m_max(maxDecodedBytes > 0 ? size_t(maxDecodedBytes) : 0)
{
}

bool StreamDecoder::grow(size_t extra)
{
    if (extra > m_max || m_pos > m_max - extra)
        return false;
    const size_t need = m_pos + extra;
    size_t grown = std::max(need, std::max(m_cap * 2, size_t(4096)));
    grown = std::min(grown, m_max);
    m_out.resize(qsizetype(grown + kSlack));
    m_dst = reinterpret_cast<uint8_t *>(m_out.data());
    m_cap = grown;
    adviseHugePages(m_dst, m_cap);
    return true;
}

std::optional<QByteArray> StreamDecoder::run()
{
    // The buffer always exists, so even an empty block has somewhere to write.
    m_out.resize(qsizetype(kSlack));
    m_dst = reinterpret_cast<uint8_t *>(m_out.data());
    // Cache streams compress about 2:1; room for 3:1 avoids most regrowth.
    // Only for input that starts like a stream: the cache reader hands over
    // uncompressed property lists too, and learns here that they are not LZFSE.
    if (m_size >= 4) {
        const uint32_t first = loadLE32(m_in);
        if (first == kMagicRaw || first == kMagicLzvn || first == kMagicV1 || first == kMagicV2)
            ensure(std::min(m_max, m_size * 3));
    }
    for (;;) {
        if (remaining() < 4)
            return std::nullopt;
        const uint32_t magic = loadLE32(m_in + m_at);
        bool ok = false;
        switch (magic) {
        case kMagicEnd:
            m_at += 4;
            if (strict() && m_at != m_size)
                return std::nullopt;
            m_out.truncate(qsizetype(m_pos));
            // Give back a large unused tail (shrinking in place is cheap).
            if (m_cap - m_pos > m_pos / 8 + 65536)
                m_out.squeeze();
            return std::move(m_out);
        case kMagicRaw:
            ok = decodeRawBlock();
            break;
        case kMagicLzvn:
            ok = decodeLzvnBlock();
            break;
        case kMagicV1:
        case kMagicV2:
            ok = decodeLzfseBlock(magic);
            break;
        default:
            break;
        }
        if (!ok)
            return std::nullopt;
    }
}

bool StreamDecoder::decodeRawBlock()
{
    if (remaining() < 8)
        return false;
    const uint32_t n = loadLE32(m_in + m_at + 4);
    if (remaining() - 8 < n || !ensure(n))
        return false;
    std::memcpy(m_dst + m_pos, m_in + m_at + 8, n);
    m_pos += n;
    m_at += 8 + size_t(n);
    return true;
}

bool StreamDecoder::decodeLzvnBlock()
{
    if (remaining() < 12)
        return false;
    const uint32_t rawBytes = loadLE32(m_in + m_at + 4);
    const uint32_t payloadBytes = loadLE32(m_in + m_at + 8);
    if (remaining() - 12 < payloadBytes || payloadBytes < 8)
        return false;
    if (uint64_t(rawBytes) > kLzvnMaxExpansion * payloadBytes || !ensure(rawBytes))
        return false;

    const uint8_t *p = m_in + m_at + 12;
    const size_t n = payloadBytes;
    const size_t end = m_pos + rawBytes;
    size_t ip = 0;
    size_t prevDistance = 0; // 0: no distance yet in this block

    for (;;) {
        if (ip >= n)
            return false;
        const unsigned op = p[ip];
        size_t opLen = 1;
        size_t lit = 0;
        size_t len = 0;
        size_t distance = prevDistance;
        switch (kLzvnOps[op]) {
        case LzvnOp::SmallDistance:
            opLen = 2;
            if (n - ip < opLen)
                return false;
            lit = op >> 6;
            len = ((op >> 3) & 7) + 3;
            distance = (size_t(op & 7) << 8) | p[ip + 1];
            break;
        case LzvnOp::PreviousDistance:
            lit = op >> 6;
            len = ((op >> 3) & 7) + 3;
            break;
        case LzvnOp::LargeDistance:
            opLen = 3;
            if (n - ip < opLen)
                return false;
            lit = op >> 6;
            len = ((op >> 3) & 7) + 3;
            distance = size_t(p[ip + 1]) | (size_t(p[ip + 2]) << 8);
            break;
        case LzvnOp::MediumDistance: {
            opLen = 3;
            if (n - ip < opLen)
                return false;
            const size_t w = size_t(p[ip + 1]) | (size_t(p[ip + 2]) << 8);
            lit = (op >> 3) & 3;
            len = (((op & 7) << 2) | (w & 3)) + 3;
            distance = w >> 2;
            break;
        }
        case LzvnOp::SmallLiteral:
            lit = op & 15;
            break;
        case LzvnOp::LargeLiteral:
            opLen = 2;
            if (n - ip < opLen)
                return false;
            lit = size_t(p[ip + 1]) + 16;
            break;
        case LzvnOp::SmallMatch:
            len = op & 15;
            break;
        case LzvnOp::LargeMatch:
            opLen = 2;
            if (n - ip < opLen)
                return false;
            len = size_t(p[ip + 1]) + 16;
            break;
        case LzvnOp::EndOfStream:
            // The marker is the payload's last 8 bytes and the block must
            // have produced exactly what its header claims.
            if (n - ip != 8 || m_pos != end)
                return false;
            if (strict()) {
                for (size_t i = 1; i < 8; ++i) {
                    if (p[ip + i] != 0)
                        return false;
                }
            }
            m_at += 12 + n;
            return true;
        case LzvnOp::Nop:
            ++ip;
            continue;
        case LzvnOp::Undefined:
            return false;
        }

        if (n - ip - opLen < lit || end - m_pos < lit + len)
            return false;
        std::memcpy(m_dst + m_pos, p + ip + opLen, lit);
        m_pos += lit;
        ip += opLen + lit;
        if (len > 0) {
            // Distance 0 is also what a match before any distance sees.
            if (distance == 0 || distance > m_pos)
                return false;
            prevDistance = distance;
            copyMatch(m_dst + m_pos, distance, len);
            m_pos += len;
        }
    }
}

bool StreamDecoder::readV1Header(LzfseHeader &h)
{
    if (remaining() < kV1HeaderBytes)
        return false;
    const uint8_t *b = m_in + m_at;
    auto u16 = [b](size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); };
    h.rawBytes = loadLE32(b + 4);
    const uint32_t payloadBytes = loadLE32(b + 8);
    h.literals = loadLE32(b + 12);
    h.matches = loadLE32(b + 16);
    h.literalPayloadBytes = loadLE32(b + 20);
    h.lmdPayloadBytes = loadLE32(b + 24);
    const int32_t literalBits = int32_t(loadLE32(b + 28));
    const int32_t lmdBits = int32_t(loadLE32(b + 40));
    if (literalBits < -7 || literalBits > 0 || lmdBits < -7 || lmdBits > 0)
        return false;
    h.literalBits = literalBits;
    h.lmdBits = lmdBits;
    for (int i = 0; i < 4; ++i)
        h.literalStates[i] = u16(32 + 2 * size_t(i));
    h.lState = u16(44);
    h.mState = u16(46);
    h.dState = u16(48);
    for (int i = 0; i < kLSymbols; ++i)
        h.lFreq[i] = u16(50 + 2 * size_t(i));
    for (int i = 0; i < kMSymbols; ++i)
        h.mFreq[i] = u16(90 + 2 * size_t(i));
    for (int i = 0; i < kDSymbols; ++i)
        h.dFreq[i] = u16(130 + 2 * size_t(i));
    for (int i = 0; i < kLiteralSymbols; ++i)
        h.literalFreq[i] = u16(258 + 2 * size_t(i));
    h.headerBytes = uint32_t(kV1HeaderBytes);
    if (strict() && uint64_t(payloadBytes) != uint64_t(h.literalPayloadBytes) + h.lmdPayloadBytes)
        return false;
    return true;
}

bool StreamDecoder::readV2Header(LzfseHeader &h)
{
    if (remaining() < kV2FixedHeaderBytes)
        return false;
    const uint8_t *b = m_in + m_at;
    h.rawBytes = loadLE32(b + 4);
    const uint64_t w0 = loadLE64(b + 8);
    const uint64_t w1 = loadLE64(b + 16);
    const uint64_t w2 = loadLE64(b + 24);
    if (strict() && ((w0 >> 63) != 0 || (w1 >> 63) != 0 || (w2 >> 62) != 0))
        return false;
    h.literals = uint32_t(w0 & 0xFFFFF);
    h.literalPayloadBytes = uint32_t((w0 >> 20) & 0xFFFFF);
    h.matches = uint32_t((w0 >> 40) & 0xFFFFF);
    h.literalBits = int((w0 >> 60) & 7) - 7;
    for (int i = 0; i < 4; ++i)
        h.literalStates[i] = uint32_t((w1 >> (10 * i)) & 0x3FF);
    h.lmdPayloadBytes = uint32_t((w1 >> 40) & 0xFFFFF);
    h.lmdBits = int((w1 >> 60) & 7) - 7;
    h.headerBytes = uint32_t(w2 & 0xFFFFFFFF);
    h.lState = uint32_t((w2 >> 32) & 0x3FF);
    h.mState = uint32_t((w2 >> 42) & 0x3FF);
    h.dState = uint32_t((w2 >> 52) & 0x3FF);
    if (h.headerBytes < kV2FixedHeaderBytes || h.headerBytes > remaining())
        return false;
    return readV2Frequencies(h);
}

bool StreamDecoder::readV2Frequencies(LzfseHeader &h)
{
    const size_t tableBytes = h.headerBytes - kV2FixedHeaderBytes;
    FrequencyCodeReader codes(m_in + m_at + kV2FixedHeaderBytes, tableBytes);
    for (int i = 0; i < kLSymbols; ++i)
        h.lFreq[i] = uint16_t(codes.next());
    for (int i = 0; i < kMSymbols; ++i)
        h.mFreq[i] = uint16_t(codes.next());
    for (int i = 0; i < kDSymbols; ++i)
        h.dFreq[i] = uint16_t(codes.next());
    for (int i = 0; i < kLiteralSymbols; ++i)
        h.literalFreq[i] = uint16_t(codes.next());
    // The table must end in the last byte of the header, not earlier or later.
    if ((codes.bitsUsed() + 7) / 8 != tableBytes)
        return false;
    return !strict() || codes.paddingIsZero();
}

bool StreamDecoder::checkHeader(const LzfseHeader &h) const
{
    if (h.literals > kMaxBlockLiterals || h.matches > kMaxBlockMatches)
        return false;
    if (strict() && h.literals % 4 != 0)
        return false;
    for (uint32_t s : h.literalStates) {
        if (s >= (1u << kLiteralStateBits))
            return false;
    }
    if (h.lState >= (1u << kLStateBits) || h.mState >= (1u << kMStateBits)
        || h.dState >= (1u << kDStateBits))
        return false;
    // A table that leaves states unowned would send the decoder to undefined
    // entries, whether or not the platform's decoder notices.
    if (!frequenciesAreExact(h.lFreq, kLSymbols, kLStateBits)
        || !frequenciesAreExact(h.mFreq, kMSymbols, kMStateBits)
        || !frequenciesAreExact(h.dFreq, kDSymbols, kDStateBits)
        || !frequenciesAreExact(h.literalFreq, kLiteralSymbols, kLiteralStateBits))
        return false;
    const uint64_t blockBytes = uint64_t(h.headerBytes) + h.literalPayloadBytes + h.lmdPayloadBytes;
    if (blockBytes > remaining())
        return false;
    // The decoder of the platform loads the LMD payload's last 8 bytes (7 when
    // the last byte is full) in one go and refuses shorter payloads.
    if (h.lmdPayloadBytes < (h.lmdBits == 0 ? 7u : 8u))
        return false;
    return true;
}

bool StreamDecoder::decodeLzfseBlock(uint32_t magic)
{
    LzfseHeader h;
    if (!(magic == kMagicV1 ? readV1Header(h) : readV2Header(h)) || !checkHeader(h))
        return false;
    buildLiteralDecodeTable(h.literalFreq, m_literalTable);
    buildValueDecodeTable(h.lFreq, kLStateBits, kLValues, m_lTable);
    buildValueDecodeTable(h.mFreq, kMStateBits, kMValues, m_mTable);
    buildValueDecodeTable(h.dFreq, kDStateBits, kDValues, m_dTable);

    const uint8_t *literalPayload = m_in + m_at + h.headerBytes;
    if (!decodeLiterals(h, literalPayload))
        return false;
    if (!decodeTriples(h, literalPayload + h.literalPayloadBytes))
        return false;
    m_at += size_t(h.headerBytes) + h.literalPayloadBytes + h.lmdPayloadBytes;
    return true;
}

bool StreamDecoder::decodeLiterals(const LzfseHeader &h, const uint8_t *payload)
{
    BackwardBitReader bits;
    if (!bits.init(payload, h.literalPayloadBytes, h.literalBits))
        return false;
    m_literals.resize(size_t(h.literals) + kSlack);
    uint8_t *lit = m_literals.data();
    const LiteralDecodeEntry *table = m_literalTable;
    uint32_t s0 = h.literalStates[0], s1 = h.literalStates[1];
    uint32_t s2 = h.literalStates[2], s3 = h.literalStates[3];
    const uint32_t n = h.literals;
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        bits.refill();
        const LiteralDecodeEntry e0 = table[s0];
        s0 = e0.base + bits.read(e0.nbits, e0.mask);
        const LiteralDecodeEntry e1 = table[s1];
        s1 = e1.base + bits.read(e1.nbits, e1.mask);
        const LiteralDecodeEntry e2 = table[s2];
        s2 = e2.base + bits.read(e2.nbits, e2.mask);
        const LiteralDecodeEntry e3 = table[s3];
        s3 = e3.base + bits.read(e3.nbits, e3.mask);
        // One store instead of four byte stores, which the compiler must
        // assume could alias the decoder's state.
        storeLE32(lit + i, uint32_t(e0.symbol) | (uint32_t(e1.symbol) << 8)
                      | (uint32_t(e2.symbol) << 16) | (uint32_t(e3.symbol) << 24));
    }
    // Only a lenient decode gets here with 1 to 3 literals left: a count that
    // is not a multiple of 4.
    bits.refill();
    uint32_t tail[3] = {s0, s1, s2};
    for (uint32_t j = 0; i < n; ++i, ++j) {
        const LiteralDecodeEntry e = table[tail[j]];
        lit[i] = e.symbol;
        tail[j] = e.base + bits.read(e.nbits, e.mask);
    }
    if (bits.overrun())
        return false;
    return !strict() || bits.position() == 0;
}

bool StreamDecoder::decodeTriples(const LzfseHeader &h, const uint8_t *payload)
{
    BackwardBitReader bits;
    if (!bits.init(payload, h.lmdPayloadBytes, h.lmdBits))
        return false;
    const uint8_t *lit = m_literals.data();
    const size_t literalCount = h.literals;
    size_t literalsUsed = 0;
    uint32_t ls = h.lState, ms = h.mState, ds = h.dState;
    size_t prevDistance = 0;
    const size_t blockStart = m_pos;

    for (uint32_t t = 0; t < h.matches; ++t) {
        bits.refill();
        ValueDecodeEntry e = m_lTable[ls];
        uint32_t v = bits.read(e.totalBits, e.totalMask);
        ls = e.stateBase + (v >> e.extraBits);
        const size_t l = e.valueBase + (v & e.extraMask);
        e = m_mTable[ms];
        v = bits.read(e.totalBits, e.totalMask);
        ms = e.stateBase + (v >> e.extraBits);
        const size_t m = e.valueBase + (v & e.extraMask);
        e = m_dTable[ds];
        v = bits.read(e.totalBits, e.totalMask);
        ds = e.stateBase + (v >> e.extraBits);
        size_t d = e.valueBase + (v & e.extraMask);
        if (bits.overrun())
            return false;

        if (d == 0) {
            // The repeat code; there is nothing to repeat in a block's first triple.
            if (prevDistance == 0)
                return false;
            d = prevDistance;
        }
        prevDistance = d;
        if (l > literalCount - literalsUsed || !ensure(l + m))
            return false;
        uint8_t *dst = m_dst + m_pos;
        copyLiterals(dst, lit + literalsUsed, l);
        literalsUsed += l;
        m_pos += l;
        // Checked for literal-only triples too, as the platform's decoder does.
        if (d > m_pos)
            return false;
        copyMatch(dst + l, d, m);
        m_pos += m;
    }
    if (strict()) {
        if (m_pos - blockStart != h.rawBytes || literalCount - literalsUsed >= 4)
            return false;
        // Everything but the 64 leading zero bits must have been read.
        if (bits.position() != int64_t(kLmdLeadingZeroBytes) * 8)
            return false;
        for (size_t i = 0; i < kLmdLeadingZeroBytes; ++i) {
            if (payload[i] != 0)
                return false;
        }
    }
    return true;
}

} // namespace mt::lzfse::internal
