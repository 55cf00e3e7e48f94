// Guided set-up of a remote through rclone's own configuration questions: rclone
// runs in non-interactive mode and prints each question as one JSON record; the
// questions are answered automatically by fixed rules (RcloneConfigResponseJSON.h)
// and rclone is run again with the answer, until it has nothing more to ask.
// The question "config_is_local" is answered "true", which makes rclone start
// its sign-in page on the loopback interface and wait for the browser; the
// page's address is caught in rclone's standard error while that step runs and
// handed to `onOAuthURL` (on a background thread, outside every lock, at most
// once per sign-in step), so the caller can open the browser.
//
//   auto box = std::make_shared<mt::RcloneGuidedProcessBox>();
//   auto outcome = co_await mt::RcloneGuidedSetup::configureIfPossible(
//       QStringLiteral("gdrive"), QStringLiteral("drive"), box,
//       [](const QUrl &url) { mt::postToMainThread([url] { openInBrowser(url); }); });
//   if (outcome == mt::RcloneGuidedSetupOutcome::needsInteractiveWebConfig) ...
//
// Behaviour:
//  - Cancelling the caller stops nothing: only `processBox->terminate()` stops
//    a running sign-in step (and so does destroying the box: the set-up holds
//    it only weakly), which then fails with scanFailed (rclone's error text,
//    or "exit 15"). The other steps always run to their end.
//  - The coroutine resumes on the main thread when it was started there; the
//    steps themselves run off the main thread.
//  - Nothing is undone after a failure: a remote created by the first step
//    stays, possibly incomplete.
//  - Errors: MarblethorneError (rcloneNotInstalled, remoteNotConfigured,
//    scanFailed), RcloneStartError (a step could not be started),
//    RcloneConfigFileError (the configuration file could not be rewritten).
#pragma once

#include "rclone/RcloneGuidedProcessBox.h"
#include "rclone/RcloneGuidedSetupOutcome.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QRegularExpression;

namespace mt::RcloneGuidedSetup {

// Receives the sign-in page's address; called from any thread.
using OAuthURLCallback = std::function<void(const QUrl &)>;

// Creates the remote `remoteName` of `rcloneType` when it does not exist, or
// restarts the questions of an existing remote of that type. An existing
// remote of another type fails with scanFailed before anything is run. The
// configuration is read with the checked reader: when it cannot be read, the
// read's error is thrown and nothing is created (rclone would replace an
// existing remote).
QCoro::Task<RcloneGuidedSetupOutcome> configureIfPossible(QString remoteName, QString rcloneType,
                                                          std::shared_ptr<RcloneGuidedProcessBox> processBox,
                                                          OAuthURLCallback onOAuthURL);

// Signs an existing remote in again. A missing remote fails with
// remoteNotConfigured, one of another type with scanFailed("Account type
// mismatch for this connection."); a remote is never created.
QCoro::Task<RcloneGuidedSetupOutcome> reconnectRemote(QString remoteName, QString rcloneType,
                                                      std::shared_ptr<RcloneGuidedProcessBox> processBox,
                                                      OAuthURLCallback onOAuthURL);

// The address of rclone's loopback sign-in page in its error output:
// http(s), host 127.0.0.1 or localhost, a port, the path "/auth" and a query.
const QRegularExpression &authURLRegex();

// rclone types whose remotes need no token: "local".
const QSet<QString> &tokenlessProviderTypes();

} // namespace mt::RcloneGuidedSetup
