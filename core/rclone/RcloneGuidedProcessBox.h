// The holder of the one guided child that can be stopped from outside: the
// browser sign-in step, which runs for as long as the user takes to sign in
// (or forever, if nobody does). The add-account, connect and reconnect flows
// share one box; a flow stops the held child before it starts another flow,
// when an account is selected, and when a set-up completes, is cancelled or its
// account is removed.
//
//   auto box = std::make_shared<mt::RcloneGuidedProcessBox>();
//   auto outcome = co_await mt::RcloneGuidedSetup::configureIfPossible(name, type, box, onURL);
//   ...
//   box->terminate();    // from any thread: the running sign-in step ends with a failure
//
// Only sign-in steps are ever held: the other guided children are short and
// always run to their end. Safe to use from any thread.
//
// Placing a new child in a box that still holds a running one terminates the
// earlier one: it could never be stopped otherwise, and it would keep rclone's
// fixed sign-in port, so the new sign-in would fail. Destroying a box
// terminates its held child for the same reason.
#pragma once

#include <QtGlobal>

#include <chrono>
#include <memory>
#include <mutex>

namespace mt {

namespace internal {
class RcloneChildProcess;
}

class RcloneGuidedProcessBox {
public:
    RcloneGuidedProcessBox() = default;
    ~RcloneGuidedProcessBox();
    RcloneGuidedProcessBox(const RcloneGuidedProcessBox &) = delete;
    RcloneGuidedProcessBox &operator=(const RcloneGuidedProcessBox &) = delete;

    // Makes `process` the held child (see above for one held before).
    void setActiveProcess(std::shared_ptr<internal::RcloneChildProcess> process);

    // Sends the held child SIGTERM and holds nothing; returns at once, without
    // waiting for the child to end. Nothing on an empty box.
    void terminate();
    // terminate(), then blocks until that child has ended or `timeout` passed;
    // true when it has ended (or none was held). Not on the thread that owns
    // the rclone children; meant for quit, off the main thread.
    bool terminateAndWait(std::chrono::milliseconds timeout);

    // Called when a held child has ended: the box lets go of it, but only if it
    // still holds that same child (a later one stays stoppable).
    void releaseIfHolding(const std::shared_ptr<internal::RcloneChildProcess> &process);

    bool isHoldingProcess() const;
    // The held child's process id, 0 when none is held or it has not started yet.
    qint64 heldProcessId() const;

private:
    mutable std::mutex m_lock;
    std::shared_ptr<internal::RcloneChildProcess> m_proc;
};

} // namespace mt
