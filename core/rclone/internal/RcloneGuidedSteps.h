// The two kinds of guided step: a plain step (one question answered, the
// first `config create`/`config update`, or the token check) and the browser
// sign-in step. Each starts one rclone child directly (not through the
// short-run queue) and waits for its end; cancelling the caller stops neither.
//
//   QString out = co_await runConfigSimple(path, RcloneCommands::configShow(name), name);
//   QString next = co_await runOAuthContinueStep(path, name, state, QStringLiteral("true"), box, onURL);
//
// Both return the child's standard output (not valid UTF-8: the empty text).
// A non-zero exit fails with MarblethorneError::scanFailed(remoteName, the
// standard error text as printed, or "exit <status>" when it is empty; a child
// ended by a signal reports the signal's number). A child that cannot be
// started fails with RcloneStartError.
//
// The sign-in step's child is placed in `processBox` before it starts and is
// let go of when it ends (or fails to start), if the box still holds it. The
// step does not keep the box alive: when its owner destroys the box, the box
// stops the child, and a step whose box is already gone ends as stopped
// without running.
#pragma once

#include "rclone/RcloneGuidedProcessBox.h"
#include "rclone/RcloneGuidedSetup.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace mt::internal {

QCoro::Task<QString> runConfigSimple(QString rclonePath, QStringList arguments, QString remoteName);

// Runs `config update --non-interactive --continue --state <state> --result
// <result> -- <remoteName>`.
QCoro::Task<QString> runOAuthContinueStep(QString rclonePath, QString remoteName, QString state, QString result,
                                          std::weak_ptr<RcloneGuidedProcessBox> processBox,
                                          RcloneGuidedSetup::OAuthURLCallback onOAuthURL);

} // namespace mt::internal
