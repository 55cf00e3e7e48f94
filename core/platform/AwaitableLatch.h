// A one-way signal that coroutines can wait for: once fire() has been called,
// every coroutine that awaits the latch continues, whether it started waiting
// before the fire or only afterwards (then it does not suspend at all). Any
// number of coroutines may wait. Unlike OneShotDelivery, which hands one result
// to one waiter that must be registered first, the latch carries no value and
// cannot be missed.
//
//   auto ended = std::make_shared<mt::AwaitableLatch>();
//   // the work, when it is done (any thread):
//   ended->fire();
//   // whoever wants to wait for it, now or later (main thread):
//   co_await *ended;
//
// Waiters are resumed on the main thread, in the order they began to wait, by
// posted calls: never inside fire(), whose caller may hold locks or be in the
// middle of tearing something down. A latch that is destroyed without having
// fired releases its waiters the same way, so no coroutine is left suspended
// for ever; a waiter that must tell the two apart checks its own state. Keep
// the latch alive (a shared_ptr) for as long as anyone may await it.
//
// fire() and isFired() may be called from any thread; awaiting belongs on the
// main thread.
#pragma once

#include <coroutine>
#include <mutex>
#include <vector>

namespace mt {

class AwaitableLatch {
public:
    AwaitableLatch() = default;
    ~AwaitableLatch();
    AwaitableLatch(const AwaitableLatch &) = delete;
    AwaitableLatch &operator=(const AwaitableLatch &) = delete;

    // Opens the latch; later calls do nothing.
    void fire();
    bool isFired() const;

    struct Awaiter {
        AwaitableLatch &latch;
        bool await_ready() const noexcept { return latch.isFired(); }
        bool await_suspend(std::coroutine_handle<> waiter) { return latch.addWaiter(waiter); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() noexcept { return Awaiter{*this}; }

private:
    // False when the latch fired in the meantime (the waiter goes on at once).
    bool addWaiter(std::coroutine_handle<> waiter);
    static void resumeAll(std::vector<std::coroutine_handle<>> waiters);

    mutable std::mutex m_mutex;
    bool m_fired = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace mt
