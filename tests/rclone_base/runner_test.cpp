// The run queue against a scripted fake rclone: errors, limits, cancellation,
// output handling and the log lines.
#include "RunOutcome.h"

#include "rclone/RcloneCommands.h"
#include "rclone/RcloneExecutable.h"
#include "rclone/RcloneRunner.h"

#include "support/FakeRclone.h"
#include "support/ProcessTree.h"
#include "support/AwaitTask.h"
#include "support/Sandbox.h"

#include <QCoreApplication>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace mt;
using namespace mt::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Drives the run queue from outside: a test scripts the fake's replies, starts runs with startRun,
// waits on the shared outcome and then compares it with the calls, events or log lines recorded.
// Replies that wait for a release file hold their slots until the test lets go, which makes
// queueing and cancellation repeatable without relying on timing. The tests after the fixture's
// own replace the list of candidate paths or look at the search order, to cover a missing or
// unusable executable.
class FakeRcloneRun : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Whatever a failed test left blocked: let it end, then make sure no
        // child outlives the test.
        fake.releaseAll();
        // Polled, not checked once, because released children need a moment to exit.
        const bool allGone = spinUntil([] { return childProcessIds().isEmpty(); });
        EXPECT_TRUE(allGone) << "child processes left behind";
    }

    // Blockers use the numbers 0 to 9. Tests that want a child nobody releases take a number
    // outside that range, such as 99 or 1000.
    QString releaseFile(int i) const { return fake.folder() + QStringLiteral("/release-%1").arg(i); }

    // The reply is tied to both arguments, so each blocker has its own file and can be released
    // alone.
    void addBlocker(int i)
    {
        FakeRclone::Reply reply;
        reply.waitForFile = releaseFile(i);
        fake.addReply({QStringLiteral("block"), QString::number(i)}, reply);
    }

    int startedCount(const QString &first) const
    {
        int n = 0;
        // Adds 1 for a match and 0 otherwise; the emptiness check comes first because indexing an
        // empty list is not allowed.
        for (const FakeRclone::Call &call : fake.calls())
            n += !call.arguments.isEmpty() && call.arguments[0] == first;
        return n;
    }

    // Declared before the fake, whose folder lies inside it; the reverse destruction order also
    // keeps the sandbox until the fake is gone.
    Sandbox sandbox;
    FakeRclone fake{sandbox.path(QStringLiteral("fake"))};
};

struct ExitCase {
    const char *what;
    int exitCode;
    QByteArray standardError;
    // 0 means the child exits normally with exitCode; otherwise it ends itself with this signal.
    int killSignal;
    // Without a label the error is expected to name "connection" as its remote.
    std::optional<QString> label;
    QString expectedRemote;
    QString expectedUnderlying;
};

} // namespace

TEST_F(FakeRcloneRun, FailedExitsBecomeScanFailedWithLabelAndText)
{
    // The detail is the error text if there is any, kept untrimmed, so a lone line break counts as
    // text. A silent child gives "exit" and its status, and one ended by SIGKILL gives the signal
    // number, 9.
    const ExitCase cases[] = {
        {"status 2, silent", 2, "", 0, QStringLiteral("box"), "box", "exit 2"},
        {"only a line break", 1, "\n", 0, QStringLiteral("box"), "box", "\n"},
        {"text kept exactly", 3, "2026/01/01 ERROR : x: boom \n", 0, std::nullopt, "connection",
         "2026/01/01 ERROR : x: boom \n"},
        {"killed by a signal", 0, "", SIGKILL, QStringLiteral("w"), "w", "exit 9"},
    };
    for (const ExitCase &c : cases) {
        FakeRclone::Reply reply;
        reply.exitCode = c.exitCode;
        reply.standardError = c.standardError;
        reply.killSelfWithSignal = c.killSignal;
        // Replaced in each round, since the runs all have the same arguments and could not be told
        // apart by them.
        fake.setDefaultReply(reply);
        const auto outcome = startRun({QStringLiteral("lsjson"), QStringLiteral("--"), QStringLiteral("x:")}, c.label);
        ASSERT_TRUE(waitDone(outcome)) << c.what;
        const auto error = outcome->marblethorneError();
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->kind(), MarblethorneError::Kind::ScanFailed) << c.what;
        EXPECT_EQ(error->remote(), c.expectedRemote) << c.what;
        EXPECT_EQ(error->detail(), c.expectedUnderlying) << c.what;
    }
}

