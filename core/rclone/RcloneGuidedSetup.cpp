/*
 * Leads rclone through its configuration questions until the remote is complete or a question has
 * no automatic answer. Both entry points share one path, which looks up the existing remote, runs
 * a first command that creates it or asks its questions again, and passes the printed record to a
 * loop. Each answer goes back with the state from the record it belongs to, and the output is the
 * next record. An empty state ends the loop, and the stored configuration then decides the
 * outcome.
 */
#include "rclone/RcloneGuidedSetup.h"

#include "errors/MarblethorneError.h"
#include "platform/MainThread.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneConfig.h"
#include "rclone/RcloneExecutable.h"
#include "rclone/RcloneOAuthBranding.h"
#include "rclone/internal/RcloneConfigResponseJSON.h"
#include "rclone/internal/RcloneGuidedSteps.h"

#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace mt::RcloneGuidedSetup {

namespace {

using internal::RcloneConfigResponseJSON;

// Configure may create a remote that is missing, while Reconnect works only on one that exists and
// throws otherwise.
enum class Mode { Configure, Reconnect };

bool isNonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// An empty state says only that there are no more questions, not that a sign-in succeeded. The
// outcome is therefore read from the remote's stored settings, which must contain "token =".
// Provider types that have no token complete without running a command.
QCoro::Task<RcloneGuidedSetupOutcome> verifyTokenOrNeedsWebUI(QString rclonePath, QString remoteName,
                                                              QString rcloneType)
{
    if (tokenlessProviderTypes().contains(rcloneType))
        co_return RcloneGuidedSetupOutcome::completed;
    const QStringList args = RcloneCommands::configShow(remoteName);
    const QString shown = co_await internal::runConfigSimple(rclonePath, args, remoteName);
    co_return shown.contains(QLatin1String("token =")) ? RcloneGuidedSetupOutcome::completed
                                                       : RcloneGuidedSetupOutcome::needsInteractiveWebConfig;
}

// The question loop, from the record printed by the first step.
QCoro::Task<RcloneGuidedSetupOutcome> processConfigJSONFlow(QString rclonePath, QString firstStdout,
                                                            QString remoteName, QString rcloneType,
                                                            std::weak_ptr<RcloneGuidedProcessBox> processBox,
                                                            OAuthURLCallback onOAuthURL)
{
    RcloneConfigResponseJSON record = internal::parseConfigResponse(firstStdout, remoteName);

    // The first record: an unanswerable question wins over an empty State.
    if (isNonEmpty(record.error))
        throw MarblethorneError::scanFailed(remoteName, *record.error);
    if (record.option && !internal::pickAnswer(*record.option))
        co_return RcloneGuidedSetupOutcome::needsInteractiveWebConfig;
    // A state without a question leaves nothing to answer. A record with neither passes this
    // check, and the loop below then goes straight to the token check.
    if (isNonEmpty(record.state) && !record.option)
        throw MarblethorneError::scanFailed(remoteName, QStringLiteral("Unexpected configuration response."));

    // One round handles one question, and the loop ends only by a return or a throw. The first
    // record meets the same tests again here, but they matter for the later ones, where a missing
    // question gets its own error text.
    for (;;) {
        if (isNonEmpty(record.error))
            throw MarblethorneError::scanFailed(remoteName, *record.error);
        if (!isNonEmpty(record.state))
            co_return co_await verifyTokenOrNeedsWebUI(rclonePath, remoteName, rcloneType);
        if (!record.option)
            throw MarblethorneError::scanFailed(remoteName, QStringLiteral("Missing configuration step."));
        const std::optional<QString> answer = internal::pickAnswer(*record.option);
        if (!answer)
            co_return RcloneGuidedSetupOutcome::needsInteractiveWebConfig;

        QString output;
        // Answering "true" to this question starts the browser sign-in, which can last as long as
        // the user takes. It alone gets the box, so that it can be stopped, and the callback that
        // receives the address. The other answers are short commands that run to their end.
        if (record.option->name == QLatin1String("config_is_local") && *answer == QLatin1String("true")) {
            output = co_await internal::runOAuthContinueStep(rclonePath, remoteName, *record.state, *answer,
                                                             processBox, onOAuthURL);
        } else {
            const QStringList args = RcloneCommands::configUpdateAnswer(remoteName, *record.state, *answer);
            output = co_await internal::runConfigSimple(rclonePath, args, remoteName);
        }
        record = internal::parseConfigResponse(output, remoteName);
    }
}

// Finds out what is already configured, picks the first command from that, and hands its output to
// the question loop. The checks that can refuse the set-up come before that command, so a refusal
// leaves the remote as it was.
QCoro::Task<RcloneGuidedSetupOutcome> runSetUp(Mode mode, QString remoteName, QString rcloneType,
                                               std::shared_ptr<RcloneGuidedProcessBox> processBox,
                                               OAuthURLCallback onOAuthURL)
{
    // The set-up does not keep the box alive (see RcloneGuidedSteps.h).
    const std::weak_ptr<RcloneGuidedProcessBox> box = std::exchange(processBox, {});
    const std::optional<QString> rclonePath = RcloneExecutable::resolveRclonePath();
    if (!rclonePath)
        throw MarblethorneError::rcloneNotInstalled();

    // Creating a remote replaces one of the same name, so a configuration that
    // cannot be read must stop the set-up rather than look empty.
    // A hand-edited block without a "type" is an existing remote too.
    std::optional<QString> existingType;
    if (mode == Mode::Configure) {
        const RcloneConfigDump dump = co_await RcloneConfig::configDumpDictionaryChecked({});
        // A block without a "type" gives an empty text here, not an absent one. It then counts as
        // existing with a different type and ends in the mismatch error, so it is not replaced by
        // a create.
        if (const auto block = dump.constFind(remoteName); block != dump.constEnd())
            existingType = block->value(QLatin1String("type")).toString();
    } else {
        // Reconnect never creates a remote, so one that is missing from this list can lead only to
        // an error below, not to a replacement.
        const QList<RcloneRemote> remotes = co_await RcloneConfig::remotesFromConfig({});
        const auto existing = std::find_if(remotes.begin(), remotes.end(),
                                           [&remoteName](const RcloneRemote &r) { return r.name == remoteName; });
        if (existing != remotes.end())
            existingType = existing->type;
    }

    QStringList firstArgs;
    // The type decides between three cases. With "drive" requested, no remote leads to a create in
    // Configure mode, a stored "s3" throws in both modes, and a stored "drive" is asked its
    // questions again and keeps its block.
    if (!existingType) {
        if (mode == Mode::Reconnect)
            throw MarblethorneError::remoteNotConfigured(remoteName);
        firstArgs = RcloneCommands::configCreate(remoteName, rcloneType);
    } else if (*existingType != rcloneType) {
        if (mode == Mode::Reconnect)
            throw MarblethorneError::scanFailed(remoteName, QStringLiteral("Account type mismatch for this connection."));
        throw MarblethorneError::scanFailed(remoteName,
                                            QStringLiteral("Remote \"%1\" exists with type \"%2\", expected \"%3\".")
                                                .arg(remoteName, *existingType, rcloneType));
    } else {
        firstArgs = RcloneCommands::configUpdateQuestions(remoteName);
    }
    const QString firstStdout = co_await internal::runConfigSimple(*rclonePath, firstArgs, remoteName);

    // This stands between the first command and the first answer, so it is done before a sign-in
    // step can start.
    const QUrl configURL = co_await RcloneOAuthBranding::resolveRcloneConfigURL({});
    RcloneOAuthBranding::stripOAuthTemplateKeys(configURL, remoteName);

    co_return co_await processConfigJSONFlow(*rclonePath, firstStdout, remoteName, rcloneType, box,
                                             std::move(onOAuthURL));
}

// Runs the set-up off the main thread and comes back to the caller's thread
// kind: the main thread when it was called there.
QCoro::Task<RcloneGuidedSetupOutcome> runOffMainThread(Mode mode, QString remoteName, QString rcloneType,
                                                       std::shared_ptr<RcloneGuidedProcessBox> processBox,
                                                       OAuthURLCallback onOAuthURL)
{
    // This must be read before the switch to the thread pool, because afterwards the calling
    // thread can no longer be told.
    const bool calledOnMain = isMainThread();
    co_await resumeOnThreadPool();
    RcloneGuidedSetupOutcome outcome = RcloneGuidedSetupOutcome::needsInteractiveWebConfig;
    // C++ does not allow co_await inside a catch handler. The exception is therefore stored, the
    // thread is switched back, and only then is it thrown again, so a caller on the main thread
    // receives failures there as well as results.
    std::exception_ptr failure;
    try {
        outcome = co_await runSetUp(mode, std::move(remoteName), std::move(rcloneType), std::move(processBox),
                                    std::move(onOAuthURL));
    } catch (...) {
        failure = std::current_exception();
    }
    if (calledOnMain)
        co_await resumeOnMainThread();
    if (failure)
        std::rethrow_exception(failure);
    co_return outcome;
}

} // namespace

