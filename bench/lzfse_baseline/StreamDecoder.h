// Decodes one LZFSE stream (any sequence of raw, LZVN and LZFSE blocks up to
// the end-of-stream block) into a QByteArray, checking every field and every
// reference against the data actually present.
#pragma once

#include "cache/lzfse/Lzfse.h"
#include "lzfse_baseline/FseTables.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mt::lzfse::baseline {

using namespace mt::lzfse::internal; // the format's constants and helpers, unchanged

class StreamDecoder {
public:
    StreamDecoder(QByteArrayView in, DecodeMode mode, qsizetype maxDecodedBytes);

    // The whole stream's output, or nullopt on any error. Call once.
    std::optional<QByteArray> run();

private:
    struct LzfseHeader {
        uint32_t rawBytes = 0;
        uint32_t literals = 0;
        uint32_t matches = 0;
        uint32_t literalPayloadBytes = 0;
        uint32_t lmdPayloadBytes = 0;
        int literalBits = 0;
        int lmdBits = 0;
        uint32_t literalStates[4] = {};
        uint32_t lState = 0;
        uint32_t mState = 0;
        uint32_t dState = 0;
        uint32_t headerBytes = 0;
        uint16_t lFreq[kLSymbols] = {};
        uint16_t mFreq[kMSymbols] = {};
        uint16_t dFreq[kDSymbols] = {};
        uint16_t literalFreq[kLiteralSymbols] = {};
    };

    bool strict() const { return m_mode == DecodeMode::Strict; }
    size_t remaining() const { return m_size - m_at; }

    bool decodeRawBlock();
    bool decodeLzvnBlock();
    bool decodeLzfseBlock(uint32_t magic);
    bool readV1Header(LzfseHeader &h);
    bool readV2Header(LzfseHeader &h);
    bool readV2Frequencies(LzfseHeader &h);
    bool checkHeader(const LzfseHeader &h) const;
    bool decodeLiterals(const LzfseHeader &h, const uint8_t *payload);
    bool decodeTriples(const LzfseHeader &h, const uint8_t *payload);

    // Makes room for `extra` more output bytes (plus slack for the wide copies).
    bool ensure(size_t extra)
    {
        return extra <= m_cap - m_pos || grow(extra);
    }
    bool grow(size_t extra);

    const uint8_t *m_in;
    size_t m_size;
    size_t m_at = 0;
    DecodeMode m_mode;
    size_t m_max;

    QByteArray m_out;
    uint8_t *m_dst = nullptr;
    size_t m_pos = 0;
    size_t m_cap = 0;

    std::vector<uint8_t> m_literals;
    LiteralDecodeEntry m_literalTable[1 << kLiteralStateBits];
    ValueDecodeEntry m_lTable[1 << kLStateBits];
    ValueDecodeEntry m_mTable[1 << kMStateBits];
    ValueDecodeEntry m_dTable[1 << kDStateBits];
};

} // namespace mt::lzfse::baseline
