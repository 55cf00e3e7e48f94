// libFuzzer target for the LZFSE decoder: arbitrary bytes in both modes.
// Whatever Strict accepts must decode the same leniently, and must survive
// a re-encode and a Strict decode of that.
#include "cache/lzfse/Lzfse.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

// Small streams can describe huge outputs; the fuzzer's memory limit is
// no place to find that out.
constexpr qsizetype kMaxDecoded = qsizetype(64) << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView in(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QByteArray> lenient = mt::lzfse::decode(in, mt::lzfse::DecodeMode::Lenient, kMaxDecoded);
    const std::optional<QByteArray> strict = mt::lzfse::decode(in, mt::lzfse::DecodeMode::Strict, kMaxDecoded);
    if (!strict)
        return 0;
    if (!lenient || *lenient != *strict)
        std::abort();
    const std::optional<QByteArray> packed = mt::lzfse::encode(*strict);
    if (!packed)
        std::abort();
    const std::optional<QByteArray> back = mt::lzfse::decode(*packed, mt::lzfse::DecodeMode::Strict);
    if (!back || *back != *strict)
        std::abort();
    return 0;
}
