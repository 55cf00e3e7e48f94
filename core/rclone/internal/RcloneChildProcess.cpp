/*
 * Runs rclone children on one dedicated thread that owns their QProcess objects, while
 * RcloneChildProcess is the handle other threads use. start() and terminate() only post work to
 * that thread; RcloneChildHost launches, signals and reaps there, and records progress in the
 * handle's phase, guarded by its mutex and announced through its condition variable. A child moves
 * from Created, sometimes through Waiting, to Starting, Running and Ended. Handlers normally run
 * on the children's thread, so they must not block it. Quitting stops the host once and for all.
 */
#include "rclone/internal/RcloneChildProcess.h"

#include "platform/Logging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <deque>
#include <set>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mt::internal {

namespace {

using ChildPtr = std::shared_ptr<RcloneChildProcess>;

const QString kQuitting = QStringLiteral("The application is quitting.");

// How long quitting waits for a guided step to finish by itself before it is
// killed (a guided step normally ends well within a second).
constexpr std::chrono::milliseconds kQuitWaitForGuidedStep{10000};

// Whether the child with this id has exited, without reaping it: Qt reaps it
// itself after the last drain of its pipes.
bool childHasExited(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Zeroed because WNOHANG reports success for a child that still runs, and si_pid then stays 0.
    siginfo_t info = {};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT | __WALL) != 0)
        return errno == ECHILD;   // already reaped
    return info.si_pid != 0;
}

} // namespace

// Lives on the children's thread and owns every QProcess of this file.
class RcloneChildHost : public QObject {
public:
    void launch(const ChildPtr &child)
    {
        // A launch posted before the quit can still be delivered after shutDown(), and must then
        // end without a process.
        if (m_stopped) {
            endWithoutStart(child, {.started = false, .startError = kQuitting});
            return;
        }
        {
            std::lock_guard lock(child->m_mutex);
            // Makes a second start() of the same child do nothing.
            if (child->m_phase != RcloneChildProcess::Phase::Created)
                return;
        }
        // terminateRequested() takes the child's mutex itself, so the lock above has to be
        // released first.
        if (child->terminateRequested()) {
            endWithoutStart(child, terminatedBeforeStart());
            return;
        }
        // Only a sign-in step that is already stopping holds the new one back. One that runs
        // without having been asked to stop does not delay it.
        if (child->role() == RcloneChildRole::SignInStep && signInStepIsStopping()) {
            setPhase(child, RcloneChildProcess::Phase::Waiting);
            m_waiting.push_back(child);
            return;
        }
        startNow(child);
    }

    void terminateChild(const ChildPtr &child)
    {
        RcloneChildProcess::Phase phase;
        {
            std::lock_guard lock(child->m_mutex);
            phase = child->m_phase;
        }
        switch (phase) {
        case RcloneChildProcess::Phase::Created:    // launch() will see the request
        case RcloneChildProcess::Phase::Starting:   // started() will send the signal
        case RcloneChildProcess::Phase::Ended:
            return;
        case RcloneChildProcess::Phase::Waiting:
            // Taken out of the queue first, so that startWaitingSignInSteps() cannot launch a
            // child that has been reported as ended.
            std::erase(m_waiting, child);
            endWithoutStart(child, terminatedBeforeStart());
            return;
        case RcloneChildProcess::Phase::Running:
            sendTerminate(child);
            return;
        }
    }

