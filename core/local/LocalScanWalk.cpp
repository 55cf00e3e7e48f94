#include "local/LocalScanWalk.h"

#include "diagnostics/ScanDiagnostics.h"
#include "local/ChunkedWork.h"
#include "local/LocalNameOrder.h"
#include "local/MountTable.h"
#include "local/NativeFileName.h"
#include "local/ScanWorkerPool.h"
#include "local/WalkCounter.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/SaturatingMath.h"
#include "provider/ScanCounter.h"
#include "tree/FileNode.h"
#include "tree/TreeHold.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <cstdlib>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace mt::LocalScanWalk {

namespace {

// The diagnostic lines of the walk name the scanner's source the way the rest
// of the system knows it.
constexpr const char *kLogFile = "MarblethorneCore/LocalDiskAdapter";
#define MT_WALK_LOG(message) ::mt::ScanDiagnostics::log((message), kLogFile, __LINE__)

// Folders whose failures are expected system noise: no advisory for them.
const char *const kQuietPrefixes[] = {
    "System/Volumes/Update",
    "System/Volumes/VM",
    "private/var/db",
    "private/var/root",
};

constexpr double kFlushIntervalSeconds = 3.0;
constexpr double kHeavyFlushSeconds = 0.1;
// Main-thread work is cut into slices of about this length, so that the event
// loop runs between them.
constexpr std::chrono::microseconds kSliceBudget{8000};
// A fresh folder with more children than this is attached in several slices.
constexpr size_t kAppendChunk = 4096;
// Children whose shares are set between two looks at the slice's clock.
constexpr size_t kRebalanceChunk = 8192;
// A listing of this many entries has its nodes made by several threads.
constexpr size_t kParallelNodes = 4096;

using SteadyClock = std::chrono::steady_clock;

double absoluteSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString displayTail(const QString &tail)
{
    return tail.isEmpty() ? QStringLiteral("/") : tail;
}

bool isQuietLocation(const QString &tail)
{
    const QStringView t = tail.startsWith(QLatin1Char('/')) ? QStringView(tail).sliced(1) : QStringView(tail);
    for (const char *prefix : kQuietPrefixes) {
        if (t.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

QByteArray joinPath(const QByteArray &folder, const QByteArray &name)
{
    QByteArray out;
    out.reserve(folder.size() + 1 + name.size());
    out.append(folder);
    if (!out.endsWith('/'))
        out.append('/');
    out.append(name);
    return out;
}

// One folder's listing, or why there is none.
struct FolderRead {
    std::vector<DirEntry> entries;
    bool failed = false;
    QString failure;
};

FolderRead readFolder(DirectoryReader &reader, const QByteArray &path)
{
    FolderRead r;
    try {
        r.entries = reader.readEntries(path);
    } catch (const std::system_error &e) {
        r.failed = true;
        r.failure = QString::fromStdString(e.code().message());
    } catch (const std::exception &e) {
        r.failed = true;
        r.failure = QString::fromUtf8(e.what());
    }
    return r;
}

// The nodes the walk queued as packages: their size is their content total, which
// the size passes leave alone.
struct PackageRegistry {
    std::mutex mutex;
    std::unordered_set<const FileNode *> nodes;

    void add(const FileNode *n)
    {
        std::lock_guard lock(mutex);
        nodes.insert(n);
    }
    bool contains(const FileNode *n)
    {
        std::lock_guard lock(mutex);
        return nodes.count(n) != 0;
    }
    bool empty()
    {
        std::lock_guard lock(mutex);
        return nodes.empty();
    }
};

// The canonical folder paths claimed by one scan. Sharded so that many workers
// claim at once; each membership test and insert is atomic.
class ClaimSet {
public:
    bool tryInsert(const QByteArray &path)
    {
        Shard &s = m_shards[qHash(path) % kShards];
        std::lock_guard lock(s.mutex);
        if (s.paths.contains(path))
            return false;
        s.paths.insert(path);
        return true;
    }

private:
    static constexpr size_t kShards = 64;
    struct Shard {
        std::mutex mutex;
        QSet<QByteArray> paths;
    };
    Shard m_shards[kShards];
};

// Device number -> file system type, from the mount table, read again when a
// device it does not know turns up.
class MountTypes {
public:
    std::optional<QString> typeOf(uint64_t device)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_cache.find(device); it != m_cache.end())
            return it->second;
        if (!m_loaded) {
            m_table = MountTable::read();
            m_loaded = true;
        }
        std::optional<QString> type = m_table.fileSystemTypeOfDevice(device);
        if (!type) {
            m_table = MountTable::read();
            type = m_table.fileSystemTypeOfDevice(device);
        }
        m_cache.emplace(device, type);
        return type;
    }

private:
    std::mutex m_mutex;
    bool m_loaded = false;
    MountTable m_table;
    std::unordered_map<uint64_t, std::optional<QString>> m_cache;
};

// Who may change a folder's node. A folder's node is created by the worker
// that read its parent; until the main thread attaches the parent's children
// (or, for the root, reveals it), nothing the main thread or a view holds can
// reach it, and the worker that reads the folder fills it in itself.
enum Visibility : uint8_t {
    Pending,       // unreachable, not read yet
    Busy,          // unreachable, its worker is filling it in
    ListedHidden,  // unreachable, filled in; its children tasks are known
    VisiblePending, // reachable, not read yet: its read goes to the main thread
    VisibleListed, // reachable and read
};

struct FolderTask {
    FolderTask *parent = nullptr;
    FileNodePtr node;
    QString nodePath;     // the node's path (never read from a node others can reach)
    QByteArray path;      // what to open
    QByteArray name;      // native name (empty for the root)
    QByteArray canonical; // claimed path
    QString tail;
    uint64_t device = 0;
    uint32_t kidIndex = 0; // position of the node among the parent's listed children
    bool isSymlink = false;
    bool isPackage = false;
    std::atomic<uint8_t> vis{Pending};

    // Written once by the folder's read, before `vis` or the gate hands it on.
    std::vector<std::unique_ptr<FolderTask>> children; // subfolders, then packages
    // The listed sizes (0 for folders): what the finishing steps sum. Kept here
    // because a node the main thread can reach is not read on a worker.
    std::vector<int64_t> kidSizes;
    bool listed = false;

    std::mutex gate;
    size_t nextChild = 0;
    int running = 0;
    // Read-ahead of its queued subfolders (see Walk::pumpAhead): the next one
    // to read ahead (guarded by `gate`), and its place among the open folders
    // (guarded by the walk's aheadMutex).
    size_t aheadNext = 0;
    bool aheadOpen = false;
    std::list<FolderTask *>::iterator aheadAt;

    // Written when the subtree is done (fresh walks).
    int64_t finalSize = 0;
    // The children's final order as indices into the listing; empty when it is
    // the listing's own.
    std::vector<uint32_t> order;
    // Its finishing steps are done: by the worker that finished the subtree,
    // while nothing else could reach the folder.
    bool finished = false;
};

// A finished folder's node gets its children's final order and its size.
void applyOrderAndSize(FolderTask &t)
{
    FileNode &node = *t.node;
    if (!t.order.empty())
        node.reorderChildren(t.order);
    t.order = {};
    if (node.size() != t.finalSize)
        node.setSize(t.finalSize);
}

// A merge into a folder that has children already (a rescan's), cut into slices.
struct SeededMerge {
    // Name -> position among the folder's children as they were before the
    // merge; a later child of the same name wins. Kids appended meanwhile go
    // after those positions, so the positions stay right.
    QHash<QString, size_t> index;
    size_t before = 0;  // children before the merge
    size_t indexed = 0; // of those, indexed so far
    std::vector<FileNodePtr> replaced; // the children it replaced
};

// One change for the main thread.
struct Op {
    enum Kind { Reveal, Merge, PostChildren, Package, Finish } kind = Merge;
    FolderTask *task = nullptr;
    std::vector<FileNodePtr> kids;
    int64_t size = 0;
    size_t done = 0; // children already attached (a merge cut into slices)
    // The kids' names, for a rescan's merge (so that the main thread need not
    // make them again from the nodes).
    std::vector<QString> names;
    // A merge decides once how it goes in: appended to an empty folder, or
    // matched against the folder's children (then in `seeded`).
    enum class Mode : uint8_t { Undecided, Append, Seeded } mode = Mode::Undecided;
    std::unique_ptr<SeededMerge> seeded;
};

// What the finishing steps do to one folder.
struct FinishPlan {
    FileNodePtr node;
    std::vector<FileNodePtr> children; // kept and sorted
    // When nothing is pruned: the sorted order as positions among the current
    // children, which the main thread applies by moving them within their array.
    std::vector<uint32_t> order;
    int64_t size = 0;
    bool setChildren = false;
    std::vector<FileNodePtr> relink; // children whose parent link must be set
};

// A folder read before its task starts: the queued subfolders of a wide
// folder, and below them, so that a task finds its listing ready when the gate
// lets it start. The task takes the outcome as if it had read the folder itself.
struct AheadRead {
    enum Outcome : uint8_t { Listed, Failed, Lost };
    bool done = false;
    bool dropped = false; // nobody will take it: free it when it comes
    Outcome outcome = Listed;
    ScanWorkerPool::LostReason lostReason = ScanWorkerPool::LostReason::TimeLimit;
    std::vector<DirEntry> entries;
    QString failure;
    uint64_t device = 0;
    // A task that started while the read ran; it gets the outcome then.
    FolderTask *waiter = nullptr;
    // Set once a task took this listing: from then on its subfolders are
    // tasks of their own, and what was queued to read ahead below it is stale.
    std::shared_ptr<bool> taken = std::make_shared<bool>(false);
};

// A folder to read ahead below an earlier read-ahead.
struct AheadCandidate {
    QByteArray path;
    uint64_t device = 0;
    uint64_t parentDevice = 0;
    std::shared_ptr<bool> parentTaken; // null: a task's queued subfolder
};

struct Walk : std::enable_shared_from_this<Walk> {
    explicit Walk(Config c) : config(std::move(c)), mark(FileNode::scanMarkOf(config.scanSession)) {}
    ~Walk()
    {
        // The workers end first (they may still be returning from their last
        // job, and they end by freeing what they kept), then the tasks go, one
        // by one rather than by recursion over the depth. Both take tens of
        // milliseconds after a big walk, and a walk ends on the main thread, so
        // they are done on the thread pool, with the claimed paths. Nothing
        // there needs the walk: its workers' last jobs hold only what they free.
        // The arrays the workers grew go too: freeing memory a worker
        // allocated waits for that worker's allocator lock.
        struct Leftovers {
            std::unique_ptr<ScanWorkerPool> pool;
            std::unique_ptr<FolderTask> rootTask;
            std::unique_ptr<ClaimSet> claims;
            std::vector<FolderTask *> completed;
            std::vector<Op> incoming;
        };
        auto leftovers = std::make_shared<Leftovers>(Leftovers{std::move(pool), std::move(rootTask), std::move(claims),
                                                               std::move(completed), std::move(incoming)});
        postToThreadPool([leftovers] {
            leftovers->pool.reset();
            leftovers->claims.reset();
            std::vector<std::unique_ptr<FolderTask>> doomed;
            if (leftovers->rootTask)
                doomed.push_back(std::move(leftovers->rootTask));
            while (!doomed.empty()) {
                std::unique_ptr<FolderTask> t = std::move(doomed.back());
                doomed.pop_back();
                for (auto &c : t->children)
                    doomed.push_back(std::move(c));
                t->children.clear();
            }
        });
    }

    Config config;
    // The scan mark of this walk's nodes.
    const int mark;
    FileNodePtr root;
    bool fresh = false;
    std::unique_ptr<FolderTask> rootTask;
    WalkCounter counter;
    // Held apart so that the walk's end can hand its many paths to another
    // thread to free.
    std::unique_ptr<ClaimSet> claims = std::make_unique<ClaimSet>();
    MountTypes mountTypes;
    PackageRegistry packages;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> superseded{false};
    // Starts work on another of the walk's threads (helpers for big folders).
    ChunkedWork::HelperRunner helperRunner;
    int helperCount = 0;

    // Post-order of the folders the main thread has still to finish (fresh walks).
    std::mutex completedMutex;
    std::vector<FolderTask *> completed;

    // --- Main-thread batches ---
    std::mutex opsMutex;
    std::vector<Op> incoming;
    bool wakePending = false;
    bool urgent = false;
    // Main thread only:
    std::deque<Op> current;
    bool sliceActive = false;
    bool drainRequested = false;
    bool timerArmed = false;
    bool waitingForRelease = false; // the tree is held; a drain follows the release
    // What a rescan's merges are done with (the children they replaced, their
    // indexes and names), handed to a worker to free once per slice: one
    // hand-over per folder would cost more than the freeing.
    struct Spent {
        std::vector<FileNodePtr> nodes;
        std::vector<std::vector<QString>> names;
        std::vector<std::unique_ptr<SeededMerge>> merges;
        // The emptied arrays of applied changes, which workers allocated.
        std::vector<std::vector<FileNodePtr>> arrays;
    } spent;
    void freeSpent();
    SteadyClock::time_point nextDrainAllowed{};
    std::coroutine_handle<> continuation;
    // Declared last so that it goes first: its threads are joined while
    // everything they may still touch is alive.
    std::unique_ptr<ScanWorkerPool> pool;

    // --- Flush throttle (main thread), and its next allowed time for workers ---
    double lastFlushAt = 0;
    double penaltySeconds = 0;
    std::atomic<double> nextFlushAllowedAt{0};

    // --- Read-ahead (aheadMutex guards all of it) ---
    std::mutex aheadMutex;
    QHash<QByteArray, std::shared_ptr<AheadRead>> aheadReads; // by folder path
    std::deque<AheadCandidate> aheadBelow;   // below earlier read-aheads, nearest first
    std::list<FolderTask *> aheadOpen;       // wide folders with subfolders still queued
    int aheadInFlight = 0;
    size_t aheadHeldListings = 0;
    size_t aheadHeldEntries = 0;
    // Reads queued subfolders of wide folders, and below them, ahead.
    void pumpAhead();
    bool nextAheadCandidate(AheadCandidate &out);
    void readAhead(AheadCandidate c, std::shared_ptr<AheadRead> read, bool next);
    void aheadDone(const QByteArray &path, const std::shared_ptr<AheadRead> &read);
    // The read-ahead of `t`'s folder: Taken (in `out`), Waiting (the read is
    // under way; it hands its outcome to `t`), or None.
    enum class Ahead { None, Waiting, Taken };
    Ahead takeAhead(FolderTask *t, AheadRead &out);
    void dropAhead(FolderTask *t);
    void deliver(FolderTask *t, AheadRead &read);
    void dropAllAhead();
    bool pseudoDevice(uint64_t device, uint64_t parentDevice, QString *type);

    // --- Worker side ---
    void start(FolderTask *t);
    void startPackage(FolderTask *t);
    void onListed(FolderTask *t, std::vector<DirEntry> entries);
    void onReadFailed(FolderTask *t, const QString &message);
    void onLost(FolderTask *t, ScanWorkerPool::LostReason reason);
    void startChildren(FolderTask *t);
    void complete(FolderTask *t);
    void finishTask(FolderTask *t);
    void report(const QString &tail);
    bool pseudoFileSystem(FolderTask *t, QString *type);
    void raisePermissionError(const QString &tail, bool cancelledRead);
    QString label(const QString &tail) const;
    double now() const { return config.clock ? config.clock() : absoluteSeconds(); }

    // --- Main thread ---
    // The finishing steps' slices: whether this one has used its time, and the
    // pause before the next (a turn of the event loop, a wait for any hold on
    // the tree); the next says whether a newer walk has taken the tree over.
    SteadyClock::time_point sliceEnd{};
    bool sliceIsOver() const { return SteadyClock::now() >= sliceEnd; }
    QCoro::Task<bool> nextSlice();
    // Times one stretch of the walk's main-thread work into config.stats.
    void stepBegin();
    void stepEnd();
    double stepStartedMs = -1;
    void push(Op op, bool urgentDrain = false);
    void requestDrain();
    void armTimer();
    void drainSlice();
    bool apply(Op &op, SteadyClock::time_point deadline);
    bool checkSuperseded();
    void makeVisible(FolderTask *t);
    // The three forms of the partial-tree flush; `line` gets the root's child
    // count appended.
    enum class FlushForm { Folder, Package, PostChildren };
    void flush(FolderTask *t, FlushForm form, qsizetype childrenAfterMerge = 0);
    void refreshAggregatedSize(FileNode &node);
    bool isPackageNode(const FileNode *node) { return !packages.empty() && packages.contains(node); }
    // A rescan's merge of `op` into a folder that has children; false when it
    // stopped at `deadline` (the rest follows in the next slice).
    bool mergeIntoExisting(Op &op, FileNode &node, SteadyClock::time_point deadline);
};

QString Walk::label(const QString &tail) const
{
    return config.remoteLabel + QLatin1Char(':') + (tail.isEmpty() ? QStringLiteral("/") : tail);
}

void Walk::report(const QString &tail)
{
    if (config.progress)
        config.progress(counter.progress(ScanStage::listing(label(tail))));
}

void Walk::raisePermissionError(const QString &tail, bool cancelledRead)
{
    // A folder given up because the scan was cancelled is no sign of a
    // permission problem.
    if (cancelledRead || isQuietLocation(tail))
        return;
    if (config.onPermissionError)
        config.onPermissionError();
}

bool Walk::pseudoFileSystem(FolderTask *t, QString *type)
{
    return pseudoDevice(t->device, t->parent ? t->parent->device : 0, type);
}

bool Walk::pseudoDevice(uint64_t device, uint64_t parentDevice, QString *type)
{
    if (device == 0 || device == parentDevice)
        return false;
    std::optional<QString> fs = config.fileSystemTypeOf ? config.fileSystemTypeOf(device)
                                                        : mountTypes.typeOf(device);
    if (!fs || !MountTable::isPseudoFileSystem(*fs))
        return false;
    *type = *fs;
    return true;
}

void Walk::start(FolderTask *t)
{
    if (superseded.load(std::memory_order_relaxed)) {
        dropAhead(t);
        complete(t);
        return;
    }

    // 1. Claim the folder by its canonical path. A folder that is no link and
    // sits in a folder already claimed under its canonical path has the
    // canonical path of its parent plus its name; everything else asks the
    // kernel.
    QByteArray canonical;
    if (t->parent && !t->isSymlink && !t->parent->canonical.isEmpty()) {
        canonical = joinPath(t->parent->canonical, t->name);
    } else if (char *resolved = ::realpath(t->path.constData(), nullptr)) {
        canonical = QByteArray(resolved);
        std::free(resolved);
    } else {
        canonical = t->path;
    }
    if (!claims->tryInsert(canonical)) {
        dropAhead(t);
        complete(t);
        return;
    }
    t->canonical = std::move(canonical);

    report(t->tail);

    if (!t->parent) {
        struct statx sx;
        if (::statx(AT_FDCWD, t->path.constData(), AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_TYPE, &sx) == 0)
            t->device = uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    }
    QString fsType;
    if (pseudoFileSystem(t, &fsType)) {
        MT_WALK_LOG(QStringLiteral("skip %1: pseudo file system %2, not descended")
                        .arg(displayTail(t->tail), fsType));
        dropAhead(t);
        complete(t);
        return;
    }

    // Read ahead already: its outcome is this folder's, as if read now (its
    // time limit counted from its own start).
    AheadRead ahead;
    switch (takeAhead(t, ahead)) {
    case Ahead::Taken:
        deliver(t, ahead);
        return;
    case Ahead::Waiting:
        return; // the read hands its outcome over when it ends
    case Ahead::None:
        break;
    }

    // The read races its time limit; a read that overruns is left to finish
    // on its own, its result dropped.
    std::shared_ptr<DirectoryReader> reader = config.reader;
    QByteArray path = t->path;
    // Started next on this thread: this job ends right after.
    pool->postTimedNext(
        config.readTimeLimit,
        [this, t, reader, path](ScanWorkerPool::TimedRun &run) {
            FolderRead r = readFolder(*reader, path);
            if (!run.finish())
                return; // too late: the folder was given up, and the walk may be gone
            if (r.failed)
                onReadFailed(t, r.failure);
            else
                onListed(t, std::move(r.entries));
        },
        [this, t](ScanWorkerPool::LostReason reason) { onLost(t, reason); });
}

void Walk::onLost(FolderTask *t, ScanWorkerPool::LostReason reason)
{
    MT_WALK_LOG(QStringLiteral("timeout %1: readEntries took >4s, skipping").arg(displayTail(t->tail)));
    raisePermissionError(t->tail, reason == ScanWorkerPool::LostReason::Cancelled);
    complete(t);
}

void Walk::onReadFailed(FolderTask *t, const QString &message)
{
    MT_WALK_LOG(QStringLiteral("skip %1: %2").arg(displayTail(t->tail), message));
    raisePermissionError(t->tail, false);
    complete(t);
}

void Walk::onListed(FolderTask *t, std::vector<DirEntry> entries)
{
    const int nodeMark = mark;
    const QString base = t->nodePath == QLatin1String("/") ? QString() : t->nodePath;
    const uint8_t childVis = fresh ? Pending : VisiblePending;

    // The nodes first (for a big folder on several threads), then, in order,
    // the counts and the tasks of the subfolders. Every node shares one copy
    // of the folder's path, which the folder node takes over when it gets them.
    const size_t n = entries.size();
    std::vector<FileNodePtr> kids(n);
    const FileNode::FolderPath inFolder(t->nodePath);
    const FileNodePtr &parentNode = t->node;
    auto makeNodes = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            DirEntry &e = entries[i];
            FileNodePtr node = FileNode::create(e.name, inFolder, e.isDirectory, e.isDirectory ? 0 : e.size,
                                                std::move(e.modifiedDate), std::move(e.mimeType));
            node->setScanGeneration(nodeMark);
            node->setParent(parentNode);
            kids[i] = std::move(node);
        }
    };
    if (n >= kParallelNodes) {
        const size_t chunk = std::max<size_t>(1024, n / (4 * size_t(helperCount)));
        ChunkedWork::run((n + chunk - 1) / chunk, helperCount, helperRunner,
                         [&](size_t c) { makeNodes(c * chunk, std::min(n, (c + 1) * chunk)); });
    } else {
        makeNodes(0, n);
    }

