#include "cache/CacheV2.h"

#include "cache/plist/BinaryPlistWriter.h"
#include "platform/HelperThreads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

#include <QThread>

namespace mt {

namespace {

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
// Lone surrogates that carry an undecodable byte of a file name; they are kept.
bool isEscapedByte(char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }

// The text as the property list can hold it. Names read from a cloud listing can
// contain a lone surrogate that is no escaped file-name byte; a property list
// cannot carry it, and one such name must not cost the whole cache. Such units
// become U+FFFD in the cached copy. Returns the view unchanged when nothing needs
// replacing (the usual case), else a view of `scratch`.
QStringView storableText(QStringView text, QString& scratch)
{
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    // The usual case, no surrogate at all, in one pass without branches.
    bool anySurrogate = false;
    for (qsizetype i = 0; i < n; ++i)
        anySurrogate |= char16_t(units[i] - 0xD800) < 0x800;
    if (!anySurrogate)
        return text;

    // Rare: a copy with every unpaired surrogate that is no escaped byte replaced.
    scratch = text.toString();
    char16_t* out = reinterpret_cast<char16_t*>(scratch.data());
    bool replaced = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = out[i];
        if (u < 0xD800 || u > 0xDFFF)
            continue;
        if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(out[i + 1])) {
            ++i;   // a pair
            continue;
        }
        if (!isHighSurrogate(u) && isEscapedByte(u))
            continue;
        out[i] = 0xFFFD;
        replaced = true;
    }
    if (!replaced)
        return text;
    return scratch;
}

BinaryPlistWriter::Ref addText(BinaryPlistWriter& w, QStringView text, QString& scratch)
{
    return w.addString(storableText(text, scratch));
}

} // namespace

std::optional<QByteArray> CacheV2::encode(const CacheSnapshot& snap)
{
    const size_t n = snap.names.size();
    if (snap.parents.size() != n || snap.isDirs.size() != n || snap.sizes.size() != n
        || snap.modTimes.size() != n || snap.pids.size() != n || snap.mimes.size() != n)
        return std::nullopt;

    BinaryPlistWriter w;
    QString scratch;
    using Ref = BinaryPlistWriter::Ref;

    const Ref version = w.addInteger(kVersion);
    const Ref rootPath = addText(w, snap.rootPath, scratch);
    const Ref rootName = addText(w, snap.rootName, scratch);

    w.beginArray();
    for (QStringView name : snap.names)
        w.append(addText(w, name, scratch));
    const Ref names = w.endArray();

    w.beginArray();
    for (int32_t parent : snap.parents)
        w.append(w.addInteger(parent));
    const Ref parents = w.endArray();

    w.beginArray();
    for (uint8_t isDir : snap.isDirs)
        w.append(w.addBoolean(isDir != 0));
    const Ref isDirs = w.endArray();

    w.beginArray();
    for (int64_t size : snap.sizes)
        w.append(w.addInteger(size));
    const Ref sizes = w.endArray();

    w.beginArray();
    for (double time : snap.modTimes)
        w.append(w.addReal(time));
    const Ref modTimes = w.endArray();

    w.beginArray();
    for (QStringView pid : snap.pids)
        w.append(addText(w, pid, scratch));
    const Ref pids = w.endArray();

    w.beginArray();
    for (QStringView mime : snap.mimes)
        w.append(addText(w, mime, scratch));
    const Ref mimes = w.endArray();

    // Keys in field order, as the platform's encoder writes them.
    const std::array keys{w.addString(u"v"),  w.addString(u"rp"), w.addString(u"rn"),
                          w.addString(u"nm"), w.addString(u"pr"), w.addString(u"di"),
                          w.addString(u"sz"), w.addString(u"mt"), w.addString(u"pi"),
                          w.addString(u"mi")};
    const std::array values{version, rootPath, rootName, names, parents,
                            isDirs,  sizes,    modTimes, pids,  mimes};
    return w.finish(w.addDict(keys, values));
}

