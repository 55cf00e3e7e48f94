// The long-running and back-and-forth rclone children that do not go through
// the short-run queue: the guided set-up's steps, its browser sign-in step and
// the web configuration daemon. All of them live on one process-wide thread
// that owns their QProcess objects, so they can be started, read and stopped
// from any thread without touching a QProcess from the wrong one.
//
//   RcloneChildHandlers handlers;
//   handlers.standardError = [sink](const QByteArray &bytes, bool ended) { sink->append(bytes, ended); };
//   handlers.ended = [](const RcloneChildEnd &end) { ... };   // exactly once
//   auto child = RcloneChildProcess::create({path, args, RcloneChildRole::SignInStep}, std::move(handlers));
//   child->start();          // returns at once
//   child->terminate();      // from any thread; returns at once
//
// Rules every child follows:
//  - standard input is the null device, no shell, the environment and the
//    working directory inherited (less `inheritedEnvironmentPrefixesDropped`,
//    plus `environmentAdditions`);
//  - a sign-in step or daemon gets SIGTERM when the program dies, however it
//    dies, so it never outlives it (a guided step runs to its end);
//  - terminate() sends SIGTERM once; a child still alive after a grace period
//    is killed;
//  - a sign-in step starts only after every earlier sign-in step that was asked
//    to terminate has ended: rclone's sign-in server always takes the same
//    loopback port, and a child that has just been sent SIGTERM may still hold it;
//  - at application quit (aboutToQuit, and at the latest when the application
//    object is destroyed) sign-in steps and daemons are stopped and guided
//    steps are waited for; afterwards nothing starts any more.
//
// Handlers run on the owning thread, one at a time, never under a lock of this
// file (after quit, a start reports its failure on the calling thread).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QProcess;

namespace mt::internal {

enum class RcloneChildRole {
    GuidedStep,   // a plain guided step: runs to its end, cannot be stopped from outside
    SignInStep,   // the browser sign-in step
    Daemon,       // the web configuration daemon: output discarded
};

// How a child ended.
struct RcloneChildEnd {
    bool started = true;   // false: it could not be started (startError says why)
    int status = 0;        // exit status, or the number of the signal that ended it
    bool bySignal = false;
    QString startError;
};

struct RcloneChildSpec {
    QString program;
    QStringList arguments;
    RcloneChildRole role = RcloneChildRole::GuidedStep;
    // Added to (or replacing in) the inherited environment of the child only.
    QList<QPair<QString, QString>> environmentAdditions;
    // Inherited variables whose names start with one of these are removed
    // before the additions are applied.
    QStringList inheritedEnvironmentPrefixesDropped;
};

struct RcloneChildHandlers {
    std::function<void(const QByteArray &)> standardOutput;
    // `childEnded`: the bytes were read after the child had already exited
    // (the last drain of the pipe).
    std::function<void(const QByteArray &, bool childEnded)> standardError;
    // Called once, after all output has been handed over.
    std::function<void(const RcloneChildEnd &)> ended;
};

class RcloneChildProcess : public std::enable_shared_from_this<RcloneChildProcess> {
public:
    static std::shared_ptr<RcloneChildProcess> create(RcloneChildSpec spec, RcloneChildHandlers handlers);
    ~RcloneChildProcess();
    RcloneChildProcess(const RcloneChildProcess &) = delete;
    RcloneChildProcess &operator=(const RcloneChildProcess &) = delete;

    // Queues the start and returns at once. A child that cannot be started
    // reports it through `ended`. Call once.
    void start();
    // Starts the child and waits until it runs or has failed to start; returns
    // the start failure's text, nothing when it runs. Not on the owning thread.
    std::optional<QString> startAndWait();

    // Asks the child to stop: SIGTERM once it runs, SIGKILL if it is still
    // alive after the grace period. A child that has not started yet does not
    // start and ends as if ended by SIGTERM. Nothing once it has ended.
    // Callable from any thread; returns at once.
    void terminate();

    RcloneChildRole role() const { return m_spec.role; }
    bool hasEnded() const;
    bool terminateRequested() const;
    // The child's process id once it has been started, else 0 (kept after its end).
    qint64 processId() const;
    // Waits until the child has ended; false when `timeout` passed first.
    bool waitForEnd(std::chrono::milliseconds timeout) const;

    // How long a terminated child may take before it is killed.
    static constexpr std::chrono::milliseconds kTerminateGrace{3000};

private:
    friend class RcloneChildHost;
    RcloneChildProcess(RcloneChildSpec spec, RcloneChildHandlers handlers);

    enum class Phase { Created, Waiting, Starting, Running, Ended };

    const RcloneChildSpec m_spec;
    RcloneChildHandlers m_handlers;   // owning thread only

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Phase m_phase = Phase::Created;   // under m_mutex
    bool m_terminateRequested = false;
    qint64 m_pid = 0;
    std::optional<QString> m_startError;

    QProcess *m_process = nullptr;    // owning thread only
};

// Stops what must not outlive the program and waits for the rest; called
// automatically at application quit. Later starts fail at once.
void shutDownRcloneChildren();

} // namespace mt::internal