    std::vector<std::unique_ptr<FolderTask>> subdirs;
    std::vector<std::unique_ptr<FolderTask>> packageTasks;
    int64_t files = 0, folders = 0, bytes = 0;
    std::vector<int64_t> kidSizes(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const DirEntry &e = entries[i];
        ++(e.isDirectory ? folders : files);
        bytes = saturatingAdd(bytes, e.size);
        if (!e.isDirectory) {
            kidSizes[i] = e.size;
            continue;
        }
        auto child = std::make_unique<FolderTask>();
        child->parent = t;
        child->node = kids[i];
        child->nodePath.reserve(base.size() + 1 + e.name.size());
        child->nodePath += base;
        child->nodePath += QLatin1Char('/');
        child->nodePath += e.name;
        child->name = NativeFileName::toBytes(e.name);
        child->path = joinPath(t->path, child->name);
        child->tail = t->tail.isEmpty() ? QLatin1Char('/') + e.name : t->tail + QLatin1Char('/') + e.name;
        child->device = e.device;
        child->isSymlink = e.isSymlink;
        child->isPackage = e.isPackage;
        child->kidIndex = uint32_t(i);
        child->vis.store(childVis, std::memory_order_relaxed);
        if (e.isPackage) {
            packages.add(kids[i].get());
            packageTasks.push_back(std::move(child));
        } else {
            subdirs.push_back(std::move(child));
        }
    }
    const bool wide = subdirs.size() >= size_t(std::max(config.readAheadMinSubfolders, 1));
    t->children = std::move(subdirs);
    for (auto &p : packageTasks)
        t->children.push_back(std::move(p));
    if (fresh)
        t->kidSizes = std::move(kidSizes);
    t->listed = true;
    counter.addListing(files, folders, bytes);
    if (wide && config.readAheadInFlight > 0) {
        // Its subfolders beyond the first few wait for the gate: read them
        // ahead meanwhile, so that each finds its listing ready.
        std::lock_guard lock(aheadMutex);
        if (!cancelled.load(std::memory_order_relaxed)) {
            t->aheadOpen = true;
            t->aheadAt = aheadOpen.insert(aheadOpen.end(), t);
        }
    }

