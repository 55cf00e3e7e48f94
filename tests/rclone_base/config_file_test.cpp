// Locating the configuration file and removing the OAuth template keys from a
// remote's section.
#include "ConfigFixtures.h"

#include "errors/MarblethorneError.h"
#include "rclone/RcloneConfig.h"
#include "rclone/RcloneOAuthBranding.h"

#include "support/FakeRclone.h"
#include "support/AwaitTask.h"
#include "support/Sandbox.h"

#include <QFileInfo>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace mt;
using namespace mt::test;
namespace B = mt::RcloneOAuthBranding;

namespace {

// One output of "config paths" and the path to be read from it; nullopt means that no path is
// recognised.
struct PathsCase {
    const char *what;
    QString output;
    std::optional<QString> expected;
};

// The expected text is the whole file after the edit, not just the section, so damage to a
// neighbouring section shows as well.
struct StripCase {
    const char *what;
    QString text;
    QString remote;
    std::optional<QString> expected;   // nullopt: nothing to change
};

// Uses lstat, which describes a symbolic link itself and not the file it points to; pass the
// target's path to examine the target. If the call fails, the test is marked as failed and a
// zeroed struct comes back.
struct stat statOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

} // namespace

TEST(RcloneConfigPaths, ConfigFileLineIsFoundOnlyAtTheStartOfALine)
{
    // The label must open a line exactly as written, case included. A first label without a path
    // ends the search: the blanks after it are not skipped across the line break, and the
    // "/second" line is not tried. A carriage return before the line feed is not part of the path,
    // and the Unicode line and paragraph separators end a line too.
    const PathsCase cases[] = {
        {"rclone's output", "Config file: /h/.config/rclone/rclone.conf\nCache dir:   /h/.cache/rclone\nTemp dir:    /tmp\n",
         "/h/.config/rclone/rclone.conf"},
        {"several blanks", "Config file:     /a b/c.conf\n", "/a b/c.conf"},
        {"indented", " Config file: /a.conf\n", std::nullopt},
        {"empty path", "Config file:   \nCache dir: /c\n", std::nullopt},
        {"only the first counts", "Config file:\nConfig file: /second\n", std::nullopt},
        {"after other lines", "\n\nCache dir: /c\r\nConfig file: /x.conf\r\n", "/x.conf"},
        {"unicode separators", "Cache dir: /c\u2028Config file: /u.conf\u2029", "/u.conf"},
        {"case matters", "config file: /a.conf\n", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const PathsCase &c : cases)
        EXPECT_EQ(B::configFilePathFromPathsOutput(c.output), c.expected) << c.what;
}

TEST(RcloneConfigPaths, RealRcloneNamesTheSandboxFileEvenBeforeItExists)
{
    Sandbox sandbox;
    // Without this check the test could pass on a file that already exists and would prove nothing
    // about the missing one.
    ASSERT_FALSE(QFile::exists(sandbox.rcloneConfig()));
    EXPECT_EQ(awaitTask(B::resolveRcloneConfigURL({})), QUrl::fromLocalFile(sandbox.rcloneConfig()));
}

TEST(RcloneConfigPaths, UnrecognisedOutputAndFailedRunsAreErrors)
{
    Sandbox sandbox;
    FakeRclone fake(sandbox.path(QStringLiteral("fake")));
    FakeRclone::Reply reply;
    // The leading blank alone makes this output unusable. The exit code is left at its default, so
    // the error has to come from reading the text.
    reply.standardOutput = " Config file: /indented.conf\n";
    fake.setDefaultReply(reply);
    try {
        awaitTask(B::resolveRcloneConfigURL({}));
        // Reached only when nothing was thrown. It records a failure without throwing, so the
        // handler below does not catch it.
        ADD_FAILURE() << "expected an error";
    } catch (const MarblethorneError &e) {
        EXPECT_EQ(e, MarblethorneError::scanFailed("connection", "Could not find rclone config file path."));
    }
    // value(0) gives a default call if none was recorded, so the comparison fails instead of
    // reading out of bounds.
    EXPECT_EQ(fake.calls().value(0).arguments, QStringList({"config", "paths"}));

    // The output is still the unusable one, but now the error names the exit code: a failed run is
    // reported before its text matters.
    reply.exitCode = 4;
    fake.setDefaultReply(reply);
    try {
        awaitTask(B::resolveRcloneConfigURL({}));
        ADD_FAILURE() << "expected an error";
    } catch (const MarblethorneError &e) {
        EXPECT_EQ(e, MarblethorneError::scanFailed("connection", "exit 4"));
    }
}

TEST(RcloneTemplateKeys, SectionEditsTable)
{
    // Keys match exactly and with case, and a matching line goes together with its line break.
    // When the removed line is the last one, the break before it stays: "type = drive", an empty
    // line and the key end up as "type = drive" plus one line feed. Only the first section with
    // the exact header is edited; "[g]" with blanks or a carriage return around it is not that
    // header. nullopt, rather than an equal text, tells that no write is needed.
    const StripCase cases[] = {
        {"both keys go, final line feed stays",
         "[gdrive]\ntype = drive\nconfig_template = {x}\nconfig_template_file=/t.html\n", "gdrive",
         "[gdrive]\ntype = drive\n"},
        {"indented, blanks around =", "[g]\n   config_template   =   x  \ntype = drive", "g", "[g]\ntype = drive"},
        {"look-alike keys stay", "[g]\nconfig_templates = 1\nConfig_Template = 2\n", "g", std::nullopt},
        {"bare word without =", "[g]\nconfig_template\ntype = drive\n", "g", "[g]\ntype = drive\n"},
        {"leading = skipped", "[g]\n==config_template=x\n", "g", "[g]\n"},
        {"tab before =", "[g]\nconfig_template\t= x\n", "g", "[g]\n"},
        {"other sections and lines above stay",
         "config_template = top\n[other]\nconfig_template = o\n[g]\nconfig_template = g\n[h]\nconfig_template = h\n",
         "g", "config_template = top\n[other]\nconfig_template = o\n[g]\n[h]\nconfig_template = h\n"},
        {"a later header ends the walk", "[g]\ntype = x\n[h]\n[g]\nconfig_template = second\n", "g", std::nullopt},
        {"header with blanks is not the header", " [g]\nconfig_template = x\n[g] \nconfig_template = y\n", "g",
         std::nullopt},
        {"last section walked to the end", "[a]\nk = v\n[g]\ntype = drive\n\nconfig_template = x", "g",
         "[a]\nk = v\n[g]\ntype = drive\n"},
        {"carriage returns stay", "[g]\r\n", "g", std::nullopt},
        {"header with CR is not the header", "[g]\r\nconfig_template = x\r\n", "g", std::nullopt},
        {"CRLF lines keep their CR", "[g]\ntype = drive\r\nconfig_template = x\r\nk = v\r\n", "g",
         "[g]\ntype = drive\r\nk = v\r\n"},
        {"header as last line", "[a]\nk = v\n[g]", "g", std::nullopt},
        {"no such section", "[a]\nconfig_template = v\n", "g", std::nullopt},
        {"comments and blank lines kept", "[g]\n# note\n\nconfig_template_file = f\n; x\n", "g", "[g]\n# note\n\n; x\n"},
    };
    for (const StripCase &c : cases)
        EXPECT_EQ(B::textWithoutTemplateKeys(c.text, c.remote), c.expected) << c.what;
}

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with its own sandbox
// and no configuration file.
class TemplateKeysFile : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this function; the calling test runs on and fails at its own
    // checks.
    void write(const QByteArray &bytes)
    {
        // Opening an existing path would reuse its inode and mode, or write through a link.
        QFile::remove(path());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    QString path() const { return sandbox.rcloneConfig(); }
    QUrl url() const { return QUrl::fromLocalFile(path()); }
    Sandbox sandbox;
};

} // namespace

