// A few threads that help the calling thread with one piece of work and are
// joined before the work's results are used. The system may refuse to make a
// thread (std::system_error, when the process or the user has reached a thread
// limit): a helper that cannot start is simply missing, and the work is done
// by the threads there are, down to the calling thread alone. So a shortage of
// threads makes the work slower, never lost.
//
//   // every part exactly once, on this thread and up to 7 helpers:
//   mt::runInParts(parts.size(), 7, [&](size_t p) { fill(parts[p]); });
//
//   // threads that take their own jobs from shared state:
//   mt::HelperThreads helpers(4, [&state] { state.work(); });
//   if (helpers.started() == 0) { ... do it all here ... }
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace mt {

class HelperThreads {
public:
    // Starts up to `count` threads, each running `job` once. Threads the
    // system will not make are left out.
    HelperThreads(int count, const std::function<void()> &job);
    // Joins every thread that was started.
    ~HelperThreads() { join(); }
    HelperThreads(const HelperThreads &) = delete;
    HelperThreads &operator=(const HelperThreads &) = delete;

    int started() const { return int(m_threads.size()); }
    void join();

private:
    std::vector<std::jthread> m_threads;
};

// Runs work(p) for every p in [0, parts), each exactly once, on the calling
// thread and on up to `maxHelpers` helper threads (fewer when the system makes
// fewer); returns when every part is done. The first exception a part throws
// is rethrown here once all threads have stopped; parts not yet begun by then
// are skipped.
void runInParts(size_t parts, int maxHelpers, const std::function<void(size_t part)> &work);

} // namespace mt