    uint8_t expected = Pending;
    if (fresh && t->vis.compare_exchange_strong(expected, Busy, std::memory_order_acq_rel)) {
        // Nothing else can reach this folder yet: fill it in right here.
        t->node->setChildren(std::move(kids));
        t->vis.store(ListedHidden, std::memory_order_release);
        if (!t->parent && config.partialStructure)
            push(Op{Op::Reveal, t, {}, 0, 0});
    } else {
        t->vis.store(VisibleListed, std::memory_order_relaxed);
        Op merge{Op::Merge, t, std::move(kids), 0, 0};
        if (!fresh) {
            merge.names.reserve(n);
            for (DirEntry &e : entries)
                merge.names.push_back(std::move(e.name));
        }
        push(std::move(merge));
    }

    report(t->tail);
    startChildren(t);
    if (wide)
        pumpAhead();
}

// --- Read-ahead -----------------------------------------------------------------

bool Walk::nextAheadCandidate(AheadCandidate &out)
{
    // Below earlier read-aheads first (a chain is read down before the next
    // one begins), then the queued subfolders of the open folders in order.
    while (!aheadBelow.empty()) {
        out = std::move(aheadBelow.front());
        aheadBelow.pop_front();
        if (!*out.parentTaken)
            return true;
    }
    while (!aheadOpen.empty()) {
        FolderTask *f = aheadOpen.front();
        std::lock_guard gateLock(f->gate);
        size_t i = std::max(f->nextChild, f->aheadNext);
        while (i < f->children.size() && (f->children[i]->isSymlink || f->children[i]->isPackage))
            ++i; // links are resolved and claimed first; packages are measured, not listed
        if (i < f->children.size()) {
            const FolderTask &c = *f->children[i];
            out = AheadCandidate{c.path, c.device, f->device, nullptr};
            f->aheadNext = i + 1;
            return true;
        }
        // Every subfolder has started or been read ahead.
        f->aheadNext = i;
        f->aheadOpen = false;
        aheadOpen.pop_front();
    }
    return false;
}

