/*
 * Runs one rclone child per coroutine call and turns its end into a returned text or an exception.
 * Each function wires an output sink and a one-shot delivery into the child's handlers, then
 * awaits a StepAwaitable, which starts the child. Output gathers in the sink on the children's own
 * thread until the end handler finishes it and delivers the result. The sign-in step also places
 * its child in a box, through which it can be stopped.
 */
#include "rclone/internal/RcloneGuidedSteps.h"

#include "errors/MarblethorneError.h"
#include "platform/MainThread.h"
#include "platform/OneShotDelivery.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneRunner.h"
#include "rclone/internal/GuidedPipeOutputSink.h"
#include "rclone/internal/OAuthContinueOutputSink.h"
#include "rclone/internal/RcloneChildProcess.h"

#include <coroutine>
#include <exception>

namespace mt::internal {

namespace {

// Hands the result of one step back to the awaiting coroutine, exactly once;
// the resume itself is posted, never run inside a handler.
struct StepDelivery : OneShotDelivery<QString> {
    using OneShotDelivery::OneShotDelivery;

    // What a finished child means for the step.
    void deliverEnd(const RcloneChildEnd &end, const QString &remoteName, const QString &output,
                    const QString &errorText)
    {
        // Must be tested first: an end that never started can still carry the default status 0 and
        // would pass for success below.
        if (!end.started) {
            deliver({}, std::make_exception_ptr(RcloneStartError(end.startError)));
        } else if (end.status == 0 && !end.bySignal) {
            deliver(output, nullptr);
        } else {
            // For a signal, status is the signal's number, so a child ended by SIGTERM with no
            // error text reads "exit 15".
            const QString message =
                errorText.isEmpty() ? QStringLiteral("exit ") + QString::number(end.status) : errorText;
            deliver({}, std::make_exception_ptr(MarblethorneError::scanFailed(remoteName, message)));
        }
    }
};

struct StepAwaitable {
    std::shared_ptr<StepDelivery> delivery;
    std::shared_ptr<RcloneChildProcess> child;

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // The waiter is set first because the child runs on another thread and may end before
        // start() returns.
        delivery->setWaiter(handle);
        child->start();
    }

    QString await_resume() { return delivery->take(); }
};

} // namespace

QCoro::Task<QString> runConfigSimple(QString rclonePath, QStringList arguments, QString remoteName)
{
    // Asked here and not in a handler, because handlers run on the children's thread and would get
    // that thread's answer.
    auto delivery = std::make_shared<StepDelivery>(isMainThread());
    auto sink = std::make_shared<GuidedPipeOutputSink>();

    RcloneChildHandlers handlers;
    handlers.standardOutput = [sink](const QByteArray &bytes) { sink->appendStandardOutput(bytes); };
    handlers.standardError = [sink](const QByteArray &bytes, bool) { sink->appendStandardError(bytes); };
    handlers.ended = [sink, delivery, remoteName](const RcloneChildEnd &end) {
        // The ended handler comes after all output has been handed over, so the sink is complete
        // here.
        const auto [output, errorText] = sink->finish();
        delivery->deliverEnd(end, remoteName, output, errorText);
    };
    RcloneChildSpec spec{rclonePath, std::move(arguments), RcloneChildRole::GuidedStep, {}};
    auto child = RcloneChildProcess::create(std::move(spec), std::move(handlers));

    // Lives in the coroutine frame, so the child and the delivery stay alive while the step is
    // suspended.
    StepAwaitable step{delivery, child};
    co_return co_await step;
}

QCoro::Task<QString> runOAuthContinueStep(QString rclonePath, QString remoteName, QString state, QString result,
                                          std::weak_ptr<RcloneGuidedProcessBox> processBox,
                                          RcloneGuidedSetup::OAuthURLCallback onOAuthURL)
{
    auto delivery = std::make_shared<StepDelivery>(isMainThread());
    auto sink = std::make_shared<OAuthContinueOutputSink>(std::move(onOAuthURL));
    // The handlers cannot hold the child itself (it owns them); the box is
    // told which child ended through this slot, filled in below.
    auto self = std::make_shared<std::weak_ptr<RcloneChildProcess>>();

    RcloneChildHandlers handlers;
    handlers.standardOutput = [sink](const QByteArray &bytes) { sink->appendStandardOutput(bytes); };
    handlers.standardError = [sink](const QByteArray &bytes, bool childEnded) {
        sink->appendStderrChunk(bytes, childEnded);
    };
    handlers.ended = [sink, delivery, remoteName, processBox, self](const RcloneChildEnd &end) {
        // The box is let go before the result is delivered, so the resumed caller does not find
        // this finished child still in it. Passing the child itself leaves a box that already
        // holds another one untouched.
        const auto box = processBox.lock();
        if (const auto child = self->lock(); box && child)
            box->releaseIfHolding(child);
        const auto [output, errorText] = sink->finish();
        delivery->deliverEnd(end, remoteName, output, errorText);
    };
    RcloneChildSpec spec{rclonePath, RcloneCommands::configUpdateAnswer(remoteName, state, result),
                         RcloneChildRole::SignInStep, {}};
    auto child = RcloneChildProcess::create(std::move(spec), std::move(handlers));
    *self = child;
    // Comes after the slot is filled and before the start, so a stop through the box can reach the
    // child from the beginning. With no box, the step still awaits below: the child ends as if by
    // SIGTERM without running, and the step fails through the usual end handler.
    if (const auto box = processBox.lock())
        box->setActiveProcess(child);
    else
        child->terminate();   // its owner is gone: nobody could ever stop it

    StepAwaitable step{delivery, child};
    co_return co_await step;
}

} // namespace mt::internal
