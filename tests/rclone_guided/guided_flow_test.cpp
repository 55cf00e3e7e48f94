// The guided set-up's question loop against a fake rclone with scripted
// question records: which commands run, how each question is answered, and
// every way the loop ends.
#include "GuidedTestSupport.h"

#include "rclone/RcloneGuidedSetup.h"

#include "support/FakeRclone.h"
#include "support/Sandbox.h"

#include <QFile>
#include <QJsonArray>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The first call of every set-up here: its reply decides between create, update and stopping.
const QStringList kDump = {"config", "dump"};
const QStringList kPaths = {"config", "paths"};

// The "--" ends the options, so a remote name that starts with a dash is still read as a name.
QStringList createArgs(const QString &name, const QString &type)
{
    return {"config", "create", "--non-interactive", "--", name, type};
}
QStringList updateArgs(const QString &name)
{
    return {"config", "update", "--non-interactive", "--", name};
}
// Only the start of an answer's command line. Replies are registered under it so that the fake
// answers whatever --result is sent; a wrong answer then shows up in calls() instead of as an
// unexpected call.
QStringList answerPrefix(const QString &state)
{
    return {"config", "update", "--non-interactive", "--continue", "--state", state};
}
// The full command line of one answer, for comparing with calls(). For "gd", "S1" and "false" it
// ends in --state S1 --result false -- gd.
QStringList answerArgs(const QString &name, const QString &state, const QString &answer)
{
    return answerPrefix(state) + QStringList{"--result", answer, "--", name};
}
QStringList showArgs(const QString &name)
{
    return {"config", "show", "--", name};
}

// Remotes by name, each with its settings, as in {"gd": {"type": "drive"}}. An empty object stands
// for a configuration without remotes.
QByteArray dumpOf(const QJsonObject &remotes)
{
    return QJsonDocument(remotes).toJson();
}

// A section as config show prints it, with a token line that passes the set-up's final check. Keep
// the blanks around the equals sign: the endings table has a case where "token= {}" does not
// count.
QByteArray showWithToken(const QString &name)
{
    return "[" + name.toUtf8() +
           "]\ntype = drive\ntoken = {\"access_token\":\"a\",\"token_type\":\"Bearer\",\"refresh_token\":\"r\"}\n\n";
}

// Goes to standard error, while the question records go to standard output. Only its first line
// holds an address, and the tests expect exactly that one to be reported.
const QByteArray kSignInNotice =
    "2026/12/19 03:32:49 NOTICE: If your browser doesn't open automatically go to the following link: "
    "http://127.0.0.1:53682/auth?state=3Ga9ryodOgO6hO7qsHGaNg\n"
    "2026/12/19 03:32:49 NOTICE: Log in and authorize rclone for access\n"
    "2026/12/19 03:32:49 NOTICE: Waiting for code...\n";

// Runs each set-up against a fake rclone in a sandbox. A test scripts the replies first, starts
// the set-up, then compares the outcome and the complete ordered list of calls.
class GuidedFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferSystemPython(env);
        // A command that no test scripted exits with 99, so a wrong or additional step turns into
        // a visible failure rather than an empty success.
        fake.setDefaultReply({.exitCode = 99, .standardError = "unexpected call\n"});
        // Registered for all tests, because the set-up asks for the paths right after its create
        // or update step. The reply names the sandbox's configuration file, so nothing outside the
        // sandbox is edited.
        fake.addReply(kPaths, {.standardOutput = "Config file: " + sandbox.rcloneConfig().toUtf8() +
                                                 "\nCache dir: /tmp/x\nTemp dir: /tmp\n"});
    }
    // Releases the waiting fakes first: a test that stopped at a failed ASSERT may have left one
    // waiting for its file, and it would then count as a leftover process.
    void TearDown() override
    {
        fake.releaseAll();
        expectNoDescendants();
    }

    void useDump(const QJsonObject &remotes) { fake.addReply(kDump, {.standardOutput = dumpOf(remotes)}); }

    // Keeps just the arguments, in the order of the calls. Compared with ElementsAre, this also
    // proves that nothing else was run.
    QList<QStringList> calls() const
    {
        QList<QStringList> result;
        for (const FakeRclone::Call &c : fake.calls())
            result << c.arguments;
        return result;
    }

    // Runs a whole set-up to its end. Unsuitable for a step held by waitForFile, which would never
    // finish while this waits; those tests use startSetup directly.
    std::shared_ptr<SetupRun> configure(const QString &name = QStringLiteral("gd"),
                                        const QString &type = QStringLiteral("drive"))
    {
        auto run = startSetup(SetupKind::Configure, name, type, box, urls.callback());
        // EXPECT rather than ASSERT, which needs a function returning void. After a timeout the
        // run comes back without an outcome, and the caller's own ASSERT stops the test.
        EXPECT_TRUE(waitDone(run));
        return run;
    }

    // Has to stay ahead of fake, which takes its folder from the sandbox when it is constructed
    // and is destroyed before it.
    Sandbox sandbox;
    ScopedEnv env;
    FakeRclone fake{sandbox.path(QStringLiteral("fake"))};
    // Shared with the set-up, so a test can look at the running sign-in process or terminate it
    // from outside.
    std::shared_ptr<RcloneGuidedProcessBox> box = std::make_shared<RcloneGuidedProcessBox>();
    ReportedURLs urls;
};

} // namespace