void Walk::pumpAhead()
{
    std::vector<std::pair<AheadCandidate, std::shared_ptr<AheadRead>>> toRead;
    {
        std::lock_guard lock(aheadMutex);
        const size_t maxListings = std::max<size_t>(config.readAheadListings, 1);
        while (!cancelled.load(std::memory_order_relaxed) && !superseded.load(std::memory_order_relaxed)
               && aheadInFlight < config.readAheadInFlight
               && aheadHeldListings + size_t(aheadInFlight) < maxListings
               && aheadHeldEntries < config.readAheadEntries) {
            AheadCandidate c;
            if (!nextAheadCandidate(c))
                break;
            if (aheadReads.contains(c.path))
                continue;
            QString fsType;
            if (pseudoDevice(c.device, c.parentDevice, &fsType))
                continue; // its task says so, and does not descend
            auto read = std::make_shared<AheadRead>();
            read->device = c.device;
            aheadReads.insert(c.path, read);
            ++aheadInFlight;
            toRead.emplace_back(std::move(c), std::move(read));
        }
    }
    // The first one next on this thread (pumpAhead runs inside the walk's
    // jobs), unless the job has its follow-up already; the rest go to the pool.
    bool first = true;
    for (auto &[c, read] : toRead) {
        readAhead(std::move(c), std::move(read), first);
        first = false;
    }
}

void Walk::readAhead(AheadCandidate c, std::shared_ptr<AheadRead> read, bool next)
{
    // The jobs hold the walk weakly: a read nobody waits for may end after the
    // walk has.
    std::weak_ptr<Walk> weak = weak_from_this();
    std::shared_ptr<DirectoryReader> reader = config.reader;
    QByteArray path = c.path;
    auto work = [weak, reader, path, read](ScanWorkerPool::TimedRun &run) {
        FolderRead r = readFolder(*reader, path);
        if (!run.finish())
            return; // lost: the loser callback tells
        const std::shared_ptr<Walk> w = weak.lock();
        if (!w)
            return;
        read->outcome = r.failed ? AheadRead::Failed : AheadRead::Listed;
        read->entries = std::move(r.entries);
        read->failure = std::move(r.failure);
        w->aheadDone(path, read);
    };
    auto lost = [weak, path, read](ScanWorkerPool::LostReason reason) {
        const std::shared_ptr<Walk> w = weak.lock();
        if (!w)
            return;
        read->outcome = AheadRead::Lost;
        read->lostReason = reason;
        w->aheadDone(path, read);
    };
    if (next)
        pool->postTimedNext(config.readTimeLimit, std::move(work), std::move(lost));
    else
        pool->postTimed(config.readTimeLimit, std::move(work), std::move(lost));
}

