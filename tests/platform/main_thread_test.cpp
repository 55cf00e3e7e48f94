/*
 * Checks the two ways onto the main thread: a coroutine that hops to the pool and back, and
 * closures posted from a worker, which run in posting order.
 */
#include "platform/MainThread.h"

#include "support/EventLoop.h"

#include <QThread>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace mt;

namespace {

QCoro::Task<int> hopAround(std::atomic<bool> *sawWorker, std::atomic<bool> *sawMainAgain)
{
    co_await resumeOnThreadPool();
    *sawWorker = !isMainThread();
    co_await resumeOnMainThread();
    *sawMainAgain = isMainThread();
    co_return 42;
}

} // namespace

TEST(MainThread, CoroutineHopsToPoolAndBack)
{
    ASSERT_TRUE(isMainThread());
    std::atomic<bool> sawWorker{false}, sawMainAgain{false};
    // waitFor() spins a nested event loop, without which the hop back to the main thread could not
    // be delivered.
    const int result = QCoro::waitFor(hopAround(&sawWorker, &sawMainAgain));
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(sawWorker);
    EXPECT_TRUE(sawMainAgain);
}

TEST(MainThread, PostedWorkRunsInOrderOnMainThread)
{
    std::vector<int> order;
    std::atomic<bool> allMain{true};
    QThread *worker = QThread::create([&] {
        for (int i = 0; i < 100; ++i)
            postToMainThread([&, i] {
                allMain = allMain && isMainThread();
                order.push_back(i);
            });
    });
    worker->start();
    // The main thread blocks here without handling events, so the posted closures run in the spin
    // below, and order needs no lock.
    worker->wait();
    delete worker;
    ASSERT_TRUE(test::spinUntil([&] { return order.size() == 100; }));
    EXPECT_TRUE(allMain);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
}
