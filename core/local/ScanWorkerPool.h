// The worker threads of one local scan, with time limits that never wait for a
// hung system call.
//
//   ScanWorkerPool pool(32);
//   pool.post([] { ... });                          // any job
//   pool.postTimed(std::chrono::seconds(4),
//       [](ScanWorkerPool::TimedRun &run) {         // the limited work
//           auto entries = reader.readEntries(path);
//           if (run.finish()) deliver(entries);     // only when it beat the limit
//       },
//       [](ScanWorkerPool::LostReason why) { ... }); // the limit passed, or cancelAll()
//
// A read of a stalled network or FUSE mount can block in the kernel for
// minutes and cannot be interrupted. When a limited job overruns, its loser
// callback runs at once on another worker, the stuck thread stops counting
// towards the pool's size and a new thread takes its place; when the stuck call
// finally returns, its result is dropped (finish() says false) and the thread
// ends. A limit is kept to within a twentieth of a second (the watchdog looks at
// the running jobs that often). cancelAll() makes every running limited job lose
// at once and every other one lose as it is taken up, before it starts, so a
// cancel never waits either.
//
// Destroying the pool joins every thread except those still stuck in an
// overrun job: those are detached (they hold only shared state) and end when
// their call returns. Jobs must not throw; an escaping exception is logged.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace mt {

class ScanWorkerPool {
public:
    using Job = std::function<void()>;

    enum class LostReason {
        TimeLimit, // the job was still running when its limit passed
        Cancelled, // cancelAll() came first
    };

    // The handle a limited job gets while it runs.
    class TimedRun {
    public:
        // Claims the result for the job; false when it already lost (the loser
        // callback has run or is running), so the result must be dropped.
        bool finish();

    private:
        friend class ScanWorkerPool;
        struct State;
        explicit TimedRun(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    explicit ScanWorkerPool(int threadCount);
    ~ScanWorkerPool();
    ScanWorkerPool(const ScanWorkerPool &) = delete;
    ScanWorkerPool &operator=(const ScanWorkerPool &) = delete;

    // Queues `job` for any worker.
    void post(Job job);
    // From inside a job: runs `job` on the same thread right after the current
    // job returns (one such follow-up per job; a second one is queued). From
    // anywhere else: the same as post().
    void postNext(Job job);

    // Queues a limited job. The limit counts from the moment a worker starts it.
    // `work` should call run.finish() before it publishes anything; `lost` runs
    // on a worker when the job loses (never when finish() returned true). A job
    // that loses before it starts never runs `work`.
    void postTimed(std::chrono::milliseconds limit, std::function<void(TimedRun &)> work,
                   std::function<void(LostReason)> lost);
    // postTimed, to be started the way postNext starts a job: from inside a job
    // that ends right after, a chain of such jobs runs on one thread without
    // going through the shared queue. Not for work the calling job waits for.
    void postTimedNext(std::chrono::milliseconds limit, std::function<void(TimedRun &)> work,
                       std::function<void(LostReason)> lost);

    // Every running limited job loses now; queued and later ones lose when a
    // worker takes them up, before they start. Plain jobs are not affected.
    void cancelAll();

    // Threads currently counted towards the pool's size (for tests).
    int activeThreadCount() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;

    void postTimedJob(std::chrono::milliseconds limit, std::function<void(TimedRun &)> work,
                      std::function<void(LostReason)> lost, bool next);
};

} // namespace mt
