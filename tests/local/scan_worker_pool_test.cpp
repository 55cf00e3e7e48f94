// The walk's worker threads: limited jobs that overrun never hold anything up.
#include "local/ScanWorkerPool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

namespace mt {
namespace {

using namespace std::chrono_literals;

// A one-shot gate a job can wait on.
class Gate {
public:
    // The flag stays set, so a wait that begins after this call returns at once. Notifying under
    // the lock keeps a woken waiter from returning, and perhaps dropping the gate, before
    // notify_all is done.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers both a gate opened earlier and a spurious wake-up.
        m_cv.wait(lock, [&] { return m_open; });
    }
    // Returns whether the gate is open, not whether time ran out, so a gate that opens right at
    // the deadline still counts.
    bool waitFor(std::chrono::milliseconds d)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, d, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

TEST(ScanWorkerPool, AnOverrunningJobLosesWhileItIsStillRunning)
{
    ScanWorkerPool pool(2);
    // The job outlives its time limit, so it holds its own shared references to what it touches.
    auto release = std::make_shared<Gate>();
    auto lostCalled = std::make_shared<Gate>();
    auto finished = std::make_shared<std::promise<bool>>();
    // -1 means that no loss has been reported.
    std::atomic<int> reason{-1};
    pool.postTimed(
        50ms,
        [release, finished](ScanWorkerPool::TimedRun &run) {
            release->wait(); // a read stuck in the kernel
            finished->set_value(run.finish());
        },
        [&reason, lostCalled](ScanWorkerPool::LostReason r) {
            // The reason is stored before the gate opens, so the test thread reads it only once it
            // is set.
            reason = int(r);
            lostCalled->open();
        });
    // The loser callback runs although the job has not returned.
    ASSERT_TRUE(lostCalled->waitFor(20s));
    EXPECT_EQ(reason.load(), int(ScanWorkerPool::LostReason::TimeLimit));
    // The stuck thread no longer counts; the pool still runs two jobs at once.
    EXPECT_EQ(pool.activeThreadCount(), 2);
    // The two jobs meet at a barrier: neither can end until both have started. If the stuck thread
    // still took up one of the two places, the first job would wait for a second that never
    // starts, and the waits below would time out.
    auto a = std::make_shared<Gate>(), b = std::make_shared<Gate>(), both = std::make_shared<Gate>();
    std::atomic<int> arrived{0};
    for (auto g : {a, b}) {
        pool.post([g, both, &arrived] {
            if (++arrived == 2)
                both->open();
            both->wait();
            g->open();
        });
    }
    EXPECT_TRUE(a->waitFor(20s));
    EXPECT_TRUE(b->waitFor(20s));
    // When the call returns at last, its result is dropped.
    release->open();
    // finish() tells the job whether its result still counts. The time limit passed long before,
    // so the answer is false.
    EXPECT_FALSE(finished->get_future().get());
}

TEST(ScanWorkerPool, AJobThatFinishesInTimeKeepsItsResult)
{
    ScanWorkerPool pool(1);
    std::promise<bool> result;
    std::atomic<bool> lost{false};
    pool.postTimed(
        10s, [&](ScanWorkerPool::TimedRun &run) { result.set_value(run.finish()); },
        [&](ScanWorkerPool::LostReason) { lost = true; });
    // get() blocks until the job has called finish(), so the check of lost below comes after the
    // outcome is settled.
    EXPECT_TRUE(result.get_future().get());
    EXPECT_FALSE(lost.load());
}

TEST(ScanWorkerPool, CancelAllMakesRunningQueuedAndLaterJobsLose)
{
    ScanWorkerPool pool(1);
    auto release = std::make_shared<Gate>();
    auto started = std::make_shared<Gate>();
    std::mutex m;
    std::vector<ScanWorkerPool::LostReason> reasons;
    std::atomic<int> workRan{0};
    // One callback serves all three jobs and may be called on different threads, hence the mutex
    // around the list.
    auto lost = [&](ScanWorkerPool::LostReason r) {
        std::lock_guard lock(m);
        reasons.push_back(r);
    };
    pool.postTimed(
        60s,
        [release, started, &workRan](ScanWorkerPool::TimedRun &run) {
            ++workRan;
            started->open();
            release->wait();
            run.finish();
        },
        lost);
    // Without this wait the first job might still be queued when cancelAll is called, and the
    // running case would go untested.
    ASSERT_TRUE(started->waitFor(20s));
    // Queued behind the running one (the pool has a single thread).
    pool.postTimed(60s, [&](ScanWorkerPool::TimedRun &run) { ++workRan; run.finish(); }, lost);
    // One job is running and one is queued at this point; the third is posted afterwards and must
    // lose as well.
    pool.cancelAll();
    pool.postTimed(60s, [&](ScanWorkerPool::TimedRun &run) { ++workRan; run.finish(); }, lost);
    // Polls for at most 2000 times 10 ms, which is 20 seconds. The lock is released before each
    // sleep so that the callbacks can add their reasons.
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard lock(m);
            if (reasons.size() == 3)
                break;
        }
        std::this_thread::sleep_for(10ms);
    }
    {
        std::lock_guard lock(m);
        ASSERT_EQ(reasons.size(), 3u);
        for (auto r : reasons)
            EXPECT_EQ(r, ScanWorkerPool::LostReason::Cancelled);
    }
    // Only the first job raised the count, before it opened started.
    EXPECT_EQ(workRan.load(), 1); // the two others never ran
    release->open();
}

