/*
 * Hands out chunk numbers through one atomic counter shared by the caller and its helpers, and
 * counts finished chunks under a mutex so the caller can sleep until all are done.
 */
#include "local/ChunkedWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace mt::ChunkedWork {

namespace {

struct State {
    size_t chunks = 0;
    const std::function<void(size_t)> *work = nullptr; // valid while a chunk can still be taken
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0; // guarded by mutex

    void take()
    {
        for (;;) {
            const size_t c = next.fetch_add(1);
            if (c >= chunks)
                return;
            (*work)(c);
            // Counting under the mutex also makes this chunk's writes visible to the caller once
            // it sees the full count.
            std::lock_guard lock(mutex);
            if (++done == chunks)
                finished.notify_all();
        }
    }
};

} // namespace

void run(size_t chunks, int maxHelpers, const HelperRunner &runner, const std::function<void(size_t chunk)> &work)
{
    if (chunks == 0)
        return;
    if (chunks == 1 || maxHelpers <= 0 || !runner) {
        for (size_t c = 0; c < chunks; ++c)
            work(c);
        return;
    }
    // Shared ownership, because a helper may start after run has returned and still reads next and
    // chunks.
    auto state = std::make_shared<State>();
    state->chunks = chunks;
    state->work = &work;
    // The caller works too, so 3 chunks with maxHelpers 8 ask for 2 helpers.
    const size_t helpers = std::min<size_t>(size_t(maxHelpers), chunks - 1);
    for (size_t h = 0; h < helpers; ++h)
        runner([state] { state->take(); });
    state->take();
    std::unique_lock lock(state->mutex);
    state->finished.wait(lock, [&] { return state->done == state->chunks; });
}

} // namespace mt::ChunkedWork
