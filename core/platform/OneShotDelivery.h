// Hands one result (or one failure) from whoever produces it, on any thread,
// to the coroutine waiting for it. Only the first delivery counts, so a cancel
// and a normal end racing each other cannot both resume the waiter. The resume
// is posted to the main thread or the thread pool, never run inside the
// producer's handler, which may be holding locks or sit on a worker's stack.
//
//   auto delivery = std::make_shared<mt::OneShotDelivery<QString>>(mt::isMainThread());
//   // in the awaitable:
//   void await_suspend(std::coroutine_handle<> h) { delivery->setWaiter(h); child->start(); }
//   QString await_resume() { return delivery->take(); }   // rethrows a delivered failure
//   // in the producer, from any thread:
//   delivery->deliver(text, nullptr);
#pragma once

#include "platform/MainThread.h"

#include <coroutine>
#include <exception>
#include <mutex>
#include <utility>

namespace mt {

template <typename T>
class OneShotDelivery {
public:
    // `resumeOnMain`: where the waiter continues (the main thread, else the pool).
    explicit OneShotDelivery(bool resumeOnMain) : m_resumeOnMain(resumeOnMain) {}

    OneShotDelivery(const OneShotDelivery &) = delete;
    OneShotDelivery &operator=(const OneShotDelivery &) = delete;

    // Remembers the coroutine to resume on delivery. Call before anything that
    // could deliver is started: a delivery that comes first finds no waiter.
    void setWaiter(std::coroutine_handle<> handle)
    {
        std::lock_guard lock(m_mutex);
        m_waiter = handle;
    }

    // The first call stores the result and posts the waiter's resume; later
    // calls are ignored.
    void deliver(T result, std::exception_ptr failure)
    {
        std::coroutine_handle<> handle;
        {
            std::lock_guard lock(m_mutex);
            if (m_delivered)
                return;
            m_delivered = true;
            m_output = std::move(result);
            m_error = std::move(failure);
            handle = std::exchange(m_waiter, {});
        }
        if (!handle)
            return;
        if (m_resumeOnMain)
            postToMainThread([handle] { handle.resume(); });
        else
            postToThreadPool([handle] { handle.resume(); });
    }

    // The delivered result, moved out; rethrows the delivered failure.
    T take()
    {
        std::lock_guard lock(m_mutex);
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(m_output);
    }

private:
    const bool m_resumeOnMain;
    std::mutex m_mutex;
    std::coroutine_handle<> m_waiter;
    bool m_delivered = false;
    T m_output{};
    std::exception_ptr m_error;
};

} // namespace mt