QCoro::Task<RcloneGuidedSetupOutcome> configureIfPossible(QString remoteName, QString rcloneType,
                                                          std::shared_ptr<RcloneGuidedProcessBox> processBox,
                                                          OAuthURLCallback onOAuthURL)
{
    return runOffMainThread(Mode::Configure, std::move(remoteName), std::move(rcloneType), std::move(processBox),
                            std::move(onOAuthURL));
}

QCoro::Task<RcloneGuidedSetupOutcome> reconnectRemote(QString remoteName, QString rcloneType,
                                                      std::shared_ptr<RcloneGuidedProcessBox> processBox,
                                                      OAuthURLCallback onOAuthURL)
{
    return runOffMainThread(Mode::Reconnect, std::move(remoteName), std::move(rcloneType), std::move(processBox),
                            std::move(onOAuthURL));
}

const QRegularExpression &authURLRegex()
{
    // \d and \s with their Unicode meaning, as the address is matched in text.
    static const QRegularExpression regex(
        QStringLiteral(R"(https?://(?:127\.0\.0\.1|localhost):\d+/auth\?[^\s\"']+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    // The match needs a loopback host, a port and at least one character after the question mark.
    // It stops at the first white space or quote, so log text that follows the address is left
    // out. The pattern is built once, on the first call.
    return regex;
}

// A type listed here counts as complete as soon as its questions end. Adding one that does need a
// sign-in would hide a missing token.
const QSet<QString> &tokenlessProviderTypes()
{
    static const QSet<QString> types = {QStringLiteral("local")};
    return types;
}

} // namespace mt::RcloneGuidedSetup