// The plain path: an empty dump leads to create, question S1 gets its default "false", the final
// record ends the questions, and the token in the shown section makes the outcome completed.
TEST_F(GuidedFlow, ANewRemoteIsCreatedAndItsQuestionsAnsweredUntilTheTokenCheck)
{
    useDump({});
    fake.addReply(createArgs("gd", "drive"),
                  {.standardOutput = questionRecord("S1", option("config_change_team_drive", "bool", "false"))});
    fake.addReply(answerPrefix("S1"), {.standardOutput = finalRecord()});
    fake.addReply(showArgs("gd"), {.standardOutput = showWithToken("gd")});

    const auto run = configure();
    ASSERT_TRUE(run->outcome) << run->failureText();
    EXPECT_EQ(*run->outcome, RcloneGuidedSetupOutcome::completed);
    EXPECT_TRUE(run->resumedOnMainThread);
    EXPECT_THAT(calls(), ElementsAre(kDump, createArgs("gd", "drive"), kPaths, answerArgs("gd", "S1", "false"),
                                     showArgs("gd")));
    // No call may inherit the test's standard input; an rclone that prompted there could wait for
    // ever.
    for (const FakeRclone::Call &c : fake.calls())
        EXPECT_TRUE(c.standardInputIsNull) << c.arguments.join(' ').toStdString();
}

// The dump lists gd as a drive, so the first step is update and not create. Its first record
// already ends the questions, which leaves only the token check.
TEST_F(GuidedFlow, AnExistingRemoteOfTheSameTypeRestartsItsQuestions)
{
    useDump({{"gd", QJsonObject{{"type", "drive"}}}});
    fake.addReply(updateArgs("gd"), {.standardOutput = finalRecord()});
    fake.addReply(showArgs("gd"), {.standardOutput = showWithToken("gd")});

    const auto run = configure();
    ASSERT_TRUE(run->outcome) << run->failureText();
    EXPECT_EQ(*run->outcome, RcloneGuidedSetupOutcome::completed);
    EXPECT_THAT(calls(), ElementsAre(kDump, updateArgs("gd"), kPaths, showArgs("gd")));
}

// The type is compared using the dump alone, so the list of calls ends there and the existing
// remote is left untouched.
TEST_F(GuidedFlow, AnExistingRemoteOfAnotherTypeFailsBeforeAnythingRuns)
{
    useDump({{"gd", QJsonObject{{"type", "dropbox"}}}});
    const auto run = configure();
    const auto error = run->marblethorneError();
    ASSERT_TRUE(error) << run->failureText();
    EXPECT_EQ(error->kind(), MarblethorneError::Kind::ScanFailed);
    EXPECT_EQ(error->remote(), QStringLiteral("gd"));
    EXPECT_EQ(error->detail(), QStringLiteral("Remote \"gd\" exists with type \"dropbox\", expected \"drive\"."));
    EXPECT_THAT(calls(), ElementsAre(kDump));
}

