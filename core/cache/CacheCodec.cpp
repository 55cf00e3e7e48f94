#include "cache/CacheCodec.h"

#include "cache/CacheV2.h"
#include "cache/LegacyCachedNode.h"
#include "cache/lzfse/Lzfse.h"
#include "platform/HelperThreads.h"
#include "platform/Logging.h"

#include <QThread>

#include <algorithm>
#include <vector>

namespace mt {

namespace {

template <typename Report>
FileNodePtr finish(FileNodePtr root, const Report& report)
{
    root->setParent(nullptr);
    // A root that is a file (a damaged or odd record) does not know its own
    // pointer, so its children's links would not lead back to it; linking one
    // child explicitly teaches it.
    if (!root->children().empty())
        root->children().front()->setParent(root);
    root->relinkDescendantParentPointers();
    report(0.92);
    root->sortChildren();
    report(1.0);
    return root;
}

// Compressing is most of the cost of writing a large cache, and the file is
// written after every scan. A large property list is therefore compressed in
// chunks on several threads and the streams are joined: an LZFSE stream is a
// series of blocks closed by the 4-byte end marker, and streams joined after
// dropping every end marker but the last decode to the joined inputs (only the
// matches that would reach back across a chunk border are lost, a fraction of a
// percent in size).
constexpr qsizetype kMinChunkBytes = qsizetype(8) << 20;
constexpr int kMaxCompressThreads = 8;
const QByteArray kEndOfStream("bvx$");

} // namespace

std::optional<QByteArray> internal::compressInChunks(QByteArrayView in, qsizetype minChunkBytes, int maxChunks)
{
    const qsizetype chunks = std::clamp<qsizetype>(in.size() / std::max<qsizetype>(minChunkBytes, 1), 1, maxChunks);
    if (chunks <= 1)
        return lzfse::encode(in);
    const qsizetype share = (in.size() + chunks - 1) / chunks;
    std::vector<std::optional<QByteArray>> parts(static_cast<size_t>(chunks));
    auto compress = [&](qsizetype c) {
        const qsizetype begin = c * share;
        try {
            parts[size_t(c)] = lzfse::encode(in.sliced(begin, std::min(share, in.size() - begin)));
        } catch (const std::exception&) {
            parts[size_t(c)].reset();   // out of memory: compression failed
        }
    };
    // A helper the system cannot make leaves its chunks to the other threads.
    runInParts(size_t(chunks), int(chunks) - 1, [&](size_t c) { compress(qsizetype(c)); });
    qsizetype total = 0;
    for (const auto& part : parts) {
        if (!part || !part->endsWith(kEndOfStream))
            return std::nullopt;
        total += part->size() - kEndOfStream.size();
    }
    QByteArray out;
    out.reserve(total + kEndOfStream.size());
    for (const auto& part : parts)
        out.append(QByteArrayView(*part).chopped(kEndOfStream.size()));
    out.append(kEndOfStream);
    return out;
}

std::optional<QByteArray> encodeCacheSnapshot(const CacheSnapshot& snapshot)
{
    std::optional<QByteArray> plist;
    try {
        plist = CacheV2::encode(snapshot);
    } catch (const std::bad_alloc&) {
        qCWarning(lcScan) << "Out of memory while encoding a cache of" << snapshot.count() << "nodes";
        return std::nullopt;
    }
    if (!plist)
        return std::nullopt;
    std::optional<QByteArray> compressed = internal::compressInChunks(
        *plist, kMinChunkBytes, std::clamp(QThread::idealThreadCount(), 1, kMaxCompressThreads));
    if (!compressed)
        return plist;
    return compressed;
}

FileNodePtr decodeCacheNode(const QByteArray& bytes, const std::function<void(double)>& onProgress)
{
    // Running out of memory on a huge or hostile file means no usable cache, not
    // an exception in the load task.
    try {
        return internal::decodeCacheNodeOrThrow(bytes, onProgress);
    } catch (const std::bad_alloc&) {
        qCWarning(lcScan) << "Out of memory while decoding a cache file of" << bytes.size() << "bytes";
        return nullptr;
    }
}

FileNodePtr internal::decodeCacheNodeOrThrow(const QByteArray& bytes,
                                             const std::function<void(double)>& onProgress)
{
    auto report = [&onProgress](double fraction) {
        if (onProgress)
            onProgress(fraction);
    };

    report(0.0);
    // Files are normally compressed; the uncompressed property list written when
    // compression failed, and the older JSON files, are read as they are.
    std::optional<QByteArray> decompressed = lzfse::decode(bytes);
    QByteArray data = decompressed ? std::move(*decompressed) : bytes;
    decompressed.reset();
    report(0.1);

    FileNodePtr root;
    if (std::optional<CacheV2> record = CacheV2::decode(data)) {
        report(0.5);
        root = record->toFileNode([&report](double f) { report(0.5 + 0.35 * f); });
        if (root) {
            // The property list is no longer needed: free it before the tree is finished.
            record.reset();
            data = QByteArray();
            report(0.85);
            return finish(std::move(root), report);
        }
    }

    report(0.5);
    std::optional<LegacyCachedNode> legacy = LegacyCachedNode::fromJson(data);
    if (!legacy)
        return nullptr;
    report(0.8);
    root = legacy->toFileNode();
    legacy.reset();
    data = QByteArray();
    return finish(std::move(root), report);
}

} // namespace mt
