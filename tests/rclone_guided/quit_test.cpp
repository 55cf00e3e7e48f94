// What happens to rclone children when the program ends: a sign-in step
// waiting for a browser and a web configuration daemon must not outlive it,
// whether it quits its event loop, just returns from main, or is killed; a
// plain guided step runs to its end.
//
// Each scenario runs this test binary again as a child process (the test
// "QuitScenario.Child", which does nothing unless the parent asks), because
// quitting is a one-way street for a process.
#include "GuidedTestSupport.h"

#include "rclone/RcloneWebConfigDaemon.h"
#include "rclone/internal/RcloneGuidedSteps.h"

#include "support/FakeRclone.h"
#include "support/Sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace mt;
using namespace mt::test;

namespace {

const char *kModeVariable = "MT_QUIT_SCENARIO";
const char *kFolderVariable = "MT_QUIT_FOLDER";

QCoro::Task<void> runShowStep(QString path, std::shared_ptr<std::atomic<bool>> done)
{
    const QStringList args = {"config", "show", "--", "gd"};
    try {
        co_await internal::runConfigSimple(path, args, QStringLiteral("gd"));
    } catch (...) {
    }
    *done = true;
}

struct LoggedRun {
    qint64 pid = 0;
    QStringList arguments;
    std::optional<int> endExit;   // logged by the fake itself when it ended normally
};

// The fake's own log of its runs.
QList<LoggedRun> loggedRuns(const QString &fakeFolder)
{
    QList<LoggedRun> runs;
    QFile f(fakeFolder + QStringLiteral("/calls.log"));
    if (!f.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue;
        const qint64 pid = o.value(QStringLiteral("pid")).toInteger();
        if (o.value(QStringLiteral("event")).toString() == QLatin1String("start")) {
            LoggedRun run;
            run.pid = pid;
            for (const QJsonValue &a : o.value(QStringLiteral("argv")).toArray())
                run.arguments << a.toString();
            runs << run;
        } else {
            for (LoggedRun &run : runs)
                if (run.pid == pid)
                    run.endExit = o.value(QStringLiteral("exit")).toInt();
        }
    }
    return runs;
}

std::optional<LoggedRun> runStartingWith(const QList<LoggedRun> &runs, const QStringList &prefix)
{
    for (const LoggedRun &run : runs)
        if (run.arguments.mid(0, prefix.size()) == prefix)
            return run;
    return std::nullopt;
}

const QStringList kSignIn = {"config", "update", "--non-interactive", "--continue"};
const QStringList kDaemon = {"rcd"};
const QStringList kShow = {"config", "show"};

// Runs the scenario in a child and returns the fake's folder.
void runScenario(const Sandbox &sandbox, const QString &mode, bool expectCleanExit)
{
    const QString folder = sandbox.makeDir(QStringLiteral("scenario"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kModeVariable), mode);
    environment.insert(QString::fromLatin1(kFolderVariable), folder);
    // The child keeps its box and daemon on purpose, and its set-up coroutine
    // never resumes once the program ends: a sanitizer build must not call
    // that a leak.
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.setStandardInputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QuitScenario.Child")});
    ASSERT_TRUE(child.waitForFinished(60000)) << child.readAll().toStdString();
    const QByteArray output = child.readAll();
    if (expectCleanExit) {
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    } else {
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
    }

    const QString fakeFolder = folder + QStringLiteral("/fake");
    QList<LoggedRun> runs = loggedRuns(fakeFolder);
    const auto signIn = runStartingWith(runs, kSignIn);
    const auto daemon = runStartingWith(runs, kDaemon);
    ASSERT_TRUE(signIn && daemon) << output.toStdString();
    // Both die with the program (the fake logs nothing when a signal ends it).
    EXPECT_TRUE(spinUntil([&] { return !processExists(signIn->pid) && !processExists(daemon->pid); },
                          std::chrono::seconds(10)))
        << "still running: sign-in " << processExists(signIn->pid) << ", daemon " << processExists(daemon->pid);
    // The plain step was left to finish by itself.
    EXPECT_TRUE(spinUntil([&] {
        runs = loggedRuns(fakeFolder);
        const auto show = runStartingWith(runs, kShow);
        return show && show->endExit == 0;
    })) << output.toStdString();
}

} // namespace

// The child side. The box and the daemon are deliberately never released:
// only the program's end may stop what they hold.
TEST(QuitScenario, Child)
{
    const QString mode = qEnvironmentVariable(kModeVariable);
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as the child of a quit test";
    const QString folder = qEnvironmentVariable(kFolderVariable);
    Sandbox sandbox;
    ScopedEnv env;
    preferSystemPython(env);
    auto *fake = new FakeRclone(folder + QStringLiteral("/fake"));
    fake->setDefaultReply({.exitCode = 99, .standardError = "unexpected call\n"});
    fake->addReply({"config", "dump"}, {.standardOutput = "{}"});
    fake->addReply({"config", "paths"}, {.standardOutput = "Config file: " + sandbox.rcloneConfig().toUtf8() + "\n"});
    fake->addReply({"config", "create"},
                   {.standardOutput = questionRecord("S1", option("config_is_local", "bool", "true"))});
    fake->addReply(kSignIn, {.standardError = "waiting at http://127.0.0.1:53682/auth?state=q\n",
                             .waitForFile = folder + "/never"});
    fake->addReply(kDaemon, {.waitForFile = folder + "/never"});
    // Prints nothing: its pipes may be gone by the time it ends.
    fake->addReply(kShow, {.sleepMs = 700});

    auto *box = new std::shared_ptr<RcloneGuidedProcessBox>(std::make_shared<RcloneGuidedProcessBox>());
    auto *urls = new ReportedURLs;
    startSetup(SetupKind::Configure, "gd", "drive", *box, urls->callback());
    ASSERT_TRUE(spinUntil([&] { return !urls->all().isEmpty(); }));

    auto *daemon = new RcloneWebConfigDaemon;
    daemon->start();
    ASSERT_NE(daemon->processId(), 0);
    ASSERT_TRUE(spinUntil([&] { return runStartingWith(loggedRuns(fake->folder()), kDaemon).has_value(); }));

    auto showDone = std::make_shared<std::atomic<bool>>(false);
    runShowStep(fake->executablePath(), showDone);
    ASSERT_TRUE(spinUntil([&] { return runStartingWith(loggedRuns(fake->folder()), kShow).has_value(); }));

    if (mode == QLatin1String("quit")) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    } else if (mode == QLatin1String("kill")) {
        ::kill(::getpid(), SIGKILL);
    }
    // "exit": main() returns, and the application object goes away.
}

TEST(ProgramEnd, QuittingTheEventLoopStopsTheSignInStepAndTheDaemon)
{
    Sandbox sandbox;
    runScenario(sandbox, QStringLiteral("quit"), true);
}

TEST(ProgramEnd, ReturningFromMainStopsTheSignInStepAndTheDaemon)
{
    Sandbox sandbox;
    runScenario(sandbox, QStringLiteral("exit"), true);
}

TEST(ProgramEnd, AKilledProgramTakesTheSignInStepAndTheDaemonWithIt)
{
    Sandbox sandbox;
    runScenario(sandbox, QStringLiteral("kill"), false);
}
