#include "local/ScanWorkerPool.h"

#include "platform/Logging.h"

#include <QDebug>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace mt {

namespace {

enum Phase : int { Queued, Running, Finished, Lost };

using Clock = std::chrono::steady_clock;

} // namespace

struct ScanWorkerPool::Shared : std::enable_shared_from_this<Shared> {
    struct Worker {
        std::thread thread;
        bool stalled = false; // stuck in an overrun job; no longer counted
        bool exited = false;
        // The limited job this worker is running, for the watchdog and cancelAll.
        std::mutex slotMutex;
        std::shared_ptr<TimedRun::State> running;
        Clock::time_point startedAt{};
    };

    // --- Threads and plain jobs (guarded by mutex) ---
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::vector<std::unique_ptr<Worker>> workers;
    int target = 0;
    int active = 0;
    bool stopping = false;

    // --- Limited jobs ---
    // Each worker shows the limited job it runs in its slot; the watchdog looks
    // at the slots a few times a second, so starting and ending a job takes no
    // lock that all workers share.
    std::atomic<bool> cancelled{false};
    std::mutex watchdogMutex;
    std::condition_variable watchdogWake;
    bool watchdogStop = false; // guarded by watchdogMutex
    std::thread watchdog;

    std::vector<Worker *> workerList() const;

    void spawnLocked();
    void runWorker(Worker *self);
    void runWatchdog();
    void postJob(Job job);
    void markStalled(Worker *worker);
    void lose(const std::shared_ptr<TimedRun::State> &state, bool wasRunning, LostReason reason);
};

struct ScanWorkerPool::TimedRun::State {
    std::atomic<int> phase{Queued};
    Shared::Worker *worker = nullptr; // written before the job starts running
    Shared *pool = nullptr;
    std::chrono::milliseconds limit{0};
    std::function<void(TimedRun &)> work;
    std::function<void(LostReason)> lost;
};

namespace {

thread_local ScanWorkerPool::Job *tl_nextSlot = nullptr;
thread_local const void *tl_pool = nullptr;
thread_local void *tl_worker = nullptr;

void runGuarded(const ScanWorkerPool::Job &job)
{
    try {
        job();
    } catch (const std::exception &e) {
        qCWarning(lcScan) << "scan worker job failed:" << e.what();
    } catch (...) {
        qCWarning(lcScan) << "scan worker job failed with an unknown exception";
    }
}

} // namespace

void ScanWorkerPool::Shared::spawnLocked()
{
    auto worker = std::make_unique<Worker>();
    Worker *raw = worker.get();
    workers.push_back(std::move(worker));
    ++active;
    raw->thread = std::thread([self = shared_from_this(), raw] { self->runWorker(raw); });
}

namespace {

// glibc gives each new thread a heap of its own and grows it one page at a
// time, with an mprotect call each time it passes its largest size so far; all
// those calls take the process's memory-map lock. A scan's workers build
// hundreds of megabytes of small nodes, so that would be tens of thousands of
// contended calls. Growing the thread's heap once in large steps, and giving
// the memory straight back, leaves the heap that large for later growth at the
// cost of a few dozen calls (the freed pages go back to the system; only the
// address range stays).
void reserveHeapRoom()
{
    constexpr size_t kBlock = 96 * 1024; // below glibc's threshold for separate mappings
    constexpr size_t kBlocks = 96;       // about 9 MB
    std::vector<void *> blocks;
    blocks.reserve(kBlocks);
    for (size_t i = 0; i < kBlocks; ++i) {
        void *p = std::malloc(kBlock);
        if (!p)
            break;
        blocks.push_back(p);
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        std::free(*it);
}

} // namespace

void ScanWorkerPool::Shared::runWorker(Worker *self)
{
    tl_pool = this;
    tl_worker = self;
    bool heapReserved = false;
    std::unique_lock lock(mutex);
    for (;;) {
        if (self->stalled)
            break; // a new thread has taken this one's place
        if (queue.empty()) {
            if (stopping)
                break;
            wake.wait(lock);
            continue;
        }
        Job job = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        // Only threads that get work grow their heap, and only then: not all
        // at once while the pool's threads are being made.
        if (!std::exchange(heapReserved, true))
            reserveHeapRoom();
        // The job and the follow-ups it leaves in the slot, one after another
        // (a loop, so a chain of follow-ups never deepens the stack).
        Job next;
        while (job) {
            tl_nextSlot = &next;
            runGuarded(job);
            tl_nextSlot = nullptr;
            job = std::move(next);
            next = nullptr;
        }
        lock.lock();
    }
    self->exited = true;
    tl_pool = nullptr;
    tl_worker = nullptr;
}

void ScanWorkerPool::Shared::postJob(Job job)
{
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(job));
    }
    wake.notify_one();
}

void ScanWorkerPool::Shared::markStalled(Worker *worker)
{
    if (!worker)
        return;
    std::lock_guard lock(mutex);
    if (worker->stalled || worker->exited)
        return;
    worker->stalled = true;
    --active;
    if (!stopping && active < target)
        spawnLocked();
}

void ScanWorkerPool::Shared::lose(const std::shared_ptr<TimedRun::State> &state, bool wasRunning,
                                  LostReason reason)
{
    if (wasRunning)
        markStalled(state->worker);
    // The loser callback now belongs to this caller alone.
    postJob([lost = std::move(state->lost), reason] {
        if (lost)
            lost(reason);
    });
}

std::vector<ScanWorkerPool::Shared::Worker *> ScanWorkerPool::Shared::workerList() const
{
    std::lock_guard lock(mutex);
    std::vector<Worker *> list;
    list.reserve(workers.size());
    for (const auto &w : workers)
        list.push_back(w.get());
    return list;
}

