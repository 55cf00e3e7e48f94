// Hops between the main thread (where every published tree and all view-model
// state live) and worker threads, for use inside QCoro coroutines.
//
//   QCoro::Task<void> Loader::load() {
//       co_await mt::resumeOnThreadPool();   // blocking work off the main thread
//       auto tree = decode(bytes);
//       co_await mt::resumeOnMainThread();   // publish on the main thread
//       publish(tree);
//   }
//
// Both awaitables need a QCoreApplication. Posting never blocks the caller.
#pragma once

#include <coroutine>
#include <functional>

class QThreadPool;

namespace mt {

// True on the thread that created the QCoreApplication (or, before one exists,
// on the thread that first asked).
bool isMainThread();

// Queues `work` to run on the main thread's event loop, after the events already
// queued. Callable from any thread.
void postToMainThread(std::function<void()> work);

// Runs `work` on the given pool (the global pool when null). Once the global
// pool has been destroyed at exit, runs it on the calling thread.
void postToThreadPool(std::function<void()> work, QThreadPool *pool = nullptr);

// Awaitable: resumes the coroutine on the main thread. Always suspends, so the
// coroutine continues in a later turn of the event loop even when already on the
// main thread; this keeps ordering predictable.
struct MainThreadAwaitable {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { postToMainThread([h] { h.resume(); }); }
    void await_resume() const noexcept {}
};
inline MainThreadAwaitable resumeOnMainThread() { return {}; }

// Awaitable: resumes the coroutine on a worker thread of `pool` (global pool when null).
struct ThreadPoolAwaitable {
    QThreadPool *pool = nullptr;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { postToThreadPool([h] { h.resume(); }, pool); }
    void await_resume() const noexcept {}
};
inline ThreadPoolAwaitable resumeOnThreadPool(QThreadPool *pool = nullptr) { return {pool}; }

// Debug-build check for code that may only run on the main thread.
#ifndef NDEBUG
#define MT_ASSERT_MAIN_THREAD() Q_ASSERT_X(::mt::isMainThread(), Q_FUNC_INFO, "called off the main thread")
#else
#define MT_ASSERT_MAIN_THREAD() ((void)0)
#endif

} // namespace mt
