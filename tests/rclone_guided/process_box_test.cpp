// The guided steps and the process box: which child the box holds, what
// terminate() stops (and what it leaves alone), start failures, and that a
// sign-in step never overlaps an earlier one that is being stopped.
#include "GuidedTestSupport.h"

#include "rclone/RcloneGuidedProcessBox.h"
#include "rclone/RcloneRunner.h"
#include "rclone/internal/RcloneGuidedSteps.h"

#include "support/AwaitTask.h"
#include "support/FakeRclone.h"
#include "support/Sandbox.h"

#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;
using ::testing::ElementsAre;

namespace {

// Shared by a step's coroutine and its test. The result is written before done is set, so output
// and error are to be read only once done is true: a normal return fills output, a throw fills
// error.
struct StepRun {
    std::atomic<bool> done{false};
    std::optional<QString> output;
    std::exception_ptr error;

    // Rethrows the stored exception, since an exception_ptr can only be told apart by catching it.
    // Empty means either that there was no error or that it was of another type, so a test that
    // expects success also has to look at output.
    std::optional<MarblethorneError> marblethorneError() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const MarblethorneError &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
    bool failedToStart() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const RcloneStartError &) {
            return true;
        } catch (...) {
        }
        return false;
    }
};

// The parameters are taken by value because the coroutine outlives the call that starts it:
// references to the caller's path or arguments could dangle after the first suspension.
QCoro::Task<void> plainInto(QString path, QStringList args, std::shared_ptr<StepRun> run)
{
    try {
        run->output = co_await internal::runConfigSimple(path, args, QStringLiteral("gd"));
    } catch (...) {
        // Catching everything here lets the line that sets done run after a failure too. Otherwise
        // a failed step would look like one that never ends.
        run->error = std::current_exception();
    }
    run->done = true;
}

// As plainInto, but for the sign-in step. The fixed "true" is the answer passed to rclone, which
// shows up after --result in the child's arguments.
QCoro::Task<void> signInInto(QString path, QString state, std::weak_ptr<RcloneGuidedProcessBox> box,
                             RcloneGuidedSetup::OAuthURLCallback onURL, std::shared_ptr<StepRun> run)
{
    try {
        run->output = co_await internal::runOAuthContinueStep(path, QStringLiteral("gd"), state,
                                                              QStringLiteral("true"), box, onURL);
    } catch (...) {
        run->error = std::current_exception();
    }
    run->done = true;
}

std::shared_ptr<StepRun> startPlain(const QString &path, const QStringList &args)
{
    auto run = std::make_shared<StepRun>();
    // The returned task is dropped on purpose: a QCoro task starts running at once and goes on
    // without its task object. The shared run keeps the result alive for both sides.
    plainInto(path, args, run);
    return run;
}

// The step holds the box only weakly, as the guided set-up does.
std::shared_ptr<StepRun> startSignIn(const QString &path, const QString &state,
                                     const std::shared_ptr<RcloneGuidedProcessBox> &box,
                                     RcloneGuidedSetup::OAuthURLCallback onURL = {})
{
    auto run = std::make_shared<StepRun>();
    signInInto(path, state, box, std::move(onURL), run);
    return run;
}

// What a fake sign-in step prints once it is really running (its signal
// handling set up): the address tells the test so.
QByteArray waitingText(const char *who)
{
    return QByteArray(who) + " waiting at http://127.0.0.1:53682/auth?state=" + who + "\n";
}

// True says only that the step has ended, not that it succeeded; the tests then look at output or
// the error.
bool waitStep(const std::shared_ptr<StepRun> &run)
{
    return spinUntil([&] { return run->done.load(); });
}

// Stops at the state, leaving out the result and the remote, so that one fake can answer several
// sign-in steps differently: the prefix for "A" does not match a call made with state "B".
QStringList signInPrefix(const QString &state)
{
    return {"config", "update", "--non-interactive", "--continue", "--state", state};
}

class GuidedSteps : public ::testing::Test {
protected:
    void SetUp() override { preferSystemPython(env); }
    void TearDown() override
    {
        // Children still waiting for a file are let go first; they would otherwise be counted as
        // left-over descendants by the next check.
        fake.releaseAll();
        expectNoDescendants();
    }