// Types are compared exactly, without trimming: "drive " differs from "drive", and the message
// quotes the stored text with its blank.
TEST_F(GuidedFlow, AStoredTypeWithATrailingBlankIsAnotherType)
{
    useDump({{"gd", QJsonObject{{"type", "drive "}}}});
    const auto run = configure();
    ASSERT_TRUE(run->marblethorneError());
    EXPECT_EQ(run->marblethorneError()->detail(),
              QStringLiteral("Remote \"gd\" exists with type \"drive \", expected \"drive\"."));
    EXPECT_THAT(calls(), ElementsAre(kDump));
}

TEST_F(GuidedFlow, AnUnreadableConfigurationStopsTheSetUpBeforeAnythingIsCreated)
{
    // rclone would replace an existing remote of that name.
    fake.addReply(kDump, {.exitCode = 1, .standardError = "Failed to load config file: broken\n"});
    const auto run = configure();
    const auto error = run->marblethorneError();
    ASSERT_TRUE(error) << run->failureText();
    // The error text is passed on unchanged, line break included. Reconnecting treats the same
    // failure differently: it reports that the remote is not configured.
    EXPECT_EQ(error->detail(), QStringLiteral("Failed to load config file: broken\n"));
    EXPECT_THAT(calls(), ElementsAre(kDump));
}

// The fake never writes the configuration, so the difference in the file is the work of the set-up
// itself.
TEST_F(GuidedFlow, TheTemplateKeysOfTheRemoteAreRemovedAfterTheFirstStep)
{
    // Covers both ways of writing a key, with and without blanks around the equals sign, and a
    // second remote whose template key has to survive.
    sandbox.writeFile(QStringLiteral("home/.config/rclone/rclone.conf"),
                      "[gd]\ntype = drive\nconfig_template = brand\nconfig_template_file=/x\n\n[other]\n"
                      "type = drive\nconfig_template = keep\n");
    useDump({{"gd", QJsonObject{{"type", "drive"}}}, {"other", QJsonObject{{"type", "drive"}}}});
    fake.addReply(updateArgs("gd"), {.standardOutput = finalRecord()});
    fake.addReply(showArgs("gd"), {.standardOutput = showWithToken("gd")});

    const auto run = configure();
    ASSERT_TRUE(run->outcome) << run->failureText();
    QFile config(sandbox.rcloneConfig());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    // Compared byte for byte: two lines of gd are gone, while the empty line between the sections
    // and all of [other] are unchanged.
    EXPECT_EQ(config.readAll(), QByteArray("[gd]\ntype = drive\n\n[other]\ntype = drive\nconfig_template = keep\n"));
}

// --- The answer table ---------------------------------------------------------

struct AnswerCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must be unique
    // in its table.
    const char *label;
    QJsonObject question;
    // QString() is not the same as nothing: it means that an empty answer is sent.
    std::optional<QString> answer;   // nothing: no automatic answer
};

// Each table row gets a fresh fixture, with its own sandbox, fake and list of calls.
class GuidedAnswers : public GuidedFlow, public ::testing::WithParamInterface<AnswerCase> {};

// Asks the row's question as S1 directly after create. Everything after it is scripted to succeed,
// so the row's outcome depends only on how that question is answered.
TEST_P(GuidedAnswers, EachQuestionGetsItsAnswer)
{
    const AnswerCase &c = GetParam();
    useDump({});
    fake.addReply(createArgs("gd", "drive"), {.standardOutput = questionRecord("S1", c.question)});
    fake.addReply(answerPrefix("S1"), {.standardOutput = finalRecord()});
    fake.addReply(showArgs("gd"), {.standardOutput = showWithToken("gd")});

    const auto run = configure();
    ASSERT_TRUE(run->outcome) << run->failureText();
    if (c.answer) {
        EXPECT_EQ(*run->outcome, RcloneGuidedSetupOutcome::completed);
        // An expected QString() matches the empty argument the fake received, since Qt compares
        // null and empty strings as equal.
        EXPECT_THAT(calls(), ElementsAre(kDump, createArgs("gd", "drive"), kPaths, answerArgs("gd", "S1", *c.answer),
                                         showArgs("gd")));
    } else {
        // A question without an automatic answer is an outcome, not an error. The set-up stops
        // before sending any answer and does not check for a token.
        EXPECT_EQ(*run->outcome, RcloneGuidedSetupOutcome::needsInteractiveWebConfig);
        EXPECT_THAT(calls(), ElementsAre(kDump, createArgs("gd", "drive"), kPaths));
    }
}

