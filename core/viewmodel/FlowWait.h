// The pause of the set-up flows between starting rclone's configuration
// daemon and opening its page (the daemon needs a moment before it answers).
//
//   co_await mt::pauseUnlessCancelled(std::chrono::milliseconds(1200), token);   // throws CancellationError
#pragma once

#include "platform/Cancellation.h"

#include <qcoro/qcorotask.h>

#include <chrono>

namespace mt {

// Resumes on the main thread after `delay` on a monotonic clock, or at once
// when `token` is cancelled, which then throws CancellationError. Main thread only.
QCoro::Task<> pauseUnlessCancelled(std::chrono::milliseconds delay, CancellationToken token);

} // namespace mt
