// Helpers of the rclone bridge tests: start a run (or any task) without
// awaiting it, keep what it ended with, and capture the rclone log lines.
#pragma once

#include "errors/MarblethorneError.h"
#include "platform/Cancellation.h"
#include "platform/MainThread.h"
#include "rclone/RcloneRunner.h"

#include "support/CaughtError.h"
#include "support/EventLoop.h"
#include "support/MessageCapture.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mt::test {

struct RunOutcome {
    std::atomic<bool> done{false};
    std::optional<RcloneRunOutput> output;
    std::exception_ptr error;
    bool resumedOnMainThread = false;

    bool cancelled() const { return errorAs<CancellationError>(error).has_value(); }
    std::optional<MarblethorneError> marblethorneError() const { return errorAs<MarblethorneError>(error); }
};

inline QCoro::Task<void> runInto(QStringList arguments, std::optional<QString> label, CancellationToken token,
                                 bool fromThreadPool, std::shared_ptr<RunOutcome> outcome)
{
    if (fromThreadPool)
        co_await resumeOnThreadPool();
    try {
        outcome->output = co_await RcloneRunner::runCollectingStdout(std::move(arguments), std::move(label),
                                                                     std::move(token));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->resumedOnMainThread = isMainThread();
    outcome->done = true;
}

// Starts a run and returns at once; the outcome fills in when it is delivered.
inline std::shared_ptr<RunOutcome> startRun(QStringList arguments, std::optional<QString> label = std::nullopt,
                                            CancellationToken token = {}, bool fromThreadPool = false)
{
    auto outcome = std::make_shared<RunOutcome>();
    runInto(std::move(arguments), std::move(label), std::move(token), fromThreadPool, outcome);
    return outcome;
}

inline bool waitDone(const std::shared_ptr<RunOutcome> &outcome)
{
    return spinUntil([&] { return outcome->done.load(); });
}

// Collects the messages of the "Marblethorne.rclone" category, debug included,
// while it lives.
class RcloneLogCapture {
public:
    // As UTF-8 std::strings, for gmock's string matchers.
    std::vector<std::string> captured() const
    {
        std::vector<std::string> result;
        for (const QString &line : m_capture.captured())
            result.push_back(line.toStdString());
        return result;
    }

private:
    MessageCapture m_capture{"Marblethorne.rclone", QStringLiteral("Marblethorne.rclone.debug=true")};
};

} // namespace mt::test