// The first line is what marks a question as the advanced one. The tables below put it in the help
// text, under an ordinary name such as "q" as well.
const QString kAdvanced = QStringLiteral("Edit advanced config?\n\nchoose y or n");

// The rows fix an order of rules. A client id or secret comes first: empty when optional, even
// with the default "someone", and unanswerable when required, even with the default "x". Next,
// help about the advanced configuration, in any case of letters, gives "false" for a bool or an
// exclusive choice. Other questions take their default unchanged, blanks included. Without a
// default, or with an empty one, a bool becomes "false", optional text stays empty and required
// text has no answer.
INSTANTIATE_TEST_SUITE_P(
    Table, GuidedAnswers,
    ::testing::Values(
        AnswerCase{"RequiredClientIdHasNoAnswer", option("client_id", "string", QJsonValue(), true), std::nullopt},
        AnswerCase{"RequiredClientSecretHasNoAnswer", option("client_secret", "string", "x", true), std::nullopt},
        AnswerCase{"OptionalClientIdIsLeftEmpty", option("client_id", "string", "someone"), QString()},
        AnswerCase{"OptionalClientSecretIsLeftEmpty", option("client_secret", "string"), QString()},
        AnswerCase{"AdvancedBoolIsNo", option("config_fs_advanced", "bool", "true", false, kAdvanced), "false"},
        AnswerCase{"AdvancedHelpInCapitalsIsNo",
                   option("q", "bool", "true", false, QStringLiteral("EDIT ADVANCED CONFIG NOW?")), "false"},
        AnswerCase{"AdvancedExclusiveChoiceIsNo", option("q", "string", "y", false, kAdvanced, true), "false"},
        AnswerCase{"AdvancedNotExclusiveTakesTheDefault", option("q", "string", "y", false, kAdvanced, false), "y"},
        AnswerCase{"AdvancedWithoutExclusiveTakesTheDefault", option("q", "string", "y", false, kAdvanced), "y"},
        AnswerCase{"TextTakesItsDefaultUnchanged", option("region", "string", " eu-west 1 "), " eu-west 1 "},
        AnswerCase{"TextWithoutDefaultRequiredHasNoAnswer", option("region", "string", QJsonValue(), true),
                   std::nullopt},
        AnswerCase{"TextWithEmptyDefaultRequiredHasNoAnswer", option("region", "string", "", true), std::nullopt},
        AnswerCase{"TextWithoutDefaultOptionalIsLeftEmpty", option("region", "string"), QString()},
        AnswerCase{"IntegerTakesItsDefault", option("chunk", "int", "5"), "5"},
        AnswerCase{"BoolWithoutDefaultIsFalse", option("teamdrive", "bool"), "false"},
        AnswerCase{"BoolWithEmptyDefaultIsFalse", option("teamdrive", "bool", "", true), "false"},
        AnswerCase{"BoolTakesItsDefault", option("config_refresh_token", "bool", "true"), "true"}),
    [](const ::testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.label); });

// --- The browser sign-in step -------------------------------------------------

