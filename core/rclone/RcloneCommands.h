// The one place that builds rclone argument vectors. Every command the system
// runs comes from a function here, so the shape rules hold everywhere:
//  - options first, then "--", then positional arguments that come from users
//    or from the configuration (remote names, keys, values, remote paths), so a
//    name or value that starts with "-" is never read as an option;
//  - the log text of a run never shows a credential: `logText` keeps the verb
//    and the remote name of `config create`/`config update` and replaces the
//    values and the `--result` answer by "<redacted>".
//
//   QStringList args = mt::RcloneCommands::configDelete(QStringLiteral("-bad"));
//   // {"config", "delete", "--", "-bad"}
//   co_await mt::RcloneRunner::run(args, QStringLiteral("-bad"), token);
//
// Helpers that add commands add a small function here returning a QStringList.
#pragma once

#include <QString>
#include <QStringList>

namespace mt::RcloneCommands {

// "listremotes": one "name:" line per remote.
QStringList listRemotes();

// "config dump": the whole configuration as one JSON object.
QStringList configDump();

// "config paths": the location of the configuration file.
QStringList configPaths();

// Creates (rclone: replaces) a remote of `type` without asking anything:
// config create --non-interactive -- <name> <type>
QStringList configCreate(const QString &name, const QString &type);

enum class Obscure { No, Yes };

// Sets one key: config update --non-interactive [--obscure] -- <name> <key> <value>
// Always non-interactive: without it an OAuth backend starts a browser sign-in
// and waits for it forever.
QStringList configUpdate(const QString &name, const QString &key, const QString &value,
                         Obscure obscure = Obscure::No);

// Starts the configuration questions of an existing remote:
// config update --non-interactive -- <name>
QStringList configUpdateQuestions(const QString &name);

// Answers one configuration question:
// config update --non-interactive --continue --state <state> --result <answer> -- <name>
QStringList configUpdateAnswer(const QString &name, const QString &state, const QString &answer);

// config delete -- <name>
QStringList configDelete(const QString &name);

// config show -- <name>
QStringList configShow(const QString &name);

// The remote path of a folder: "<remoteID>:<path>", the path exactly as given.
QString remotePath(const QString &remoteID, const QString &path);

// One folder listing:
// lsjson [--fast-list] <extraFlags...> -- <remoteID>:<path>
// `extraFlags` are the provider's own options (for example "--exclude",
// "Shared with me/**"); they stay before the "--".
QStringList lsjson(const QString &remoteID, const QString &path, const QStringList &extraFlags = {},
                   bool fastList = false);

// rclone's web configuration daemon on the loopback interface. No
// "--rc-no-auth": the caller passes RCLONE_RC_USER/RCLONE_RC_PASS in the
// child's environment.
// rcd --rc-web-gui --rc-addr 127.0.0.1:<port> --rc-web-gui-no-open-browser
QStringList rcd(int port);

// Sets one key to exactly `value`, never obscured:
// config update --non-interactive --no-obscure -- <name> <key> <value>
// For clearing a password option: without the flag rclone stores the obscured
// form of the empty password, which is not the empty text.
QStringList configUpdateVerbatim(const QString &name, const QString &key, const QString &value);

// `arguments` with every credential replaced by "<redacted>" (see above).
// Other commands come back unchanged.
QStringList redactedForLog(const QStringList &arguments);

// The text of the spawn log line: `redactedForLog` joined with single blanks,
// control characters escaped (loggableText); longer than 400 characters
// (user-perceived), the first 397 and "…".
QString logText(const QStringList &arguments);

} // namespace mt::RcloneCommands
