// Work split into numbered chunks that other threads may help with, without
// the caller ever waiting for a helper that has not started.
//
//   ChunkedWork::run(chunks, 8, [&pool](std::function<void()> job) { pool.post(job); },
//                    [&](size_t chunk) { examine(chunk); });   // returns when all chunks are done
//
// The calling thread takes chunks itself until none are left, then waits only
// for the chunks that helpers have already begun. A helper that starts late
// finds nothing left and returns without touching anything of the caller's, so
// `work` may refer to the caller's stack. Chunks run in any order, on any of
// the threads, each exactly once.
#pragma once

#include <cstddef>
#include <functional>

namespace mt::ChunkedWork {

using HelperRunner = std::function<void(std::function<void()>)>;

void run(size_t chunks, int maxHelpers, const HelperRunner &runner, const std::function<void(size_t chunk)> &work);

} // namespace mt::ChunkedWork