TEST_F(GuidedFlow, ConfigIsLocalRunsTheSignInStepHeldInTheBoxAndReportsItsAddressOnce)
{
    // The script has two questions: S1 starts the held sign-in step, and that step's own output
    // then asks S2.
    useDump({});
    // Even with the default "false" the answer is "true": the sign-in runs here.
    fake.addReply(createArgs("gd", "drive"),
                  {.standardOutput = questionRecord("S1", option("config_is_local", "bool", "false"))});
    // The step for S1 prints its notice and then waits for this file, which stands for the user
    // finishing in the browser.
    const QString release = sandbox.path(QStringLiteral("browser-done"));
    fake.addReply(answerPrefix("S1"), {.standardOutput = questionRecord("S2", option("teamdrive", "bool", "false")),
                                       .standardError = kSignInNotice,
                                       .waitForFile = release});
    fake.addReply(answerPrefix("S2"), {.standardOutput = finalRecord()});
    fake.addReply(showArgs("gd"), {.standardOutput = showWithToken("gd")});

    // Not configure(), which would wait for an end that comes only after the release below.
    auto run = startSetup(SetupKind::Configure, "gd", "drive", box, urls.callback());
    ASSERT_TRUE(spinUntil([&] { return !urls.all().isEmpty(); })) << run->failureText();
    // Reported while the step still runs, from a background thread.
    EXPECT_FALSE(run->done);
    EXPECT_FALSE(urls.reportedOnMainThread);
    EXPECT_THAT(urls.all(), ElementsAre(QUrl("http://127.0.0.1:53682/auth?state=3Ga9ryodOgO6hO7qsHGaNg")));
    // The answer to S1 is the latest call at this point, so its process id must be the one in the
    // box. Terminating the box therefore stops the sign-in itself.
    ASSERT_TRUE(spinUntil([&] { return box->heldProcessId() != 0; }));
    EXPECT_EQ(box->heldProcessId(), fake.calls().last().pid);

    fake.release(release);
    ASSERT_TRUE(waitDone(run));
    ASSERT_TRUE(run->outcome) << run->failureText();
    EXPECT_EQ(*run->outcome, RcloneGuidedSetupOutcome::completed);
    // The box is empty again although one more answer and the token check ran after the sign-in.
    EXPECT_FALSE(box->isHoldingProcess());
    // Still one: neither the remaining lines of the notice nor the later steps add a report.
    EXPECT_EQ(urls.all().size(), 1);
    EXPECT_THAT(calls(), ElementsAre(kDump, createArgs("gd", "drive"), kPaths, answerArgs("gd", "S1", "true"),
                                     answerArgs("gd", "S2", "false"), showArgs("gd")));
}

TEST_F(GuidedFlow, TerminatingTheSignInStepEndsTheSetUpWithRclonesErrorText)
{
    useDump({});
    fake.addReply(createArgs("gd", "drive"),
                  {.standardOutput = questionRecord("S1", option("config_is_local", "bool", "true"))});
    // Nothing in the test creates this file, so only terminate() can end the step.
    fake.addReply(answerPrefix("S1"), {.standardError = kSignInNotice,
                                       .waitForFile = sandbox.path(QStringLiteral("never"))});

    auto run = startSetup(SetupKind::Configure, "gd", "drive", box, urls.callback());
    // Waiting for the address makes sure the step has started and its notice has been read before
    // it is stopped.
    ASSERT_TRUE(spinUntil([&] { return !urls.all().isEmpty(); })) << run->failureText();
    box->terminate();
    // Checked without spinning the event loop: the box has let go of the process by the time
    // terminate() returns, though the set-up itself ends later.
    EXPECT_FALSE(box->isHoldingProcess());
    box->terminate();   // nothing more to stop
    ASSERT_TRUE(waitDone(run));
    const auto error = run->marblethorneError();
    ASSERT_TRUE(error) << run->failureText();
    EXPECT_EQ(error->kind(), MarblethorneError::Kind::ScanFailed);
    EXPECT_EQ(error->remote(), QStringLiteral("gd"));
    // The whole standard error becomes the message, even though all of it is notices and the step
    // was ended by a signal.
    EXPECT_EQ(error->detail(), QString::fromUtf8(kSignInNotice));
}

// With no standard error to quote, the message falls back to the number of the signal.
TEST_F(GuidedFlow, ASignInStepStoppedBeforeItPrintedAnythingFailsWithTheSignal)
{
    useDump({});
    fake.addReply(createArgs("gd", "drive"),
                  {.standardOutput = questionRecord("S1", option("config_is_local", "bool", "true"))});
    fake.addReply(answerPrefix("S1"), {.waitForFile = sandbox.path(QStringLiteral("never"))});

    auto run = startSetup(SetupKind::Configure, "gd", "drive", box, urls.callback());
    // No address will ever be reported here, so the held process is the only sign that the step is
    // running.
    ASSERT_TRUE(spinUntil([&] { return box->heldProcessId() != 0; })) << run->failureText();
    box->terminate();
    ASSERT_TRUE(waitDone(run));
    ASSERT_TRUE(run->marblethorneError()) << run->failureText();
    // 15 is SIGTERM; a signal is worded just like an exit code, compare "exit 3" in the table
    // below.
    EXPECT_EQ(run->marblethorneError()->detail(), QStringLiteral("exit 15"));
    EXPECT_TRUE(urls.all().isEmpty());
}

