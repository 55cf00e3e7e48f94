/*
 * Parks coroutines at a closed gate and resumes them through calls posted to the main thread. A
 * wait leaves a shared waiter in the state's list; open() and the cancel handler each post a
 * release for it, and the first release to run decides whether the wait returns or throws.
 */
#include "TestGate.h"

#include "platform/MainThread.h"

#include <coroutine>
#include <vector>

namespace mt::test {

namespace {

struct Waiter {
    std::coroutine_handle<> handle;
    bool released = false;
    bool cancelled = false;

    void release(bool byCancel)
    {
        // Opening and cancelling can both post a release for one waiter; a second resume of the
        // same handle would be undefined behaviour.
        if (released)
            return;
        released = true;
        cancelled = byCancel;
        if (handle)
            handle.resume();
    }
};

struct WaiterAwaitable {
    std::shared_ptr<Waiter> waiter;
    bool await_ready() const noexcept { return waiter->released; }
    void await_suspend(std::coroutine_handle<> h) const noexcept { waiter->handle = h; }
    void await_resume() const noexcept {}
};

} // namespace

struct TestGate::State {
    bool open = false;
    std::vector<std::shared_ptr<Waiter>> waiters;
};

TestGate::TestGate(bool open) : m_state(std::make_shared<State>())
{
    m_state->open = open;
}

void TestGate::open()
{
    m_state->open = true;
    // Emptying the list first makes waiting() 0 at once, though the coroutines resume in later
    // turns.
    for (const auto &waiter : std::exchange(m_state->waiters, {}))
        postToMainThread([waiter] { waiter->release(false); });
}

void TestGate::close()
{
    m_state->open = false;
}

bool TestGate::isOpen() const
{
    return m_state->open;
}

int TestGate::waiting() const
{
    int n = 0;
    for (const auto &waiter : m_state->waiters)
        n += waiter->released ? 0 : 1;
    return n;
}

QCoro::Task<> TestGate::wait(CancellationToken token)
{
    // The coroutine's own reference keeps the list valid if the gate is destroyed during the wait.
    const std::shared_ptr<State> state = m_state;
    if (state->open)
        co_return;
    auto waiter = std::make_shared<Waiter>();
    state->waiters.push_back(waiter);
    // The handler may run on the cancelling thread; the release is posted.
    const CancellationRegistration registration =
        token.onCancel([waiter] { postToMainThread([waiter] { waiter->release(true); }); });
    // A named awaitable: g++ 12 destroys a braced temporary of a co_await
    // expression twice.
    WaiterAwaitable awaitable{waiter};
    co_await awaitable;
    std::erase(state->waiters, waiter);
    if (waiter->cancelled)
        throw CancellationError();
}

} // namespace mt::test