TEST(ScanWorkerPool, DestroyingThePoolDoesNotWaitForAStuckCall)
{
    auto release = std::make_shared<Gate>();
    auto lostCalled = std::make_shared<Gate>();
    auto returned = std::make_shared<Gate>();
    {
        // The inner scope destroys the pool while its job is still waiting. The gate is opened
        // only after that scope, so a destructor that joined the stuck thread would hang the test
        // here.
        ScanWorkerPool pool(1);
        pool.postTimed(
            20ms,
            [release, returned](ScanWorkerPool::TimedRun &run) {
                release->wait();
                // This runs after the pool is gone, so the run object must still be able to answer
                // without it.
                EXPECT_FALSE(run.finish());
                returned->open();
            },
            [lostCalled](ScanWorkerPool::LostReason) { lostCalled->open(); });
        ASSERT_TRUE(lostCalled->waitFor(20s));
    } // the stuck thread is left to end on its own
    release->open();
    EXPECT_TRUE(returned->waitFor(20s));
}

TEST(ScanWorkerPool, FollowUpJobsRunOnTheSameThreadInOrder)
{
    // Four threads are available, so staying on one of them is a property of postNext and not of
    // the pool's size.
    ScanWorkerPool pool(4);
    std::promise<std::vector<int>> result;
    auto order = std::make_shared<std::vector<int>>();
    auto thread = std::make_shared<std::thread::id>();
    auto sameThread = std::make_shared<bool>(true);
    // A chain of 10,000 follow-ups: runs as a loop, not by recursion.
    struct Step {
        ScanWorkerPool *pool;
        std::shared_ptr<std::vector<int>> order;
        std::shared_ptr<std::thread::id> thread;
        std::shared_ptr<bool> same;
        std::promise<std::vector<int>> *result;
        int n;
        void operator()() const
        {
            // The empty list marks the first step, which records its thread for the later ones to
            // compare with. The steps run one after another, so the list needs no lock.
            if (order->empty())
                *thread = std::this_thread::get_id();
            else if (*thread != std::this_thread::get_id())
                *same = false;
            order->push_back(n);
            if (n == 9999) {
                // Setting the promise comes last: it hands over a copy of the list and also makes
                // the earlier write to same visible to the test thread.
                result->set_value(*order);
                return;
            }
            Step next = *this;
            next.n = n + 1;
            // The next step is only queued here and starts after this one has returned, so the
            // stack does not grow with the length of the chain.
            pool->postNext(next);
        }
    };
    pool.post(Step{&pool, order, thread, sameThread, &result, 0});
    const std::vector<int> got = result.get_future().get();
    ASSERT_EQ(got.size(), 10000u);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(got[size_t(i)], i);
    EXPECT_TRUE(*sameThread);
}

// A limited follow-up runs on the thread of the job that posted it, after that
// job, and still loses when it overruns its limit.
TEST(ScanWorkerPool, LimitedFollowUpsRunOnTheSameThreadAndKeepTheirLimit)
{
    ScanWorkerPool pool(4);
    // The thread ids and flags are written by the jobs and read by the test, under one mutex.
    struct Seen {
        std::mutex mutex;
        std::thread::id poster, first, second;
        bool posterDone = false, followUpAfterPoster = false, firstKept = false;
    };
    auto seen = std::make_shared<Seen>();
    auto release = std::make_shared<Gate>();
    auto lost = std::make_shared<Gate>();
    auto firstRan = std::make_shared<Gate>();
    std::atomic<int> reason{-1};
    pool.post([&pool, seen, release, lost, firstRan, &reason] {
        {
            std::lock_guard lock(seen->mutex);
            seen->poster = std::this_thread::get_id();
        }
        // The follow-up is posted before posterDone is set and while the mutex is free. Had it run
        // inside this call, it would have seen posterDone as false.
        pool.postTimedNext(
            20s,
            [&pool, seen, release, lost, firstRan, &reason](ScanWorkerPool::TimedRun &run) {
                {
                    std::lock_guard lock(seen->mutex);
                    seen->first = std::this_thread::get_id();
                    seen->followUpAfterPoster = seen->posterDone;
                    // The first follow-up ends well within its 20 seconds, so finish() must keep
                    // its result.
                    seen->firstKept = run.finish();
                }
                // The next one in the chain is stuck past its limit.
                pool.postTimedNext(
                    50ms,
                    [seen, release](ScanWorkerPool::TimedRun &stuck) {
                        {
                            // The lock is dropped before the wait below; otherwise the stuck job
                            // would block the test's own reads of seen.
                            std::lock_guard lock(seen->mutex);
                            seen->second = std::this_thread::get_id();
                        }
                        release->wait();
                        stuck.finish();
                    },
                    [lost, &reason](ScanWorkerPool::LostReason r) {
                        reason = int(r);
                        lost->open();
                    });
                // Opened after the stuck job has been posted, so the test begins waiting for the
                // loss with the whole chain in place.
                firstRan->open();
            },
            [](ScanWorkerPool::LostReason) {});
        std::lock_guard lock(seen->mutex);
        seen->posterDone = true;
    });
    ASSERT_TRUE(firstRan->waitFor(20s));
    ASSERT_TRUE(lost->waitFor(20s));
    EXPECT_EQ(reason.load(), int(ScanWorkerPool::LostReason::TimeLimit));
    // Frees the stuck thread before the results are checked, since the loss has already been
    // reported.
    release->open();
    std::lock_guard lock(seen->mutex);
    EXPECT_TRUE(seen->first == seen->poster);
    EXPECT_TRUE(seen->second == seen->poster);
    EXPECT_TRUE(seen->followUpAfterPoster);
    EXPECT_TRUE(seen->firstKept);
}

} // namespace
} // namespace mt