// --- How the loop ends ----------------------------------------------------------

struct EndCase {
    const char *label;
    // Used as raw bytes, so a row can also print something that is not a record at all.
    QByteArray firstRecord;       // printed by the first step
    QByteArray secondRecord;      // printed by the answer to "S1" (when asked)
    int secondExit = 0;
    QByteArray secondStderr;
    QByteArray shown;             // config show output (when asked)
    // Nothing here means the set-up must fail with the text in failure; otherwise failure is not
    // looked at.
    std::optional<RcloneGuidedSetupOutcome> outcome;
    QString failure;              // underlying message; "Invalid..." compared as a prefix
};

// As with the answers, each row runs in its own fixture.
class GuidedEndings : public GuidedFlow, public ::testing::WithParamInterface<EndCase> {};

// Plays at most two steps and one token check, each with the row's own output, then compares
// either the outcome or the error.
TEST_P(GuidedEndings, EndAsTheRecordsSay)
{
    const EndCase &c = GetParam();
    useDump({});
    fake.addReply(createArgs("gd", "drive"), {.standardOutput = c.firstRecord});
    // Scripted for every row, although a row that ends at its first record never asks for it. The
    // calls are not compared here, so an unused reply does no harm.
    fake.addReply(answerPrefix("S1"),
                  {.exitCode = c.secondExit, .standardOutput = c.secondRecord, .standardError = c.secondStderr});
    fake.addReply(showArgs("gd"), {.standardOutput = c.shown});

    const auto run = configure();
    if (c.outcome) {
        ASSERT_TRUE(run->outcome) << run->failureText();
        EXPECT_EQ(*run->outcome, *c.outcome);
        // Rows with an outcome end here; what follows is for failures only.
        return;
    }
    const auto error = run->marblethorneError();
    ASSERT_TRUE(error) << run->failureText();
    EXPECT_EQ(error->kind(), MarblethorneError::Kind::ScanFailed);
    EXPECT_EQ(error->remote(), QStringLiteral("gd"));
    // For unreadable records only the prefix is fixed, as the rest of the text depends on what was
    // wrong with the data. Other messages must match completely.
    if (c.failure.startsWith(QLatin1String("Invalid configuration data: ")))
        EXPECT_THAT(error->detail().toStdString(), StartsWith(c.failure.toStdString()));
    else
        EXPECT_EQ(error->detail(), c.failure);
}

// The first record of the "Later" and "Step" rows: S1 gets its default "false", so the row's
// second record is what the loop reads next.
const QByteArray kQuestionS1 = questionRecord("S1", option("teamdrive", "bool", "false"));

