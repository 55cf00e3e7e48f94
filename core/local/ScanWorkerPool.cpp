#include "local/ScanWorkerPool.h"

#include "platform/Logging.h"

#include <QDebug>

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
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
    };

    // --- Threads and plain jobs (guarded by mutex) ---
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::vector<std::unique_ptr<Worker>> workers;
    int target = 0;
    int active = 0;
    bool stopping = false;

    // --- Limited jobs (guarded by timedMutex) ---
    std::mutex timedMutex;
    std::condition_variable timedWake;
    std::multimap<Clock::time_point, std::shared_ptr<TimedRun::State>> deadlines;
    std::unordered_map<TimedRun::State *, std::shared_ptr<TimedRun::State>> live;
    bool cancelled = false;
    bool watchdogStop = false;
    std::thread watchdog;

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
    // Guarded by the pool's timedMutex.
    bool hasDeadline = false;
    std::multimap<Clock::time_point, std::shared_ptr<State>>::iterator deadline;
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

void ScanWorkerPool::Shared::runWorker(Worker *self)
{
    tl_pool = this;
    tl_worker = self;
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

void ScanWorkerPool::Shared::runWatchdog()
{
    std::unique_lock lock(timedMutex);
    while (!watchdogStop) {
        if (deadlines.empty()) {
            timedWake.wait(lock);
            continue;
        }
        const auto first = deadlines.begin();
        if (const Clock::time_point when = first->first; Clock::now() < when) {
            // A copy: the entry may be erased while this thread waits.
            timedWake.wait_until(lock, when);
            continue;
        }
        std::shared_ptr<TimedRun::State> state = std::move(first->second);
        deadlines.erase(first);
        state->hasDeadline = false;
        int expected = Running;
        if (!state->phase.compare_exchange_strong(expected, Lost))
            continue;
        live.erase(state.get());
        lock.unlock();
        lose(state, true, LostReason::TimeLimit);
        lock.lock();
    }
}

bool ScanWorkerPool::TimedRun::finish()
{
    int expected = Running;
    if (!m_state->phase.compare_exchange_strong(expected, Finished))
        return false;
    Shared *pool = m_state->pool;
    std::lock_guard lock(pool->timedMutex);
    if (m_state->hasDeadline) {
        pool->deadlines.erase(m_state->deadline);
        m_state->hasDeadline = false;
    }
    pool->live.erase(m_state.get());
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
        std::lock_guard lock(s.timedMutex);
        s.watchdogStop = true;
    }
    s.timedWake.notify_all();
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
    auto state = std::make_shared<TimedRun::State>();
    state->pool = m_shared.get();
    state->limit = limit;
    state->work = std::move(work);
    state->lost = std::move(lost);
    Shared &s = *m_shared;
    {
        std::lock_guard lock(s.timedMutex);
        if (!s.cancelled) {
            s.live.emplace(state.get(), state);
        } else {
            state->phase.store(Lost);
        }
    }
    if (state->phase.load() == Lost) {
        s.lose(state, false, LostReason::Cancelled);
        return;
    }
    s.postJob([state] {
        Shared &pool = *state->pool;
        state->worker = static_cast<Shared::Worker *>(tl_worker);
        int expected = Queued;
        if (!state->phase.compare_exchange_strong(expected, Running))
            return; // lost before it started
        bool earliest = false;
        {
            std::lock_guard lock(pool.timedMutex);
            if (state->phase.load() == Running) {
                state->deadline = pool.deadlines.emplace(Clock::now() + state->limit, state);
                state->hasDeadline = true;
                // Deadlines mostly come in order; the watchdog only needs to
                // hear of one that is now the first to fall due.
                earliest = state->deadline == pool.deadlines.begin();
            }
        }
        if (earliest)
            pool.timedWake.notify_one();
        TimedRun run(state);
        auto work = std::move(state->work);
        work(run);
        Q_ASSERT_X(state->phase.load() != Running, "ScanWorkerPool", "a limited job must call finish()");
    });
}

void ScanWorkerPool::cancelAll()
{
    Shared &s = *m_shared;
    std::vector<std::shared_ptr<TimedRun::State>> pending;
    {
        std::lock_guard lock(s.timedMutex);
        s.cancelled = true;
        for (auto &[raw, state] : s.live)
            pending.push_back(state);
        s.live.clear();
    }
    for (const auto &state : pending) {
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