TEST_F(FakeRcloneRun, SuccessGivesBothOutputsAndTextForm)
{
    FakeRclone::Reply reply;
    reply.standardOutput = "[\n]\n";
    reply.standardError = "NOTICE: something\n";
    fake.setDefaultReply(reply);
    const auto outcome = startRun({QStringLiteral("lsjson")});
    ASSERT_TRUE(waitDone(outcome));
    ASSERT_TRUE(outcome->output);
    EXPECT_EQ(outcome->output->standardOutput, QByteArray("[\n]\n"));
    EXPECT_EQ(outcome->output->standardError, QStringLiteral("NOTICE: something\n"));

    const QStringList args{QStringLiteral("listremotes")};
    // This form returns standard output alone, as text; the notice on standard error is not part
    // of it.
    EXPECT_EQ(awaitTask(RcloneRunner::run(args, std::nullopt, {})), QStringLiteral("[\n]\n"));
}

TEST_F(FakeRcloneRun, ArgumentsReachTheChildUnchangedWithNullStandardInput)
{
    // Holds what a shell or a joined command line would alter: an empty argument, blanks, quotes,
    // a variable, a line break and characters outside ASCII. The option-like texts after "--" must
    // arrive as plain values.
    const QStringList args{QStringLiteral("config"), QStringLiteral("update"), QStringLiteral("--"),
                           QStringLiteral("-bad"), QStringLiteral("key"), QStringLiteral("--config=/x"),
                           QString(), QStringLiteral("two words"), QStringLiteral("$HOME `id` \"q\" 'q' ;|&"),
                           QStringLiteral("line\nbreak"), QStringLiteral("ünï😀")};
    const auto outcome = startRun(args);
    ASSERT_TRUE(waitDone(outcome));
    ASSERT_FALSE(outcome->error);
    const QList<FakeRclone::Call> calls = fake.calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arguments, args);
    // With null input a child that asks a question reads end of file at once instead of waiting
    // for an answer and keeping its slot.
    EXPECT_TRUE(calls[0].standardInputIsNull);
}

TEST_F(FakeRcloneRun, HugeOutputOnBothPipesAtOnceDoesNotStall)
{
    // 8 MiB on each pipe, written alternately in 64 KiB chunks: a reader that
    // drained one pipe to its end before the other would deadlock here.
    QByteArray chunk(64 * 1024, '\0');
    // The values repeat every 251 bytes, which does not divide the 65536 of a chunk, so lost or
    // swapped pieces inside a chunk show up. Zero bytes occur too, so output cut at a NUL would
    // fail.
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 7 % 251);
    // The line has 12 bytes, so 65536 / 12 gives 5461 whole lines, or 65532 bytes, just under the
    // size of the other chunk.
    const QByteArray errChunk = QByteArray("stderr line\n").repeated(64 * 1024 / 12);
    FakeRclone::Reply reply;
    reply.standardOutput = chunk;
    reply.standardError = errChunk;
    reply.repeat = 128;
    fake.setDefaultReply(reply);
    const auto outcome = startRun({QStringLiteral("lsjson")});
    ASSERT_TRUE(waitDone(outcome));
    ASSERT_TRUE(outcome->output);
    EXPECT_EQ(outcome->output->standardOutput.size(), chunk.size() * 128);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(outcome->output->standardOutput == chunk.repeated(128));
    EXPECT_EQ(outcome->output->standardError, QString::fromLatin1(errChunk.repeated(128)));
}

