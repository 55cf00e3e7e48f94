#include "errors/ScanErrorInfo.h"

#include "errors/MarblethorneError.h"
#include "provider/CloudStorageProvider.h"

#include <QRegularExpression>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <optional>

namespace mt {

namespace {

const QString kReadFallback = QStringLiteral("Something went wrong while reading this account.");
const QString kConnectFallback = QStringLiteral("Something went wrong while connecting this account.");

const QString kStorageTypeSentence = QStringLiteral(
    "That storage type isn\u2019t built into the bundled connection helper. Remove this account and add it "
    "again after updating the app, or use Advanced configuration if your build supports it.");
const QString kRegionSentence = QStringLiteral(
    "This remote needs a region (and usually credentials or an endpoint). Use Reconnect account to open "
    "configuration in your browser and complete the fields.");
const QString kGcsProjectSentence = QStringLiteral(
    "This Google Cloud Storage remote needs project/bucket details in configuration. Use Reconnect account "
    "to open the configuration site and set project number, bucket, or credentials.");
const QString kConsentScopesSentence = QStringLiteral(
    "This account was refused because your Google Cloud OAuth consent screen doesn\u2019t include the API "
    "scopes the connection needs. In Google Cloud Console go to APIs & Services \u2192 OAuth consent screen "
    "\u2192 Edit app \u2192 Scopes, add the scopes your backend requires, save, then tap Reconnect account and "
    "complete sign-in so your token includes those scopes.");
const QString kSignInExpiredSentence =
    QStringLiteral("Sign-in for this account is missing or expired. Reconnect to keep using it.");

// A raw failure: the case it came from (if it is one of ours) and its text.
struct RawError {
    std::optional<MarblethorneError::Kind> kind;
    QString description;  // the whole description (what() for foreign errors)
    QString text;         // what the rules look at: the underlying message of scanFailed
};

bool isLoneSurrogate(const QString &s, qsizetype i)
{
    const QChar c = s.at(i);
    if (c.isHighSurrogate())
        return i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !s.at(i - 1).isHighSurrogate();
    return false;
}

// Folder names that are not valid UTF-8 carry lone surrogates; the regular
// expression engine refuses such text outright (no pattern would match), so
// they become U+FFFD, which is how they are drawn anyway.
QString withoutLoneSurrogates(QString s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (isLoneSurrogate(s, i))
            s[i] = QChar::ReplacementCharacter;
    }
    return s;
}

RawError rawErrorOf(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const MarblethorneError *>(&error)) {
        const QString description = withoutLoneSurrogates(own->errorDescription());
        if (own->kind() == MarblethorneError::Kind::ScanFailed)
            return {own->kind(), description, withoutLoneSurrogates(own->detail())};
        return {own->kind(), description, description};
    }
    const QString description = withoutLoneSurrogates(QString::fromUtf8(error.what()));
    return {std::nullopt, description, description};
}

RawError rawErrorOf(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return rawErrorOf(e);
    } catch (...) {
        // Not a standard exception: there is no text to show, only the generic sentence.
        return {};
    }
}

// --- user-perceived characters ----------------------------------------------

// The offset just after the first `count` grapheme clusters of `text`, or
// nothing when the text has no more than `count` of them.
std::optional<qsizetype> offsetAfterGraphemes(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return std::nullopt;  // a cluster is at least one code unit
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (finder.position() >= text.size())
            return std::nullopt;
        if (++seen == count)
            return finder.position();
    }
    return std::nullopt;
}

bool hasMoreGraphemesThan(const QString &text, qsizetype count)
{
    return offsetAfterGraphemes(text, count).has_value();
}

// Texts of more than `limit` characters keep their first `limit - 3` and an ellipsis.
QString capped(const QString &text, qsizetype limit)
{
    if (!hasMoreGraphemesThan(text, limit))
        return text;
    const std::optional<qsizetype> cut = offsetAfterGraphemes(text, limit - 3);
    return text.left(*cut) + QChar(0x2026);
}

// --- cleaning ---------------------------------------------------------------

QString basicCleaning(QString text)
{
    text.remove(QLatin1String("rclone"), Qt::CaseInsensitive);
    text.replace(QLatin1String("  "), QLatin1String(" "));
    return text.trimmed();
}

