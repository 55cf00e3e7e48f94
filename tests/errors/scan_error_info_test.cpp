// Turning raw failures into the texts of the error pane and the add-account flow.
#include "errors/ScanErrorInfo.h"

#include "StandInProvider.h"
#include "errors/MarblethorneError.h"
#include "platform/Cancellation.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

// Readable failure output.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace mt {
// GoogleTest finds this through the namespace of its argument, so it has to live in mt. It prints
// the flag next to the message, since two results may differ in the flag alone.
void PrintTo(const ScanErrorInfo &info, std::ostream *os)
{
    *os << "{\"" << info.message.toStdString() << "\", " << (info.canReconnect ? "true" : "false") << "}";
}
} // namespace mt

namespace {

using mt::MarblethorneError;
using mt::ScanErrorInfo;
using mt::test::StandInProvider;

// Expected when cleaning leaves no text or when the thrown object carries no message. The pane and
// the add-account flow each have their own wording.
const QString kReadFallback = QStringLiteral("Something went wrong while reading this account.");
const QString kConnectFallback = QStringLiteral("Something went wrong while connecting this account.");
// The one setup sentence that never offers reconnecting. The region, project, consent and sign-in
// texts below come with canReconnect set when the provider belongs to the rclone family.
const QString kStorageType = QStringLiteral(
    "That storage type isn’t built into the bundled connection helper. Remove this account and add it again "
    "after updating the app, or use Advanced configuration if your build supports it.");
const QString kRegion = QStringLiteral(
    "This remote needs a region (and usually credentials or an endpoint). Use Reconnect account to open "
    "configuration in your browser and complete the fields.");
const QString kGcsProject = QStringLiteral(
    "This Google Cloud Storage remote needs project/bucket details in configuration. Use Reconnect account to "
    "open the configuration site and set project number, bucket, or credentials.");
const QString kConsent = QStringLiteral(
    "This account was refused because your Google Cloud OAuth consent screen doesn’t include the API scopes the "
    "connection needs. In Google Cloud Console go to APIs & Services → OAuth consent screen → Edit app → Scopes, "
    "add the scopes your backend requires, save, then tap Reconnect account and complete sign-in so your token "
    "includes those scopes.");
const QString kSignIn = QStringLiteral("Sign-in for this account is missing or expired. Reconnect to keep using it.");
// The two halves enclose the cleaned error text, which is why this sentence is not a single
// constant.
const QString kLocalBefore = QStringLiteral("Could not read that folder on this computer (");
const QString kLocalAfter =
    QStringLiteral("). Your user account is not allowed to read it; check the folder’s permissions.");
// This text and the next two belong to the add-account flow alone; the pane tests never expect
// them.
const QString kNoCode = QStringLiteral(
    "The provider did not confirm access—usually the browser tab was closed before finishing, or access was not "
    "approved. Use Open sign-in page again, complete approval in the browser, then Try signing in again if the "
    "app still doesn’t connect.");
const QString kAuthError = QStringLiteral(
    "Sign-in with the cloud provider did not complete. Open the sign-in page again, or try signing in again "
    "from here.");
const QString kHelperStopped = QStringLiteral(
    "The sign-in helper stopped unexpectedly. Try signing in again, or close this sheet and pick the service "
    "again.");

// The four providers pair each type with each family value, so a test can tell a rule that looks
// at the type from one that looks at the family.
const StandInProvider kDrive(QStringLiteral("drive"), true);
const StandInProvider kLocal(QStringLiteral("local"), true);
const StandInProvider kForeignDrive(QStringLiteral("drive"), false);
const StandInProvider kForeignLocal(QStringLiteral("local"), false);

// Wraps the text in a plain runtime_error, so none of the special cases for the core error apply
// and the text itself decides. It travels as UTF-8, so text that is not valid UTF-16 cannot be
// passed this way unchanged.
ScanErrorInfo paneFor(const QString &text, const mt::CloudStorageProvider &provider = kDrive)
{
    return ScanErrorInfo::from(std::runtime_error(text.toStdString()), provider);
}

// Takes no provider, because the flow's messages depend on the error alone.
QString flowFor(const QString &text)
{
    return ScanErrorInfo::addAccountFlowMessage(std::runtime_error(text.toStdString()));
}

// Counts characters as a reader sees them. The finder starts at 0 and each later boundary ends one
// character: "ab" yields 1, 2 and then -1, so the count is 2.
qsizetype graphemes(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Needed for units of several code units, such as a flag or a letter with a combining accent;
// QString's own fill constructor repeats a single QChar.
QString repeated(const QString &unit, int times)
{
    QString s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

struct PaneRow {
    const char *raw;
    QString message;
    bool canReconnect;
};

// --- the core error's cases ---------------------------------------------------

TEST(ScanErrorInfoPane, CoreErrorCases)
{
    // The error's own description is replaced here by a sentence of the pane, and reconnecting is
    // not offered although the provider is in the rclone family.
    EXPECT_EQ(ScanErrorInfo::from(MarblethorneError::rcloneNotInstalled(), kDrive),
              (ScanErrorInfo{QStringLiteral("The program that connects to your cloud accounts was not found on this "
                                            "computer."),
                             false}));
    // Shown as described, untouched by the rules even when they would match.
    EXPECT_EQ(ScanErrorInfo::from(MarblethorneError::parseError(QStringLiteral("rclone  token expired 401")), kDrive),
              (ScanErrorInfo{QStringLiteral("Could not read cloud listing data: rclone  token expired 401"), false}));
    EXPECT_EQ(ScanErrorInfo::from(MarblethorneError::remoteNotConfigured(QString()), kDrive),
              (ScanErrorInfo{QStringLiteral("Account \"\" is not set up yet."), false}));
    // scanFailed: only the underlying message counts, never the label.
    EXPECT_EQ(ScanErrorInfo::from(MarblethorneError::scanFailed(QStringLiteral("token expired"),
                                                               QStringLiteral("exit 3")),
                                  kDrive),
              (ScanErrorInfo{QStringLiteral("exit 3"), false}));
    // The detail is cleaned like any other raw text: the log prefix goes, and "Failed to create
    // file system for" becomes "Could not open".
    EXPECT_EQ(ScanErrorInfo::from(
                  MarblethorneError::scanFailed(
                      QStringLiteral("photos"),
                      QStringLiteral("2024/05/01 10:00:00 ERROR : Failed to create file system for photos: directory "
                                     "not found")),
                  kDrive),
              (ScanErrorInfo{QStringLiteral("Could not open photos: directory not found"), false}));
}

TEST(ScanErrorInfoPane, ExceptionPointerEntryPoint)
{
    // The core error has to be recognised behind the pointer as well: its detail "no region set"
    // is classified, and the label "x" plays no part.
    EXPECT_EQ(ScanErrorInfo::from(std::make_exception_ptr(MarblethorneError::scanFailed(
                                      QStringLiteral("x"), QStringLiteral("no region set"))),
                                  kDrive),
              (ScanErrorInfo{kRegion, true}));
    EXPECT_EQ(ScanErrorInfo::from(std::make_exception_ptr(std::runtime_error("boom")), kDrive),
              (ScanErrorInfo{QStringLiteral("boom"), false}));
    // A null pointer and a thrown int hold no message to show; both must end in the fallback
    // instead of letting anything escape.
    EXPECT_EQ(ScanErrorInfo::from(std::exception_ptr(), kDrive), (ScanErrorInfo{kReadFallback, false}));
    EXPECT_EQ(ScanErrorInfo::from(std::make_exception_ptr(42), kDrive), (ScanErrorInfo{kReadFallback, false}));
    EXPECT_EQ(ScanErrorInfo::addAccountFlowMessage(std::make_exception_ptr(42)), kConnectFallback);
    EXPECT_EQ(ScanErrorInfo::addAccountFlowMessage(std::make_exception_ptr(std::runtime_error("auth error: token"))),
              kAuthError);
}

// --- classification ------------------------------------------------------------

TEST(ScanErrorInfoPane, SetupSentences)
{
    // Case is ignored, and rows that fit several rules fix their order: a missing backend beats a
    // missing region, and missing scopes beat an expired token. Some rules need two words
    // together, such as "project number" with "bucket", or "permission_denied" with "scope".
    const PaneRow rows[] = {
        {"Couldn't find backend for type \"weird\"", kStorageType, false},
        {"could not find backend", kStorageType, false},
        {"could not find backend; no region set", kStorageType, false},
        {"NoCredentialProviders: no region set", kRegion, true},
        {"googleapi: project number required to list buckets", kGcsProject, true},
        {"Project Number missing; BUCKET unknown", kGcsProject, true},
        {"googleapi: Error 403: Request had insufficient authentication scopes.", kConsent, true},
        {"rpc error: Permission_Denied: missing Scope", kConsent, true},
        {"insufficient authentication scopes; token expired", kConsent, true},
    };
    for (const PaneRow &row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(paneFor(QString::fromUtf8(row.raw)), (ScanErrorInfo{row.message, row.canReconnect}));
    }
}

TEST(ScanErrorInfoPane, SignInProblems)
{
    // Several rows pass only through a combination: "reconnect" with "oauth", "auth" or "token",
    // "auth" with "failed", "403" with "forbidden", "failed to read line" with "eof". Case does
    // not matter.
    const char *signIn[] = {
        "empty token found - please run config",
        "oauth2: cannot fetch token: invalid_grant",
        "Token Expired",
        "expired token",
        "please reconnect: oauth",
        "Reconnect needed (auth)",
        "reconnect: bad token",
        "couldn't fetch token",
        "could not fetch token - maybe it has expired?",
        "Auth step FAILED",
        "401 Unauthorized",
        "HTTP error 401",
        "request id 94012",  // the digits anywhere count
        "403 Forbidden",
        "failed to read line: EOF",
    };
    for (const char *raw : signIn) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(paneFor(QString::fromUtf8(raw)), (ScanErrorInfo{kSignIn, true}));
    }
    // Each row needs all of its words.
    const char *notSignIn[] = {
        "403 on this folder",
        "please reconnect",
        "failed to read line",
        "nothing to fetch",
    };
    for (const char *raw : notSignIn) {
        SCOPED_TRACE(raw);
        // Text that no rule claims is shown as it came, without an offer to reconnect. "403 on
        // this folder", for example, lacks "forbidden".
        EXPECT_EQ(paneFor(QString::fromUtf8(raw)), (ScanErrorInfo{QString::fromUtf8(raw), false}));
    }
}

TEST(ScanErrorInfoPane, LocalAccessDeniedOnlyOnTheLocalDisk)
{
    const char *denied[] = {
        "The file “x” couldn’t be opened",  // typographic apostrophe: no match, see below
        "The file couldn't be opened because you don't have permission",
        "could not be opened",
        "open /srv/a: Operation not permitted",
        "lstat /srv/a: permission denied",
        "Not Permitted",
    };
    for (const char *raw : denied) {
        SCOPED_TRACE(raw);
        const QString text = QString::fromUtf8(raw);
        // False only for the first row, whose typographic apostrophe keeps the rule from matching;
        // its text is then expected bare even on the local disk. The other five rows are put
        // inside the local sentence.
        const bool matches = !text.contains(QChar(0x2019));
        const ScanErrorInfo local = paneFor(text, kLocal);
        // The flag stays false although kLocal belongs to the rclone family: signing in again
        // would not change folder permissions.
        EXPECT_EQ(local, (ScanErrorInfo{matches ? kLocalBefore + text + kLocalAfter : text, false}));
        // The type decides, whatever family the provider has.
        EXPECT_EQ(paneFor(text, kForeignLocal).message, local.message);
        // The same text from a cloud remote is left alone, since the advice about this computer's
        // folders would not fit there.
        EXPECT_EQ(paneFor(text, kDrive), (ScanErrorInfo{text, false}));
    }
    // The compact text goes inside the parentheses.
    EXPECT_EQ(paneFor(QStringLiteral("2024/05/01 10:00:00 ERROR : open /srv: permission denied"), kLocal).message,
              kLocalBefore + QStringLiteral("open /srv: permission denied") + kLocalAfter);
    // Sign-in problems come first, also on the local disk.
    EXPECT_EQ(paneFor(QStringLiteral("permission denied: 401"), kLocal), (ScanErrorInfo{kSignIn, true}));
}

TEST(ScanErrorInfoPane, OnlyTheRcloneFamilyCanReconnect)
{
    // Only the flag depends on the family. The sentence stays the same as for kDrive, even where
    // it speaks of reconnecting.
    EXPECT_EQ(paneFor(QStringLiteral("token expired"), kForeignDrive), (ScanErrorInfo{kSignIn, false}));
    EXPECT_EQ(paneFor(QStringLiteral("no region set"), kForeignDrive), (ScanErrorInfo{kRegion, false}));
    EXPECT_EQ(paneFor(QStringLiteral("insufficient authentication scopes"), kForeignDrive),
              (ScanErrorInfo{kConsent, false}));
}

// --- cleaning --------------------------------------------------------------------

TEST(ScanErrorInfoPane, Cleaning)
{
    struct Row {
        QString raw;
        QString message;
    };
    // None of these texts meets a classification rule, so the result is the cleaned text itself.
    // The program's name is removed in any case and also inside words, and text that is empty
    // after that and trimming gives the fallback. Pairs of blanks are replaced in a single pass:
    // three blanks become two, not one. A timestamp counts as a log prefix only with a level word
    // behind it, so the row where "Failed to create" follows directly keeps its date.
    const Row rows[] = {
        {QStringLiteral("rclone"), kReadFallback},
        {QStringLiteral("  RClone \n\t "), kReadFallback},
        {QStringLiteral(" \n\t "), kReadFallback},
        {QString(), kReadFallback},
        {QStringLiteral("rclone: error  happened"), QStringLiteral(": error happened")},
        {QStringLiteral("a   b"), QStringLiteral("a  b")},  // one pass over pairs
        {QStringLiteral("myrclonefolder gone"), QStringLiteral("myfolder gone")},
        // Usage dump from the first "Usage:" (exact case) to the end.
        {QStringLiteral("Error: unknown flag: --bogus\nUsage:\n  rclone lsjson remote:path [flags]\n\nFlags:\n  -h"),
         QStringLiteral("Error: unknown flag: --bogus")},
        {QStringLiteral("usage: lower case stays"), QStringLiteral("usage: lower case stays")},
        // A help hint with a quoted command cuts to the end.
        {QStringLiteral("bad command\nUse \"rclone help backends\" --help for more\ntrailing"),
         QStringLiteral("bad command")},
        // Help lines lose their text; their line breaks stay.
        {QStringLiteral("first\nUse \"rclone help flags\" to see the global flags.\nlast"),
         QStringLiteral("first\n\nlast")},
        {QStringLiteral("first\r\nUse \"rclone help flags\" x\r\nlast"), QStringLiteral("first\r\n\r\nlast")},
        {QStringLiteral("first\u2028Use \"rclone help flags\" x\u2028last"),
         QStringLiteral("first\u2028\u2028last")},
        // Log prefix: only the first, wherever it stands; padded level words too.
        {QStringLiteral("2024/05/01 10:00:00 NOTICE: thing"), QStringLiteral("thing")},
        {QStringLiteral("2024/05/01 10:00:00 INFO  : thing"), QStringLiteral("thing")},
        {QStringLiteral("seen 2024/05/01 10:00:00 ERROR : a\n2024/05/01 10:00:01 ERROR : b"),
         QStringLiteral("seen a\n2024/05/01 10:00:01 ERROR : b")},
        {QStringLiteral("2024/05/01 10:00:00 Failed to create file system for \"nosuch:\": didn't find section"),
         QStringLiteral("2024/05/01 10:00:00 Could not open \"nosuch:\": didn't find section")},
        {QStringLiteral("FAILED TO CREATE FILE SYSTEM FOR x"), QStringLiteral("Could not open x")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.raw.toStdString());
        EXPECT_EQ(paneFor(row.raw), (ScanErrorInfo{row.message, false}));
    }
}

TEST(ScanErrorInfoPane, FatalErrorLine)
{
    // "Fatal error: " is 13 characters long, so 266 more make 279, the longest line that may
    // replace the whole text. One more character and the full text stays.
    const QString line279 = QStringLiteral("Fatal error: ") + QString(279 - 13, QLatin1Char('x'));
    const QString line280 = line279 + QLatin1Char('x');
    // Decomposed é: two code units, one character.
    const QString accented279 = QStringLiteral("Fatal error: ") + repeated(QStringLiteral("e\u0301"), 279 - 13);
    struct Row {
        QString raw;
        QString message;
    };
    // The fatal line replaces the text only if it reaches the end: "Fatal error: a" followed by
    // another line changes nothing, and of two fatal lines the last one wins. The blanks after the
    // colon may include line breaks, so a message that starts two lines further down still belongs
    // to it. With nothing after the colon there is no match.
    const Row rows[] = {
        {QStringLiteral("some log\nmore\nFatal error: can't do it"), QStringLiteral("Fatal error: can't do it")},
        {QStringLiteral("x\nFATAL ERROR:   boom  "), QStringLiteral("FATAL ERROR:  boom")},
        {QStringLiteral("x\nFatal error:\n\n  boom"), QStringLiteral("Fatal error:\n\n boom")},
        {QStringLiteral("Fatal error: a\nmore"), QStringLiteral("Fatal error: a\nmore")},
        {QStringLiteral("x\nFatal error:"), QStringLiteral("x\nFatal error:")},
        {QStringLiteral("Fatal error: one\nFatal error: two"), QStringLiteral("Fatal error: two")},
        {QStringLiteral("head\n") + line279, line279},
        {QStringLiteral("head\n") + line280, QStringLiteral("head\n") + line280},
        {QStringLiteral("head\n") + accented279, accented279},
        {QStringLiteral("head\n") + accented279 + QStringLiteral("e\u0301"),
         QStringLiteral("head\n") + accented279 + QStringLiteral("e\u0301")},
        // A usage dump goes first, then the fatal line is looked for.
        {QStringLiteral("log\nFatal error: bad flag\nUsage:\n  lsjson"), QStringLiteral("Fatal error: bad flag")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.raw.left(60).toStdString());
        EXPECT_EQ(paneFor(row.raw).message, row.message);
    }
}

TEST(ScanErrorInfoPane, LongBlankRunsDoNotHideTheFatalLine)
{
    // Backtracking regular expression engines give up on such input and
    // report no match; the last line must still be found.
    const QString raw = QStringLiteral("Fatal error:") + QString(100'000, QLatin1Char(' '))
        + QStringLiteral("\nx\nFatal error: real");
    // The first phrase is followed by blanks and then by "x", which is not the last line, so it
    // must not win.
    EXPECT_EQ(paneFor(raw).message, QStringLiteral("Fatal error: real"));
    // Only the last phrase is followed by nothing but blanks up to the last line.
    const QString spread = repeated(QStringLiteral("Fatal error: "), 50'000) + QStringLiteral("\ntail");
    // Each earlier phrase has more text behind it on its own line, and a match cannot cross the
    // line break after that. What remains is 18 characters long, far below the 280 at which a
    // fatal line is refused.
    EXPECT_EQ(paneFor(spread).message, QStringLiteral("Fatal error: \ntail"));
}

// The fatal-line rule, evaluated on random texts both by the code under test
// and by the pattern itself through a regular expression engine.
TEST(ScanErrorInfoPane, FatalLineMatchesThePattern)
{
    // Mixes both spellings of the phrase, a lone "Fatal", several kinds of line break and blank,
    // and plain text. No token triggers another cleaning rule, and eleven tokens of at most 12
    // characters stay below the length limit, so the expected value needs neither.
    const QString tokens[] = {
        QStringLiteral("Fatal error:"), QStringLiteral("fATAL eRROR:"), QStringLiteral(" "), QStringLiteral("\n"),
        QStringLiteral("\r\n"), QStringLiteral("\t"), QStringLiteral("x"), QStringLiteral("y:"),
        QStringLiteral("\u2028"), QStringLiteral("\u00a0"), QStringLiteral("Fatal"),
    };
    // (*ANY) makes every Unicode line break end a line for "." and "$", and the Unicode option
    // lets \s match the no-break space. Without them the engine would judge U+2028 and U+00A0
    // differently from the rule under test.
    const QRegularExpression pattern(QStringLiteral("(*ANY)(?i)Fatal error:\\s*.+$"),
                                     QRegularExpression::UseUnicodePropertiesOption);
    ASSERT_TRUE(pattern.isValid());
    // A fixed seed together with the plain remainder gives the same 20'000 texts on every run and
    // with every standard library, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 20'000; ++round) {
        QString raw;
        const int length = int(random() % 12);
        for (int i = 0; i < length; ++i)
            raw += tokens[random() % std::size(tokens)];

        QString text = raw;
        // The cleaning that comes before the fatal-line rule has to be repeated here in the same
        // order: one pass over pairs of blanks, then trimming. Otherwise the pattern would see a
        // different text from the code.
        text.replace(QLatin1String("  "), QLatin1String(" "));
        text = text.trimmed();
        const QRegularExpressionMatch match = pattern.match(text);
        QString expected = match.hasMatch() ? match.captured().trimmed() : text;
        if (expected.isEmpty())
            expected = kReadFallback;
        // Stops at the first difference. Line breaks are printed as \n, so the failing text stays
        // on one line.
        ASSERT_EQ(paneFor(raw).message, expected) << QString(raw).replace(QLatin1Char('\n'), QLatin1String("\\n"))
                                                         .toStdString();
    }
}

TEST(ScanErrorInfoPane, CapsAt1200Characters)
{
    const QString plain(1300, QLatin1Char('x'));
    // Text over the limit keeps 1197 characters and gets one ellipsis, 1198 in all. Exactly 1200
    // pass unchanged, while 1201 are already cut.
    EXPECT_EQ(paneFor(plain).message, QString(1197, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_EQ(paneFor(QString(1200, QLatin1Char('x'))).message, QString(1200, QLatin1Char('x')));
    EXPECT_EQ(paneFor(QString(1201, QLatin1Char('x'))).message, QString(1197, QLatin1Char('x')) + QChar(0x2026));
    // Characters, not code units: flags are four code units each.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    // 1300 flags are 5200 code units. The cut must fall between whole flags, never inside one,
    // which would leave half a flag before the ellipsis.
    const ScanErrorInfo flags = paneFor(repeated(flag, 1300));
    EXPECT_EQ(flags.message, repeated(flag, 1197) + QChar(0x2026));
    EXPECT_EQ(graphemes(flags.message), 1198);
    // 4800 code units, yet only 1200 characters, so nothing is cut.
    EXPECT_EQ(paneFor(repeated(flag, 1200)).message, repeated(flag, 1200));
}

TEST(ScanErrorInfoPane, LoneSurrogatesDoNotStopTheRules)
{
    // A folder name that was not valid UTF-8 carries a lone surrogate.
    QString raw = QStringLiteral("open /data/");
    // Gives 0xDD69, a low surrogate with no high surrogate before it.
    raw += QChar(0xDC80 + 0xE9);
    raw += QStringLiteral(": not found\nUsage:\n  lsjson");
    // Passed as a core error and not through paneFor, whose conversion to UTF-8 would already
    // replace the surrogate before the code under test sees it.
    const auto error = MarblethorneError::scanFailed(QStringLiteral("data"), raw);
    // The surrogate comes out as the replacement character, and the usage dump behind it is still
    // cut off. Both entry points must manage this.
    EXPECT_EQ(ScanErrorInfo::from(error, kDrive).message, QStringLiteral("open /data/\uFFFD: not found"));
    EXPECT_EQ(ScanErrorInfo::addAccountFlowMessage(error), QStringLiteral("open /data/\uFFFD: not found"));
}

// --- add-account flow --------------------------------------------------------------

TEST(ScanErrorInfoFlow, CoreErrorCases)
{
    // Worded differently from the pane's sentence for the same error, so the two texts cannot be
    // shared.
    EXPECT_EQ(ScanErrorInfo::addAccountFlowMessage(MarblethorneError::rcloneNotInstalled()),
              QStringLiteral("The helper program used to reach your clouds was not found on this computer."));
    // Unlike the pane, the flow also cleans the descriptions of core errors, so the program's name
    // disappears even from within an account name.
    EXPECT_EQ(ScanErrorInfo::addAccountFlowMessage(MarblethorneError::remoteNotConfigured(QStringLiteral("rclone_a"))),
              QStringLiteral("Account \"_a\" is not set up yet."));
    // The detail's two blanks follow the one after the colon, and the single pass turns three into
    // two. The phrase "no code returned" has no effect inside a parse error.
    EXPECT_EQ(ScanErrorInfo::addAccountFlowMessage(MarblethorneError::parseError(QStringLiteral("  no code returned"))),
              QStringLiteral("Could not read cloud listing data:  no code returned"));
    // The phrase stands in the label here and is ignored; in the next check it stands in the
    // detail and counts, whatever its case.
    EXPECT_EQ(ScanErrorInfo::addAccountFlowMessage(
                  MarblethorneError::scanFailed(QStringLiteral("no code returned"), QStringLiteral("exit 1"))),
              QStringLiteral("exit 1"));
    EXPECT_EQ(ScanErrorInfo::addAccountFlowMessage(
                  MarblethorneError::scanFailed(QStringLiteral("gd"), QStringLiteral("No code returned by remote"))),
              kNoCode);
}

TEST(ScanErrorInfoFlow, Sentences)
{
    struct Row {
        const char *raw;
        QString message;
    };
    // The order shows where several phrases meet: a missing code comes first, then an auth error
    // that also names a token, OAuth or a failed refresh, then the helper that stopped. "auth
    // error: failed to read line: eof" names none of those and so falls through to the helper,
    // while adding "token" brings it back to the auth text. "auth error" alone, or a failed read
    // without "eof", is shown as it is.
    const Row rows[] = {
        {"Error: No Code Returned by remote", kNoCode},
        {"no code returned; auth error: token", kNoCode},
        {"Auth Error: couldn't refresh", kAuthError},
        {"auth error while fetching TOKEN", kAuthError},
        {"auth error (oauth)", kAuthError},
        {"failed to read line: EOF", kHelperStopped},
        {"auth error: failed to read line: eof", kHelperStopped},
        {"auth error: token; failed to read line: eof", kAuthError},
        // The raw text is tested before cleaning: a phrase split by the
        // program's name still counts.
        {"no code rclonereturned", QStringLiteral("no code returned")},
        {"auth error", QStringLiteral("auth error")},
        {"Failed to read line", QStringLiteral("Failed to read line")},
        // None of the pane's rules apply here.
        {"token expired", QStringLiteral("token expired")},
        {"no region set", QStringLiteral("no region set")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(flowFor(QString::fromUtf8(row.raw)), row.message);
    }
}

TEST(ScanErrorInfoFlow, CleaningAndCaps)
{
    struct Row {
        QString raw;
        QString message;
    };
    // A "Flags:" section cuts the text here even without "Usage:" before it. The limit is lower
    // than the pane's: up to 260 characters pass, and longer text keeps 257 plus the ellipsis.
    const Row rows[] = {
        {QStringLiteral("rclone"), kConnectFallback},
        {QStringLiteral("   "), kConnectFallback},
        {QStringLiteral("Error: bad\nUsage:\n  x\nFlags:\n  y"), QStringLiteral("Error: bad")},
        {QStringLiteral("Error: bad\nFlags:\n  y"), QStringLiteral("Error: bad")},
        {QStringLiteral("2024/05/01 10:00:00 ERROR : Failed to create file system for gd: nope"),
         QStringLiteral("Could not open gd: nope")},
        // No fatal-line or help-line rule in this flow.
        {QStringLiteral("head\nFatal error: x"), QStringLiteral("head\nFatal error: x")},
        {QString(1300, QLatin1Char('x')), QString(257, QLatin1Char('x')) + QChar(0x2026)},
        {QString(260, QLatin1Char('x')), QString(260, QLatin1Char('x'))},
        {QString(261, QLatin1Char('x')), QString(257, QLatin1Char('x')) + QChar(0x2026)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.raw.left(60).toStdString());
        EXPECT_EQ(flowFor(row.raw), row.message);
    }
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    // Counted in characters here too: 300 flags are 1200 code units but exceed the limit by only
    // 40 characters, and 257 whole flags are kept.
    EXPECT_EQ(flowFor(repeated(flag, 300)), repeated(flag, 257) + QChar(0x2026));
}

TEST(ScanErrorInfoFlow, CancellationIsAnOrdinaryErrorHere)
{
    // Callers filter cancellation out before asking for a message; if one
    // slips through it reads as what it is rather than a sign-in problem.
    EXPECT_EQ(ScanErrorInfo::addAccountFlowMessage(mt::CancellationError()),
              QStringLiteral("The operation was cancelled."));
}

} // namespace