TEST_F(FakeRcloneRun, NonUtf8OutputIsExactAsBytesAndReplacedAsText)
{
    // 0xff and 0xfe never occur in UTF-8. 0xc3 opens a two-byte character, but "(" cannot continue
    // it.
    const QByteArray bytes("ok \xff\xfe \xc3( end\n", 13);
    FakeRclone::Reply reply;
    reply.standardOutput = bytes;
    reply.standardError = bytes;
    fake.setDefaultReply(reply);
    const auto outcome = startRun({QStringLiteral("lsjson")});
    ASSERT_TRUE(waitDone(outcome));
    ASSERT_TRUE(outcome->output);
    EXPECT_EQ(outcome->output->standardOutput, bytes);
    // Each bad byte becomes one replacement character, three in all, and the "(" after 0xc3
    // survives.
    const QString replaced = QStringLiteral("ok \uFFFD\uFFFD \uFFFD( end\n");
    EXPECT_EQ(outcome->output->standardError, replaced);
    const QStringList args{QStringLiteral("lsjson")};
    EXPECT_EQ(awaitTask(RcloneRunner::run(args, std::nullopt, {})), replaced);

    reply.exitCode = 1;
    fake.setDefaultReply(reply);
    const auto failed = startRun({QStringLiteral("lsjson")}, QStringLiteral("r"));
    ASSERT_TRUE(waitDone(failed));
    ASSERT_TRUE(failed->marblethorneError());
    // The error detail goes through the same decoding as the text of a successful run.
    EXPECT_EQ(failed->marblethorneError()->detail(), replaced);
}

TEST_F(FakeRcloneRun, AtMostTenChildrenAndQueuedRunsStartInOrder)
{
    // All ten replies are in place before the first start, since a child looks for its reply as
    // soon as it runs.
    for (int i = 0; i < RcloneRunner::kMaxConcurrentRuns; ++i)
        addBlocker(i);
    std::vector<std::shared_ptr<RunOutcome>> blockers;
    for (int i = 0; i < RcloneRunner::kMaxConcurrentRuns; ++i)
        blockers.push_back(startRun({QStringLiteral("block"), QString::number(i)}));
    std::vector<std::shared_ptr<RunOutcome>> queued;
    for (const char *name : {"A", "B", "C"})
        queued.push_back(startRun({QStringLiteral("quick"), QString::fromLatin1(name)}));

    ASSERT_TRUE(spinUntil([&] { return startedCount(QStringLiteral("block")) == 10; }));
    // Every queued run was submitted before the tenth child even started its
    // interpreter: had the limit not held, they would be children by now.
    EXPECT_EQ(childProcessIds().size(), 10);
    EXPECT_EQ(startedCount(QStringLiteral("quick")), 0);
    for (const auto &q : queued)
        EXPECT_FALSE(q->done);

    // One slot frees: the queued runs take it one after another, first in, first out.
    fake.release(releaseFile(0));
    // The last of the three can finish only after A and B if the order holds, so waiting for it is
    // enough; the events below prove the order itself.
    ASSERT_TRUE(spinUntil([&] { return queued[2]->done.load(); }));
    for (const auto &q : queued)
        EXPECT_FALSE(q->error);

    QStringList quickOrder;
    int alive = 0;
    int maxAlive = 0;
    QMap<qint64, QString> nameByPid;
    for (const FakeRclone::Event &e : fake.events()) {
        if (e.kind == FakeRclone::Event::Start) {
            // The ten blockers bring this to 10; the end of blocker 0 lowers the count to 9, and
            // each quick run raises it to 10 again.
            maxAlive = std::max(maxAlive, ++alive);
            // An end event is matched to its run by process ID. Overwriting the entry at each
            // start keeps the lookup right if the system reuses an ID.
            nameByPid[e.pid] = e.arguments.join(' ');
            if (e.arguments.value(0) == QLatin1String("quick"))
                quickOrder << QStringLiteral("start ") + e.arguments.value(1);
        } else {
            --alive;
            const QString name = nameByPid.value(e.pid);
            // Skips the six characters of "quick ", so "quick A" gives "end A".
            if (name.startsWith(QLatin1String("quick")))
                quickOrder << QStringLiteral("end ") + name.mid(6);
        }
    }
    // Exactly 10 shows both that the limit holds and that it is fully used.
    EXPECT_EQ(maxAlive, 10);
    EXPECT_THAT(quickOrder, ElementsAre("start A", "end A", "start B", "end B", "start C", "end C"));

    fake.releaseAll();
    for (const auto &b : blockers) {
        ASSERT_TRUE(waitDone(b));
        EXPECT_FALSE(b->error);
    }
}

