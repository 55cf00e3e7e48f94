// The command builders against the real rclone: every shape is accepted, and
// names and values that start with "-" stay names and values.
#include "ConfigFixtures.h"

#include "errors/MarblethorneError.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneConfig.h"
#include "rclone/RcloneRunner.h"

#include "support/AwaitTask.h"
#include "support/Sandbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;
namespace C = mt::RcloneCommands;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

namespace {

// Blocks until the run is over and returns its output as text; the token is a default one, so
// nothing cancels the run.
QString run(const QStringList &args, std::optional<QString> label = std::nullopt)
{
    return awaitTask(RcloneRunner::run(args, std::move(label), {}));
}

// Text that is not a JSON array gives an empty list, and an item without a name gives an empty
// string, so either shows up as a mismatch in the caller's matcher.
QStringList listingNames(const QString &json)
{
    QStringList names;
    for (const QJsonValue &item : QJsonDocument::fromJson(json.toUtf8()).array())
        names << item.toObject().value(QStringLiteral("Name")).toString();
    return names;
}

// Append mode creates the file if it is missing, so this also works in a fresh sandbox. A failed
// ASSERT returns to the caller without ending the test.
void appendToConfig(const Sandbox &sandbox, const QByteArray &text)
{
    QFile f(sandbox.rcloneConfig());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(text);
}

} // namespace

TEST(RealRcloneCommands, ListRemotesNamesEverySection)
{
    Sandbox sandbox;
    useFixtureConfig(sandbox, QStringLiteral("remotes.conf"));
    // The output ends with a line feed, which would otherwise add an empty last entry.
    const QStringList lines = run(C::listRemotes()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // "notype" is listed here although the configuration readers do not count it as a remote: this
    // command goes by section names alone.
    EXPECT_THAT(lines, UnorderedElementsAre("b2:", "Box:", "archive:", "drive10:", "drive9:", "notype:"));
}

TEST(RealRcloneCommands, ValuesThatLookLikeOptionsAreStoredAsValues)
{
    Sandbox sandbox;
    // The remote must exist before the updates below can set values in it.
    run(C::configCreate(QStringLiteral("a"), QStringLiteral("alias")), QStringLiteral("a"));
    // Read as an option, this value would switch rclone to another configuration file.
    const QString elsewhere = sandbox.path(QStringLiteral("elsewhere.conf"));
    run(C::configUpdate(QStringLiteral("a"), QStringLiteral("remote"), QStringLiteral("--config=") + elsewhere),
        QStringLiteral("a"));
    run(C::configUpdate(QStringLiteral("a"), QStringLiteral("description"), QStringLiteral("-v")),
        QStringLiteral("a"));
    // Reads the values back through a separate run, so they are known to have reached the
    // sandbox's own file.
    const RcloneConfigDump dump = awaitTask(RcloneConfig::configDumpDictionaryChecked({}));
    EXPECT_EQ(dump.value(QStringLiteral("a")).value(QStringLiteral("remote")).toString(),
              QStringLiteral("--config=") + elsewhere);
    EXPECT_EQ(dump.value(QStringLiteral("a")).value(QStringLiteral("description")).toString(), QStringLiteral("-v"));
    // Second proof that the value was not taken as an option: nothing was written at the path it
    // names.
    EXPECT_FALSE(QFile::exists(elsewhere));
}

TEST(RealRcloneCommands, DashedRemoteIsListedAndShown)
{
    Sandbox sandbox;
    const QString tree = sandbox.makeDir(QStringLiteral("tree"));
    sandbox.writeFile(QStringLiteral("tree/top.txt"), "x");
    sandbox.writeFile(QStringLiteral("tree/sub/deep.txt"), "y");
    sandbox.writeFile(QStringLiteral("tree/-dash/inner.txt"), "z");
    // Writing the section by hand puts the dashed name in place without depending on a create
    // command. The alias points at the local tree, so the listings need no network.
    appendToConfig(sandbox, "[-bad]\ntype = alias\nremote = " + tree.toUtf8() + "\n");

    // One folder at a time, never recursive.
    EXPECT_THAT(listingNames(run(C::lsjson(QStringLiteral("-bad"), QString()))),
                UnorderedElementsAre("top.txt", "sub", "-dash"));
    // The target is "-bad:-dash", one argument that starts with a dash and has another after the
    // colon; only the "--" before it keeps it from being parsed as options.
    EXPECT_THAT(listingNames(run(C::lsjson(QStringLiteral("-bad"), QStringLiteral("-dash")))),
                UnorderedElementsAre("inner.txt"));
    EXPECT_THAT(run(C::configShow(QStringLiteral("-bad"))).toStdString(), HasSubstr("[-bad]\ntype = alias\n"));
}

TEST(RealRcloneCommands, GuidedAnswerShapeIsAccepted)
{
    Sandbox sandbox;
    // A Drive remote's first question; answering "not local" asks for a pasted
    // token instead of starting a browser sign-in, so nothing waits or goes online.
    const QString first = run(C::configCreate(QStringLiteral("gd"), QStringLiteral("drive")), QStringLiteral("gd"));
    const QJsonObject question = QJsonDocument::fromJson(first.toUtf8()).object();
    // Fatal, because the answer below fits only this question; sent to another one, it could lead
    // down a different path.
    ASSERT_EQ(question.value(QStringLiteral("Option")).toObject().value(QStringLiteral("Name")).toString(),
              QStringLiteral("config_is_local"));
    // The state from the first reply goes back unchanged, since it tells rclone which question is
    // being answered.
    const QString next = run(C::configUpdateAnswer(QStringLiteral("gd"), question.value(QStringLiteral("State")).toString(),
                                                   QStringLiteral("false")),
                             QStringLiteral("gd"));
    // Being asked for the token shows that both the state and the "false" were understood, not
    // merely that the arguments were accepted.
    EXPECT_EQ(QJsonDocument::fromJson(next.toUtf8()).object().value(QStringLiteral("Option")).toObject().value(
                  QStringLiteral("Name")),
              QStringLiteral("config_token"));
}