    // At quit: sign-in steps and daemons are stopped, guided steps are given
    // time to finish. No handler runs any more.
    void shutDown()
    {
        m_stopped = true;
        // These never had a process, so marking them ended is enough; it wakes threads in
        // startAndWait() or waitForEnd().
        for (const ChildPtr &child : std::exchange(m_waiting, {})) {
            child->m_handlers = {};
            markEnded(child, terminatedBeforeStart());
        }

        std::vector<ChildPtr> live(m_live.begin(), m_live.end());
        for (const ChildPtr &child : live) {
            // Must come before waitForFinished(), which can emit finished: our handler would then
            // run finish(), clear m_process and deliver the end in the middle of this loop.
            child->m_process->disconnect(this);
            child->m_handlers = {};
            // All are signalled before the first wait, so their grace periods run at the same time
            // and not one after another.
            if (child->role() != RcloneChildRole::GuidedStep)
                child->m_process->terminate();
        }
        for (const ChildPtr &child : live) {
            QProcess *process = child->m_process;
            const bool guided = child->role() == RcloneChildRole::GuidedStep;
            const auto wait = guided ? kQuitWaitForGuidedStep : RcloneChildProcess::kTerminateGrace;
            if (process->state() != QProcess::NotRunning && !process->waitForFinished(int(wait.count()))) {
                qCWarning(lcRclone, "rclone child %lld did not end at quit; killing it",
                          static_cast<long long>(process->processId()));
                process->kill();
                process->waitForFinished(1000);
            }
            RcloneChildEnd end;
            end.status = process->exitCode();
            end.bySignal = process->exitStatus() == QProcess::CrashExit;
            // Cleared before the delete because a kill timer from sendTerminate() may still look
            // at this pointer.
            child->m_process = nullptr;
            delete process;
            markEnded(child, end);
        }
        m_live.clear();
    }

private:
    // Reports a child that never ran as if SIGTERM had ended it. Since started is true, no start
    // error is recorded and startAndWait() returns nothing.
    static RcloneChildEnd terminatedBeforeStart()
    {
        return {.started = true, .status = SIGTERM, .bySignal = true, .startError = {}};
    }

    static void setPhase(const ChildPtr &child, RcloneChildProcess::Phase phase)
    {
        std::lock_guard lock(child->m_mutex);
        child->m_phase = phase;
        child->m_changed.notify_all();
    }

    // Sets the phase and any start error under one lock, so a thread woken in startAndWait() sees
    // both together.
    static void markEnded(const ChildPtr &child, const RcloneChildEnd &end)
    {
        std::lock_guard lock(child->m_mutex);
        child->m_phase = RcloneChildProcess::Phase::Ended;
        if (!end.started)
            child->m_startError = end.startError;
        child->m_changed.notify_all();
    }

    // A sign-in step that was asked to stop and has not ended yet: it may
    // still hold rclone's fixed sign-in port.
    bool signInStepIsStopping() const
    {
        return std::any_of(m_live.begin(), m_live.end(), [](const ChildPtr &c) {
            return c->role() == RcloneChildRole::SignInStep && c->terminateRequested();
        });
    }