void ScanWorkerPool::Shared::runWatchdog()
{
    // How often the slots are looked at: a limit is kept to within this much.
    constexpr auto kTick = std::chrono::milliseconds(50);
    std::unique_lock lock(watchdogMutex);
    while (!watchdogStop) {
        watchdogWake.wait_for(lock, kTick);
        if (watchdogStop)
            break;
        lock.unlock();
        const Clock::time_point now = Clock::now();
        for (Worker *w : workerList()) {
            std::shared_ptr<TimedRun::State> state;
            {
                std::lock_guard slot(w->slotMutex);
                if (w->running && now >= w->startedAt + w->running->limit)
                    state = w->running;
            }
            int expected = Running;
            if (state && state->phase.compare_exchange_strong(expected, Lost))
                lose(state, true, LostReason::TimeLimit);
        }
        lock.lock();
    }
}

bool ScanWorkerPool::TimedRun::finish()
{
    int expected = Running;
    if (!m_state->phase.compare_exchange_strong(expected, Finished))
        return false;
    m_state->lost = nullptr;
    return true;
}

ScanWorkerPool::ScanWorkerPool(int threadCount)
    : m_shared(std::make_shared<Shared>())
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->target = std::max(1, threadCount);
    for (int i = 0; i < m_shared->target; ++i)
        m_shared->spawnLocked();
    m_shared->watchdog = std::thread([s = m_shared.get()] { s->runWatchdog(); });
}

ScanWorkerPool::~ScanWorkerPool()
{
    Shared &s = *m_shared;
    {
        std::lock_guard lock(s.watchdogMutex);
        s.watchdogStop = true;
    }
    s.watchdogWake.notify_all();
    s.watchdog.join();
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    s.wake.notify_all();
    std::vector<std::thread *> toJoin;
    {
        std::lock_guard lock(s.mutex);
        for (auto &w : s.workers) {
            if (w->stalled && !w->exited)
                w->thread.detach(); // still inside a call that may never return
            else
                toJoin.push_back(&w->thread);
        }
    }
    for (std::thread *t : toJoin) {
        if (t->joinable())
            t->join();
    }
}

void ScanWorkerPool::post(Job job)
{
    m_shared->postJob(std::move(job));
}

void ScanWorkerPool::postNext(Job job)
{
    if (tl_pool == m_shared.get() && tl_nextSlot && !*tl_nextSlot) {
        *tl_nextSlot = std::move(job);
        return;
    }
    m_shared->postJob(std::move(job));
}

void ScanWorkerPool::postTimed(std::chrono::milliseconds limit, std::function<void(TimedRun &)> work,
                               std::function<void(LostReason)> lost)
{
    postTimedJob(limit, std::move(work), std::move(lost), false);
}

void ScanWorkerPool::postTimedNext(std::chrono::milliseconds limit, std::function<void(TimedRun &)> work,
                                   std::function<void(LostReason)> lost)
{
    postTimedJob(limit, std::move(work), std::move(lost), true);
}

void ScanWorkerPool::postTimedJob(std::chrono::milliseconds limit, std::function<void(TimedRun &)> work,
                                  std::function<void(LostReason)> lost, bool next)
{
    auto state = std::make_shared<TimedRun::State>();
    state->pool = m_shared.get();
    state->limit = limit;
    state->work = std::move(work);
    state->lost = std::move(lost);
    Shared &s = *m_shared;
    if (s.cancelled.load()) {
        state->phase.store(Lost);
        s.lose(state, false, LostReason::Cancelled);
        return;
    }
    Job job = [state] {
        Shared &pool = *state->pool;
        auto *self = static_cast<Shared::Worker *>(tl_worker);
        state->worker = self;
        // Shown in the slot before anything else, so that cancelAll either
        // finds the job there or the job finds the pool cancelled.
        {
            std::lock_guard slot(self->slotMutex);
            self->running = state;
            self->startedAt = Clock::now();
        }
        auto clearSlot = [self] {
            std::lock_guard slot(self->slotMutex);
            self->running.reset();
        };
        int expected = Queued;
        if (pool.cancelled.load() && state->phase.compare_exchange_strong(expected, Lost)) {
            clearSlot();
            pool.lose(state, false, LostReason::Cancelled);
            return;
        }
        expected = Queued;
        if (!state->phase.compare_exchange_strong(expected, Running)) {
            clearSlot();
            return; // lost before it started
        }
        TimedRun run(state);
        auto job = std::move(state->work);
        job(run);
        Q_ASSERT_X(state->phase.load() != Running, "ScanWorkerPool", "a limited job must call finish()");
        clearSlot();
    };
    if (next)
        postNext(std::move(job));
    else
        s.postJob(std::move(job));
}

void ScanWorkerPool::cancelAll()
{
    Shared &s = *m_shared;
    s.cancelled.store(true);
    // Jobs still queued lose when they start; those running lose now.
    for (Shared::Worker *w : s.workerList()) {
        std::shared_ptr<TimedRun::State> state;
        {
            std::lock_guard slot(w->slotMutex);
            state = w->running;
        }
        if (!state)
            continue;
        int expected = Queued;
        if (state->phase.compare_exchange_strong(expected, Lost)) {
            s.lose(state, false, LostReason::Cancelled);
            continue;
        }
        expected = Running;
        if (state->phase.compare_exchange_strong(expected, Lost))
            s.lose(state, true, LostReason::Cancelled);
    }
}

int ScanWorkerPool::activeThreadCount() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->active;
}

} // namespace mt
