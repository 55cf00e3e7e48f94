// Fuzz target for the cache decoder: any bytes (compressed or not, current
// record or older JSON) must give a finished tree or nothing, without crashing,
// hanging or unbounded allocation. A tree that comes out must be consistent and
// survive being written and read again.
#include "cache/CacheCodec.h"
#include "cache/CacheSnapshot.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

size_t countAndCheck(const mt::FileNode& root)
{
    size_t count = 0;
    std::vector<const mt::FileNode*> stack{&root};
    while (!stack.empty()) {
        const mt::FileNode* node = stack.back();
        stack.pop_back();
        ++count;
        const auto& children = node->children();
        for (size_t i = 0; i < children.size(); ++i) {
            check(children[i] != nullptr);
            check(children[i]->parent().get() == node);
            if (i > 0)
                check(children[i - 1]->size() >= children[i]->size());
            stack.push_back(children[i].get());
        }
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    double last = -1;
    const mt::FileNodePtr root = mt::decodeCacheNode(bytes, [&last](double f) {
        check(f >= 0 && f <= 1);
        check(f >= last || f == 0.5);   // the JSON attempt starts again at 0.5
        last = f;
    });
    if (!root)
        return 0;
    check(root->parent() == nullptr);
    const size_t count = countAndCheck(*root);

    const auto snapshot = mt::snapshotForCache(*root);
    check(snapshot && size_t(snapshot->count()) == count);
    const auto encoded = mt::encodeCacheSnapshot(*snapshot);
    check(encoded.has_value());
    const mt::FileNodePtr again = mt::decodeCacheNode(*encoded);
    check(again && countAndCheck(*again) == count);
    return 0;
}
