/*
 * Checks cooperative cancellation: a source hands out tokens, and a handler registered on a token
 * runs once, either when the source is cancelled or at once if it already was. The object returned
 * by onCancel() keeps the handler registered, so it has to be held for as long as the handler
 * should be able to run.
 */
#include "platform/Cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace mt;

TEST(Cancellation, HandlerRunsOnceWhenCancelled)
{
    CancellationSource source;
    int calls = 0;
    auto reg = source.token().onCancel([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    source.cancel();
    source.cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(source.token().isCancelled());
    EXPECT_THROW(source.token().throwIfCancelled(), CancellationError);
}

TEST(Cancellation, HandlerRegisteredOnCancelledTokenRunsAtOnce)
{
    CancellationSource source;
    source.cancel();
    bool ran = false;
    auto reg = source.token().onCancel([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(Cancellation, DroppedRegistrationDoesNotRun)
{
    CancellationSource source;
    bool ran = false;
    {
        // reg ends with this scope, and its destruction withdraws the handler before cancel() is
        // called.
        auto reg = source.token().onCancel([&] { ran = true; });
    }
    source.cancel();
    EXPECT_FALSE(ran);
}

TEST(Cancellation, DefaultTokenNeverCancels)
{
    CancellationToken token;
    bool ran = false;
    auto reg = token.onCancel([&] { ran = true; });
    EXPECT_FALSE(token.isCancelled());
    EXPECT_NO_THROW(token.throwIfCancelled());
    EXPECT_FALSE(ran);
}

TEST(Cancellation, CancelFromAnotherThreadReachesHandler)
{
    CancellationSource source;
    // Atomic because the handler may run on the cancelling thread.
    std::atomic<int> calls{0};
    auto reg = source.token().onCancel([&] { ++calls; });
    std::thread t([&] { source.cancel(); });
    t.join();
    EXPECT_EQ(calls.load(), 1);
}
