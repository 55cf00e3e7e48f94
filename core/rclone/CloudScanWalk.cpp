#include "rclone/CloudScanWalk.h"
#include "platform/SaturatingMath.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "provider/ScanCounter.h"
#include "rclone/RcloneAdapter.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneListingParser.h"
#include "rclone/RcloneRunner.h"
#include "rclone/RcloneTreeMerge.h"
#include "tree/FileNode.h"
#include "tree/TreeHold.h"

#include <QElapsedTimer>

#include <exception>
#include <limits>
#include <vector>

namespace mt::CloudScanWalk {

namespace {

using RcloneTreeMerge::Subfolder;

constexpr size_t kUnknownIndex = std::numeric_limits<size_t>::max();

// A folder whose listing is merged and whose subfolders are being walked.
struct Frame {
    Subfolder folder;
    size_t indexInParent = kUnknownIndex; // a hint, checked before use
    std::vector<Subfolder> subfolders;
    size_t next = 0;
};

void addDuration(std::atomic<int64_t> &total, int64_t ns)
{
    total.fetch_add(ns, std::memory_order_relaxed);
}

// Times one stretch of main-thread work into the stats, when they are kept.
class MainThreadTimer {
public:
    explicit MainThreadTimer(Stats *stats) : m_stats(stats)
    {
        if (m_stats)
            m_clock.start();
    }
    ~MainThreadTimer()
    {
        if (!m_stats)
            return;
        const int64_t ns = m_clock.nsecsElapsed();
        addDuration(m_stats->mainNs, ns);
        int64_t longest = m_stats->longestMainNs.load(std::memory_order_relaxed);
        while (ns > longest && !m_stats->longestMainNs.compare_exchange_weak(longest, ns))
        {
        }
    }
    MainThreadTimer(const MainThreadTimer &) = delete;
    MainThreadTimer &operator=(const MainThreadTimer &) = delete;

private:
    Stats *m_stats;
    QElapsedTimer m_clock;
};

class Walk {
public:
    Walk(Config config, ScanRequest request)
        : m_config(std::move(config)), m_request(std::move(request)),
          m_mark(FileNode::scanMarkOf(m_request.scanSession))
    {
        m_effectivePath = m_request.path.isEmpty() ? QStringLiteral("/") : m_request.path;
    }

    // Main thread.
    FileNodePtr chooseRoot()
    {
        const FileNodePtr &seed = m_request.seedRoot;
        const int mark = m_mark;
        if (seed && seed->isDirectory() && seed->path() == m_effectivePath) {
            RcloneTreeMerge::clearScanMarks(*seed);
            seed->setScanGeneration(mark);
            m_root = seed;
        } else {
            m_root = FileNode::create(m_config.displayName, m_effectivePath, true, 0, std::nullopt, std::nullopt,
                                      std::nullopt, {});
            m_root->setScanGeneration(mark);
        }
        return m_root;
    }

    Subfolder rootFolder() const
    {
        return {m_root, m_effectivePath, RcloneTreeMerge::rootRemotePart(m_effectivePath)};
    }

    QString target(const Subfolder &folder) const
    {
        return RcloneCommands::remotePath(m_config.remoteID, folder.remotePart);
    }

    void report(const QString &target)
    {
        if (m_request.progress)
            m_request.progress(m_counter.progress(ScanStage::listing(target)));
    }