std::optional<CacheV2> CacheV2::decode(QByteArray plist)
{
    const qsizetype plistBytes = plist.size();
    std::optional<BinaryPlistReader> reader = BinaryPlistReader::open(std::move(plist));
    if (!reader)
        return std::nullopt;
    const quint64 top = reader->topObject();
    if (reader->type(top) != PlistValue::Type::Dict)
        return std::nullopt;

    CacheV2 record;
    auto value = [&](QStringView key) { return reader->dictValue(top, key); };
    auto array = [&](QStringView key, PlistRefs& out) {
        const std::optional<quint64> object = value(key);
        std::optional<PlistRefs> refs = object ? reader->arrayElements(*object) : std::nullopt;
        if (refs)
            out = *refs;
        return refs.has_value();
    };

    const std::optional<quint64> v = value(u"v");
    const std::optional<qint64> version = v ? reader->integer(*v) : std::nullopt;
    const std::optional<quint64> rp = value(u"rp");
    std::optional<QString> rootPath = rp ? reader->string(*rp) : std::nullopt;
    const std::optional<quint64> rn = value(u"rn");
    std::optional<QString> rootName = rn ? reader->string(*rn) : std::nullopt;
    if (!version || !rootPath || !rootName)
        return std::nullopt;
    if (!array(u"nm", record.m_names) || !array(u"pr", record.m_parents)
        || !array(u"di", record.m_isDirs) || !array(u"sz", record.m_sizes)
        || !array(u"mt", record.m_modTimes) || !array(u"pi", record.m_pids)
        || !array(u"mi", record.m_mimes))
        return std::nullopt;

    record.m_plistBytes = plistBytes;
    record.m_version = *version;
    record.m_rootPath = std::move(*rootPath);
    record.m_rootName = std::move(*rootName);
    record.m_reader = std::move(reader);
    return record;
}

namespace {

// A large record is built by helper threads, one whole subtree (or a run of sibling
// subtrees) per task, so every node is made, attached and given its shared path on
// one thread; the calling thread makes the few folders above the tasks and attaches
// each task's top nodes in entry order. Records in another order than depth-first
// pre-order (readable, but never written so) and small ones are built in one pass.
constexpr quint64 kParallelMinEntries = 32768;
constexpr quint64 kTaskEntries = 4096;
constexpr int kMaxBuildThreads = 8;

enum EntryFlag : quint8 { kHasChildren = 1, kInTree = 2 };

// The characters all joined paths may still take, shared by the threads. Each
// thread takes it in chunks, so the shared counter is touched rarely.
class PathBudget
{
public:
    explicit PathBudget(qint64 chars) : m_left(chars) {}
    bool take(qint64 chars) { return m_left.fetch_sub(chars, std::memory_order_relaxed) >= chars; }
    void giveBack(qint64 chars) { m_left.fetch_add(chars, std::memory_order_relaxed); }

private:
    std::atomic<qint64> m_left;
};

class LocalBudget
{
public:
    explicit LocalBudget(PathBudget& shared) : m_shared(shared) {}
    ~LocalBudget() { m_shared.giveBack(m_held); }
    LocalBudget(const LocalBudget&) = delete;
    LocalBudget& operator=(const LocalBudget&) = delete;
    bool spend(qint64 chars)
    {
        if (chars > m_held) {
            const qint64 chunk = std::max<qint64>(chars - m_held, qint64(1) << 20);
            if (!m_shared.take(chunk))
                return false;
            m_held += chunk;
        }
        m_held -= chars;
        return true;
    }

private:
    PathBudget& m_shared;
    qint64 m_held = 0;
};

// The decoded value of the last object a column referred to: booleans and empty
// texts are shared objects in nearly every file, so most lookups end here.
template <typename T>
struct LastObject {
    quint64 object = PlistRefs::kNoObject;
    T value{};
};

QString joinPath(const QString& folder, const QString& name)
{
    if (folder == QLatin1String("/"))
        return QLatin1Char('/') + name;
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(QLatin1Char('/')).append(name);
    return path;
}

} // namespace

// What every builder thread shares: the record, what the first passes found, and
// the nodes made so far (each entry written by one thread only).
struct CacheV2::BuildState {
    const CacheV2& record;
    const std::vector<int32_t>& parents;
    const std::vector<quint8>& flags;
    const std::vector<QString>& folderPaths;
    PathBudget& budget;
    std::vector<FileNode*>& nodes;
};

// Reads entries and makes their nodes; one per thread.
class CacheV2::EntryBuilder
{
public:
    explicit EntryBuilder(const BuildState& state) : m_state(state), m_budget(state.budget) {}