TEST_F(FakeRcloneRun, CancelledWhileQueuedNeverStarts)
{
    for (int i = 0; i < RcloneRunner::kMaxConcurrentRuns; ++i)
        addBlocker(i);
    std::vector<std::shared_ptr<RunOutcome>> blockers;
    for (int i = 0; i < RcloneRunner::kMaxConcurrentRuns; ++i)
        blockers.push_back(startRun({QStringLiteral("block"), QString::number(i)}));
    CancellationSource source;
    // Submitted after ten blockers that nobody has released, so it can only wait in the queue.
    const auto queued = startRun({QStringLiteral("queued")}, std::nullopt, source.token());
    ASSERT_TRUE(spinUntil([&] { return startedCount(QStringLiteral("block")) == 10; }));

    source.cancel();
    // Delivered at once, while every slot is still taken.
    ASSERT_TRUE(waitDone(queued));
    EXPECT_TRUE(queued->cancelled());
    for (const auto &b : blockers)
        EXPECT_FALSE(b->done);

    fake.releaseAll();
    for (const auto &b : blockers)
        ASSERT_TRUE(waitDone(b));
    // Checked after the slots are free again: an entry left in the queue by the cancel would have
    // started by then.
    EXPECT_EQ(startedCount(QStringLiteral("queued")), 0);
}

TEST_F(FakeRcloneRun, CancelledWhileRunningTerminatesTheChild)
{
    // Set up before the run starts, so that its spawn line and whatever follows are captured.
    RcloneLogCapture log;
    FakeRclone::Reply reply;
    reply.waitForFile = releaseFile(99);
    fake.setDefaultReply(reply);
    CancellationSource source;
    const auto outcome = startRun({QStringLiteral("lsjson"), QStringLiteral("--"), QStringLiteral("r:")},
                                  QStringLiteral("r"), source.token());
    // Waits until the child has recorded its call; an earlier cancel would test a run that has not
    // started yet.
    ASSERT_TRUE(spinUntil([&] { return fake.calls().size() == 1; }));
    const qint64 pid = fake.calls()[0].pid;
    EXPECT_TRUE(processExists(pid));

    // Cancelled from a thread that is neither the caller's nor the runner's.
    std::thread canceller([&source] { source.cancel(); });
    // Once joined, cancel() has returned; destroying a thread that is still joinable would end the
    // whole program.
    canceller.join();
    ASSERT_TRUE(waitDone(outcome));
    EXPECT_TRUE(outcome->cancelled());
    // The outcome arrives only after the child is gone, so a caller can rely on nothing still
    // running when it sees the cancellation.
    EXPECT_FALSE(processExists(pid));
    // Ended by SIGTERM, reported as 15 in the cancel line, and no exit line.
    EXPECT_THAT(log.captured(), testing::Contains(HasSubstr("rclone stopped by cancel exit=15 ms=")));
    EXPECT_THAT(log.captured(), testing::Not(testing::Contains(HasSubstr("rclone exit="))));
}

TEST_F(FakeRcloneRun, CancelledChildThatExitsZeroStillEndsInCancellation)
{
    RcloneLogCapture log;
    FakeRclone::Reply reply;
    reply.waitForFile = releaseFile(99);
    // The child answers SIGTERM with status 0, which alone would look like success; the
    // cancellation has to win over the status.
    reply.exitZeroOnTerm = true;
    fake.setDefaultReply(reply);
    CancellationSource source;
    const auto outcome = startRun({QStringLiteral("lsjson")}, std::nullopt, source.token());
    ASSERT_TRUE(spinUntil([&] { return fake.calls().size() == 1; }));
    source.cancel();
    ASSERT_TRUE(waitDone(outcome));
    EXPECT_TRUE(outcome->cancelled());
    const QList<FakeRclone::Event> events = fake.events();
    // One start and one end: the child did run, and its end with 0 was its own exit, not a kill.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1].kind, FakeRclone::Event::End);
    EXPECT_EQ(events[1].exitCode, 0);
    EXPECT_THAT(log.captured(), testing::Contains(HasSubstr("rclone stopped by cancel exit=0 ")));
}