    // Scan task: one lsjson run and its decoding, up to the nodes of the
    // listing. Throws the run's or the decoding's error.
    QCoro::Task<RcloneTreeMerge::PreparedListing> listFolder(Subfolder folder, CancellationToken token)
    {
        const QString remote = target(folder);
        token.throwIfCancelled();
        report(remote);

        const QStringList args = RcloneCommands::lsjson(m_config.remoteID, folder.remotePart,
                                                        m_config.extraLsjsonFlags, m_config.fastList);
        qCDebug(lcRclone, "lsjson start remote=%s path=%s args=%s", qUtf8Printable(loggableText(m_config.remoteID)),
                qUtf8Printable(loggableText(remote)), qUtf8Printable(loggableText(args.join(QLatin1Char(' ')))));
        QElapsedTimer clock;
        clock.start();
        RcloneRunOutput output;
        try {
            output = co_await RcloneRunner::runCollectingStdout(args, m_config.remoteID, token);
        } catch (const CancellationError &) {
            qCDebug(lcRclone, "lsjson cancelled remote=%s path=%s", qUtf8Printable(loggableText(m_config.remoteID)),
                    qUtf8Printable(loggableText(remote)));
            throw;
        }
        const int64_t runNs = clock.nsecsElapsed();
        qCDebug(lcRclone, "lsjson done remote=%s path=%s bytes=%ld ms=%ld", qUtf8Printable(loggableText(m_config.remoteID)),
                qUtf8Printable(loggableText(remote)), long(output.standardOutput.size()), long(runNs / 1'000'000));

        QElapsedTimer parseClock;
        parseClock.start();
        std::vector<RcloneEntry> entries =
            RcloneListingParser::parse(output.standardOutput, remote, m_config.remoteID);
        output.standardOutput.clear();
        RcloneListingParser::dropUnusableEntries(entries, remote);
        long subdirs = 0;
        for (const RcloneEntry &e : entries) {
            subdirs += e.isDir ? 1 : 0;
            m_counter.addListingRow(e.isDir, e.nodeSize());
        }
        qCDebug(lcRclone, "lsjson parsed remote=%s path=%s entries=%ld subdirs=%ld",
                qUtf8Printable(loggableText(m_config.remoteID)), qUtf8Printable(loggableText(remote)), long(entries.size()),
                subdirs);
        // The children a rescan replaced last time are freed here, off the
        // main thread (a folder of 100,000 items takes a while to free).
        m_replaced.clear();
        RcloneTreeMerge::PreparedListing listing = RcloneTreeMerge::prepare(
            std::move(entries), folder.nodePath, folder.remotePart, m_mark, folder.node.get());
        if (Stats *stats = m_config.stats.get()) {
            stats->folders.fetch_add(1, std::memory_order_relaxed);
            addDuration(stats->listingNs, runNs);
            addDuration(stats->parseNs, parseClock.nsecsElapsed());
        }
        report(remote);
        co_return listing;
    }

    // Main thread: the listed folder's merge, its size and order, and the
    // folders above it.
    void mergeFolder(const Subfolder &folder, RcloneTreeMerge::PreparedListing listing, size_t &indexInParent)
    {
        MainThreadTimer timer(m_config.stats.get());
        FileNode &node = *folder.node;
        node.setScanGeneration(m_mark);
        std::vector<Subfolder> subfolders = RcloneTreeMerge::merge(folder.node, listing);
        m_replaced = std::move(listing.previous);
        // The merge leaves the children sorted; the sum now, the children's
        // shares once the folder is finished.
        const int64_t delta = RcloneTreeMerge::refreshSize(node);
        refreshAncestors(&node, delta, indexInParent);
        m_stack.push_back(Frame{folder, indexInParent, std::move(subfolders), 0});
        publish();
    }

    // Main thread: the folder on top of the stack has no subfolder left.
    void finishTop()
    {
        MainThreadTimer timer(m_config.stats.get());
        Frame &top = m_stack.back();
        FileNode &node = *top.folder.node;
        // The sum is current already (every change below came up the path);
        // summing once more per folder keeps it so whatever happened.
        const int64_t sum = RcloneTreeMerge::sumOfChildren(node);
        const int64_t delta = sum - node.size();
        size_t index = top.indexInParent;
        Frame finished = std::move(top);
        m_stack.pop_back();
        if (delta != 0) {
            node.setSize(sum);
            refreshAncestors(&node, delta, index);
        }
        node.rebalanceChildren();
        publish();
    }

    // `changed` (a folder whose size just changed by `delta`) is a child of
    // the stack's top; the stack holds all its ancestors, nearest last. Each
    // gets the same change of size, and each is moved to its place among its
    // siblings. `indexInParent` is where `changed` was last seen in its parent.
    void refreshAncestors(FileNode *changed, int64_t delta, size_t &indexInParent)
    {
        if (m_stack.empty() || delta == 0)
            return;
        FileNode *child = changed;
        size_t *childIndex = &indexInParent;
        for (size_t i = m_stack.size(); i-- > 0;) {
            FileNode &ancestor = *m_stack[i].folder.node;
            ancestor.setSize(saturatingAdd(ancestor.size(), delta));
            const std::vector<FileNodePtr> &kids = ancestor.children();
            if (*childIndex >= kids.size() || kids[*childIndex].get() != child) {
                *childIndex = kUnknownIndex;
                for (size_t k = 0; k < kids.size(); ++k)
                    if (kids[k].get() == child) {
                        *childIndex = k;
                        break;
                    }
            }
            if (*childIndex != kUnknownIndex)
                RcloneTreeMerge::repositionChild(ancestor, *childIndex);
            child = &ancestor;
            childIndex = &m_stack[i].indexInParent;
        }
    }