    // Reads entry i (every entry is read: a wrong type anywhere makes the record
    // unreadable) and, when it belongs to the tree, makes its node into `out`
    // (else `out` stays null). False when the record is unreadable.
    bool make(quint64 i, FileNodePtr& out)
    {
        const CacheV2& rec = m_state.record;
        const BinaryPlistReader& r = *rec.m_reader;
        std::optional<QString> name = r.string(rec.m_names.at(i));
        const quint64 dirObject = rec.m_isDirs.at(i);
        if (dirObject != m_lastDir.object) {
            m_lastDir.object = dirObject;
            m_lastDir.value = r.boolean(dirObject);
        }
        const std::optional<qint64> size = r.integer(rec.m_sizes.at(i));
        const std::optional<double> time = r.real(rec.m_modTimes.at(i));
        std::optional<QString> pid = text(rec.m_pids.at(i), m_lastPid);
        std::optional<QString> mime = text(rec.m_mimes.at(i), m_lastMime);
        if (!name || !m_lastDir.value || !size || !time || !pid || !mime)
            return false;
        const quint8 flags = m_state.flags[i];
        if (!(flags & kInTree))
            return true;

        QString path;
        const int32_t p = m_state.parents[i];
        if (flags & kHasChildren) {
            path = m_state.folderPaths[i];   // made (and paid for) already
        } else if (p < 0) {
            path = rec.m_rootPath;
        } else {
            const QString& folder = m_state.folderPaths[size_t(p)];
            // Paid before the join, so no path is ever built past the budget.
            if (!m_budget.spend(folder.size() + 1 + name->size()))
                return false;
            path = joinPath(folder, *name);
        }
        std::optional<QDateTime> date;
        if (*time != 0)
            date = dateFromReferenceSeconds(*time);
        if (pid->isEmpty())
            pid.reset();
        if (mime->isEmpty())
            mime.reset();
        out = FileNode::create(std::move(*name), std::move(path), *m_lastDir.value, *size,
                               std::move(date), std::move(pid), std::move(mime), {});
        m_state.nodes[i] = out.get();
        return true;
    }

private:
    std::optional<QString> text(quint64 object, LastObject<std::optional<QString>>& last)
    {
        if (object != last.object) {
            last.object = object;
            last.value = m_state.record.m_reader->string(object);
        }
        return last.value;
    }

    const BuildState& m_state;
    LocalBudget m_budget;
    LastObject<std::optional<bool>> m_lastDir;
    LastObject<std::optional<QString>> m_lastPid, m_lastMime;
};

namespace {

// Entries [begin, end) built by one helper: whole subtrees whose top entries are
// children of `parent` (-1: the root's own task; outside the tree: only read).
struct BuildTask {
    quint64 begin;
    quint64 end;
    int32_t parent;
    std::vector<FileNodePtr> tops;
};

// One step of the calling thread, in entry order: make a folder above the tasks,
// or attach a finished task.
struct BuildStep {
    quint64 entry;   // the folder's entry, or the task's number
    bool isTask;
};

// Cuts a record in depth-first pre-order into tasks and the steps of the calling
// thread; false for a record in another order.
bool planTasks(const std::vector<int32_t>& parents, std::vector<BuildTask>& tasks,
                        std::vector<BuildStep>& steps)
{
    const quint64 n = parents.size();
    // Subtree sizes, then whether the entries are in depth-first pre-order (each
    // subtree one run of entries, children in order): only then is a subtree a
    // range a helper can build alone.
    std::vector<uint32_t> sizes(n, 1);
    for (quint64 i = n - 1; i > 0; --i) {
        if (parents[i] >= 0)
            sizes[size_t(parents[i])] += sizes[i];
    }
    {
        std::vector<uint32_t> nextChild(n, 0);   // 0: no child seen yet
        quint64 treeEnd = sizes[0];
        for (quint64 i = 1; i < n; ++i) {
            const int32_t p = parents[i];
            if (p < 0) {
                if (i != treeEnd)
                    return false;
                treeEnd = i + sizes[i];
                continue;
            }
            const quint64 expected = nextChild[size_t(p)] ? nextChild[size_t(p)] : quint64(p) + 1;
            if (i != expected)
                return false;
            nextChild[size_t(p)] = uint32_t(i + sizes[i]);
        }
    }

    // The tree: folders with more than kTaskEntries below them are made by the
    // calling thread; the rest is cut into runs of sibling subtrees.
    const quint64 treeEnd = sizes[0];
    quint64 i = 0;
    while (i < treeEnd) {
        if (sizes[i] > kTaskEntries) {
            steps.push_back(BuildStep{i, false});
            ++i;   // on to its first child
            continue;
        }
        const int32_t parent = parents[i];
        const quint64 begin = i;
        quint64 total = 0;
        while (i < treeEnd && parents[i] == parent && sizes[i] <= kTaskEntries
               && total + sizes[i] <= kTaskEntries) {
            total += sizes[i];
            i += sizes[i];
        }
        steps.push_back(BuildStep{tasks.size(), true});
        tasks.push_back(BuildTask{begin, i, parent, {}});
    }
    // Entries outside the tree are only read.
    for (quint64 begin = treeEnd; begin < n; begin += kTaskEntries) {
        steps.push_back(BuildStep{tasks.size(), true});
        tasks.push_back(BuildTask{begin, std::min(n, begin + kTaskEntries), INT32_MIN, {}});
    }
    return true;
}

} // namespace

