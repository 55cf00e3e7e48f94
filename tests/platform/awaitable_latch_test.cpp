/*
 * Checks a one-shot latch that coroutines co_await. Waiters suspended before fire() resume later
 * from the main event loop, in the order they began waiting; a wait begun after it passes straight
 * through, and destroying the latch resumes whoever is still suspended. The tests start small
 * coroutines that append an id to a vector once past the wait, so its content shows who has
 * resumed.
 */
#include "platform/AwaitableLatch.h"
#include "platform/MainThread.h"

#include "support/EventLoop.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace mt;

namespace {

QCoro::Task<> waitAndNote(std::shared_ptr<AwaitableLatch> latch, std::vector<int> *order, int id)
{
    co_await *latch;
    order->push_back(id);
    EXPECT_TRUE(isMainThread());
}

} // namespace

TEST(AwaitableLatch, WaitersBeforeTheFireGoOnInOrderAndNotInsideIt)
{
    auto latch = std::make_shared<AwaitableLatch>();
    std::vector<int> order;
    // QCoro tasks start eagerly and keep running when the returned task is dropped, so 1 and then
    // 2 are already suspended on the latch before fire().
    waitAndNote(latch, &order, 1);
    waitAndNote(latch, &order, 2);
    test::drainEvents();
    EXPECT_TRUE(order.empty());
    latch->fire();
    EXPECT_TRUE(order.empty()) << "resumed from the event loop, not from fire()";
    test::drainEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    latch->fire(); // again: nothing
    test::drainEvents();
    EXPECT_EQ(order.size(), 2u);
}

TEST(AwaitableLatch, AWaiterAfterTheFireDoesNotWait)
{
    // The fault a one-shot hand-off has: a waiter that comes after delivery never resumes.
    auto latch = std::make_shared<AwaitableLatch>();
    latch->fire();
    std::vector<int> order;
    waitAndNote(latch, &order, 7);
    // No drainEvents() comes first: the wait has to complete inside the call itself.
    EXPECT_EQ(order, std::vector<int>{7});
}

TEST(AwaitableLatch, FiredFromAnotherThreadResumesOnTheMainThread)
{
    auto latch = std::make_shared<AwaitableLatch>();
    std::vector<int> order;
    waitAndNote(latch, &order, 3);
    std::thread([latch] { latch->fire(); }).join();
    EXPECT_TRUE(test::spinUntil([&] { return order.size() == 1; }));
    EXPECT_TRUE(latch->isFired());
}

TEST(AwaitableLatch, ALatchThatGoesAwayReleasesItsWaiters)
{
    auto latch = std::make_shared<AwaitableLatch>();
    std::vector<int> order;
    // The waiter holds only a reference through the awaiter; the test holds the latch.
    auto waiting = [](AwaitableLatch *l, std::vector<int> *o) -> QCoro::Task<> {
        co_await *l;
        o->push_back(9);
    };
    waiting(latch.get(), &order);
    // The coroutine got a raw pointer, so this drops the sole owner while the waiter is still
    // suspended.
    latch.reset();
    EXPECT_TRUE(test::spinUntil([&] { return order.size() == 1; }));
}