    void publish()
    {
        if (m_request.partialStructure)
            m_request.partialStructure(m_root);
    }

    // Main thread, after the last folder.
    void finish()
    {
        MainThreadTimer timer(m_config.stats.get());
        const ScanCounter::Counts totals = m_counter.counts();
        RcloneTreeMerge::pruneStaleNodes(*m_root, m_mark);
        m_root->setParent(nullptr);
        m_root->relinkDescendantParentPointers();
        RcloneTreeMerge::propagateSizes(*m_root);
        m_root->sortChildren();
        if (m_request.progress)
            m_request.progress(ScanProgress{ScanStage::complete(), totals.fileCount, totals.folderCount, totals.bytes});
    }

    Config m_config;
    ScanRequest m_request;
    const int m_mark; // what the nodes of this scan carry
    QString m_effectivePath;
    FileNodePtr m_root;
    ScanCounter m_counter;
    std::vector<Frame> m_stack;
    std::vector<FileNodePtr> m_replaced; // freed on the scan task
};

QCoro::Task<FileNodePtr> walk(std::shared_ptr<Walk> w, CancellationToken token)
{
    co_await resumeOnMainThread();
    // A tree being read elsewhere (a cache snapshot) is changed only once the
    // read is done: before each stretch of changes the walk waits for that,
    // then looks at the token, then changes the tree without waiting again.
    if (w->m_request.seedRoot)
        co_await TreeHold::untilReleased(w->m_request.seedRoot);
    token.throwIfCancelled();
    w->chooseRoot();

    Subfolder current = w->rootFolder();
    size_t currentIndex = kUnknownIndex;
    for (;;) {
        co_await resumeOnThreadPool();
        RcloneTreeMerge::PreparedListing listing = co_await w->listFolder(current, token);

        co_await resumeOnMainThread();
        co_await TreeHold::untilReleased(w->m_root);
        // A cancelled walk changes the tree no more: once cancelled, the tree
        // may already be the seed of a newer scan. Every change below happens
        // on the main thread right after a look at the token, with no wait in
        // between, so a cancel made on the main thread is never missed.
        token.throwIfCancelled();
        w->mergeFolder(current, std::move(listing), currentIndex);

        // The next folder: the first subfolder not yet walked of the deepest
        // folder that has one; folders left without one are finished on the way.
        bool more = false;
        while (!w->m_stack.empty()) {
            // The partial tree just handed out may have started a read of it.
            co_await TreeHold::untilReleased(w->m_root);
            token.throwIfCancelled();
            Frame &top = w->m_stack.back();
            if (top.next < top.subfolders.size()) {
                current = top.subfolders[top.next++];
                currentIndex = kUnknownIndex;
                more = true;
                break;
            }
            w->finishTop();
        }
        if (!more)
            break;
    }
    // A cancel after the last listing ends the walk as cancelled: no prune with
    // this scan's mark, no `complete`.
    co_await TreeHold::untilReleased(w->m_root);
    token.throwIfCancelled();
    w->finish();
    co_return w->m_root;
}

} // namespace

Config Config::forProvider(const RcloneAdapter &provider)
{
    Config c;
    c.remoteID = provider.remoteID();
    c.displayName = provider.displayName();
    c.extraLsjsonFlags = provider.extraLsjsonFlags();
    c.fastList = provider.useFastListForRecursiveScan();
    return c;
}

QCoro::Task<FileNodePtr> run(Config config, ScanRequest request, CancellationToken token)
{
    auto state = std::make_shared<Walk>(std::move(config), std::move(request));
    std::exception_ptr failure;
    FileNodePtr root;
    try {
        root = co_await walk(state, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isMainThread())
        co_await resumeOnMainThread();
    // The walk's nodes and callbacks are released here, on the main thread.
    state.reset();
    if (failure)
        std::rethrow_exception(failure);
    co_return root;
}

} // namespace mt::CloudScanWalk