void Walk::aheadDone(const QByteArray &path, const std::shared_ptr<AheadRead> &read)
{
    FolderTask *waiter = nullptr;
    AheadRead outcome;
    {
        std::lock_guard lock(aheadMutex);
        --aheadInFlight;
        read->done = true;
        if (read->outcome == AheadRead::Listed && !*read->taken && !cancelled.load(std::memory_order_relaxed)) {
            // Its first subfolders are read ahead next, before other folders:
            // chains of narrow folders are read down as fast as workers allow.
            // (A wide one queues the rest itself once its task lists it.)
            std::vector<AheadCandidate> below;
            for (const DirEntry &e : read->entries) {
                if (!e.isDirectory || e.isSymlink || e.isPackage)
                    continue;
                below.push_back(AheadCandidate{joinPath(path, NativeFileName::toBytes(e.name)), e.device,
                                               read->device, read->taken});
                if (below.size() >= size_t(std::max(config.readAheadMinSubfolders, 1)))
                    break;
            }
            for (auto it = below.rbegin(); it != below.rend(); ++it)
                aheadBelow.push_front(std::move(*it));
        }
        if (read->waiter) {
            waiter = std::exchange(read->waiter, nullptr);
            outcome = std::move(*read);
            *outcome.taken = true;
            aheadReads.remove(path);
        } else if (read->dropped || cancelled.load(std::memory_order_relaxed)) {
            aheadReads.remove(path);
        } else {
            ++aheadHeldListings;
            aheadHeldEntries += read->entries.size();
            if (config.stats) {
                Stats &st = *config.stats;
                int64_t held = st.mostListingsHeldAhead.load(std::memory_order_relaxed);
                while (int64_t(aheadHeldListings) > held
                       && !st.mostListingsHeldAhead.compare_exchange_weak(held, int64_t(aheadHeldListings))) {
                }
                st.listingsReadAhead.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
    if (waiter)
        deliver(waiter, outcome);
    pumpAhead();
}

Walk::Ahead Walk::takeAhead(FolderTask *t, AheadRead &out)
{
    std::lock_guard lock(aheadMutex);
    const auto it = aheadReads.constFind(t->path);
    if (it == aheadReads.constEnd())
        return Ahead::None;
    const std::shared_ptr<AheadRead> read = *it;
    if (!read->done) {
        read->waiter = t;
        return Ahead::Waiting;
    }
    --aheadHeldListings;
    aheadHeldEntries -= read->entries.size();
    out = std::move(*read);
    *out.taken = true;
    aheadReads.erase(it);
    return Ahead::Taken;
}

void Walk::dropAhead(FolderTask *t)
{
    bool freed = false;
    {
        std::lock_guard lock(aheadMutex);
        const auto it = aheadReads.constFind(t->path);
        if (it == aheadReads.constEnd())
            return;
        const std::shared_ptr<AheadRead> read = *it;
        *read->taken = true;
        if (!read->done) {
            read->dropped = true;
            return;
        }
        --aheadHeldListings;
        aheadHeldEntries -= read->entries.size();
        aheadReads.erase(it);
        freed = true;
    }
    if (freed)
        pumpAhead();
}

void Walk::dropAllAhead()
{
    // A cancelled scan reads nothing more ahead and lets go of what it holds;
    // reads still under way are dropped when they end (a task waiting for one
    // still gets its outcome).
    QHash<QByteArray, std::shared_ptr<AheadRead>> doomed;
    {
        std::lock_guard lock(aheadMutex);
        for (auto it = aheadReads.begin(); it != aheadReads.end();) {
            if ((*it)->done) {
                doomed.insert(it.key(), *it);
                it = aheadReads.erase(it);
            } else {
                (*it)->dropped = true;
                ++it;
            }
        }
        aheadHeldListings = 0;
        aheadHeldEntries = 0;
        aheadBelow.clear();
        for (FolderTask *f : aheadOpen)
            f->aheadOpen = false;
        aheadOpen.clear();
    }
}

void Walk::deliver(FolderTask *t, AheadRead &read)
{
    switch (read.outcome) {
    case AheadRead::Listed:
        onListed(t, std::move(read.entries));
        break;
    case AheadRead::Failed:
        onReadFailed(t, read.failure);
        break;
    case AheadRead::Lost:
        onLost(t, read.lostReason);
        break;
    }
}

void Walk::startPackage(FolderTask *t)
{
    const int64_t total = config.reader->packageTotalSize(t->path);
    counter.addBytes(total);
    t->finalSize = total;
    uint8_t expected = Pending;
    if (fresh && t->vis.compare_exchange_strong(expected, Busy, std::memory_order_acq_rel)) {
        t->node->setSize(total);
        t->vis.store(ListedHidden, std::memory_order_release);
    } else {
        push(Op{Op::Package, t, {}, total, 0});
    }
    complete(t);
}

void Walk::startChildren(FolderTask *t)
{
    std::vector<FolderTask *> toStart;
    bool nothing = false;
    {
        std::lock_guard lock(t->gate);
        while (t->running < config.concurrencyLimit && t->nextChild < t->children.size()) {
            toStart.push_back(t->children[t->nextChild++].get());
            ++t->running;
        }
        nothing = t->children.empty();
    }
    if (nothing) {
        complete(t);
        return;
    }
    // The first child runs next on this thread; once it is handed on, the walk
    // may finish at any moment, so nothing of it is touched afterwards.
    ScanWorkerPool *p = pool.get();
    for (size_t i = 1; i < toStart.size(); ++i) {
        FolderTask *child = toStart[i];
        p->post([this, child] { child->isPackage ? startPackage(child) : start(child); });
    }
    FolderTask *first = toStart.front();
    p->postNext([this, first] { first->isPackage ? startPackage(first) : start(first); });
}

void Walk::finishTask(FolderTask *t)
{
    if (t->aheadOpen) {
        std::lock_guard lock(aheadMutex);
        if (t->aheadOpen) {
            aheadOpen.erase(t->aheadAt);
            t->aheadOpen = false;
        }
    }
    if (fresh && !t->isPackage) {
        if (t->listed) {
            // Sizes of the children: files as listed, folders as their own
            // subtrees came out (all of them are done by now).
            std::vector<int64_t> sizes = std::move(t->kidSizes);
            const size_t n = sizes.size();
            for (const auto &c : t->children)
                sizes[c->kidIndex] = c->finalSize;
            int64_t total = 0;
            for (int64_t s : sizes)
                total = saturatingAdd(total, s);
            t->finalSize = total;
            // The listing is in name order, so a stable sort by size alone
            // gives the order "larger first, then by name".
            std::vector<uint32_t> order(n);
            for (uint32_t i = 0; i < n; ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t a, uint32_t b) { return sizes[a] > sizes[b]; });
            bool changed = false;
            for (uint32_t i = 0; i < n && !changed; ++i)
                changed = order[i] != i;
            if (changed)
                t->order = std::move(order);
        } else {
            t->finalSize = 0;
        }
        // A folder nothing else can reach yet gets its finishing steps here (all
        // of its subfolders, equally out of reach, got theirs before it), and
        // its subfolders' tasks go: nothing will look at them again. The others
        // are left to the main thread at the end.
        for (uint8_t hidden : {uint8_t(ListedHidden), uint8_t(Pending)}) {
            uint8_t expected = hidden;
            if (t->vis.compare_exchange_strong(expected, Busy, std::memory_order_acq_rel)) {
                applyOrderAndSize(*t);
                t->node->rebalanceChildren();
                t->children.clear();
                t->finished = true;
                t->vis.store(hidden, std::memory_order_release);
                break;
            }
        }
    }
    // What the task held for its folder's walk is no longer needed (its
    // children have all ended); freed here, by a worker, rather than by the main
    // thread at the end.
    t->path = QByteArray();
    t->name = QByteArray();
    t->canonical = QByteArray();
    t->nodePath = QString();
    // Only what the main thread still has to finish (a package's size is set
    // when it is measured).
    if (!t->finished && !t->isPackage) {
        std::lock_guard lock(completedMutex);
        completed.push_back(t);
    }
    // The post-children flush only matters for a folder the main thread can
    // reach, and only when the throttle would let it through.
    if (t->listed && !t->isPackage && config.partialStructure && t->vis.load(std::memory_order_acquire) >= VisiblePending
        && now() >= nextFlushAllowedAt.load(std::memory_order_relaxed))
        push(Op{Op::PostChildren, t, {}, 0, 0});
}

void Walk::complete(FolderTask *t)
{
    // Upwards, folder after folder, as long as each one is done.
    while (t) {
        finishTask(t);
        FolderTask *p = t->parent;
        if (!p) {
            // The last thing this walk's workers do.
            push(Op{Op::Finish, nullptr, {}, 0, 0}, true);
            return;
        }
        FolderTask *next = nullptr;
        bool parentDone = false;
        {
            std::lock_guard lock(p->gate);
            --p->running;
            if (p->nextChild < p->children.size()) {
                next = p->children[p->nextChild++].get();
                ++p->running;
            } else if (p->running == 0) {
                parentDone = true;
            }
        }
        if (next)
            pool->postNext([this, next] { next->isPackage ? startPackage(next) : start(next); });
        t = parentDone ? p : nullptr;
    }
}

// --- Main thread ------------------------------------------------------------------

// Runs `work` on the main thread once the timers already due have run. A slice
// that queued its follow-up as a posted event would run again before them, so
// a chain of slices would hold up every timer of the application.
void afterPendingTimers(std::function<void()> work)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
}

// Awaitable: resumes on the main thread after the timers already due (the
// pause between two slices of the finishing steps).
struct NextSlice {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        afterPendingTimers([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

void Walk::push(Op op, bool urgentDrain)
{
    // Taken first: once the lock is released the main thread may finish the
    // walk and free it.
    std::weak_ptr<Walk> self = weak_from_this();
    bool post = false;
    {
        std::lock_guard lock(opsMutex);
        incoming.push_back(std::move(op));
        if (urgentDrain)
            urgent = true;
        // An urgent change wakes the main thread even when a wake is already on
        // its way: that one may be a timer waiting for the batch interval.
        if (!wakePending || urgentDrain) {
            wakePending = true;
            post = true;
        }
    }
    if (post) {
        postToMainThread([self] {
            if (auto w = self.lock())
                w->requestDrain();
        });
    }
}

void Walk::requestDrain()
{
    if (sliceActive) {
        drainRequested = true;
        return;
    }
    if (waitingForRelease)
        return; // the release drains
    armTimer();
}

void Walk::armTimer()
{
    bool now = false;
    {
        std::lock_guard lock(opsMutex);
        now = urgent;
    }
    // The walk's last change goes in at once, even while a timer waits for the
    // next batch: the scan's end must not wait for the batch interval.
    auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(nextDrainAllowed - SteadyClock::now());
    if (now || delay.count() <= 0) {
        drainSlice();
        return;
    }
    if (timerArmed)
        return;
    timerArmed = true;
    // Weak: a walk that has ended (its last change went in without waiting for
    // this timer) is not kept alive, with its threads, until the timer fires.
    std::weak_ptr<Walk> weak = weak_from_this();
    QTimer::singleShot(delay, QCoreApplication::instance(), [weak] {
        const std::shared_ptr<Walk> self = weak.lock();
        if (!self)
            return;
        self->timerArmed = false;
        if (!self->sliceActive)
            self->drainSlice();
    });
}


void Walk::drainSlice()
{
    const std::shared_ptr<Walk> keepAlive = shared_from_this();
    stepBegin();
    struct EndStep {
        Walk *w;
        ~EndStep() { w->stepEnd(); }
    } endStep{this};
    if (TreeHold::isHeld(*root)) {
        // Another thread reads the tree (a cache snapshot): the changes wait,
        // queued as they are, and go in once it is done.
        sliceActive = false;
        drainRequested = false;
        if (!waitingForRelease) {
            waitingForRelease = true;
            std::weak_ptr<Walk> weak = keepAlive;
            TreeHold::whenReleased(root, [weak] {
                if (auto w = weak.lock()) {
                    w->waitingForRelease = false;
                    w->requestDrain();
                }
            });
        }
        return;
    }
    sliceActive = true;
    const auto deadline = SteadyClock::now() + kSliceBudget;
    {
        std::lock_guard lock(opsMutex);
        for (Op &op : incoming)
            current.push_back(std::move(op));
        incoming.clear();
        wakePending = false;
        urgent = false;
    }
    while (!current.empty()) {
        if (!apply(current.front(), deadline))
            break; // cut: the rest of this op comes in the next slice
        // Its arrays were allocated on a worker: freeing them here would wait
        // for that worker's allocator lock, which a worker the system has
        // paused may hold for tens of milliseconds.
        if (current.front().kids.capacity() > 0)
            spent.arrays.push_back(std::move(current.front().kids));
        if (current.front().names.capacity() > 0)
            spent.names.push_back(std::move(current.front().names));
        current.pop_front();
        // A partial tree handed out may have started a read of the tree.
        if (SteadyClock::now() >= deadline || TreeHold::isHeld(*root))
            break;
    }
    freeSpent();
    if (!current.empty()) {
        afterPendingTimers([keepAlive] { keepAlive->drainSlice(); });
        return;
    }
    sliceActive = false;
    nextDrainAllowed = SteadyClock::now() + config.applyInterval;
    if (drainRequested) {
        drainRequested = false;
        armTimer();
    }
}

void Walk::freeSpent()
{
    if (spent.nodes.empty() && spent.names.empty() && spent.merges.empty() && spent.arrays.empty())
        return;
    auto doomed = std::make_shared<Spent>(std::move(spent));
    spent = Spent{};
    // On the shared pool, not the walk's: handing a job to the walk's busy
    // threads signals the condition they all wait on, and the main thread
    // would wait for whichever of them the system paused while holding it.
    postToThreadPool([doomed] { *doomed = Spent{}; });
}

bool Walk::checkSuperseded()
{
    if (superseded.load(std::memory_order_relaxed))
        return true;
    if (root->scanGeneration() != mark) {
        // A newer scan took this root over: change nothing more.
        superseded.store(true);
        return true;
    }
    return false;
}

void Walk::makeVisible(FolderTask *top)
{
    std::vector<FolderTask *> stack{top};
    while (!stack.empty()) {
        FolderTask *t = stack.back();
        stack.pop_back();
        for (;;) {
            uint8_t s = t->vis.load(std::memory_order_acquire);
            if (s == Pending) {
                if (t->vis.compare_exchange_weak(s, VisiblePending, std::memory_order_acq_rel))
                    break;
                continue;
            }
            if (s == Busy) {
                std::this_thread::yield(); // its worker is a few microseconds from done
                continue;
            }
            if (s == ListedHidden) {
                if (t->vis.compare_exchange_weak(s, VisibleListed, std::memory_order_acq_rel)) {
                    for (const auto &c : t->children)
                        stack.push_back(c.get());
                    break;
                }
                continue;
            }
            break; // already reachable
        }
    }
}

void Walk::refreshAggregatedSize(FileNode &node)
{
    if (!node.isDirectory() || isPackageNode(&node))
        return;
    int64_t sum = 0;
    for (const FileNodePtr &c : node.children())
        sum = saturatingAdd(sum, c->size());
    node.setSize(sum);
    node.rebalanceChildren();
}

void Walk::flush(FolderTask *t, FlushForm form, qsizetype childrenAfterMerge)
{
    if (!config.partialStructure)
        return;
    const double at = now();
    if (penaltySeconds + kFlushIntervalSeconds > at - lastFlushAt)
        return;
    lastFlushAt = at;
    penaltySeconds = 0;
    const auto started = SteadyClock::now();

    const FileNodePtr &node = t->node;
    if (form != FlushForm::Package)
        refreshAggregatedSize(*node);
    if (node != root) {
        for (FileNodePtr p = node->parent(); p; p = p->parent()) {
            refreshAggregatedSize(*p);
            if (p == root)
                break;
        }
    }
    config.partialStructure(root);

    const double took = now() - lastFlushAt;
    if (took > kHeavyFlushSeconds)
        penaltySeconds = took;
    nextFlushAllowedAt.store(lastFlushAt + penaltySeconds + kFlushIntervalSeconds, std::memory_order_relaxed);

    QString line;
    switch (form) {
    case FlushForm::Folder:
        line = QStringLiteral("flush dir=") + displayTail(t->tail) + QStringLiteral(" children=")
               + QString::number(childrenAfterMerge) + QStringLiteral(" rootChildren=");
        break;
    case FlushForm::Package:
        line = QStringLiteral("flush pkg=") + displayTail(t->tail) + QStringLiteral(" rootChildren=");
        break;
    case FlushForm::PostChildren:
        line = QStringLiteral("flush post-children dir=") + displayTail(t->tail) + QStringLiteral(" rootChildren=");
        break;
    }
    const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - started).count();
    line += QString::number(root->children().size()) + QLatin1Char(' ') + QString::number(ms, 'f', 1)
            + QStringLiteral("ms");
    MT_WALK_LOG(line);
}

bool Walk::mergeIntoExisting(Op &op, FileNode &node, SteadyClock::time_point deadline)
{
    if (!op.seeded) {
        op.seeded = std::make_unique<SeededMerge>();
        op.seeded->before = node.children().size();
        op.seeded->index.reserve(qsizetype(op.seeded->before));
    }
    SeededMerge &m = *op.seeded;
    // Each step below changes the tree in a state a view may see between two
    // slices: a folder some of whose children are the new ones.
    while (m.indexed < m.before) {
        const std::vector<FileNodePtr> &children = node.children();
        const size_t end = std::min(m.before, m.indexed + kAppendChunk);
        for (; m.indexed < end; ++m.indexed)
            m.index.insert(children[m.indexed]->name(), m.indexed); // a later child of the same name wins
        if (m.indexed < m.before && SteadyClock::now() >= deadline)
            return false;
    }
    size_t work = 0;
    while (op.done < op.kids.size()) {
        FileNodePtr &kid = op.kids[op.done];
        const QString name = op.done < op.names.size() ? op.names[op.done] : kid->name();
        const auto it = m.index.constFind(name);
        if (it == m.index.constEnd()) {
            node.appendChild(std::move(kid));
            ++work;
        } else {
            FileNodePtr old = node.children()[*it];
            if (old->isDirectory() && kid->isDirectory() && !old->children().empty()) {
                // The folder keeps what it held until its own read replaces it.
                std::vector<FileNodePtr> carried = old->children();
                for (const FileNodePtr &c : carried)
                    c->setParent(kid);
                work += carried.size();
                kid->setChildren(std::move(carried));
            }
            node.replaceChild(*it, std::move(kid));
            m.replaced.push_back(std::move(old));
            ++work;
        }
        ++op.done;
        if (work >= kAppendChunk) {
            work = 0;
            if (op.done < op.kids.size() && SteadyClock::now() >= deadline)
                return false;
        }
    }
    // Freed after the slice by a worker: the replaced children and the names
    // (made on workers), and a big folder's index, whose freeing takes tens of
    // milliseconds. A small index goes here, on the thread that made it: the
    // main thread's own allocator is not then made to wait for a worker
    // freeing into it.
    spent.nodes.insert(spent.nodes.end(), std::make_move_iterator(m.replaced.begin()),
                       std::make_move_iterator(m.replaced.end()));
    spent.names.push_back(std::move(op.names));
    if (m.before >= kAppendChunk)
        spent.merges.push_back(std::move(op.seeded));
    op.seeded.reset();
    return true;
}

bool Walk::apply(Op &op, SteadyClock::time_point deadline)
{
    if (op.kind == Op::Finish) {
        // Resumed from the event loop, not from inside this slice.
        if (auto h = std::exchange(continuation, nullptr))
            postToMainThread([h] { h.resume(); });
        return true;
    }
    if (checkSuperseded())
        return true;
    FolderTask *t = op.task;
    switch (op.kind) {
    case Op::Reveal:
        makeVisible(t);
        flush(t, FlushForm::Folder, qsizetype(t->node->children().size()));
        return true;
    case Op::Merge: {
        FileNode &node = *t->node;
        if (op.mode == Op::Mode::Undecided) {
            // First: no worker may still fill in a folder once the main thread
            // can reach it.
            for (const auto &c : t->children)
                makeVisible(c.get());
            op.mode = fresh || node.children().empty() ? Op::Mode::Append : Op::Mode::Seeded;
        }
        if (op.mode == Op::Mode::Append) {
            if (op.done == 0 && op.kids.size() <= kAppendChunk) {
                node.setChildren(std::move(op.kids));
            } else {
                // A big folder goes in over several slices.
                while (op.done < op.kids.size()) {
                    const size_t end = std::min(op.kids.size(), op.done + kAppendChunk);
                    for (; op.done < end; ++op.done)
                        node.appendChild(std::move(op.kids[op.done]));
                    if (op.done < op.kids.size() && SteadyClock::now() >= deadline)
                        return false;
                }
            }
        } else if (!mergeIntoExisting(op, node, deadline)) {
            return false; // cut: the rest comes in the next slice
        }
        node.setScanGeneration(mark);
        flush(t, FlushForm::Folder, qsizetype(node.children().size()));
        return true;
    }
    case Op::PostChildren:
        flush(t, FlushForm::PostChildren);
        return true;
    case Op::Package:
        t->node->setSize(op.size);
        flush(t, FlushForm::Package);
        return true;
    case Op::Finish:
        break;
    }
    return true;
}

// --- Finishing -----------------------------------------------------------------------

// Resumes the awaiting coroutine once the walk's last change is on the main thread.
struct WalkDone {
    Walk *walk;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        walk->continuation = h;
        FolderTask *root = walk->rootTask.get();
        Walk *w = walk;
        walk->pool->post([w, root] { w->start(root); });
    }
    void await_resume() const noexcept {}
};

// Works out a rescan's finishing plans on a worker and resumes on the main
// thread. Holds nothing but plain pointers: the job must keep nothing alive
// once the coroutine has resumed.
struct PlanOnPool {
    Walk *walk;
    std::vector<FinishPlan> *plans;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

// The sort of the finished tree, as FileNode::sortImmediateChildren orders:
// larger size first, equal sizes by name, names that compare the same in their
// previous order.
std::vector<uint32_t> sortForFinish(std::vector<FileNodePtr> &children, const std::vector<int64_t> &sizes)
{
    const size_t n = children.size();
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return sizes[a] > sizes[b]; });
    std::vector<QString> names;
    std::vector<uint32_t> run;
    for (size_t s = 0; s < n;) {
        size_t e = s + 1;
        while (e < n && sizes[order[e]] == sizes[order[s]])
            ++e;
        if (e - s > 1) {
            names.clear();
            run.resize(e - s);
            for (size_t k = s; k < e; ++k) {
                names.push_back(children[order[k]]->name());
                run[k - s] = uint32_t(k - s);
            }
            LocalNameOrder::stableSortByName(names, run);
            std::vector<uint32_t> reordered(e - s);
            for (size_t k = 0; k < run.size(); ++k)
                reordered[k] = order[s + run[k]];
            std::copy(reordered.begin(), reordered.end(), order.begin() + qsizetype(s));
        }
        s = e;
    }
    std::vector<FileNodePtr> sorted;
    sorted.reserve(n);
    for (uint32_t i : order)
        sorted.push_back(children[i]);
    children = std::move(sorted);
    return order;
}

// The finishing steps of a rescan (a seed tree with stale nodes), worked out
// without changing the tree: prune, relink, sizes, sort, for every folder
// below `top`, children before parents. Reads only; safe on a worker while
// nothing changes the tree.
void planSubtree(const FileNodePtr &top, int mark, Walk &walk, std::vector<FinishPlan> &out)
{
    struct Frame {
        FileNodePtr node;
        std::vector<FileNodePtr> kept;
        size_t next = 0;
        std::vector<int64_t> sizes;
    };
    std::vector<Frame> stack;
    std::unordered_map<const FileNode *, int64_t> folderSize;
    auto open = [&](const FileNodePtr &node) {
        Frame f;
        f.node = node;
        for (const FileNodePtr &c : node->children()) {
            if (c->scanGeneration() == mark)
                f.kept.push_back(c);
        }
        stack.push_back(std::move(f));
    };
    open(top);
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next < f.kept.size()) {
            const FileNodePtr c = f.kept[f.next++];
            if (c->isDirectory() && !walk.isPackageNode(c.get()))
                open(c); // `f` is not used after this
            continue;
        }
        FinishPlan plan;
        plan.node = f.node;
        f.sizes.resize(f.kept.size());
        int64_t total = 0;
        for (size_t i = 0; i < f.kept.size(); ++i) {
            const FileNodePtr &c = f.kept[i];
            auto it = folderSize.find(c.get());
            f.sizes[i] = it != folderSize.end() ? it->second : c->size();
            total = saturatingAdd(total, f.sizes[i]);
            if (c->parent().get() != f.node.get())
                plan.relink.push_back(c);
        }
        for (const FileNodePtr &c : f.kept)
            folderSize.erase(c.get());
        const bool pruned = f.kept.size() != f.node->children().size();
        std::vector<uint32_t> order = sortForFinish(f.kept, f.sizes);
        plan.children = std::move(f.kept);
        if (pruned) {
            plan.setChildren = true;
        } else {
            bool moved = false;
            for (uint32_t i = 0; i < order.size() && !moved; ++i)
                moved = order[i] != i;
            if (moved)
                plan.order = std::move(order);
        }
        plan.size = total;
        folderSize[f.node.get()] = total;
        out.push_back(std::move(plan));
        stack.pop_back();
    }
}

