/*
 * Runs rclone as child processes on behalf of coroutines, with a limit on how many are alive at
 * once. runCollectingStdout() puts one run into a shared RunState and suspends; the state is
 * posted to a RunnerWorker on its own thread, which queues it, starts the process, gathers the
 * output and delivers a result or an exception to the waiting coroutine. Cancelling sets an atomic
 * flag and then posts cancel() to the same worker. The queue and each run's phase are touched on
 * that thread alone and need no lock.
 */
#include "rclone/RcloneRunner.h"

#include "errors/MarblethorneError.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/OneShotDelivery.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneExecutable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QTextBoundaryFinder>
#include <QThread>

#include <atomic>
#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>

namespace mt {

namespace {

// Counts characters as a reader sees them, not UTF-16 units: an "e" followed by a combining accent
// has its next boundary at 2 and counts as one. Empty text gives 0.
qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// One run, shared by the awaiting coroutine, the cancel handler (any thread)
// and the runner thread.
struct RunState {
    explicit RunState(bool resumeOnMain) : delivery(resumeOnMain) {}

    // Filled in before the run is posted and not changed by the worker, so the runner thread reads
    // these three without a lock.
    QString executable;
    QStringList arguments;
    QString label;

    // Set by the cancel handler, never cleared. Read by the runner thread.
    std::atomic<bool> cancellationRequested{false};

    // Runner thread only.
    enum class Phase { Submitted, Queued, Running, Delivered } phase = Phase::Submitted;
    // Set by start() and cleared by release(). The worker owns the process as its QObject parent.
    QProcess *process = nullptr;
    QByteArray standardOutput;
    QByteArray standardError;
    // Started just before the process, so the logged time leaves out the wait in the queue.
    QElapsedTimer clock;

    // Hand-back to the awaiting coroutine: exactly once, whoever comes first.
    OneShotDelivery<RcloneRunOutput> delivery;
};

using RunStatePtr = std::shared_ptr<RunState>;

// Lives on the runner thread, which owns every QProcess of the short runs.
class RunnerWorker : public QObject {
public:
    void submit(const RunStatePtr &run)
    {
        if (run->phase != RunState::Phase::Submitted)
            return;
        // A cancel() that arrives before submit() finds the phase Submitted and does nothing, so a
        // run cancelled that early has to be ended here, before it takes a place in the queue.
        if (run->cancellationRequested.load()) {
            run->phase = RunState::Phase::Delivered;
            run->delivery.deliver({}, std::make_exception_ptr(CancellationError()));
            return;
        }
        run->phase = RunState::Phase::Queued;
        // Even with a free slot the run goes through the queue, so it cannot overtake one that is
        // already waiting.
        m_queue.push_back(run);
        startQueued();
    }

    void cancel(const RunStatePtr &run)
    {
        switch (run->phase) {
        case RunState::Phase::Submitted:   // submit() will see the flag
        case RunState::Phase::Delivered:
            return;
        case RunState::Phase::Queued:
            // A queued run holds no slot yet, so m_running stays as it is.
            std::erase(m_queue, run);
            run->phase = RunState::Phase::Delivered;
            run->delivery.deliver({}, std::make_exception_ptr(CancellationError()));
            return;
        case RunState::Phase::Running:
            // This only asks the child to exit. The phase stays Running and the slot stays taken
            // until finished() sees the exit and delivers the CancellationError.
            if (run->process && run->process->state() != QProcess::NotRunning)
                run->process->terminate();
            return;
        }
    }

