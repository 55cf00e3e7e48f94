/*
 * Checks the argument lists that the RcloneCommands builders return, what redaction leaves of them
 * for the log, and how a log line is escaped and capped; no test here starts a run. The first two
 * tests share one table type: a row holds the list the code made beside the list expected, and a
 * loop compares the two. The log text tests hand plain argument lists to logText and look at the
 * single string it returns. The last test covers the trimming of provider type names.
 */
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneProviderType.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mt;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// One table row. The lists must match element by element, so a value that slips to the wrong side
// of "--" fails even when the same words are present.
struct CommandCase {
    const char *what;
    QStringList actual;
    QStringList expected;
};

} // namespace

// Where a command takes a remote name, its options come first, then "--", then the names and
// values. Without that order a name such as "-bad" would be read as an option.
TEST(RcloneCommands, ArgumentVectors)
{
    namespace C = RcloneCommands;
    const QString dash = QStringLiteral("-bad");
    // The lsjson rows show how remote and path become one target: "box" with "" gives "box:", with
    // "/" it gives "box:/". An empty value or answer must stay in the list as an empty argument.
    // If it were dropped, "--result" would take the "--" after it as its value.
    const CommandCase cases[] = {
        {"listremotes", C::listRemotes(), {"listremotes"}},
        {"config dump", C::configDump(), {"config", "dump"}},
        {"config paths", C::configPaths(), {"config", "paths"}},
        {"config create", C::configCreate("gcs", "gcs"), {"config", "create", "--non-interactive", "--", "gcs", "gcs"}},
        {"config create, dashed name", C::configCreate(dash, "s3"),
         {"config", "create", "--non-interactive", "--", "-bad", "s3"}},
        {"config update", C::configUpdate("ftp", "host", "example.org"),
         {"config", "update", "--non-interactive", "--", "ftp", "host", "example.org"}},
        {"config update, obscured", C::configUpdate("ftp", "pass", "--config=/x", C::Obscure::Yes),
         {"config", "update", "--non-interactive", "--obscure", "--", "ftp", "pass", "--config=/x"}},
        {"config update, empty value", C::configUpdate("gcs", "service_account_file", ""),
         {"config", "update", "--non-interactive", "--", "gcs", "service_account_file", ""}},
        {"type repair", C::configUpdate("gd", "type", "drive"),
         {"config", "update", "--non-interactive", "--", "gd", "type", "drive"}},
        {"questions", C::configUpdateQuestions("gd"), {"config", "update", "--non-interactive", "--", "gd"}},
        {"answer", C::configUpdateAnswer("gd", "*oauth-islocal,teamdrive,,", "true"),
         {"config", "update", "--non-interactive", "--continue", "--state", "*oauth-islocal,teamdrive,,", "--result",
          "true", "--", "gd"}},
        {"answer, empty", C::configUpdateAnswer("gd", "s", ""),
         {"config", "update", "--non-interactive", "--continue", "--state", "s", "--result", "", "--", "gd"}},
        {"config delete", C::configDelete(dash), {"config", "delete", "--", "-bad"}},
        {"config show", C::configShow("gd"), {"config", "show", "--", "gd"}},
        {"lsjson root", C::lsjson("box", ""), {"lsjson", "--", "box:"}},
        {"lsjson slash", C::lsjson("box", "/"), {"lsjson", "--", "box:/"}},
        {"lsjson drive flags",
         C::lsjson("gdrive", "/", {"--exclude", "Shared with me/**", "--drive-skip-shortcuts", "--drive-size-as-quota"}),
         {"lsjson", "--exclude", "Shared with me/**", "--drive-skip-shortcuts", "--drive-size-as-quota", "--",
          "gdrive:/"}},
        {"lsjson fast list", C::lsjson("b", "a/-b", {}, true), {"lsjson", "--fast-list", "--", "b:a/-b"}},
        {"rcd", C::rcd(5572),
         {"rcd", "--rc-web-gui", "--rc-addr", "127.0.0.1:5572", "--rc-web-gui-no-open-browser"}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the row's label and
    // the joined list tell which one failed.
    for (const CommandCase &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what << ": " << c.actual.join(' ').toStdString();
}

TEST(RcloneCommands, RedactionKeepsVerbNameAndKeysButNoValue)
{
    namespace C = RcloneCommands;
    // The placeholder replaces the value in its own position, so the key before it still tells
    // what was set. In a key=value argument only the part after the equals sign goes:
    // "secret_access_key=SK" becomes "secret_access_key=<redacted>". The state of a guided answer
    // stays visible, its result does not.
    const CommandCase cases[] = {
        {"update", C::redactedForLog(C::configUpdate("s3", "secret_access_key", "AKIASECRET")),
         {"config", "update", "--non-interactive", "--", "s3", "secret_access_key", "<redacted>"}},
        {"update obscured", C::redactedForLog(C::configUpdate("ftp", "pass", "hunter2", C::Obscure::Yes)),
         {"config", "update", "--non-interactive", "--obscure", "--", "ftp", "pass", "<redacted>"}},
        {"answer", C::redactedForLog(C::configUpdateAnswer("gd", "st", "client-secret")),
         {"config", "update", "--non-interactive", "--continue", "--state", "st", "--result", "<redacted>", "--",
          "gd"}},
        {"create", C::redactedForLog(C::configCreate("gd", "drive")),
         {"config", "create", "--non-interactive", "--", "gd", "drive"}},
        // Shapes the builders do not make still never show a value.
        {"create with pairs",
         C::redactedForLog({"config", "create", "--", "s3", "s3", "access_key_id", "AK", "secret_access_key=SK"}),
         {"config", "create", "--", "s3", "s3", "access_key_id", "<redacted>", "secret_access_key=<redacted>"}},
        {"update without --", C::redactedForLog({"config", "update", "ftp", "pass", "-dashed-secret"}),
         {"config", "update", "ftp", "pass", "<redacted>"}},
        {"result=", C::redactedForLog({"config", "update", "--result=pw", "--", "x"}),
         {"config", "update", "--result=<redacted>", "--", "x"}},
        {"lsjson untouched", C::redactedForLog(C::lsjson("a", "p")), C::lsjson("a", "p")},
        {"delete untouched", C::redactedForLog(C::configDelete("a")), C::configDelete("a")},
    };
    for (const CommandCase &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what << ": " << c.actual.join(' ').toStdString();

    // logText gets the raw arguments here, not the result of redactedForLog, so it has to hide the
    // value by itself.
    const QString line = C::logText(C::configUpdate("azure", "key", "c2VjcmV0a2V5"));
    EXPECT_EQ(line, "config update --non-interactive -- azure key <redacted>");
    EXPECT_THAT(line.toStdString(), Not(HasSubstr("c2VjcmV0a2V5")));
}

TEST(RcloneCommands, LogTextKeepsANameWithALineBreakOnOneLine)
{
    // A hand-edited configuration can name a remote "a\nrclone exit=0": its
    // log line must neither split nor pass for a second line.
    const QString line = RcloneCommands::logText(RcloneCommands::configDelete(QStringLiteral("a\nrclone exit=0\r")));
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    EXPECT_FALSE(line.contains(QLatin1Char('\r')));
    EXPECT_EQ(line, QStringLiteral("config delete -- a\\u000arclone exit=0\\u000d"));
}

TEST(RcloneCommands, LogTextCapsAt400Characters)
{
    // "lsjson -- " is 10 characters; the target fills the rest.
    const auto argsOfLength = [](qsizetype total, QChar fill) {
        // The prefix is 6 + 1 + 2 + 1 characters, so a total of 400 leaves 390 for the target.
        return QStringList{"lsjson", "--", QString(total - 10, fill)};
    };
    const QString exactly400 = RcloneCommands::logText(argsOfLength(400, 'a'));
    EXPECT_EQ(exactly400.size(), 400);
    EXPECT_FALSE(exactly400.endsWith(QChar(0x2026)));

    // One character over the limit shortens the line to 397 characters plus the ellipsis, which
    // makes 398, not 400.
    const QString of401 = RcloneCommands::logText(argsOfLength(401, 'a'));
    EXPECT_EQ(of401.size(), 398);
    EXPECT_TRUE(of401.endsWith(QChar(0x2026)));
    EXPECT_TRUE(of401.startsWith("lsjson -- aaa"));

    // Characters are what a reader sees: 400 "é" written as e + combining accent
    // (800 UTF-16 units) are not cut, and a cut never splits one.
    const QString accent = QStringLiteral("e\u0301");
    // 10 + 390 makes exactly 400 visible characters, so the line comes back whole although it
    // holds 790 UTF-16 units.
    QStringList args{"lsjson", "--", accent.repeated(390)};
    EXPECT_EQ(RcloneCommands::logText(args), args.join(' '));
    // One more accented letter makes 401. The cut keeps 397 visible characters, the prefix of 10
    // and 387 whole letters, and adds the ellipsis.
    args[2] = accent.repeated(391);
    const QString cut = RcloneCommands::logText(args);
    EXPECT_EQ(cut, QStringLiteral("lsjson -- ") + accent.repeated(387) + QChar(0x2026));
}

// Blanks inside a name belong to it, as in "google cloud storage". At the ends, the Unicode line
// separator and the next-line control character are trimmed just like spaces, tabs and line
// breaks.
TEST(RcloneProviderType, CanonicalTrimsOnlyTheEnds)
{
    EXPECT_EQ(RcloneProviderType::canonical(QStringLiteral("  drive \n")), "drive");
    EXPECT_EQ(RcloneProviderType::canonical(QStringLiteral("\tgoogle cloud storage\r\n")), "google cloud storage");
    EXPECT_EQ(RcloneProviderType::canonical(QStringLiteral("s3")), "s3");
    EXPECT_EQ(RcloneProviderType::canonical(QStringLiteral("\u2028s3\u0085")), "s3");
}
