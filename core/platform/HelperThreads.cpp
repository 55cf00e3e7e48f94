/*
 * Shares numbered parts among the calling thread and its helpers through one atomic counter: a
 * thread claims the next number until none is left or a part has thrown. The helpers work on
 * locals of runInParts(), so they are joined before those go away and before the stored exception
 * is read.
 */
#include "platform/HelperThreads.h"

#include "platform/Logging.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>

namespace mt {

HelperThreads::HelperThreads(int count, const std::function<void()> &job)
{
    if (count <= 0)
        return;
    m_threads.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        try {
            m_threads.emplace_back(job);
        } catch (const std::system_error &e) {
            // The system has no thread for us now; the ones there are do the work.
            qCWarning(lcScan, "Started %d of %d helper threads: %s", i, count, e.what());
            break;
        }
    }
}

void HelperThreads::join()
{
    for (std::jthread &t : m_threads)
        if (t.joinable())
            t.join();
    // Makes a later join(), such as the destructor's, do nothing; started() is 0 from here on.
    m_threads.clear();
}

void runInParts(size_t parts, int maxHelpers, const std::function<void(size_t)> &work)
{
    if (parts == 0)
        return;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error;
    auto take = [&] {
        for (;;) {
            if (failed.load(std::memory_order_relaxed))
                return;
            // Relaxed order is enough: the addition itself gives out each number once, and the
            // join makes the helpers' results visible to the caller.
            const size_t p = next.fetch_add(1, std::memory_order_relaxed);
            if (p >= parts)
                return;
            try {
                work(p);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!error)
                    error = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
                return;
            }
        }
    };
    {
        // The caller takes parts too, so 3 parts with a maximum of 7 start 2 helpers; a negative
        // maximum starts none.
        const int helpers = int(std::min<size_t>(size_t(std::max(maxHelpers, 0)), parts - 1));
        HelperThreads threads(helpers, take);
        take();
    } // joins
    if (error)
        std::rethrow_exception(error);
}

} // namespace mt