    QString waitFile(const char *name) const { return sandbox.path(QString::fromLatin1(name)); }
    qint64 pidOfCall(const QStringList &prefix) const
    {
        for (const FakeRclone::Call &c : fake.calls())
            if (c.arguments.mid(0, prefix.size()) == prefix)
                return c.pid;
        return 0;
    }

    // The order of these members matters: the fake gets its path from the sandbox, so the sandbox
    // has to be built before it and destroyed after it.
    Sandbox sandbox;
    ScopedEnv env;
    FakeRclone fake{sandbox.path(QStringLiteral("fake"))};
    // The fixture's own reference is the only lasting one, so a test can destroy the box by
    // resetting this pointer.
    std::shared_ptr<RcloneGuidedProcessBox> box = std::make_shared<RcloneGuidedProcessBox>();
};

} // namespace

TEST_F(GuidedSteps, TerminateOnAnEmptyBoxDoesNothing)
{
    box->terminate();
    box->terminate();
    EXPECT_FALSE(box->isHoldingProcess());
    EXPECT_EQ(box->heldProcessId(), 0);
}

TEST_F(GuidedSteps, APlainStepIsNeverHeldAndRunsToItsEnd)
{
    const QString release = waitFile("release");
    fake.addReply({"config", "show"}, {.standardOutput = "[gd]\n", .waitForFile = release});
    auto run = startPlain(fake.executablePath(), {"config", "show", "--", "gd"});
    // Waits until the child has recorded its call, so that the terminate() below meets a running
    // plain step and not one yet to start.
    ASSERT_TRUE(spinUntil([&] { return fake.calls().size() == 1; }));
    EXPECT_FALSE(box->isHoldingProcess());
    box->terminate();
    fake.release(release);
    ASSERT_TRUE(waitStep(run));
    ASSERT_TRUE(run->output) << (run->marblethorneError() ? run->marblethorneError()->detail().toStdString() : "");
    EXPECT_EQ(*run->output, QStringLiteral("[gd]\n"));
    // The last event carries exit code 0: the child reached its own end after the release,
    // untouched by terminate().
    ASSERT_EQ(fake.events().size(), 2);
    EXPECT_EQ(fake.events().last().exitCode, 0);
}

TEST_F(GuidedSteps, ThePlainStepsChildHasTheNullDeviceAsItsInput)
{
    fake.addReply({"config"}, {.standardOutput = "{}"});
    auto run = startPlain(fake.executablePath(), {"config", "dump"});
    ASSERT_TRUE(waitStep(run));
    ASSERT_EQ(fake.calls().size(), 1);
    EXPECT_TRUE(fake.calls().first().standardInputIsNull);
}

TEST_F(GuidedSteps, TheSignInStepIsHeldWhileItRunsAndLetGoWhenItEnds)
{
    const QString release = waitFile("release");
    fake.addReply(signInPrefix("S1"), {.standardOutput = "{\"State\":\"\"}", .waitForFile = release});
    auto run = startSignIn(fake.executablePath(), "S1", box);
    // Both conditions are needed: the box can know the process before the fake has recorded its
    // call, and the next lines read that record.
    ASSERT_TRUE(spinUntil([&] { return box->heldProcessId() != 0 && fake.calls().size() == 1; }));
    EXPECT_EQ(box->heldProcessId(), fake.calls().first().pid);
    // The full argument list is pinned here, since the fake matches only a prefix. The "--" keeps
    // a remote name from being read as an option.
    EXPECT_THAT(fake.calls().first().arguments,
                ElementsAre("config", "update", "--non-interactive", "--continue", "--state", "S1", "--result",
                            "true", "--", "gd"));
    EXPECT_TRUE(fake.calls().first().standardInputIsNull);
    fake.release(release);
    ASSERT_TRUE(waitStep(run));
    ASSERT_TRUE(run->output);
    EXPECT_EQ(*run->output, QStringLiteral("{\"State\":\"\"}"));
    EXPECT_FALSE(box->isHoldingProcess());
}

