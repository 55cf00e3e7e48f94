// The guided set-up tests run in a network namespace of their own (entered
// before main(), so every thread and child shares it), with only the loopback
// interface up: rclone's sign-in server always takes the fixed port 53682,
// which is then certainly free, and nothing can reach a real network.
// Entering one needs root; without it the tests that sign in are skipped.
#pragma once

#include <QString>

namespace mt::test {

bool inPrivateLoopback();
// Why the namespace could not be entered (empty when it was).
QString privateLoopbackFailure();

} // namespace mt::test
