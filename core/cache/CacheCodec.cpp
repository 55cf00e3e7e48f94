#include "cache/CacheCodec.h"

#include "cache/CacheV2.h"
#include "cache/LegacyCachedNode.h"
#include "cache/lzfse/Lzfse.h"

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

} // namespace

std::optional<QByteArray> encodeCacheSnapshot(const CacheSnapshot& snapshot)
{
    std::optional<QByteArray> plist = CacheV2::encode(snapshot);
    if (!plist)
        return std::nullopt;
    std::optional<QByteArray> compressed = lzfse::encode(*plist);
    if (!compressed)
        return plist;
    return compressed;
}

FileNodePtr decodeCacheNode(const QByteArray& bytes, const std::function<void(double)>& onProgress)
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