// The finishing steps for one folder of a fresh walk: its children in their
// final order (only when it differs from the listing's), its size, the
// children's shares. Its children's tasks (applied before it) go to
// `graveyard`, to be freed by a worker.
void applyFinished(FolderTask &t, std::vector<std::unique_ptr<FolderTask>> &graveyard)
{
    for (auto &c : t.children)
        graveyard.push_back(std::move(c));
    t.children.clear();
    if (t.isPackage || t.finished)
        return; // a package's size is its content total, already set
    applyOrderAndSize(t);
    // The shares follow (see rebalanceSome), so that a folder of a great many
    // children does not hold the main thread through both steps at once.
}

// The children's shares of `node`, as FileNode::rebalanceChildren sets them,
// from child `from` on and for at most `count` children; returns where it
// stopped (the number of children when done).
size_t rebalanceSome(FileNode &node, size_t from, size_t count)
{
    const auto &kids = node.children();
    if (node.size() < 1)
        return kids.size();
    const double total = double(node.size());
    const size_t end = std::min(kids.size(), from + count);
    for (size_t i = from; i < end; ++i)
        kids[i]->setFractionOfParent(double(kids[i]->size()) / total);
    return end;
}

// Hands finished tasks to the workers to be freed, in small batches.
void bury(ScanWorkerPool &pool, std::vector<std::unique_ptr<FolderTask>> &graveyard)
{
    constexpr size_t kBatch = 512;
    while (!graveyard.empty()) {
        const size_t n = std::min(kBatch, graveyard.size());
        auto batch = std::make_shared<std::vector<std::unique_ptr<FolderTask>>>();
        batch->reserve(n);
        for (size_t i = graveyard.size() - n; i < graveyard.size(); ++i)
            batch->push_back(std::move(graveyard[i]));
        graveyard.resize(graveyard.size() - n);
        pool.post([batch] { batch->clear(); });
    }
}

