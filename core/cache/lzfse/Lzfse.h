// LZFSE compression of the scan cache: a decoder for every stream the
// platform's LZFSE tools write (raw, LZVN and LZFSE blocks in any order) and
// an encoder whose streams those tools read back.
//
//   std::optional<QByteArray> packed = mt::lzfse::encode(plist);
//   std::optional<QByteArray> plain = mt::lzfse::decode(*packed);
//   if (!plain) { /* not LZFSE, or damaged */ }
//
// Decoding never trusts the input: damaged, truncated or hostile streams give
// std::nullopt. Memory is bounded by a small multiple of the input and of the
// bytes actually produced (sizes claimed in headers are checked against what
// the block can really yield), and never exceeds `maxDecodedBytes` of output.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace mt::lzfse {

enum class DecodeMode {
    // Accepts what the platform's decoder accepts, except where that decoder
    // would read undefined memory (a match before any distance, frequency
    // tables that do not fill every state, literal runs past the block's
    // literals, reads before a payload's start): those are errors here.
    Lenient,
    // Also rejects any stream a conforming encoder cannot have written: wrong
    // block sizes in headers, non-zero unused header bits or table padding, a
    // literal count that is not a multiple of 4 or leaves 4 or more literals
    // unused, bits left unread in a payload (or an LMD payload that does not
    // open with its 8 zero bytes), a non-zero LZVN end marker, bytes after the
    // end of the stream.
    Strict,
};

// Large enough for any scan cache this program writes, small enough that a
// stream made to expand without end fails before it exhausts memory.
inline constexpr qsizetype kDefaultMaxDecodedBytes =
    sizeof(qsizetype) >= 8 ? qsizetype(qint64(4) << 30) : qsizetype(1) << 30;

// The decoded bytes (possibly empty), or nullopt when `in` is not a complete,
// valid LZFSE stream or would decode to more than `maxDecodedBytes`.
std::optional<QByteArray> decode(QByteArrayView in, DecodeMode mode = DecodeMode::Lenient,
                                 qsizetype maxDecodedBytes = kDefaultMaxDecodedBytes);

// A complete LZFSE stream of `in`; nullopt only when memory runs out.
std::optional<QByteArray> encode(QByteArrayView in);

} // namespace mt::lzfse