TEST_F(TemplateKeysFile, RewriteIsAtomicAndKeepsMode0600)
{
    write("[gdrive]\ntype = drive\nconfig_template = x\nclient_id = id\n");
    // Must be taken after write(), which itself creates a new file, and before the call under
    // test.
    const struct stat before = statOf(path());
    B::stripOAuthTemplateKeys(url(), QStringLiteral("gdrive"));
    EXPECT_EQ(configBytes(sandbox), QByteArray("[gdrive]\ntype = drive\nclient_id = id\n"));
    const struct stat after = statOf(path());
    // The mask drops the file type bits of st_mode and keeps the permission bits together with
    // setuid, setgid and sticky.
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    // A new file took the old one's place in one step (no truncate-and-write).
    EXPECT_NE(after.st_ino, before.st_ino);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files), QStringList({"rclone.conf"}));
    // rclone still reads the remote.
    const RcloneConfigDump dump = awaitTask(RcloneConfig::configDumpDictionaryChecked({}));
    EXPECT_EQ(dump.value(QStringLiteral("gdrive")), QJsonObject({{"type", "drive"}, {"client_id", "id"}}));
}

TEST_F(TemplateKeysFile, FileThatNeedsNoChangeIsNotRewritten)
{
    write("[gdrive]\ntype = drive\n[other]\nconfig_template = x\n");
    const struct stat before = statOf(path());
    QThread::msleep(20);   // a rewrite would show in the nanosecond time stamps
    // Two reasons for leaving the file alone: the section has no template key, though another
    // section does, and the section does not exist.
    B::stripOAuthTemplateKeys(url(), QStringLiteral("gdrive"));
    B::stripOAuthTemplateKeys(url(), QStringLiteral("absent"));
    const struct stat after = statOf(path());
    // The inode alone would miss a rewrite in place, which keeps it; the modification time below
    // covers that case.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(TemplateKeysFile, SymlinkedConfigurationStaysALink)
{
    const QString target = sandbox.writeFile(QStringLiteral("dotfiles/rclone.conf"), "[g]\nconfig_template = x\n");
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // QFile::link does not replace an existing name, so the path has to be free first.
    QFile::remove(path());
    ASSERT_TRUE(QFile::link(target, path()));
    B::stripOAuthTemplateKeys(url(), QStringLiteral("g"));
    // Renaming a new file over the path itself would turn the link into a regular file and leave
    // the target unedited.
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[g]\n"));
    EXPECT_EQ(statOf(target).st_mode & 07777, 0600u);
}

TEST_F(TemplateKeysFile, MissingFileIsNoErrorAndStaysMissing)
{
    EXPECT_NO_THROW(B::stripOAuthTemplateKeys(url(), QStringLiteral("g")));
    // The test never calls write(), so a file found here would have been created by the call.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(TemplateKeysFile, NonUtf8FileIsAnErrorAndUntouched)
{
    // The explicit length is 4 for the header line, 15 for the key, 3 for " = ", 2 for the bad
    // bytes and 1 for the line feed. Byte 0xff cannot occur in UTF-8.
    const QByteArray bytes("[g]\nconfig_template = \xff\xfe\n", 25);
    write(bytes);
    EXPECT_THROW(B::stripOAuthTemplateKeys(url(), QStringLiteral("g")), RcloneConfigFileError);
    // Compares bytes, so replacement characters written in place of the bad ones would show.
    EXPECT_EQ(configBytes(sandbox), bytes);
}

TEST_F(TemplateKeysFile, ByteOrderMarkSurvivesARewrite)
{
    // The comment line keeps the mark away from the section header. Its "#" also ends the hex
    // escape, which a hex digit would have extended.
    write("\xef\xbb\xbf# edited on another system\n[g]\nconfig_template = x\n");
    B::stripOAuthTemplateKeys(url(), QStringLiteral("g"));
    EXPECT_EQ(configBytes(sandbox), QByteArray("\xef\xbb\xbf# edited on another system\n[g]\n"));
}