// A rescan's finishing steps for one folder, but for the children's shares
// (rebalanceSome, which a big folder gets over several slices). Children that
// are pruned go to `graveyard`, to be freed by a worker.
void applyPlan(FinishPlan &p, std::vector<FileNodePtr> &graveyard)
{
    for (const FileNodePtr &ch : p.relink)
        ch->setParent(p.node);
    if (p.setChildren) {
        const std::vector<FileNodePtr> &before = p.node->children();
        graveyard.insert(graveyard.end(), before.begin(), before.end());
        p.node->setChildren(std::move(p.children));
    } else if (!p.order.empty() && p.order.size() == p.node->children().size()) {
        p.node->reorderChildren(p.order);
    }
    p.children = {};
    p.order = {};
    if (p.node->size() != p.size)
        p.node->setSize(p.size);
}

void PlanOnPool::await_suspend(std::coroutine_handle<> h) const
{
    Walk *w = walk;
    std::vector<FinishPlan> *out = plans;
    w->pool->post([w, out, h] {
        planSubtree(w->root, w->mark, *w, *out);
        postToMainThread([h] { h.resume(); });
    });
}

QCoro::Task<bool> Walk::nextSlice()
{
    stepEnd();
    co_await NextSlice{};
    co_await TreeHold::untilReleased(root);
    stepBegin();
    sliceEnd = SteadyClock::now() + kSliceBudget;
    co_return checkSuperseded();
}