    void startNow(const ChildPtr &child)
    {
        auto *process = new QProcess(this);
        child->m_process = process;
        // Entered before start(), because finish() ignores children that are not in this set and a
        // failure to start could then go unreported.
        m_live.insert(child);
        setPhase(child, RcloneChildProcess::Phase::Starting);

        const RcloneChildSpec &spec = child->m_spec;
        process->setProgram(spec.program);
        process->setArguments(spec.arguments);
        // A child that tries to read input gets end of file at once and does not wait for an
        // answer.
        process->setStandardInputFile(QProcess::nullDevice());
        if (spec.role == RcloneChildRole::Daemon) {
            // Nobody reads a daemon's output, so it is discarded and the two output handlers stay
            // silent for this role.
            process->setStandardOutputFile(QProcess::nullDevice());
            process->setStandardErrorFile(QProcess::nullDevice());
        } else {
            process->setProcessChannelMode(QProcess::SeparateChannels);
        }
        if (!spec.environmentAdditions.isEmpty() || !spec.inheritedEnvironmentPrefixesDropped.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // A copy of the names, so entries can be removed during the loop. With the prefix
            // "AB", both "AB" and "ABC" go.
            const QStringList inherited = environment.keys();
            for (const QString &name : inherited) {
                for (const QString &prefix : spec.inheritedEnvironmentPrefixesDropped) {
                    if (name.startsWith(prefix)) {
                        environment.remove(name);
                        break;
                    }
                }
            }
            // Comes after the removal, so an added variable survives even when its name begins
            // with a dropped prefix, and it replaces an inherited one of the same name.
            for (const auto &[name, value] : spec.environmentAdditions)
                environment.insert(name, value);
            process->setProcessEnvironment(environment);
        }
        if (spec.role != RcloneChildRole::GuidedStep) {
            // Dies with the program, even when the program itself is killed.
            const pid_t parent = ::getpid();
            // Linux ties this signal to the thread that created the child, not to the whole
            // process. Children must therefore be started from this long-lived thread; on a
            // short-lived one they would be terminated when it ends.
            process->setChildProcessModifier([parent] {
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                // If the program died between the fork and prctl, the signal would never come. The
                // changed parent ID shows this, and the child leaves before rclone runs.
                if (::getppid() != parent)
                    ::_exit(127);
            });
        }

        // The phase changes and the request is read under one lock. A terminate() before this
        // point is seen here; the work posted by a later one finds the phase Running and sends the
        // signal itself.
        connect(process, &QProcess::started, this, [this, child] {
            bool terminate = false;
            {
                std::lock_guard lock(child->m_mutex);
                child->m_phase = RcloneChildProcess::Phase::Running;
                child->m_pid = child->m_process->processId();
                terminate = child->m_terminateRequested;
                child->m_changed.notify_all();
            }
            if (terminate)
                sendTerminate(child);
        });
        connect(process, &QProcess::readyReadStandardOutput, this, [child] {
            const QByteArray bytes = child->m_process->readAllStandardOutput();
            if (!bytes.isEmpty() && child->m_handlers.standardOutput)
                child->m_handlers.standardOutput(bytes);
        });
        connect(process, &QProcess::readyReadStandardError, this, [child] {
            const QByteArray bytes = child->m_process->readAllStandardError();
            // Asked after the read, so that an exit during the read still counts.
            const bool ended = childHasExited(child->m_process->processId());
            if (!bytes.isEmpty() && child->m_handlers.standardError)
                child->m_handlers.standardError(bytes, ended);
        });
        connect(process, &QProcess::finished, this, [this, child](int exitCode, QProcess::ExitStatus status) {
            QProcess *p = child->m_process;
            // The pipes are emptied before the end is reported, so the handlers have received the
            // last output when ended runs.
            const QByteArray out = p->readAllStandardOutput();
            const QByteArray err = p->readAllStandardError();
            if (!out.isEmpty() && child->m_handlers.standardOutput)
                child->m_handlers.standardOutput(out);
            if (!err.isEmpty() && child->m_handlers.standardError)
                child->m_handlers.standardError(err, true);
            finish(child, {.started = true,
                           .status = exitCode,
                           .bySignal = status == QProcess::CrashExit,
                           .startError = {}});
        });
        connect(process, &QProcess::errorOccurred, this, [this, child](QProcess::ProcessError error) {
            // Other errors do not end the child here: a crash is also followed by finished, which
            // reports it.
            if (error == QProcess::FailedToStart)
                finish(child, {.started = false, .startError = child->m_process->errorString()});
        });

        process->start(QIODevice::ReadOnly);
    }