// Rules the rows fix: an Error beats the State, even an empty one that would otherwise end the
// questions. A state without a question has one message in the first record and another in later
// ones. An empty or absent state leads to the token check. A failed step reports its standard
// error unchanged, even a lone line break, and "exit 3" only when there is none. A record has to
// be a JSON object in valid UTF-8 with the expected types.
INSTANTIATE_TEST_SUITE_P(
    Table, GuidedEndings,
    ::testing::Values(
        EndCase{"ErrorWinsOverState", questionRecord("S1", option("q", "bool"), "boom: bad value"), {}, 0, {}, {},
                std::nullopt, "boom: bad value"},
        EndCase{"EmptyOutput", "", {}, 0, {}, {}, std::nullopt, "Invalid configuration data: "},
        EndCase{"NotJson", "NOTICE: something\n", {}, 0, {}, {}, std::nullopt, "Invalid configuration data: "},
        EndCase{"NotAnObject", "[1, 2]", {}, 0, {}, {}, std::nullopt, "Invalid configuration data: "},
        EndCase{"RequiredOfTheWrongType",
                R"({"State":"S1","Option":{"Name":"q","Type":"bool","Required":"yes"},"Error":""})", {}, 0, {}, {},
                std::nullopt, "Invalid configuration data: "},
        EndCase{"QuestionWithoutName", R"({"State":"S1","Option":{"Type":"bool"},"Error":""})", {}, 0, {}, {},
                std::nullopt, "Invalid configuration data: "},
        EndCase{"FirstStateWithoutQuestion", R"({"State":"S1","Option":null,"Error":""})", {}, 0, {}, {},
                std::nullopt, "Unexpected configuration response."},
        EndCase{"FirstEmptyStateGoesToTheTokenCheck", R"({"State":"","Option":null,"Error":""})", {}, 0, {},
                showWithToken("gd"), RcloneGuidedSetupOutcome::completed, {}},
        EndCase{"NoStateAtAllGoesToTheTokenCheck", "{}", {}, 0, {}, showWithToken("gd"),
                RcloneGuidedSetupOutcome::completed, {}},
        EndCase{"TokenWithoutBlankIsNoToken", R"({"State":""})", {}, 0, {}, "[gd]\ntype = drive\ntoken= {}\n",
                RcloneGuidedSetupOutcome::needsInteractiveWebConfig, {}},
        EndCase{"NoTokenNeedsTheWebPage", R"({"State":""})", {}, 0, {}, "[gd]\ntype = drive\n",
                RcloneGuidedSetupOutcome::needsInteractiveWebConfig, {}},
        EndCase{"LaterStateWithoutQuestion", kQuestionS1, R"({"State":"S2","Option":null,"Error":""})", 0, {}, {},
                std::nullopt, "Missing configuration step."},
        EndCase{"LaterError", kQuestionS1, R"({"State":"S2","Error":"later boom"})", 0, {}, {}, std::nullopt,
                "later boom"},
        EndCase{"LaterErrorBeforeEmptyState", kQuestionS1, R"({"State":"","Error":"x"})", 0, {}, {},
                std::nullopt, "x"},
        EndCase{"LaterUnanswerableQuestion", kQuestionS1,
                questionRecord("S2", option("client_id", "string", QJsonValue(), true)), 0, {}, {},
                RcloneGuidedSetupOutcome::needsInteractiveWebConfig, {}},
        EndCase{"StepExitsWithoutText", kQuestionS1, {}, 3, {}, {}, std::nullopt, "exit 3"},
        EndCase{"StepExitsWithOnlyALineBreak", kQuestionS1, {}, 1, "\n", {}, std::nullopt, "\n"},
        EndCase{"StepExitsWithText", kQuestionS1, {}, 1, "Error: invalid state\n", {}, std::nullopt,
                "Error: invalid state\n"},
        EndCase{"OutputThatIsNotUtf8", kQuestionS1, "{\"State\":\"\xff\"}", 0, {}, {}, std::nullopt,
                "Invalid configuration data: "}),
    [](const ::testing::TestParamInfo<EndCase> &info) { return std::string(info.param.label); });

// The outcome is completed without a config show call; the paths are still asked for, since that
// belongs to the first step and not to the token check.
TEST_F(GuidedFlow, ALocalRemoteNeedsNoTokenCheck)
{
    useDump({});
    fake.addReply(createArgs("disk", "local"), {.standardOutput = finalRecord()});
    const auto run = configure(QStringLiteral("disk"), QStringLiteral("local"));
    ASSERT_TRUE(run->outcome) << run->failureText();
    EXPECT_EQ(*run->outcome, RcloneGuidedSetupOutcome::completed);
    EXPECT_THAT(calls(), ElementsAre(kDump, createArgs("disk", "local"), kPaths));
}

// Follows the name "-x" through update, answer and show. In each command it stands after "--"; in
// the answer, --state and --result have to come before that mark.
TEST_F(GuidedFlow, ADashedRemoteNameStaysANameEverywhere)
{
    useDump({{"-x", QJsonObject{{"type", "drive"}}}});
    fake.addReply(updateArgs("-x"), {.standardOutput = kQuestionS1});
    fake.addReply(answerPrefix("S1"), {.standardOutput = finalRecord()});
    fake.addReply(showArgs("-x"), {.standardOutput = showWithToken("-x")});
    const auto run = configure(QStringLiteral("-x"), QStringLiteral("drive"));
    ASSERT_TRUE(run->outcome) << run->failureText();
    EXPECT_THAT(calls(), ElementsAre(kDump, updateArgs("-x"), kPaths, answerArgs("-x", "S1", "false"),
                                     showArgs("-x")));
}

// --- Reconnecting -------------------------------------------------------------