// The calling thread's processor time, which a busy machine's waits for a
// processor do not inflate.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

void Walk::stepBegin()
{
    if (config.stats)
        stepStartedMs = threadCpuMs();
}

void Walk::stepEnd()
{
    if (!config.stats || stepStartedMs < 0)
        return;
    const auto ns = int64_t((threadCpuMs() - stepStartedMs) * 1e6);
    stepStartedMs = -1;
    Stats &st = *config.stats;
    st.mainCpuNs.fetch_add(ns, std::memory_order_relaxed);
    int64_t longest = st.longestMainStepNs.load(std::memory_order_relaxed);
    while (ns > longest && !st.longestMainStepNs.compare_exchange_weak(longest, ns)) {
    }
}

} // namespace

QCoro::Task<FileNodePtr> run(Config config, CancellationToken token)
{
    if (!isMainThread())
        co_await resumeOnMainThread();

    auto walk = std::make_shared<Walk>(std::move(config));
    walk->stepBegin();
    Config &c = walk->config;
    int threads = c.threadCount;
    if (threads <= 0)
        threads = std::clamp(int(std::thread::hardware_concurrency()) * 2, 8, 64);
    walk->pool = std::make_unique<ScanWorkerPool>(threads);
    // Big folders are read and turned into nodes by several of the walk's
    // threads. A helper stuck in a hung call is replaced like a stuck read; one
    // that has not started when the folder is done does nothing.
    {
        ScanWorkerPool *pool = walk->pool.get();
        const std::chrono::milliseconds limit = c.readTimeLimit;
        walk->helperRunner = [pool, limit](std::function<void()> job) {
            pool->postTimed(
                limit,
                [job](ScanWorkerPool::TimedRun &run) {
                    job();
                    run.finish();
                },
                [](ScanWorkerPool::LostReason) {});
        };
        walk->helperCount = threads - 1;
        // Half the threads at most: a slow disk keeps reads ahead waiting as
        // long as any, and the walk's own reads need threads too.
        if (c.readAheadInFlight < 0)
            c.readAheadInFlight = std::max(1, threads / 2);
    }
    if (!c.reader) {
        auto reader = std::make_shared<PosixDirectoryReader>();
        reader->setHelpers(walk->helperRunner, walk->helperCount);
        c.reader = std::move(reader);
    }

    // The root: the seed when it is the same folder, else a new node. A seed
    // that another thread reads now (a cache snapshot, or an older walk of it
    // working out its last pass) is changed only once that read is done.
    const int rootMark = walk->mark;
    if (c.seedRoot && c.seedRoot->isDirectory() && c.seedRoot->path() == c.scanPath) {
        walk->stepEnd();
        co_await TreeHold::untilReleased(c.seedRoot);
        walk->stepBegin();
        walk->root = c.seedRoot;
        // The root's mark first: it claims the tree, and an older walk of it
        // changes nothing from now on.
        walk->root->setScanGeneration(rootMark);
        walk->fresh = false;
        // The other marks go back to 0 on a worker while the folders are being
        // read: a million nodes are no work for the main thread. The tree is
        // held meanwhile, so the walk's own changes (and any other walk's) wait
        // for it; only walks read marks, and none reads them under a hold of
        // its own now (an older one is past its last pass, or has stopped).
        auto clearing = std::make_shared<TreeHold>(walk->root);
        walk->pool->post([tree = walk->root, clearing] {
            std::vector<FileNode *> stack; // iteratively: a tree may be deep
            for (const FileNodePtr &ch : tree->children())
                stack.push_back(ch.get());
            while (!stack.empty()) {
                FileNode *n = stack.back();
                stack.pop_back();
                n->setScanGeneration(0);
                for (const FileNodePtr &ch : n->children())
                    stack.push_back(ch.get());
            }
            postToMainThread([clearing] { clearing->release(); });
        });
    } else {
        walk->root = FileNode::create(c.rootName, c.scanPath, true, 0, std::nullopt, std::nullopt, std::nullopt, {});
        walk->root->setScanGeneration(rootMark);
        walk->fresh = true;
    }
    c.seedRoot.reset();

    auto rootTask = std::make_unique<FolderTask>();
    rootTask->node = walk->root;
    rootTask->nodePath = c.scanPath;
    const QString rootTail = c.scanPath == QLatin1String("/")
                                 ? QString()
                                 : (c.scanPath.startsWith(QLatin1Char('/')) ? c.scanPath.mid(1) : c.scanPath);
    rootTask->tail = rootTail;
    // The folder's location: the tail with one "/" in front unless it has one.
    rootTask->path = rootTail.startsWith(QLatin1Char('/')) ? NativeFileName::toBytes(rootTail)
                                                           : QByteArray("/") + NativeFileName::toBytes(rootTail);
    rootTask->vis.store(walk->fresh ? Pending : VisiblePending);
    walk->rootTask = std::move(rootTask);

    std::weak_ptr<Walk> weak = walk;
    CancellationRegistration registration = token.onCancel([weak] {
        if (auto w = weak.lock()) {
            w->cancelled.store(true);
            w->dropAllAhead();
            w->pool->cancelAll();
        }
    });

    walk->stepEnd();
    co_await WalkDone{walk.get()};
    walk->stepBegin();
    registration.reset();

    // The finishing steps change the tree in slices; before each one the walk
    // waits until nobody reads the tree elsewhere, then checks that no newer
    // walk has taken it over, and changes it without waiting in between.
    const WalkCounter::Counts totals = walk->counter.counts();
    if (!co_await walk->nextSlice()) {
        if (walk->fresh) {
            // The heavy part came out of the walk itself: each folder's final
            // size and order were worked out when its subtree was done. Applied
            // children first, slice by slice; each folder's tasks are freed as
            // soon as it is applied.
            std::vector<FolderTask *> &done = walk->completed;
            std::vector<std::unique_ptr<FolderTask>> graveyard;
            bool stopped = false;
            for (size_t i = 0; i < done.size() && !stopped; ++i) {
                if (walk->sliceIsOver()) {
                    bury(*walk->pool, graveyard);
                    if ((stopped = co_await walk->nextSlice()))
                        break;
                }
                FolderTask &t = *done[i];
                const bool done = t.isPackage || t.finished;
                applyFinished(t, graveyard);
                if (done)
                    continue;
                for (size_t k = 0; (k = rebalanceSome(*t.node, k, kRebalanceChunk)) < t.node->children().size();) {
                    if (walk->sliceIsOver() && (stopped = co_await walk->nextSlice()))
                        break;
                }
            }
            bury(*walk->pool, graveyard);
        } else {
            // A rescan: worked out on a worker, then applied slice by slice.
            // The seed is a tree others see, and a newer walk may be given it
            // at any moment (a cancel, then a rescan at once): it is read on
            // the worker under a hold, so that such a walk waits to change it
            // until the read is done, and after the read this walk looks again
            // whether it has been taken over.
            std::vector<FinishPlan> plans;
            {
                TreeHold reading(walk->root);
                walk->stepEnd();
                co_await PlanOnPool{walk.get(), &plans};
                walk->stepBegin();
            }
            bool stopped = co_await walk->nextSlice();
            std::vector<FileNodePtr> graveyard;
            for (size_t i = 0; i < plans.size() && !stopped; ++i) {
                if (walk->sliceIsOver() && (stopped = co_await walk->nextSlice()))
                    break;
                FinishPlan &p = plans[i];
                applyPlan(p, graveyard);
                for (size_t k = 0; (k = rebalanceSome(*p.node, k, kRebalanceChunk)) < p.node->children().size();) {
                    if (walk->sliceIsOver() && (stopped = co_await walk->nextSlice()))
                        break;
                }
            }
            // The plans and what they pruned go on a worker: a big tree's take
            // a while to free.
            auto doomed = std::make_shared<std::pair<std::vector<FinishPlan>, std::vector<FileNodePtr>>>(
                std::move(plans), std::move(graveyard));
            walk->pool->post([doomed] {
                doomed->first.clear();
                doomed->second.clear();
            });
        }
        if (!walk->superseded.load())
            walk->root->setParent(nullptr);
    }

    if (walk->config.progress)
        walk->config.progress(ScanProgress{ScanStage::complete(), totals.fileCount, totals.folderCount, totals.bytes});
    walk->stepEnd();
    FileNodePtr result = walk->root;
    co_return result;
}

} // namespace mt::LocalScanWalk
