#include "cache/CacheSnapshot.h"
#include "platform/SaturatingMath.h"

#include "platform/HelperThreads.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "tree/TreeHold.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <exception>
#include <memory>

namespace mt {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr int64_t kReferenceDateMsecs = 978307200000LL;

int64_t saturatingMul(int64_t a, int64_t b)
{
    int64_t out;
    return __builtin_mul_overflow(a, b, &out) ? INT64_MAX : out;
}

// Below this many nodes the fields are read on the calling thread alone.
constexpr size_t kParallelMinNodes = 32768;
constexpr int kMaxSnapshotThreads = 8;

// The fields of nodes [begin, end) of `order`: the texts into the three columns
// given, the rest into the snapshot's pre-sized columns at the same indices.
bool readFields(const std::vector<const FileNode*>& order, size_t begin, size_t end, CacheSnapshot& snap,
                CacheTextColumn& names, CacheTextColumn& pids, CacheTextColumn& mimes)
{
    names.reserve(end - begin);
    pids.reserve(end - begin);
    mimes.reserve(end - begin);
    // Generous guesses of the text lengths; pages that are never written cost no
    // memory, and the texts still grow past these when they must.
    if (!names.reserveText((end - begin) * 32) || !mimes.reserveText((end - begin) * 24))
        return false;
    const QStringView none;
    // One reused buffer for the names: FileNode::name() would allocate a new
    // string per node.
    QString name;
    for (size_t i = begin; i < end; ++i) {
        const FileNode& node = *order[i];
        name.clear();
        node.appendName(name);
        bool stored = names.push_back(name);
        snap.isDirs[i] = node.isDirectory();
        snap.sizes[i] = node.size();
        const std::optional<QDateTime> date = node.modifiedDate();
        snap.modTimes[i] = date && date->isValid() ? secondsSinceReferenceDate(*date) : 0.0;
        const std::optional<QString> pid = node.providerID();
        stored &= pids.push_back(pid ? QStringView(*pid) : none);
        // The shared text, without touching its reference count (which every
        // reading thread would contend on).
        const QString* mime = node.mimeTypeShared();
        stored &= mimes.push_back(mime ? QStringView(*mime) : none);
        if (!stored)
            return false;   // texts beyond what a column holds
    }
    return true;
}

// Takes the snapshot of `root` on a worker and resumes the awaiting coroutine
// on the main thread. The job owns the tree's reference and drops it before
// the resume is posted, so the tree never dies on the main thread here.
struct SnapshotOnWorker {
    FileNodePtr root;
    std::optional<CacheSnapshot> *result;
    std::exception_ptr *failure;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        postToThreadPool([tree = std::move(root), result = result, failure = failure, h]() mutable {
            try {
                *result = snapshotForCache(*tree);
            } catch (...) {
                *failure = std::current_exception();
            }
            tree.reset();
            postToMainThread([h] { h.resume(); });
        });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<std::optional<CacheSnapshot>> snapshotForCacheWithoutStall(FileNodePtr root)
{
    MT_ASSERT_MAIN_THREAD();
    if (!root)
        co_return std::nullopt;
    // From here to the end no scanner changes the tree.
    TreeHold hold(root);
    std::optional<CacheSnapshot> snapshot;
    std::exception_ptr failure;
    // A named awaiter: g++ 12 mishandles a braced temporary in co_await.
    SnapshotOnWorker read{std::move(root), &snapshot, &failure};
    co_await read;
    hold.release();
    if (failure)
        std::rethrow_exception(failure);
    co_return snapshot;
}

double secondsSinceReferenceDate(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceDateMsecs) / 1000.0;
}

std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    const double msecs = std::round(seconds * 1000.0) + double(kReferenceDateMsecs);
    // Far inside the range of a 64-bit millisecond count (about ±250 million years).
    if (!std::isfinite(msecs) || std::fabs(msecs) > 8.0e18)
        return std::nullopt;
    // A fixed UTC offset keeps the date in the QDateTime itself; a time-zone object
    // would cost an allocation per node.
    QDateTime date = QDateTime::fromMSecsSinceEpoch(int64_t(msecs), Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

int64_t estimatedTreeSize(const FileNode& root)
{
    const auto& children = root.children();
    const int64_t c = int64_t(children.size());
    if (c == 0)
        return 1;
    int64_t g = 0;
    for (const FileNodePtr& child : children)
        g = saturatingAdd(g, int64_t(child->children().size()));
    const int64_t spread = std::max<int64_t>(g / c, 1);
    int64_t estimate = saturatingAdd(saturatingAdd(1, c), g);
    return saturatingAdd(estimate, saturatingMul(saturatingMul(2, g), spread));
}

std::optional<CacheSnapshot> internal::snapshotForCache(const FileNode& root, int64_t maxNodes)
{
    CacheSnapshot snap;
    snap.rootPath = root.path();
    snap.rootName = root.name();

    // 1. The structure: every node in depth-first pre-order (children pushed from
    // the last to the first) with its parent's index. The count this gives bounds
    // every column exactly: the estimate can be far too large, or saturate.
    struct Frame {
        const FileNode* node;
        int32_t parentIdx;
    };
    std::vector<const FileNode*> order;
    std::vector<Frame> stack;
    stack.reserve(1024);
    stack.push_back(Frame{&root, -1});
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        if (int64_t(order.size()) >= maxNodes)
            return std::nullopt;   // more nodes than parent indices can address
        const auto index = int32_t(order.size());
        order.push_back(frame.node);
        snap.parents.push_back(frame.parentIdx);
        const auto& children = frame.node->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(Frame{it->get(), index});
    }
    const size_t count = order.size();
    const size_t reserve = size_t(std::clamp<int64_t>(estimatedTreeSize(root), 0, int64_t(count)));
    snap.isDirs.reserve(reserve);
    snap.sizes.reserve(reserve);
    snap.modTimes.reserve(reserve);
    snap.isDirs.resize(count);
    snap.sizes.resize(count);
    snap.modTimes.resize(count);

    // 2. The fields. Reading them (above all the names, which the nodes keep in a
    // compact form) is most of the work; for a large tree a few threads share it
    // with this one, which returns only when they are done.
    const int threads = count < kParallelMinNodes
                            ? 1
                            : std::clamp(QThread::idealThreadCount(), 1, kMaxSnapshotThreads);
    struct Part {
        CacheTextColumn names, pids, mimes;
        bool ok = false;
    };
    std::vector<Part> parts(static_cast<size_t>(threads));
    const size_t share = (count + size_t(threads) - 1) / size_t(threads);
    auto readPart = [&](int t) {
        const size_t begin = std::min(count, size_t(t) * share);
        const size_t end = std::min(count, begin + share);
        Part& part = parts[size_t(t)];
        try {
            part.ok = readFields(order, begin, end, snap, part.names, part.pids, part.mimes);
        } catch (const std::exception&) {
            part.ok = false;   // out of memory: not cached
        }
    };
    // The parts go to whichever threads there are: a helper the system cannot
    // make leaves its parts to the others, down to this thread alone.
    runInParts(parts.size(), threads - 1, [&](size_t p) { readPart(int(p)); });
    for (Part& part : parts) {
        if (!part.ok)
            return std::nullopt;
        snap.names.append(std::move(part.names));
        snap.pids.append(std::move(part.pids));
        snap.mimes.append(std::move(part.mimes));
    }
    return snap;
}

std::optional<CacheSnapshot> snapshotForCache(const FileNode& root)
{
    try {
        return internal::snapshotForCache(root, kMaxCacheNodes);
    } catch (const std::bad_alloc&) {
        qCWarning(lcScan) << "Out of memory while taking a cache snapshot";
        return std::nullopt;   // not cached this time
    }
}

} // namespace mt