TEST_F(GuidedFlow, ReconnectingAMissingRemoteCreatesNothing)
{
    // The dump is readable and not empty, so it is the missing name that counts. Configuring would
    // go on to create at this point.
    useDump({{"other", QJsonObject{{"type", "drive"}}}});
    auto run = startSetup(SetupKind::Reconnect, "gd", "drive", box, urls.callback());
    ASSERT_TRUE(waitDone(run));
    ASSERT_TRUE(run->marblethorneError()) << run->failureText();
    EXPECT_EQ(*run->marblethorneError(), MarblethorneError::remoteNotConfigured(QStringLiteral("gd")));
    EXPECT_THAT(calls(), ElementsAre(kDump));
}

TEST_F(GuidedFlow, ReconnectingARemoteOfAnotherTypeFails)
{
    // The same mismatch as when configuring, but with a fixed message that does not name the two
    // types.
    useDump({{"gd", QJsonObject{{"type", "dropbox"}}}});
    auto run = startSetup(SetupKind::Reconnect, "gd", "drive", box, urls.callback());
    ASSERT_TRUE(waitDone(run));
    ASSERT_TRUE(run->marblethorneError()) << run->failureText();
    EXPECT_EQ(*run->marblethorneError(),
              MarblethorneError::scanFailed(QStringLiteral("gd"), QStringLiteral("Account type mismatch for this connection.")));
    EXPECT_THAT(calls(), ElementsAre(kDump));
}

// Past the checks, reconnecting makes the same calls as configuring an existing remote: update,
// the paths, the answers and the token check.
TEST_F(GuidedFlow, ReconnectingRestartsTheQuestionsOfTheRemote)
{
    useDump({{"gd", QJsonObject{{"type", "drive"}}}});
    // The default "true" is taken like that of an ordinary bool, so the answer sent for S1 is
    // "true".
    fake.addReply(updateArgs("gd"), {.standardOutput = questionRecord("S1", option("config_refresh_token", "bool", "true"))});
    fake.addReply(answerPrefix("S1"), {.standardOutput = finalRecord()});
    fake.addReply(showArgs("gd"), {.standardOutput = showWithToken("gd")});
    auto run = startSetup(SetupKind::Reconnect, "gd", "drive", box, urls.callback());
    ASSERT_TRUE(waitDone(run));
    ASSERT_TRUE(run->outcome) << run->failureText();
    EXPECT_EQ(*run->outcome, RcloneGuidedSetupOutcome::completed);
    EXPECT_THAT(calls(), ElementsAre(kDump, updateArgs("gd"), kPaths, answerArgs("gd", "S1", "true"), showArgs("gd")));
}

TEST_F(GuidedFlow, ReconnectingWithAnUnreadableConfigurationFindsNoRemote)
{
    // The text "broken" does not reach the caller: a failed dump counts as a dump without the
    // remote. Configuring must not do this, because it would then create one.
    fake.addReply(kDump, {.exitCode = 1, .standardError = "broken\n"});
    auto run = startSetup(SetupKind::Reconnect, "gd", "drive", box, urls.callback());
    ASSERT_TRUE(waitDone(run));
    ASSERT_TRUE(run->marblethorneError()) << run->failureText();
    EXPECT_EQ(run->marblethorneError()->kind(), MarblethorneError::Kind::RemoteNotConfigured);
    EXPECT_THAT(calls(), ElementsAre(kDump));
}

// Uses no fixture, as a fake rclone would be found; the empty list of candidates leaves the set-up
// nothing to run.
TEST(GuidedSetUpWithoutRclone, FailsAsNotInstalled)
{
    Sandbox sandbox;
    ScopedRcloneCandidates none({});
    auto box = std::make_shared<RcloneGuidedProcessBox>();
    // Both kinds share one box, one after the other: each run is waited for before the next
    // starts. No address callback is passed, as neither gets as far as a sign-in.
    for (SetupKind kind : {SetupKind::Configure, SetupKind::Reconnect}) {
        auto run = startSetup(kind, "gd", "drive", box);
        ASSERT_TRUE(waitDone(run));
        ASSERT_TRUE(run->marblethorneError()) << run->failureText();
        EXPECT_EQ(run->marblethorneError()->kind(), MarblethorneError::Kind::RcloneNotInstalled);
    }
}
