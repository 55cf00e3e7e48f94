// The bytes of a cache file and back: a snapshot encoded as a "<stem>.cache" file
// (the CacheV2 record as a binary property list, LZFSE-compressed), and the bytes
// of such a file, or of an older "<stem>.json" file, decoded into a finished tree.
//
//   std::optional<QByteArray> bytes = mt::encodeCacheSnapshot(snapshot);   // any thread
//   if (bytes) co_await cache.write(*bytes, stem, sequence);
//
//   mt::FileNodePtr root = mt::decodeCacheNode(data, [&](double f) { report(f); });
//   if (!root) { /* no usable cache: scan */ }
//
// Neither function throws or touches shared state. Damaged input of any kind
// gives a null tree; it never crashes, hangs or makes memory grow beyond a
// small multiple of the input and of the tree it describes.
#pragma once

#include "cache/CacheSnapshot.h"
#include "tree/FileNode.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

namespace mt {

// The file bytes of the snapshot: the record as a binary property list compressed
// with LZFSE (a large one in chunks on a few threads, joined into one stream), or
// the uncompressed property list when compression fails. Nullopt
// when the property list cannot be written (the caller then writes nothing).
std::optional<QByteArray> encodeCacheSnapshot(const CacheSnapshot& snapshot);

// The root of the tree in `bytes` (LZFSE-compressed or plain; current record or
// older JSON), finished: parent links set, children sorted, the root's own parent
// link absent. Null when the bytes hold neither format readably. `onProgress`,
// when given, is called on this thread with fractions rising from 0 to 1.
FileNodePtr decodeCacheNode(const QByteArray& bytes,
                            const std::function<void(double)>& onProgress = {});

namespace internal {
// `in` as one LZFSE stream, compressed in up to `maxChunks` chunks of at least
// `minChunkBytes` on as many threads; nullopt when compressing fails.
std::optional<QByteArray> compressInChunks(QByteArrayView in, qsizetype minChunkBytes, int maxChunks);
// decodeCacheNode, except that running out of memory throws std::bad_alloc.
FileNodePtr decodeCacheNodeOrThrow(const QByteArray& bytes, const std::function<void(double)>& onProgress);
} // namespace internal

} // namespace mt
