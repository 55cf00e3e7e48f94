// Helpers of the guided set-up tests: start a set-up without awaiting it,
// collect the sign-in addresses it reports and build rclone's question
// records (support/ProcessTree.h checks that nothing was left running).
#pragma once

#include "errors/MarblethorneError.h"
#include "platform/MainThread.h"
#include "rclone/RcloneGuidedSetup.h"
#include "rclone/RcloneRunner.h"

#include "support/CaughtError.h"
#include "support/EventLoop.h"
#include "support/FakeRclone.h"
#include "support/ProcessTree.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <memory>
#include <mutex>
#include <optional>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace mt::test {

// What one set-up ended with.
struct SetupRun {
    // Written last by runSetupInto. Whoever reads true here may read the plain fields below
    // without a lock, because the atomic store publishes them.
    std::atomic<bool> done{false};
    // Once done is true, exactly one of outcome and error is set.
    std::optional<RcloneGuidedSetupOutcome> outcome;
    std::exception_ptr error;
    bool resumedOnMainThread = false;

    std::optional<MarblethorneError> marblethorneError() const { return errorAs<MarblethorneError>(error); }
    // The underlying message of a scanFailed, else a description of what came.
    std::string failureText() const
    {
        if (const auto e = marblethorneError())
            return e->detail().toStdString();
        // Checked before the rethrow, since std::rethrow_exception on a null pointer is undefined
        // behaviour. A set-up that succeeded, or has not finished yet, lands here.
        if (!error)
            return "(no error)";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return std::string("other error: ") + e.what();
        } catch (...) {
            return "unknown error";
        }
    }
};

// The sign-in addresses a set-up reported, with the thread of each report.
struct ReportedURLs {
    // Guards both fields below; mutable so that the const all() can take it.
    mutable std::mutex mutex;
    QList<QUrl> urls;
    bool reportedOnMainThread = false;

    // The returned function keeps a bare pointer to this object, so the object has to outlive
    // every set-up that was given the callback.
    RcloneGuidedSetup::OAuthURLCallback callback()
    {
        return [this](const QUrl &url) {
            std::lock_guard lock(mutex);
            urls << url;
            // Sticky: one report on the main thread leaves the flag true, whatever thread the
            // later ones come from.
            reportedOnMainThread = reportedOnMainThread || isMainThread();
        };
    }
    // Returns a copy made under the lock, so a test can poll and compare it while reports still
    // arrive.
    QList<QUrl> all() const
    {
        std::lock_guard lock(mutex);
        return urls;
    }
};

enum class SetupKind { Configure, Reconnect };

// Takes its arguments by value because the coroutine goes on after startSetup has returned;
// reference parameters would dangle after the first suspension.
inline QCoro::Task<void> runSetupInto(SetupKind kind, QString name, QString type,
                                      std::shared_ptr<RcloneGuidedProcessBox> box,
                                      RcloneGuidedSetup::OAuthURLCallback onURL, std::shared_ptr<SetupRun> run)
{
    try {
        if (kind == SetupKind::Configure)
            run->outcome = co_await RcloneGuidedSetup::configureIfPossible(name, type, box, onURL);
        else
            run->outcome = co_await RcloneGuidedSetup::reconnectRemote(name, type, box, onURL);
    } catch (...) {
        // Nobody awaits this task, so an exception that left it would be lost. Keeping it here
        // lets the test examine it once done is true.
        run->error = std::current_exception();
    }
    // Sampled after the co_await, so it tells on which thread the set-up handed control back, for
    // failures as well as successes.
    run->resumedOnMainThread = isMainThread();
    run->done = true;
}

// Returns while the set-up may still be running, so a test can act on the box or release a fake in
// the meantime.
inline std::shared_ptr<SetupRun> startSetup(SetupKind kind, const QString &name, const QString &type,
                                            std::shared_ptr<RcloneGuidedProcessBox> box,
                                            RcloneGuidedSetup::OAuthURLCallback onURL = {})
{
    auto run = std::make_shared<SetupRun>();
    // Dropping the returned task does not cancel it: a QCoro task starts at once and runs on by
    // itself. The coroutine holds its own reference to run, so a test that gives up early leaves
    // no dangling pointer.
    runSetupInto(kind, name, type, std::move(box), std::move(onURL), run);
    return run;
}

// Spins the event loop instead of blocking, as the set-up needs the loop to resume on the main
// thread.
inline bool waitDone(const std::shared_ptr<SetupRun> &run,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    return spinUntil([&] { return run->done.load(); }, timeout);
}

// One question record as rclone prints it (with some of the keys the system
// ignores, as rclone has them).
inline QByteArray questionRecord(const QString &state, const QJsonObject &option, const QString &error = {})
{
    QJsonObject record;
    record.insert(QStringLiteral("State"), state);
    record.insert(QStringLiteral("Option"), option);
    record.insert(QStringLiteral("Error"), error);
    record.insert(QStringLiteral("Result"), QString());
    return QJsonDocument(record).toJson(QJsonDocument::Indented);
}

// QJsonValue() is null, not undefined, so by default DefaultStr and Exclusive are written with the
// value null. Only an explicit QJsonValue::Undefined leaves either key out of the record.
inline QJsonObject option(const QString &name, const QString &type, const QJsonValue &defaultStr = QJsonValue(),
                          bool required = false, const QString &help = QStringLiteral("Some question."),
                          const QJsonValue &exclusive = QJsonValue())
{
    QJsonObject o;
    o.insert(QStringLiteral("Name"), name);
    o.insert(QStringLiteral("Type"), type);
    o.insert(QStringLiteral("Help"), help);
    o.insert(QStringLiteral("Required"), required);
    // Carries the same text as DefaultStr when a string is given, even for a bool or int question:
    // option("chunk", "int", "5") has the string "5" here, not a number.
    o.insert(QStringLiteral("Default"), defaultStr.isString() ? defaultStr : QJsonValue());
    o.insert(QStringLiteral("IsPassword"), false);
    if (!defaultStr.isUndefined())
        o.insert(QStringLiteral("DefaultStr"), defaultStr);
    if (!exclusive.isUndefined())
        o.insert(QStringLiteral("Exclusive"), exclusive);
    return o;
}

// The record that ends the questions.
inline QByteArray finalRecord()
{
    // Written out by hand with tabs instead of going through questionRecord, whose Option is
    // always an object; here it has to be null.
    return QByteArrayLiteral("{\n\t\"State\": \"\",\n\t\"Option\": null,\n\t\"Error\": \"\",\n\t\"Result\": \"\"\n}\n");
}

} // namespace mt::test