    // At application exit: no child outlives the program.
    void shutDown()
    {
        m_shuttingDown = true;
        m_queue.clear();
        // This also finds processes that release() has handed to deleteLater() but that are not
        // yet deleted, as they are still children of the worker.
        const auto children = findChildren<QProcess *>();
        for (QProcess *process : children) {
            // waitForFinished() emits the process's signals, so the connections are cut first;
            // otherwise finished() would run in the middle of the shutdown.
            process->disconnect(this);
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    }

private:
    void startQueued()
    {
        // start() raises m_running, which ends the loop: with 9 running and 3 queued, one run
        // starts and two keep waiting for a slot.
        while (!m_shuttingDown && m_running < RcloneRunner::kMaxConcurrentRuns && !m_queue.empty()) {
            // A copy, not a reference, because pop_front() destroys the queue's own pointer.
            RunStatePtr run = m_queue.front();
            m_queue.pop_front();
            start(run);
        }
    }

    void start(const RunStatePtr &run)
    {
        // Slot and phase are set before the process starts, since failedToStart() and finished()
        // ignore a run that is not Running and release() gives the slot back.
        ++m_running;
        run->phase = RunState::Phase::Running;
        auto *process = new QProcess(this);
        run->process = process;
        process->setProgram(run->executable);
        process->setArguments(run->arguments);
        // A child that tries to read input meets the end of file at once instead of waiting for an
        // answer.
        process->setStandardInputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::SeparateChannels);

        // Drain both pipes as data arrives, so neither can fill up and stall the child.
        connect(process, &QProcess::readyReadStandardOutput, this,
                [process, run] { run->standardOutput += process->readAllStandardOutput(); });
        connect(process, &QProcess::readyReadStandardError, this,
                [process, run] { run->standardError += process->readAllStandardError(); });
        // The exit status kind is ignored; finished() judges the run by the exit code alone. The
        // captured pointer keeps the RunState alive while the process is connected.
        connect(process, &QProcess::finished, this,
                [this, run](int exitCode, QProcess::ExitStatus) { finished(run, exitCode); });
        // QProcess emits no finished() after FailedToStart, so that error needs its own ending.
        // After a crash finished() does follow, and handling it here too would end the run twice.
        connect(process, &QProcess::errorOccurred, this, [this, run](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                failedToStart(run);
        });

        qCDebug(lcRclone, "rclone spawn args=%s", qUtf8Printable(RcloneCommands::logText(run->arguments)));
        run->clock.start();
        process->start(QIODevice::ReadOnly);
    }

    void failedToStart(const RunStatePtr &run)
    {
        if (run->phase != RunState::Phase::Running)
            return;
        // Copied first, because release() clears run->process.
        const QString message = run->process->errorString();
        release(run);
        run->delivery.deliver({}, std::make_exception_ptr(RcloneStartError(message)));
        startQueued();
    }

    void finished(const RunStatePtr &run, int exitCode)
    {
        if (run->phase != RunState::Phase::Running)
            return;
        QProcess *process = run->process;
        // Picks up what is still in the pipes' buffers, and must come before release() lets go of
        // the process.
        run->standardOutput += process->readAllStandardOutput();
        run->standardError += process->readAllStandardError();
        const qint64 ms = run->clock.elapsed();
        const QString standardError = QString::fromUtf8(run->standardError);
        release(run);

        // Counting walks the whole text, so it is done only when the debug line will be printed.
        const bool logging = lcRclone().isDebugEnabled();
        const long stderrChars = logging ? long(characterCount(standardError)) : 0;
        // Checked before the exit code, so a cancelled run gives no output even if the child ended
        // with 0.
        if (run->cancellationRequested.load()) {
            qCDebug(lcRclone, "rclone stopped by cancel exit=%d ms=%ld stderrChars=%ld", exitCode, long(ms),
                    stderrChars);
            run->delivery.deliver({}, std::make_exception_ptr(CancellationError()));
        } else {
            qCDebug(lcRclone, "rclone exit=%d stdoutBytes=%ld ms=%ld stderrChars=%ld", exitCode,
                    long(run->standardOutput.size()), long(ms), stderrChars);
            if (exitCode == 0) {
                run->delivery.deliver({std::exchange(run->standardOutput, {}), standardError}, nullptr);
            } else {
                // Exit code 3 with nothing on standard error gives "exit 3"; otherwise the printed
                // text is used untrimmed.
                const QString underlying =
                    standardError.isEmpty() ? QStringLiteral("exit ") + QString::number(exitCode) : standardError;
                run->delivery.deliver({}, std::make_exception_ptr(MarblethorneError::scanFailed(run->label, underlying)));
            }
        }
        // The slot freed by release() goes to the oldest waiting run.
        startQueued();
    }

    // Frees the run's slot and its process.
    void release(const RunStatePtr &run)
    {
        // Both callers have checked that the phase is Running, so m_running drops once for each
        // start(); the new phase makes them ignore a later signal.
        run->phase = RunState::Phase::Delivered;
        --m_running;
        QProcess *process = std::exchange(run->process, nullptr);
        process->disconnect(this);
        // release() runs inside a signal of this very process, so deleting it directly would pull
        // the object away from under its own call.
        process->deleteLater();
    }

    std::deque<RunStatePtr> m_queue;
    int m_running = 0;
    bool m_shuttingDown = false;
};

// The process-wide runner thread, created on first use and stopped when the
// application object goes away.
class Runner {
public:
    // Returns null once stop() has run, and s_stopped keeps a late caller from creating a second
    // thread, so callers must check the result.
    static Runner *instance()
    {
        std::lock_guard lock(s_mutex);
        if (!s_instance && !s_stopped) {
            s_instance = new Runner;
            qAddPostRoutine(&Runner::stop);
        }
        return s_instance;
    }