// Runs the tasks on helper threads and tells the calling thread when each is done.
// Destruction stops the helpers and joins them, also when the build ends early.
// (Atomics with wait and notify rather than a lock and a condition: the thread
// sanitizer follows them, and the calling thread only ever waits for one task.)
class CacheV2::TaskRunner
{
public:
    TaskRunner(const BuildState& state, std::vector<BuildTask>& tasks, int threads)
        : m_state(state), m_tasks(tasks), m_done(tasks.size())
    {
        for (auto& done : m_done)
            done.store(0, std::memory_order_relaxed);
        m_threads.emplace(threads, [this] { work(); });
    }

    ~TaskRunner()
    {
        m_stop.store(true);
        m_threads.reset();   // joins; each helper stops before its next task
    }

    // The helpers running; 0 when the system would make none (the tasks would
    // then never run, and the caller builds the record on its own thread).
    int helpers() const { return m_threads->started(); }

    // True once task t is done; false when the build failed.
    bool waitFor(size_t t)
    {
        for (;;) {
            const uint32_t seen = m_events.load(std::memory_order_acquire);
            if (m_failed.load(std::memory_order_acquire))
                return false;
            if (m_done[t].load(std::memory_order_acquire))
                return true;
            m_events.wait(seen, std::memory_order_acquire);
        }
    }

private:
    void work()
    {
        try {
            EntryBuilder builder(m_state);
            for (;;) {
                if (m_stop.load() || m_failed.load())
                    return;
                const size_t t = m_next.fetch_add(1, std::memory_order_relaxed);
                if (t >= m_tasks.size())
                    return;
                const bool ok = run(builder, m_tasks[t]);
                if (ok)
                    m_done[t].store(1, std::memory_order_release);
                else
                    m_failed.store(true, std::memory_order_release);
                signal();
                if (!ok)
                    return;
            }
        } catch (const std::exception&) {
            // Out of memory: the record counts as unreadable.
            m_failed.store(true, std::memory_order_release);
            signal();
        }
    }

    void signal()
    {
        m_events.fetch_add(1, std::memory_order_release);
        m_events.notify_all();
    }

    bool run(EntryBuilder& builder, BuildTask& task)
    {
        for (quint64 i = task.begin; i < task.end; ++i) {
            FileNodePtr node;
            if (!builder.make(i, node))
                return false;
            if (!node)
                continue;
            const int32_t p = m_state.parents[i];
            if (p == task.parent)
                task.tops.push_back(std::move(node));
            else
                m_state.nodes[size_t(p)]->appendChild(std::move(node));   // made by this task
        }
        return true;
    }

    const BuildState& m_state;
    std::vector<BuildTask>& m_tasks;
    std::vector<std::atomic<uint8_t>> m_done;
    std::atomic<size_t> m_next{0};
    std::atomic<uint32_t> m_events{0};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_stop{false};
    std::optional<HelperThreads> m_threads;   // last: joined before the rest goes
};

FileNodePtr CacheV2::toFileNode(const std::function<void(double)>& onProgress) const
{
    try {
        return build(onProgress);
    } catch (const std::exception&) {
        return nullptr;   // out of memory: no tree
    }
}

