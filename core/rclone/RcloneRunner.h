// Short rclone runs: the one road by which the core runs rclone for listings,
// readiness probes and configuration commands. (The guided set-up's
// interactive children and the web configuration daemon are started by their
// owners; they use only RcloneExecutable.)
//
//   QStringList args = mt::RcloneCommands::configDump();
//   QString json = co_await mt::RcloneRunner::run(args, std::nullopt, token);
//
//   auto out = co_await mt::RcloneRunner::runCollectingStdout(lsjsonArgs, remoteID, token);
//   parse(out.standardOutput);   // raw bytes, exactly as printed
//
// Behaviour of every run:
//  - rclone not found: throws MarblethorneError::rcloneNotInstalled() before
//    anything is queued, also when the token is already cancelled.
//  - At most kMaxConcurrentRuns children are alive at once for the whole
//    process; further runs wait in first-in, first-out order.
//  - The child gets the null device as standard input, inherits environment and
//    working directory, and no shell is involved. Standard output and standard
//    error are drained while it runs, whatever their size.
//  - Exit status 0: the output. Any other status (a signal counts by its
//    number): MarblethorneError::scanFailed(label, standard error text exactly
//    as printed, or "exit <status>" when it is empty). The label is the given
//    one, or "connection".
//  - The child cannot be started: RcloneStartError.
//  - Cancelled while queued: the run never starts and the call throws
//    CancellationError at once. Cancelled while running: the child is sent
//    SIGTERM, and the call throws CancellationError when it has exited, also
//    when it then exits with status 0.
//  - The awaiting coroutine resumes on the main thread when it started the run
//    there, otherwise on a thread of the global thread pool.
//  - Debug lines of category "Marblethorne.rclone": the spawn line (credentials
//    redacted, see RcloneCommands::logText) and one exit or cancel line.
//    Standard error text is never logged, only its length.
#pragma once

#include "platform/Cancellation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace mt {

// What a successful run printed.
struct RcloneRunOutput {
    QByteArray standardOutput;  // byte for byte
    QString standardError;      // decoded as UTF-8, invalid sequences replaced by U+FFFD
};

// The child process could not be started (for example the file found is not
// executable). Carries the system's description of the failure.
class RcloneStartError : public std::exception {
public:
    explicit RcloneStartError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

namespace RcloneRunner {

inline constexpr int kMaxConcurrentRuns = 10;

// Runs rclone with `arguments` (after the executable) and returns both outputs.
QCoro::Task<RcloneRunOutput> runCollectingStdout(QStringList arguments,
                                                 std::optional<QString> remoteLabelForErrors,
                                                 CancellationToken token);

// The same, returning standard output decoded as UTF-8 (invalid sequences
// replaced, nothing trimmed); standard error is dropped.
QCoro::Task<QString> run(QStringList arguments, std::optional<QString> remoteLabelForErrors,
                         CancellationToken token);

} // namespace RcloneRunner
} // namespace mt