TEST_F(GuidedSteps, TerminateEndsTheSignInStepAndEmptiesTheBox)
{
    fake.addReply(signInPrefix("S1"), {.standardError = waitingText("S1"), .waitForFile = waitFile("never")});
    ReportedURLs urls;
    auto run = startSignIn(fake.executablePath(), "S1", box, urls.callback());
    // Waiting for the address, not just for a held process, makes sure the text is already printed
    // and the child can handle the signal.
    ASSERT_TRUE(spinUntil([&] { return !urls.all().isEmpty(); }));
    // Read before terminate(), because an emptied box reports 0.
    const qint64 pid = box->heldProcessId();
    box->terminate();
    EXPECT_FALSE(box->isHoldingProcess());
    ASSERT_TRUE(waitStep(run));
    ASSERT_TRUE(run->marblethorneError());
    EXPECT_EQ(run->marblethorneError()->detail(), QString::fromUtf8(waitingText("S1")));
    EXPECT_TRUE(spinUntil([&] { return !processExists(pid); }));
}

TEST_F(GuidedSteps, TerminateRightAfterTheStartStillStopsTheStep)
{
    fake.addReply(signInPrefix("S1"), {.waitForFile = waitFile("never")});
    auto run = startSignIn(fake.executablePath(), "S1", box);
    box->terminate();   // the child may not even run yet
    ASSERT_TRUE(waitStep(run));
    ASSERT_TRUE(run->marblethorneError());
    // This child printed nothing, so the detail falls back to the exit status: 15 is the number of
    // SIGTERM. A child that had printed its waiting text would give that text instead.
    EXPECT_EQ(run->marblethorneError()->detail(), QStringLiteral("exit 15"));
    EXPECT_FALSE(box->isHoldingProcess());
}

TEST_F(GuidedSteps, ANewSignInStepStopsTheOneStillHeldAndStartsOnlyAfterItEnded)
{
    // The first child waits for a browser that never comes. A second sign-in
    // in the same box must not run beside it (both would want rclone's one
    // sign-in port), and the first must not be left running unheld.
    fake.addReply(signInPrefix("A"), {.standardError = waitingText("A"), .waitForFile = waitFile("never")});
    // B waits for no file, so it ends by itself once it is allowed to start.
    fake.addReply(signInPrefix("B"), {.standardOutput = "{\"State\":\"\"}"});
    ReportedURLs urls;
    auto first = startSignIn(fake.executablePath(), "A", box, urls.callback());
    ASSERT_TRUE(spinUntil([&] { return !urls.all().isEmpty(); }));
    const qint64 firstPid = box->heldProcessId();

    auto second = startSignIn(fake.executablePath(), "B", box);
    ASSERT_TRUE(waitStep(first));
    ASSERT_TRUE(waitStep(second));
    ASSERT_TRUE(first->marblethorneError());
    EXPECT_EQ(first->marblethorneError()->detail(), QString::fromUtf8(waitingText("A")));
    ASSERT_TRUE(second->output) << (second->marblethorneError() ? second->marblethorneError()->detail().toStdString() : "");
    EXPECT_FALSE(box->isHoldingProcess());
    // The second child started after the first one had gone.
    EXPECT_FALSE(processExists(firstPid));
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].pid, firstPid);
    // Index 5 is the state: config, update, --non-interactive, --continue and --state take 0 to 4.
    EXPECT_EQ(calls[1].arguments[5], QStringLiteral("B"));
}

TEST_F(GuidedSteps, AfterATerminateTheNextSignInStartsOnlyWhenTheStoppedOneHasGone)
{
    // A takes its time to go after the signal (as a child that still has to
    // close its server would); B reports whether A was already gone when B
    // started. Only the order matters, not the time A takes.
    const QString gone = sandbox.path(QStringLiteral("a-gone"));
    // The marker is created before the exit, so it exists whenever the process has gone. The loop
    // sleeps in short bits because a shell runs its trap only after the current command has
    // finished.
    const QString slowToStop = sandbox.writeFile(
        QStringLiteral("slow-to-stop"),
        "#!/bin/sh\n"
        "trap 'sleep 0.5; touch \"" + gone.toUtf8() + "\"; exit 0' TERM\n"
        "echo 'A waiting at http://127.0.0.1:53682/auth?state=A' >&2\n"
        "while :; do sleep 0.02; done\n");
    const QString reportsOrder = sandbox.writeFile(
        QStringLiteral("reports-order"),
        "#!/bin/sh\n"
        "if [ -e \"" + gone.toUtf8() + "\" ]; then echo after; else echo before; fi\n");
    // The scripts are started by path, which needs the execute bit.
    for (const QString &script : {slowToStop, reportsOrder})
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ReportedURLs urls;
    auto first = startSignIn(slowToStop, "A", box, urls.callback());
    ASSERT_TRUE(spinUntil([&] { return !urls.all().isEmpty(); }));
    box->terminate();
    // Started with no wait in between: if B did not wait for A, it would run during A's half
    // second of sleep and print "before".
    auto second = startSignIn(reportsOrder, "B", box);
    ASSERT_TRUE(waitStep(first));
    ASSERT_TRUE(waitStep(second));
    ASSERT_TRUE(first->output);   // A exited 0 after the signal: its output is delivered
    ASSERT_TRUE(second->output);
    EXPECT_EQ(*second->output, QStringLiteral("after\n"));
}