    // Asks with SIGTERM and kills after the grace period if the process still runs. It has to run
    // on the children's thread, which alone uses m_process.
    void sendTerminate(const ChildPtr &child)
    {
        QProcess *process = child->m_process;
        if (!process || process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        // A weak pointer, so the pending timer does not keep an ended child alive.
        const std::weak_ptr<RcloneChildProcess> weak = child;
        QTimer::singleShot(RcloneChildProcess::kTerminateGrace, this, [weak] {
            const ChildPtr c = weak.lock();
            if (!c || !c->m_process || c->m_process->state() == QProcess::NotRunning)
                return;
            qCWarning(lcRclone, "rclone child %lld ignored SIGTERM; killing it",
                      static_cast<long long>(c->m_process->processId()));
            c->m_process->kill();
        });
    }

    void finish(const ChildPtr &child, const RcloneChildEnd &end)
    {
        // Lets the end be handled once, whichever signal reports it first.
        if (!m_live.contains(child))
            return;
        m_live.erase(child);
        QProcess *process = std::exchange(child->m_process, nullptr);
        process->disconnect(this);
        // Deleted later because this runs inside one of the process's own signals.
        process->deleteLater();
        // Marked before delivery, so hasEnded() is already true inside the ended handler.
        markEnded(child, end);
        deliverEnd(child, end);
        // The step that just ended may have been the one that held others back.
        startWaitingSignInSteps();
    }

    void endWithoutStart(const ChildPtr &child, const RcloneChildEnd &end)
    {
        markEnded(child, end);
        deliverEnd(child, end);
    }

    static void deliverEnd(const ChildPtr &child, const RcloneChildEnd &end)
    {
        // The handlers go with the end: whatever they hold is released here.
        RcloneChildHandlers handlers = std::exchange(child->m_handlers, {});
        // m_handlers is already empty, so ended runs at most once, and a handler that holds its
        // own child no longer keeps it alive.
        if (handlers.ended)
            handlers.ended(end);
    }

    void startWaitingSignInSteps()
    {
        // Tested again on each pass, since a step launched here can be asked to stop from another
        // thread meanwhile.
        while (!m_waiting.empty() && !signInStepIsStopping()) {
            const ChildPtr next = m_waiting.front();
            m_waiting.pop_front();
            {
                std::lock_guard lock(next->m_mutex);
                // launch() refuses any phase but Created, so the waiting child is set back first.
                next->m_phase = RcloneChildProcess::Phase::Created;
            }
            launch(next);
        }
    }

    // Holds shared pointers, so a running child stays alive even when its caller has dropped the
    // handle.
    std::set<ChildPtr> m_live;
    std::deque<ChildPtr> m_waiting;
    bool m_stopped = false;
};

namespace {

// The children's thread, created on first use and stopped at quit.
class HostThread {
public:
    static HostThread *instance()
    {
        std::lock_guard lock(s_mutex);
        // s_stopped keeps a late call from creating a new thread after the quit; callers must
        // handle the null pointer they get instead.
        if (!s_instance && !s_stopped) {
            s_instance = new HostThread;
            // Two hooks, because aboutToQuit is tied to the event loop while the post routine runs
            // when the application object is destroyed. Whichever comes second finds no host and
            // returns.
            qAddPostRoutine(&shutDownRcloneChildren);
            if (QCoreApplication *app = QCoreApplication::instance())
                QObject::connect(app, &QCoreApplication::aboutToQuit, app, &shutDownRcloneChildren,
                                 Qt::DirectConnection);
        }
        return s_instance;
    }

    static void stop()
    {
        HostThread *host = nullptr;
        {
            std::lock_guard lock(s_mutex);
            // Taken out under the lock, so only one caller performs the shutdown.
            host = std::exchange(s_instance, nullptr);
            s_stopped = true;
        }
        if (!host)
            return;
        RcloneChildHost *worker = host->m_worker;
        // A blocking queued call to the current thread would wait for itself forever, hence the
        // direct call.
        if (QThread::currentThread() == &host->m_thread)
            worker->shutDown();
        else
            QMetaObject::invokeMethod(worker, [worker] { worker->shutDown(); }, Qt::BlockingQueuedConnection);
        host->m_thread.quit();
        host->m_thread.wait();
        delete host;
    }

    void post(std::function<void(RcloneChildHost *)> work)
    {
        RcloneChildHost *worker = m_worker;
        // Queued even from the children's own thread, so work asked for inside a handler runs
        // after that handler returns. Posts from one thread keep their order, so start() is
        // handled before a following terminate().
        QMetaObject::invokeMethod(worker, [worker, work = std::move(work)] { work(worker); }, Qt::QueuedConnection);
    }

