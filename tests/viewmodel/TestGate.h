// A gate that test code opens and coroutines under test wait at: the fake
// provider's readiness probe and scan stop at gates so a test decides when
// each step happens. Waiting honours a cancellation token (the wait then
// throws CancellationError), so a cancelled load gets out as a real one does.
//
//   mt::test::TestGate gate;
//   co_await gate.wait(token);      // in the fake, main thread
//   gate.open();                    // in the test: every waiter goes on
//
// Main thread only. Waiters resume in later turns of the event loop, never
// inside open() or cancel().
#pragma once

#include "platform/Cancellation.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace mt::test {

class TestGate {
public:
    explicit TestGate(bool open = false);
    TestGate(const TestGate &) = delete;
    TestGate &operator=(const TestGate &) = delete;

    void open();
    // Later waits wait again (waiters already released stay released).
    void close();
    bool isOpen() const;
    // How many coroutines wait now.
    int waiting() const;

    QCoro::Task<> wait(CancellationToken token = {});

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace mt::test