// Line terminators as the patterns' "." and "$" see them.
bool isLineTerminator(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Finds "(?i)Fatal error:\s*.+$" in a trimmed text and returns the match. A
// regular expression search backtracks quadratically on long blank runs and the
// engine then gives up silently (no match), so this evaluates the same pattern
// directly in one pass. In a trimmed text "$" is the end of the text, and the
// match runs from "Fatal error:" to the end; it exists exactly when everything
// between the phrase and the last line break is white space (or the phrase is
// on the last line) and at least one character follows the colon.
std::optional<QString> fatalErrorTail(const QString &text)
{
    static constexpr QLatin1String kPhrase("fatal error:");
    const qsizetype end = text.size();
    qsizetype lastBreak = end - 1;
    while (lastBreak >= 0 && !isLineTerminator(text.at(lastBreak)))
        --lastBreak;
    // The first position from which only white space reaches the last line break.
    qsizetype blankFrom = lastBreak;
    while (blankFrom >= 0 && text.at(blankFrom).isSpace())
        --blankFrom;
    ++blankFrom;
    const qsizetype firstStart = std::max<qsizetype>(0, blankFrom - kPhrase.size());
    for (qsizetype p = firstStart; p + kPhrase.size() < end; ++p) {
        if (QStringView(text).mid(p, kPhrase.size()).compare(kPhrase, Qt::CaseInsensitive) == 0)
            return text.mid(p).trimmed();
    }
    return std::nullopt;
}

// Compiled once per thread: error messages are built on the main thread and on
// the load tasks' threads.
QString stripCLIUsageDump(const QString &input)
{
    thread_local const QRegularExpression usage(QStringLiteral("(?s)Usage:.*"));
    thread_local const QRegularExpression helpHint(QStringLiteral("(?s)Use \"[^\"]*\" --help.*"));
    // (*ANY): "^" and "$" know every line break, CRLF and U+2028 included.
    thread_local const QRegularExpression helpLines(QStringLiteral("(*ANY)(?m)^Use \" help.*$"));

    QString text = input;
    const QRegularExpressionMatch usageMatch = usage.match(text);
    if (usageMatch.hasMatch())
        text.remove(usageMatch.capturedStart(), usageMatch.capturedLength());
    const QRegularExpressionMatch hintMatch = helpHint.match(text);
    if (hintMatch.hasMatch())
        text.remove(hintMatch.capturedStart(), hintMatch.capturedLength());
    text.replace(helpLines, QString());
    text = text.trimmed();

    if (const std::optional<QString> fatal = fatalErrorTail(text)) {
        if (!hasMoreGraphemesThan(*fatal, 279))
            return *fatal;
    }
    return text;
}

QString compactUserMessage(const QString &input, const QString &fallback)
{
    // rclone pads its level word before the colon ("ERROR : ", "INFO  : ",
    // "NOTICE: "), so blanks may stand between the word and the colon.
    thread_local const QRegularExpression logPrefix(
        QStringLiteral("\\d{4}/\\d{2}/\\d{2}\\s+\\d{2}:\\d{2}:\\d{2}\\s+\\w+\\s*:\\s*"),
        QRegularExpression::UseUnicodePropertiesOption);

    QString text = input;
    const QRegularExpressionMatch prefix = logPrefix.match(text);
    if (prefix.hasMatch())
        text.remove(prefix.capturedStart(), prefix.capturedLength());
    text.replace(QLatin1String("Failed to create file system for"), QLatin1String("Could not open"),
                 Qt::CaseInsensitive);
    text = capped(text.trimmed(), 1200);
    return text.isEmpty() ? fallback : text;
}

// --- classification (on lower-cased text) -----------------------------------

bool has(const QString &lower, const char *needle)
{
    return lower.contains(QLatin1String(needle));
}

bool mentionsMissingBackend(const QString &lower)
{
    return has(lower, "couldn't find backend") || has(lower, "could not find backend");
}

bool mentionsGcsProject(const QString &lower)
{
    return has(lower, "project number") && (has(lower, "bucket") || has(lower, "list"));
}

bool mentionsMissingScopes(const QString &lower)
{
    return has(lower, "insufficient authentication scopes")
        || (has(lower, "permission_denied") && has(lower, "scope"));
}

std::optional<QString> rcloneSetupUserMessage(const QString &lower)
{
    if (mentionsMissingBackend(lower))
        return kStorageTypeSentence;
    if (has(lower, "no region set"))
        return kRegionSentence;
    if (mentionsGcsProject(lower))
        return kGcsProjectSentence;
    if (mentionsMissingScopes(lower))
        return kConsentScopesSentence;
    return std::nullopt;
}

bool looksLikeReconnectableSetupIssue(const QString &lower)
{
    if (mentionsMissingBackend(lower))
        return false;
    return mentionsMissingScopes(lower) || has(lower, "no region set") || mentionsGcsProject(lower);
}

bool looksLikeAuthOrTokenIssue(const QString &lower)
{
    if (has(lower, "insufficient authentication scopes"))
        return false;
    return has(lower, "empty token")
        || has(lower, "invalid_grant")
        || has(lower, "token expired")
        || has(lower, "expired token")
        || (has(lower, "reconnect") && (has(lower, "token") || has(lower, "auth") || has(lower, "oauth")))
        || has(lower, "couldn't fetch token") || has(lower, "could not fetch token")
        || (has(lower, "auth") && has(lower, "failed"))
        || has(lower, "unauthorized")
        || has(lower, "401")
        || (has(lower, "403") && has(lower, "forbidden"))
        || (has(lower, "failed to read line") && has(lower, "eof"));
}

bool looksLikeLocalFileAccessDenied(const QString &lower)
{
    return has(lower, "couldn't be opened") || has(lower, "could not be opened")
        || has(lower, "operation not permitted") || has(lower, "permission denied")
        || has(lower, "not permitted");
}

ScanErrorInfo paneInfo(const RawError &raw, const CloudStorageProvider &provider)
{
    using Kind = MarblethorneError::Kind;
    if (raw.kind == Kind::RcloneNotInstalled)
        return {QStringLiteral("The program that connects to your cloud accounts was not found on this computer."),
                false};
    if (raw.kind == Kind::ParseError || raw.kind == Kind::RemoteNotConfigured)
        return {raw.description, false};

    const QString text = stripCLIUsageDump(basicCleaning(raw.text));
    const QString lower = text.toLower();
    // Only the rclone provider family has an account to reconnect.
    const bool reconnectable = provider.isRcloneFamily() && looksLikeReconnectableSetupIssue(lower);

    if (std::optional<QString> sentence = rcloneSetupUserMessage(lower))
        return {*sentence, reconnectable};
    if (looksLikeAuthOrTokenIssue(lower))
        return {kSignInExpiredSentence, provider.isRcloneFamily()};
    if (provider.rcloneType() == QLatin1String("local") && looksLikeLocalFileAccessDenied(lower)) {
        return {QStringLiteral("Could not read that folder on this computer (")
                    + compactUserMessage(text, kReadFallback)
                    + QStringLiteral("). Your user account is not allowed to read it; check the folder\u2019s "
                                     "permissions."),
                reconnectable};
    }
    return {compactUserMessage(text, kReadFallback), reconnectable};
}

QString flowMessage(const RawError &raw)
{
    using Kind = MarblethorneError::Kind;
    if (raw.kind == Kind::RcloneNotInstalled)
        return QStringLiteral("The helper program used to reach your clouds was not found on this computer.");
    if (raw.kind == Kind::ParseError || raw.kind == Kind::RemoteNotConfigured)
        return basicCleaning(raw.description);

    const QString lower = raw.text.toLower();
    if (has(lower, "no code returned")) {
        return QStringLiteral(
            "The provider did not confirm access\u2014usually the browser tab was closed before finishing, or "
            "access was not approved. Use Open sign-in page again, complete approval in the browser, then Try "
            "signing in again if the app still doesn\u2019t connect.");
    }
    if (has(lower, "auth error") && (has(lower, "refresh") || has(lower, "token") || has(lower, "oauth"))) {
        return QStringLiteral("Sign-in with the cloud provider did not complete. Open the sign-in page again, "
                              "or try signing in again from here.");
    }
    if (has(lower, "failed to read line") && has(lower, "eof")) {
        return QStringLiteral("The sign-in helper stopped unexpectedly. Try signing in again, or close this "
                              "sheet and pick the service again.");
    }

    thread_local const QRegularExpression usage(QStringLiteral("(?s)Usage:.*"));
    thread_local const QRegularExpression flags(QStringLiteral("(?s)Flags:.*"));
    QString text = basicCleaning(raw.text);
    text.replace(usage, QString());
    text.replace(flags, QString());
    return capped(compactUserMessage(text.trimmed(), kConnectFallback), 260);
}

} // namespace

ScanErrorInfo ScanErrorInfo::from(const std::exception &error, const CloudStorageProvider &provider)
{
    return paneInfo(rawErrorOf(error), provider);
}

ScanErrorInfo ScanErrorInfo::from(std::exception_ptr error, const CloudStorageProvider &provider)
{
    return paneInfo(rawErrorOf(std::move(error)), provider);
}

QString ScanErrorInfo::addAccountFlowMessage(const std::exception &error)
{
    return flowMessage(rawErrorOf(error));
}

QString ScanErrorInfo::addAccountFlowMessage(std::exception_ptr error)
{
    return flowMessage(rawErrorOf(std::move(error)));
}

} // namespace mt
