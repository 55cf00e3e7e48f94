// The LZFSE decoder as it was before its speed-up, kept beside the current one
// so that a benchmark times both on the same inputs in the same run (the files
// of this folder are that decoder's sources, in a namespace of their own).
//
//   std::optional<QByteArray> out = mt::lzfse::baseline::decode(stream);
#pragma once

#include "lzfse_baseline/StreamDecoder.h"

namespace mt::lzfse::baseline {

inline std::optional<QByteArray> decode(QByteArrayView in)
{
    StreamDecoder decoder(in, DecodeMode::Lenient, kDefaultMaxDecodedBytes);
    return decoder.run();
}

} // namespace mt::lzfse::baseline
