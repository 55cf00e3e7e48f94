/*
 * Builds rclone argument vectors and turns such vectors into log text with credentials masked. The
 * builders only assemble tokens and start no process. Remote names, keys and configuration values
 * go after "--", while flags and the answer to a configuration question go before it. Logging
 * works in the opposite direction: the redactor recovers the role of each token from its position,
 * so a change to the token order in a builder for `config create` or `config update` has to be
 * matched there.
 */
#include "rclone/RcloneCommands.h"

#include "platform/Logging.h"

#include <QTextBoundaryFinder>

namespace mt::RcloneCommands {

namespace {

const QString kNonInteractive = QStringLiteral("--non-interactive");
const QString kEndOfOptions = QStringLiteral("--");
const QString kRedacted = QStringLiteral("<redacted>");

// Options of `config create`/`config update` that take no value. Anything else
// before "--" that starts with "-" may be a value in disguise and is redacted.
bool isKnownFlag(const QString &arg)
{
    // Built once, on the first call. Options that take a value, such as "--state" and "--result",
    // are absent because redactedForLog handles them before it asks here.
    static const QStringList flags = {
        QStringLiteral("--non-interactive"), QStringLiteral("--continue"), QStringLiteral("--obscure"),
        QStringLiteral("--no-obscure"),      QStringLiteral("--all"),      QStringLiteral("--no-output"),
    };
    return flags.contains(arg);
}

// Number of user-perceived characters, and the offset after the first `count` of them.
qsizetype graphemeBoundaryAfter(const QString &text, qsizetype count, qsizetype *total)
{
    // The finder starts at offset 0 and each step lands on the end of the next character, so
    // `seen` counts whole characters while position() is in UTF-16 units. For "e", a combining
    // accent and "x", a count of 1 gives offset 2 and a total of 2. The result stays -1 when the
    // text has fewer than `count` characters.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype offsetAfterCount = -1;
    while (finder.toNextBoundary() != -1) {
        ++seen;
        if (seen == count)
            offsetAfterCount = finder.position();
    }
    *total = seen;
    return offsetAfterCount;
}

} // namespace

QStringList listRemotes() { return {QStringLiteral("listremotes")}; }

QStringList configDump() { return {QStringLiteral("config"), QStringLiteral("dump")}; }

QStringList configPaths() { return {QStringLiteral("config"), QStringLiteral("paths")}; }

QStringList configCreate(const QString &name, const QString &type)
{
    return {QStringLiteral("config"), QStringLiteral("create"), kNonInteractive, kEndOfOptions, name, type};
}

QStringList configUpdate(const QString &name, const QString &key, const QString &value, Obscure obscure)
{
    // With Obscure::No neither obscuring flag is passed, which leaves the decision to rclone;
    // configUpdateVerbatim is the variant that forbids it.
    QStringList args = {QStringLiteral("config"), QStringLiteral("update"), kNonInteractive};
    if (obscure == Obscure::Yes)
        args << QStringLiteral("--obscure");
    args << kEndOfOptions << name << key << value;
    return args;
}

QStringList configUpdateQuestions(const QString &name)
{
    return {QStringLiteral("config"), QStringLiteral("update"), kNonInteractive, kEndOfOptions, name};
}

QStringList configUpdateAnswer(const QString &name, const QString &state, const QString &answer)
{
    return {QStringLiteral("config"), QStringLiteral("update"), kNonInteractive,
            QStringLiteral("--continue"), QStringLiteral("--state"), state,
            QStringLiteral("--result"), answer, kEndOfOptions, name};
}

QStringList configDelete(const QString &name)
{
    return {QStringLiteral("config"), QStringLiteral("delete"), kEndOfOptions, name};
}

QStringList configShow(const QString &name)
{
    return {QStringLiteral("config"), QStringLiteral("show"), kEndOfOptions, name};
}

QString remotePath(const QString &remoteID, const QString &path)
{
    // An empty path gives "gdrive:", the root of the remote; "Docs/2024" gives "gdrive:Docs/2024".
    return remoteID + QLatin1Char(':') + path;
}

QStringList lsjson(const QString &remoteID, const QString &path, const QStringList &extraFlags, bool fastList)
{
    QStringList args = {QStringLiteral("lsjson")};
    if (fastList)
        args << QStringLiteral("--fast-list");
    args << extraFlags << kEndOfOptions << remotePath(remoteID, path);
    return args;
}

QStringList rcd(int port)
{
    return {QStringLiteral("rcd"), QStringLiteral("--rc-web-gui"), QStringLiteral("--rc-addr"),
            QStringLiteral("127.0.0.1:") + QString::number(port), QStringLiteral("--rc-web-gui-no-open-browser")};
}

QStringList configUpdateVerbatim(const QString &name, const QString &key, const QString &value)
{
    return {QStringLiteral("config"), QStringLiteral("update"), kNonInteractive, QStringLiteral("--no-obscure"),
            kEndOfOptions, name, key, value};
}

QStringList redactedForLog(const QStringList &arguments)
{
    // The size test comes first because arguments[1] is read below.
    if (arguments.size() < 2 || arguments[0] != QLatin1String("config"))
        return arguments;
    const bool create = arguments[1] == QLatin1String("create");
    if (!create && arguments[1] != QLatin1String("update"))
        return arguments;

    QStringList out = {arguments[0], arguments[1]};
    bool optionsEnded = false;
    // Only names, types, keys and values advance this counter; options and their values do not, so
    // the pair logic below stays aligned wherever the options stand.
    int positional = 0;          // positional arguments seen so far
    bool nextIsValue = false;    // the previous positional was a key of a "key value" pair
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (!optionsEnded) {
            if (arg == kEndOfOptions) {
                optionsEnded = true;
                out << arg;
                continue;
            }
            if (arg == QLatin1String("--state")) {
                // The state is rclone's own bookkeeping, not a secret.
                out << arg;
                // Takes the state together with its option, so that it is neither masked as an
                // unknown option nor counted as the remote name.
                if (i + 1 < arguments.size())
                    out << arguments[++i];
                continue;
            }
            // Must come before the general "-" test. That test would mask the option itself and
            // leave its answer to be read as the first positional argument, which is logged in
            // clear.
            if (arg == QLatin1String("--result")) {
                out << arg;
                if (i + 1 < arguments.size()) {
                    out << kRedacted;
                    ++i;
                }
                continue;
            }
            if (arg.startsWith(QLatin1String("--result=")) || arg.startsWith(QLatin1String("--state="))) {
                out << (arg.startsWith(QLatin1String("--state=")) ? arg : QStringLiteral("--result=") + kRedacted);
                continue;
            }
            if (arg.startsWith(QLatin1Char('-'))) {
                out << (isKnownFlag(arg) ? arg : kRedacted);
                continue;
            }
        }
        // Positional: <name>, for create <type>, then "key value" or "key=value" pairs.
        const int index = positional++;
        // For `config update -- s3 secret_access_key abc`, index 0 is the name, index 1 is a key
        // and "abc" is masked. With create, index 1 is the type, so pairs start at 2.
        const int firstPair = create ? 2 : 1;
        if (index < firstPair) {
            out << arg;
        } else if (nextIsValue) {
            // Tested before the search for "=", so a value that itself contains "=" is masked
            // whole instead of being taken for a new pair.
            out << kRedacted;
            nextIsValue = false;
        } else if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq >= 0) {
            // Cuts at the first "=": "pass=a=b" becomes "pass=<redacted>".
            out << arg.left(eq + 1) + kRedacted;
        } else {
            out << arg;
            nextIsValue = true;
        }
    }
    return out;
}

QString logText(const QStringList &arguments)
{
    // Redaction runs on the separate tokens before they are joined, since a value with blanks
    // could not be told from several arguments afterwards.
    const QString joined = loggableText(redactedForLog(arguments).join(QLatin1Char(' ')));
    constexpr qsizetype kLimit = 400;
    constexpr qsizetype kKept = 397;
    if (joined.size() <= kLimit)   // UTF-16 units never undercount characters
        return joined;
    qsizetype total = 0;
    const qsizetype cut = graphemeBoundaryAfter(joined, kKept, &total);
    if (total <= kLimit)
        return joined;
    // `cut` is valid here because more than 400 characters were counted, so the 397th was reached.
    // A text of 401 plain letters becomes 397 letters and the ellipsis, while one of 400 is
    // returned whole.
    return joined.left(cut) + QChar(0x2026);
}

} // namespace mt::RcloneCommands
