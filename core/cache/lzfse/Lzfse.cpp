#include "cache/lzfse/Lzfse.h"

#include "cache/lzfse/internal/StreamDecoder.h"
#include "cache/lzfse/internal/StreamEncoder.h"

#include <new>

namespace mt::lzfse {

std::optional<QByteArray> decode(QByteArrayView in, DecodeMode mode, qsizetype maxDecodedBytes)
{
    try {
        internal::StreamDecoder decoder(in, mode, maxDecodedBytes);
        return decoder.run();
    } catch (const std::bad_alloc &) {
        // A stream that really does expand beyond what memory holds is as
        // unusable as a damaged one; the caller falls back the same way.
        return std::nullopt;
    }
}

std::optional<QByteArray> encode(QByteArrayView in)
{
    try {
        internal::StreamEncoder encoder;
        const std::vector<uint8_t> out =
            encoder.encode(reinterpret_cast<const uint8_t *>(in.data()), size_t(in.size()));
        return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

} // namespace mt::lzfse