TEST_F(GuidedSteps, DestroyingTheBoxStopsItsHeldChild)
{
    fake.addReply(signInPrefix("S1"), {.standardError = waitingText("S1"), .waitForFile = waitFile("never")});
    ReportedURLs urls;
    auto run = startSignIn(fake.executablePath(), "S1", box, urls.callback());
    ASSERT_TRUE(spinUntil([&] { return !urls.all().isEmpty(); }));
    // The running step has only a weak reference, so this destroys the box while its child is
    // still waiting.
    box.reset();
    ASSERT_TRUE(waitStep(run));
    ASSERT_TRUE(run->marblethorneError());
    EXPECT_EQ(run->marblethorneError()->detail(), QString::fromUtf8(waitingText("S1")));

    // A step whose box is already gone does not run at all.
    auto orphan = startSignIn(fake.executablePath(), "S1", std::make_shared<RcloneGuidedProcessBox>());
    // The temporary box died at the end of the statement above, leaving the step with an expired
    // reference.
    ASSERT_TRUE(waitStep(orphan));
    ASSERT_TRUE(orphan->marblethorneError());
    EXPECT_EQ(orphan->marblethorneError()->detail(), QStringLiteral("exit 15"));
    // Still the one call of the first step: the orphan's child never got as far as recording one.
    EXPECT_EQ(fake.calls().size(), 1);
}

TEST_F(GuidedSteps, AStepThatCannotStartFailsWithTheStartErrorAndEmptiesTheBox)
{
    // The file exists but lacks the execute bit; the plain step below covers the other case, a
    // path that does not exist.
    const QString notExecutable = sandbox.writeFile(QStringLiteral("plain-file"), "not a program\n");
    auto signIn = startSignIn(notExecutable, "S1", box);
    ASSERT_TRUE(waitStep(signIn));
    EXPECT_TRUE(signIn->failedToStart());
    EXPECT_FALSE(box->isHoldingProcess());

    auto plain = startPlain(sandbox.path(QStringLiteral("missing/rclone")), {"config", "dump"});
    ASSERT_TRUE(waitStep(plain));
    EXPECT_TRUE(plain->failedToStart());
}

TEST_F(GuidedSteps, AnEndedChildReleasesTheBoxOnlyWhenItIsStillTheHeldOne)
{
    // The box holds a later child when an earlier one ends: the later one
    // must stay stoppable.
    fake.addReply(signInPrefix("A"), {.standardOutput = "{}",
                                      .standardError = waitingText("A"),
                                      .waitForFile = waitFile("never"),
                                      .exitZeroOnTerm = true});
    fake.addReply(signInPrefix("B"), {.standardError = waitingText("B"), .waitForFile = waitFile("never")});
    ReportedURLs urlsA;
    auto first = startSignIn(fake.executablePath(), "A", box, urlsA.callback());
    ASSERT_TRUE(spinUntil([&] { return !urlsA.all().isEmpty(); }));
    ReportedURLs urlsB;
    auto second = startSignIn(fake.executablePath(), "B", box, urlsB.callback());   // stops A, then runs
    ASSERT_TRUE(waitStep(first));
    ASSERT_TRUE(first->output);   // A ended by itself (status 0) after the signal, while B was held
    ASSERT_TRUE(spinUntil([&] { return !urlsB.all().isEmpty(); }));
    ASSERT_EQ(fake.calls().size(), 2);
    // If A's end emptied the box without checking which child it held, this would be 0 and the
    // terminate() below would leave B running.
    EXPECT_EQ(box->heldProcessId(), fake.calls()[1].pid);
    box->terminate();
    ASSERT_TRUE(waitStep(second));
    ASSERT_TRUE(second->marblethorneError());
    EXPECT_EQ(second->marblethorneError()->detail(), QString::fromUtf8(waitingText("B")));
}