TEST_F(FakeRcloneRun, AlreadyCancelledTokenStartsNothing)
{
    CancellationSource source;
    source.cancel();
    const auto outcome = startRun({QStringLiteral("lsjson")}, std::nullopt, source.token());
    ASSERT_TRUE(waitDone(outcome));
    EXPECT_TRUE(outcome->cancelled());
    EXPECT_THAT(fake.calls(), IsEmpty());
}

TEST_F(FakeRcloneRun, SpawnLineRedactsCredentialsAndExitLineHasFigures)
{
    RcloneLogCapture log;
    FakeRclone::Reply reply;
    reply.standardOutput = "12345";
    // A count of bytes would give 4, because é takes two in UTF-8, so the 3 expected below shows
    // that characters are counted.
    reply.standardError = "ab\u00e9";   // UTF-8 of "abé": three characters
    fake.setDefaultReply(reply);
    // Uses the real command builder, so the test covers the marking of the credential together
    // with its redaction.
    const auto outcome =
        startRun(RcloneCommands::configUpdate(QStringLiteral("s3"), QStringLiteral("secret_access_key"),
                                              QStringLiteral("AKIASECRET"), RcloneCommands::Obscure::Yes),
                 QStringLiteral("s3"));
    ASSERT_TRUE(waitDone(outcome));
    ASSERT_FALSE(outcome->error);
    // The child still got the real value.
    EXPECT_EQ(fake.calls().value(0).arguments.last(), QStringLiteral("AKIASECRET"));

    const std::vector<std::string> lines = log.captured();
    // Only the value is replaced; the remote and the key name stay readable in the log.
    EXPECT_THAT(lines, testing::Contains("rclone spawn args=config update --non-interactive --obscure -- s3 "
                                         "secret_access_key <redacted>"));
    // Both parts must be in the same line; the duration between them varies and is left out of the
    // match.
    EXPECT_THAT(lines, testing::Contains(testing::AllOf(HasSubstr("rclone exit=0 stdoutBytes=5 ms="),
                                                        HasSubstr(" stderrChars=3"))));
    // Looks at every captured line, since the value must not slip out through the exit line
    // either.
    for (const std::string &line : lines)
        EXPECT_THAT(line, Not(HasSubstr("AKIASECRET")));
}

TEST_F(FakeRcloneRun, ManyRunsFromManyThreadsWithCancelsEachEndOnce)
{
    // Runs started from the main thread and from pool threads, a third of them
    // cancelled from other threads at once, others while queued or running:
    // every run ends exactly once (a second resume would crash), with its own
    // result, and no child is left.
    constexpr int kRuns = 24;
    // Sized once and never grown, because the cancelling threads refer to its elements.
    std::vector<CancellationSource> sources(kRuns);
    std::vector<std::shared_ptr<RunOutcome>> outcomes;
    for (int i = 0; i < kRuns; ++i) {
        // Each run prints its own number, so an outcome handed to the wrong caller would be
        // noticed.
        FakeRclone::Reply own;
        own.standardOutput = QByteArray::number(i);
        // The pause keeps slots occupied, so with 24 runs for ten slots some have to queue.
        own.sleepMs = 50;
        if (i % 3 == 0)
            own.waitForFile = releaseFile(1000);   // only a cancel ends these
        fake.addReply({QStringLiteral("run"), QString::number(i)}, own);
    }
    // Odd numbers start from the pool and multiples of three are cancelled, so both kinds of start
    // meet a cancel: 0 and 6 from the main thread, 3 and 9 from the pool.
    for (int i = 0; i < kRuns; ++i)
        outcomes.push_back(startRun({QStringLiteral("run"), QString::number(i)}, std::nullopt, sources[i].token(),
                                    /*fromThreadPool=*/i % 2 == 1));
    std::vector<std::thread> cancellers;
    for (int i = 0; i < kRuns; i += 3)
        cancellers.emplace_back([&sources, i] { sources[i].cancel(); });
    // Joined before the sources go out of scope, as the threads still refer to them.
    for (std::thread &t : cancellers)
        t.join();
    for (int i = 0; i < kRuns; ++i) {
        ASSERT_TRUE(waitDone(outcomes[i])) << i;
        // Nobody releases file 1000 before TearDown, so a lost cancel shows up as a wait that
        // fails.
        if (i % 3 == 0) {
            EXPECT_TRUE(outcomes[i]->cancelled()) << i;
        } else {
            ASSERT_TRUE(outcomes[i]->output) << i;
            EXPECT_EQ(outcomes[i]->output->standardOutput, QByteArray::number(i));
        }
    }
}