    bool isHostThread() const { return QThread::currentThread() == &m_thread; }

private:
    HostThread()
    {
        m_thread.setObjectName(QStringLiteral("Marblethorne.rclone.guided"));
        m_worker = new RcloneChildHost;
        m_worker->moveToThread(&m_thread);
        // The worker has no parent and lives on that thread, so it is deleted there as the thread
        // finishes.
        QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread.start();
    }

    QThread m_thread;
    RcloneChildHost *m_worker = nullptr;
    static inline std::mutex s_mutex;
    static inline HostThread *s_instance = nullptr;
    static inline bool s_stopped = false;
};

} // namespace

RcloneChildProcess::RcloneChildProcess(RcloneChildSpec spec, RcloneChildHandlers handlers)
    : m_spec(std::move(spec)), m_handlers(std::move(handlers))
{
}

RcloneChildProcess::~RcloneChildProcess() = default;

// start() and terminate() call shared_from_this(), which needs the object to be owned by a shared
// pointer from the beginning.
std::shared_ptr<RcloneChildProcess> RcloneChildProcess::create(RcloneChildSpec spec, RcloneChildHandlers handlers)
{
    return std::shared_ptr<RcloneChildProcess>(new RcloneChildProcess(std::move(spec), std::move(handlers)));
}

// Returns before the process exists; the outcome comes through the ended handler or
// startAndWait().
void RcloneChildProcess::start()
{
    HostThread *host = HostThread::instance();
    if (!host) {
        // Quitting: nothing starts any more.
        {
            std::lock_guard lock(m_mutex);
            m_phase = Phase::Ended;
            m_startError = kQuitting;
            m_changed.notify_all();
        }
        // In this case the ended handler runs on the caller's thread, before start() returns.
        RcloneChildHandlers handlers = std::exchange(m_handlers, {});
        if (handlers.ended)
            handlers.ended({.started = false, .startError = kQuitting});
        return;
    }
    ChildPtr self = shared_from_this();
    host->post([self](RcloneChildHost *worker) { worker->launch(self); });
}

std::optional<QString> RcloneChildProcess::startAndWait()
{
    // Waiting here would block the very thread that has to launch the child, so the wait would
    // never end.
    if (HostThread *host = HostThread::instance(); host && host->isHostThread()) {
        qCCritical(lcRclone, "startAndWait called on the thread that owns the rclone children");
        return QStringLiteral("Internal error: a child was started from its own thread.");
    }
    start();
    std::unique_lock lock(m_mutex);
    // Also lasts while a sign-in step is queued behind a stopping one. Ended must wake it too, or
    // a failed start would hang the caller.
    m_changed.wait(lock, [this] { return m_phase == Phase::Running || m_phase == Phase::Ended; });
    return m_startError;
}

void RcloneChildProcess::terminate()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_phase == Phase::Ended || m_terminateRequested)
            return;
        // Set before the work is posted, so launch() and the started handler can act on it even if
        // they run first. It also makes repeated calls harmless.
        m_terminateRequested = true;
    }
    if (HostThread *host = HostThread::instance()) {
        ChildPtr self = shared_from_this();
        host->post([self](RcloneChildHost *worker) { worker->terminateChild(self); });
    }
}

bool RcloneChildProcess::hasEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_phase == Phase::Ended;
}

bool RcloneChildProcess::terminateRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_terminateRequested;
}

// The number is recorded once the process runs and is not cleared at the end, so it does not show
// that the child is alive.
qint64 RcloneChildProcess::processId() const
{
    std::lock_guard lock(m_mutex);
    return m_pid;
}

// False means the time ran out. Called on the children's thread it would hold up the work that
// marks the end.
bool RcloneChildProcess::waitForEnd(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_phase == Phase::Ended; });
}

void shutDownRcloneChildren()
{
    HostThread::stop();
}

} // namespace mt::internal