FileNodePtr CacheV2::build(const std::function<void(double)>& onProgress) const
{
    const quint64 n = m_names.count();
    if (n == 0 || m_parents.count() != n || m_isDirs.count() != n || m_sizes.count() != n
        || m_modTimes.count() != n || m_pids.count() != n || m_mimes.count() != n)
        return nullptr;
    // Every entry takes at least one reference byte of the file, so n is bounded by
    // the input; still, parent indices cannot address more than this.
    if (n > quint64(kMaxCacheNodes))
        return nullptr;
    const BinaryPlistReader& r = *m_reader;

    // 1. The parents: a record whose parent links do not point back is refused
    // before anything is built. Also notes which entries have children (the only
    // ones whose path is needed again) and which belong to the tree: the root and
    // the entries below it; an entry with a negative parent other than the root,
    // and everything below it, is never attached, so it need not be built.
    std::vector<int32_t> parents(n);
    std::vector<quint8> flags(n, 0);
    LastObject<std::optional<qint64>> lastParent;
    for (quint64 i = 0; i < n; ++i) {
        const quint64 object = m_parents.at(i);
        if (object != lastParent.object) {
            lastParent.object = object;
            lastParent.value = r.integer(object);
        }
        const std::optional<qint64> p = lastParent.value;
        if (!p || *p < INT32_MIN || *p > INT32_MAX)
            return nullptr;
        if (*p >= 0 && quint64(*p) >= i)
            return nullptr;
        parents[i] = int32_t(*p);
        if (*p >= 0) {
            flags[size_t(*p)] |= kHasChildren;
            if (flags[size_t(*p)] & kInTree)
                flags[i] |= kInTree;
        } else if (i == 0) {
            flags[i] |= kInTree;
        }
    }

    // 2. The folders' paths, in order: each is its parent's path, "/" and its name.
    // Folders are few, and every other path is joined from one of these.
    PathBudget budget(std::max<qint64>(kMinPathBudget, kPathCharsPerByte * m_plistBytes));
    std::vector<QString> folderPaths(n);
    for (quint64 i = 0; i < n; ++i) {
        if ((flags[i] & (kHasChildren | kInTree)) != (kHasChildren | kInTree))
            continue;
        const int32_t p = parents[i];
        if (p < 0) {
            folderPaths[i] = m_rootPath;
            continue;
        }
        const std::optional<QString> name = r.string(m_names.at(i));
        if (!name)
            return nullptr;
        const QString& folder = folderPaths[size_t(p)];
        // Paid before the join, so no path is ever built past the budget.
        if (!budget.take(folder.size() + 1 + name->size()))
            return nullptr;
        folderPaths[i] = joinPath(folder, *name);
    }

    std::vector<FileNode*> nodes(n, nullptr);
    const BuildState state{*this, parents, flags, folderPaths, budget, nodes};
    const quint64 stride = n < 20 ? 1 : n / 20;
    quint64 reported = 0;   // progress is reported for entries below this
    auto reportUpTo = [&](quint64 end) {
        if (!onProgress)
            return;
        for (quint64 i = (reported + stride - 1) / stride * stride; i < end; i += stride)
            onProgress(double(i) / double(n));
        reported = std::max(reported, end);
    };
    FileNodePtr root;
    EntryBuilder builder(state);
    // Attaches a node made on this thread (or a task's top node) to its parent.
    auto attach = [&](quint64 i, FileNodePtr node) {
        if (i == 0)
            root = std::move(node);
        else
            nodes[size_t(parents[i])]->appendChild(std::move(node));
    };

    // 3a. Small records and records in another order: one pass, in entry order.
    auto buildInOrder = [&]() -> FileNodePtr {
        for (quint64 i = 0; i < n; ++i) {
            reportUpTo(i + 1);
            FileNodePtr node;
            if (!builder.make(i, node))
                return nullptr;
            if (node)
                attach(i, std::move(node));
        }
        return root;
    };
    const int helpers = std::clamp(QThread::idealThreadCount(), 1, kMaxBuildThreads);
    std::vector<BuildTask> tasks;
    std::vector<BuildStep> steps;
    if (n < kParallelMinEntries || helpers < 2 || !planTasks(parents, tasks, steps))
        return buildInOrder();

    // 3b. The tasks on helper threads; the folders above them and the attaching of
    // each task's top nodes here, in entry order. Without a single helper (the
    // system makes no thread now), the one pass of 3a.
    TaskRunner runner(state, tasks, helpers);
    if (runner.helpers() == 0)
        return buildInOrder();
    for (const BuildStep& step : steps) {
        if (!step.isTask) {
            FileNodePtr node;
            if (!builder.make(step.entry, node))
                return nullptr;
            if (node)
                attach(step.entry, std::move(node));
            reportUpTo(step.entry + 1);
            continue;
        }
        BuildTask& task = tasks[size_t(step.entry)];
        if (!runner.waitFor(size_t(step.entry)))
            return nullptr;
        for (FileNodePtr& top : task.tops) {
            if (task.parent < 0)
                root = std::move(top);
            else
                nodes[size_t(task.parent)]->appendChild(std::move(top));
        }
        task.tops = {};
        reportUpTo(task.end);
    }
    return root;
}

} // namespace mt