TEST_F(FakeRcloneRun, ResumesOnTheThreadKindItStartedFrom)
{
    const auto fromMain = startRun({QStringLiteral("lsjson")});
    const auto fromPool = startRun({QStringLiteral("lsjson")}, std::nullopt, {}, /*fromThreadPool=*/true);
    ASSERT_TRUE(waitDone(fromMain));
    ASSERT_TRUE(waitDone(fromPool));
    // A caller on the main thread must continue there, while one from the pool must not be moved
    // onto it.
    EXPECT_TRUE(fromMain->resumedOnMainThread);
    EXPECT_FALSE(fromPool->resumedOnMainThread);
    EXPECT_FALSE(fromPool->error);
}

TEST(RcloneRunNotInstalled, FailsBeforeAnythingIsQueued)
{
    Sandbox sandbox;
    // The only candidate is a path that does not exist, so an rclone installed on the machine
    // cannot be found.
    ScopedRcloneCandidates none{{sandbox.path(QStringLiteral("missing/rclone"))}};
    EXPECT_FALSE(RcloneExecutable::resolveRclonePath());
    CancellationSource cancelled;
    cancelled.cancel();
    // Tried with a live and a cancelled token: the missing program is reported in both cases, so
    // that check comes before the one for cancellation.
    for (const CancellationToken &token : {CancellationToken(), cancelled.token()}) {
        const auto outcome = startRun({QStringLiteral("listremotes")}, std::nullopt, token);
        ASSERT_TRUE(waitDone(outcome));
        ASSERT_TRUE(outcome->marblethorneError());
        EXPECT_EQ(outcome->marblethorneError()->kind(), MarblethorneError::Kind::RcloneNotInstalled);
    }
    EXPECT_THAT(childProcessIds(), IsEmpty());
}

TEST(RcloneRunStartFailure, NonExecutableFileGivesTheStartError)
{
    Sandbox sandbox;
    // The file exists, which is enough for the search to accept it; the failure comes only when it
    // is started, with a different error than for a missing program.
    const QString notExecutable = sandbox.writeFile(QStringLiteral("bin/rclone"), "not a program\n");
    ScopedRcloneCandidates only{{notExecutable}};
    const auto outcome = startRun({QStringLiteral("listremotes")});
    ASSERT_TRUE(waitDone(outcome));
    ASSERT_TRUE(outcome->error);
    try {
        // Rethrown because the type of a stored exception can only be examined by catching it.
        std::rethrow_exception(outcome->error);
    } catch (const RcloneStartError &e) {
        EXPECT_FALSE(e.message().isEmpty());
    } catch (...) {
        // Turns an exception of another type into a test failure with a clear message.
        ADD_FAILURE() << "expected RcloneStartError";
    }
}

TEST(RcloneExecutable, SearchOrderBesideTheProgramFirst)
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/rclone");
    EXPECT_THAT(RcloneExecutable::defaultCandidates(),
                ElementsAre(beside, "/opt/homebrew/bin/rclone", "/usr/local/bin/rclone", "/usr/bin/rclone"));

    // A copy beside the program wins over the installed one. A symbolic link to
    // the installed rclone: should the test die before removing it, the next
    // run still finds a real rclone there.
    ASSERT_FALSE(QFile::exists(beside)) << "leftover " << beside.toStdString();
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/rclone"), beside));
    // Kept in a variable so that the link can be removed before anything is checked.
    const std::optional<QString> found = RcloneExecutable::resolveRclonePath();
    QFile::remove(beside);
    EXPECT_EQ(found, beside);
    // With the link gone the search falls through to the installed program, so the earlier result
    // was not remembered. This needs a machine with rclone in /usr/bin and not in the two folders
    // searched before it.
    EXPECT_EQ(RcloneExecutable::resolveRclonePath(), QStringLiteral("/usr/bin/rclone"));
}