    void post(std::function<void(RunnerWorker *)> work)
    {
        RunnerWorker *worker = m_worker;
        QMetaObject::invokeMethod(worker, [worker, work = std::move(work)] { work(worker); }, Qt::QueuedConnection);
    }

private:
    Runner()
    {
        m_thread.setObjectName(QStringLiteral("Marblethorne.rclone.run"));
        // Created without a parent, because Qt does not move an object that has one to another
        // thread.
        m_worker = new RunnerWorker;
        m_worker->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread.start();
    }

    static void stop()
    {
        Runner *runner = nullptr;
        {
            // The lock covers just the swap. Holding it during the waits below would block other
            // threads in instance(), which now get null at once.
            std::lock_guard lock(s_mutex);
            runner = std::exchange(s_instance, nullptr);
            s_stopped = true;
        }
        if (!runner)
            return;
        RunnerWorker *worker = runner->m_worker;
        // Blocks until the children have been dealt with, so stop() must not run on the runner
        // thread itself, where it would wait for itself.
        QMetaObject::invokeMethod(worker, [worker] { worker->shutDown(); }, Qt::BlockingQueuedConnection);
        runner->m_thread.quit();
        // The thread must have ended before delete destroys its QThread object.
        runner->m_thread.wait();
        delete runner;
    }

    QThread m_thread;
    RunnerWorker *m_worker = nullptr;
    static inline std::mutex s_mutex;
    static inline Runner *s_instance = nullptr;
    static inline bool s_stopped = false;
};

void requestCancel(const RunStatePtr &run)
{
    // Stored before the post, so whichever of submit(), cancel() or finished() handles the run
    // next can see it.
    run->cancellationRequested.store(true);
    if (Runner *runner = Runner::instance())
        runner->post([run](RunnerWorker *worker) { worker->cancel(run); });
}

// Suspends the caller and hands the run to the runner thread.
struct RunAwaitable {
    RunStatePtr run;

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> handle)
    {
        Runner *runner = Runner::instance();
        if (!runner) {
            // The application is going away: nothing will run any more.
            // No waiter is set, so this only stores the failure for await_resume.
            run->delivery.deliver({}, std::make_exception_ptr(CancellationError()));
            // Returning false resumes the coroutine at once, and await_resume() takes the stored
            // failure.
            return false;
        }
        // Set before the post, as the worker may deliver the result before this function returns.
        run->delivery.setWaiter(handle);
        // The posted call holds its own share of the run, not a pointer to this awaitable: the
        // coroutine may resume on another thread and destroy the awaitable before await_suspend()
        // returns. For the same reason no member is touched after the post.
        RunStatePtr submitted = run;
        runner->post([submitted](RunnerWorker *worker) { worker->submit(submitted); });
        return true;
    }

    RcloneRunOutput await_resume() { return run->delivery.take(); }
};

} // namespace

namespace RcloneRunner {

QCoro::Task<RcloneRunOutput> runCollectingStdout(QStringList arguments, std::optional<QString> remoteLabelForErrors,
                                                 CancellationToken token)
{
    const std::optional<QString> executable = RcloneExecutable::resolveRclonePath();
    if (!executable)
        throw MarblethorneError::rcloneNotInstalled();

    // The thread is checked before the suspension, while the caller's own thread is still running
    // this code.
    auto run = std::make_shared<RunState>(isMainThread());
    run->executable = *executable;
    run->arguments = std::move(arguments);
    run->label = remoteLabelForErrors.value_or(QStringLiteral("connection"));

    // Registered before the suspension, so a cancellation in between sets the flag that submit()
    // checks. The handler holds a share of the run, which keeps the state valid for a late call.
    CancellationRegistration registration = token.onCancel([run] { requestCancel(run); });
    RunAwaitable awaitable{run};
    RcloneRunOutput output = co_await awaitable;
    registration.reset();
    co_return output;
}

QCoro::Task<QString> run(QStringList arguments, std::optional<QString> remoteLabelForErrors, CancellationToken token)
{
    // Errors and cancellation pass through from here unchanged; this call adds just the decoding.
    const RcloneRunOutput output =
        co_await runCollectingStdout(std::move(arguments), std::move(remoteLabelForErrors), std::move(token));
    co_return QString::fromUtf8(output.standardOutput);
}

} // namespace RcloneRunner
} // namespace mt
