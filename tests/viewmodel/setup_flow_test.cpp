// The set-up flows that sign in or serve rclone's configuration page, against
// the real rclone in the binary's private loopback: a Drive sign-in from the
// add-account sheet on the offline rig and its cancel, the configuration page
// as the fallback of an alias remote's connect (its pause, the one page
// opened, the daemon's login, the end by finishSetup), a daemon whose provider
// a refresh replaced, reconnects that need no browser, two connects started
// together, and the stop at quit with a scan, a sign-in and a daemon running.
// No log line holds a daemon's address.
#include "FlowTestKit.h"

#include "PrivateLoopback.h"

#include "rclone/RcloneAdapter.h"
#include "rclone/RcloneGuidedProcessBox.h"
#include "support/AwaitTask.h"
#include "support/EventLoop.h"
#include "support/Loopback.h"
#include "support/MessageCapture.h"
#include "support/ProcessTree.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrlQuery>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

namespace mt {
namespace {

using test::byID;
using test::spinUntil;
using ::testing::HasSubstr;
using ::testing::Not;

const QString kPython = QStringLiteral("/usr/bin/python3");
// The macro must expand to a string literal, so that it joins with the file name at compile time.
const QString kFakeServer = QStringLiteral(MT_TEST_SUPPORT_DIR "/fake_http_server.py");
// rclone's sign-in listens on this fixed port, so a sign-in elsewhere on the same machine would
// collide with it. That is one reason for the private loopback.
constexpr int kSignInPort = 53682;

bool processExists(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process can be signalled. The guard
    // matters because kill() takes 0 and negative numbers to mean whole process groups.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// The rclone processes below this one (the test's own servers left out).
QList<qint64> rcloneChildren()
{
    QList<qint64> found;
    for (const qint64 pid : test::descendantProcessIds()) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process may end between the listing and this open; the open then fails and the process
        // is skipped. The name is searched for in the whole command line, arguments included.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("rclone"))
            found << pid;
    }
    return found;
}

QByteArray basicAuthFrom(const QUrl &page)
{
    // The token in the page's address is already in the form that Basic authentication expects, so
    // it is used as it stands. It has to be fully decoded first, as a percent-encoded character
    // would make a different credential.
    const QString token = QUrlQuery(page).queryItemValue(QStringLiteral("login_token"), QUrl::FullyDecoded);
    return "Basic " + token.toLatin1();
}

// Every message logged while it lives, whatever its category or level.
class AllMessages : public test::MessageCapture {
public:
    // The filter rule turns on debug output for all categories, so an address logged at that level
    // is caught as well.
    AllMessages() : MessageCapture(nullptr, QStringLiteral("*.debug=true")) {}
    QString joined() const { return captured().join(QLatin1Char('\n')); }
};

class SetupFlowTest : public test::FlowTest {
protected:
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, but TearDown() still runs.
        if (!test::inPrivateLoopback())
            GTEST_SKIP() << "needs a private loopback (root): " << test::privateLoopbackFailure().toStdString();
    }
    // The fake provider of the offline Drive rig; rclone finds no browser to open.
    void startDriveRig()
    {
        // The server picks its own port and prints it, so the test has to read that line before it
        // can build the addresses for rclone.
        rig = std::make_unique<test::TestServer>(kPython, QStringList{kFakeServer});
        const std::optional<QString> port = rig->waitForLine(QStringLiteral("PORT "));
        ASSERT_TRUE(port) << rig->output().toStdString();
        const QByteArray base = "http://127.0.0.1:" + port->toUtf8();
        // rclone reads backend options from variables of this form, which point the Drive sign-in
        // at the local server. A process gets its environment when it starts, so this method must
        // be called before the flow that launches rclone.
        env.set("RCLONE_DRIVE_AUTH_URL", base + "/auth");
        env.set("RCLONE_DRIVE_TOKEN_URL", base + "/token");
        env.set("RCLONE_DRIVE_CLIENT_ID", "test-client");
        env.set("RCLONE_DRIVE_CLIENT_SECRET", "test-secret");
        env.set("PATH", "/usr/bin:/bin:" + QFile::encodeName(sandbox.makeDir(QStringLiteral("no-browser"))));
    }
    void TearDown() override
    {
        // No rig exists when the test was skipped or did not ask for one.
        if (rig)
            rig->stop();
        FlowTest::TearDown();
    }
    // An alias remote over a small generated folder.
    QString writeAliasRemote(const QString &name)
    {
        const QString folder = sandbox.makeDir(name + QStringLiteral("-files"));
        sandbox.writeFile(name + QStringLiteral("-files/a.bin"), QByteArray(1234, 'a'));
        test::writeRcloneConfig(sandbox, QStringLiteral("[%1]\ntype = alias\nremote = %2\n").arg(name, folder));
        return folder;
    }

    std::unique_ptr<test::TestServer> rig;
};

TEST_F(SetupFlowTest, ADriveSignInOnTheOfflineRigShowsItsAddressAndACancelEndsTheChild)
{
    startDriveRig();
    auto vm = makeViewModel();
    refresh(*vm);
    vm->beginAddAccount();
    // The task cannot finish while the sign-in waits for a browser, so it is kept here and awaited
    // after the cancel.
    auto pick = vm->addAccountPickService(service(QStringLiteral("gdrive")));
    ASSERT_TRUE(spinUntil([&] { return vm->oauthBrowserURL().has_value(); }, std::chrono::seconds(30)));
    const QUrl address = *vm->oauthBrowserURL();
    EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1"));
    // The address is the one rclone itself serves for the sign-in, and not that of the fake
    // provider, whose port is a different one.
    EXPECT_EQ(address.port(), kSignInPort);
    EXPECT_EQ(address.path(), QStringLiteral("/auth"));
    EXPECT_EQ(vm->addAccountSignInURL(), address);
    EXPECT_TRUE(vm->addAccountGuidedRunning());
    EXPECT_EQ(vm->addAccountPendingRemoteName(), QStringLiteral("gdrive"));
    // Taken while the sign-in is known to be waiting. The ID must be kept from here, because after
    // the cancel there is nothing left to look it up from.
    const qint64 child = rcloneChildren().isEmpty() ? 0 : rcloneChildren().first();
    ASSERT_GT(child, 0) << "the sign-in step waits for the browser";

    // Acknowledging withdraws the request to open a browser; it is the cancel after it that ends
    // the sign-in and lets the pick finish.
    vm->acknowledgeOAuthBrowserOpened();
    EXPECT_FALSE(vm->oauthBrowserURL());
    vm->cancelAddAccount();
    test::awaitTask(std::move(pick), std::chrono::seconds(30));
    EXPECT_TRUE(spinUntil([&] { return !processExists(child); }));
    EXPECT_FALSE(vm->addAccountGuidedRunning());
    EXPECT_FALSE(vm->addAccountError()) << "a cancel is no failure to show";
    EXPECT_FALSE(vm->addAccountSignInURL());
    EXPECT_TRUE(vm->daemons().servedRemoteIDs().isEmpty()) << "no daemon";
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SetupFlowTest, AConnectThatNeedsThePageServesItAuthenticatedAfterAPauseAndFinishSetupStopsIt)
{
    writeAliasRemote(QStringLiteral("tree"));
    auto vm = makeViewModel();
    refresh(*vm);
    const ProviderPtr tree = byID(vm->providers(), QStringLiteral("tree"));
    ASSERT_TRUE(tree);
    // Created before the connect, so the messages of the daemon's start are captured too.
    AllMessages log;

    QElapsedTimer sinceServing;
    bool runningWhileWaiting = true;
    auto connect = vm->beginGuidedConnect(tree);
    ASSERT_TRUE(spinUntil([&] { return vm->daemons().isServing(QStringLiteral("tree")); }, std::chrono::seconds(30)));
    // The timer starts when the test notices the daemon, a little after the real start. The
    // measured pause can thus come out slightly short of 1.2 s, which is why the check below asks
    // for 1150 ms.
    sinceServing.start();
    ASSERT_TRUE(spinUntil([&] {
        // Collects over all turns of the loop whether the running flag stayed up during the pause.
        // The second condition allows the flag to drop in the same turn in which the page opens.
        runningWhileWaiting = runningWhileWaiting && (vm->isGuidedConnectRunning() || !opened.isEmpty());
        return !opened.isEmpty();
    }, std::chrono::seconds(10)));
    const qint64 waited = sinceServing.elapsed();
    test::awaitTask(std::move(connect), std::chrono::seconds(10));

    EXPECT_GE(waited, 1150) << "the page opens 1.2 s after the daemon's start";
    EXPECT_TRUE(runningWhileWaiting);
    ASSERT_EQ(opened.size(), 1);
    const QUrl page = opened.first();
    EXPECT_EQ(vm->webConfigURL(), page);
    EXPECT_EQ(vm->mainFlowSignInURL(), page);
    EXPECT_FALSE(vm->showWebConfigSheet()) << "the page opens in the browser, not in the sheet";
    EXPECT_FALSE(vm->isGuidedConnectRunning());
    EXPECT_EQ(page.host(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(QUrlQuery(page).queryItemValue(QStringLiteral("login_token")).isEmpty());

    // A running process does not mean an open port yet, so the requests wait until the daemon
    // listens.
    ASSERT_TRUE(test::waitForTcpPort(page.port()));
    // The same call is made twice, first without and then with the login from the page's address.
    // The 401 shows that the daemon demands a login, the 200 that the address carries the right
    // one.
    EXPECT_EQ(test::httpRequest(page.port(), "POST", "/rc/noop").status, 401);
    EXPECT_EQ(test::httpRequest(page.port(), "POST", "/rc/noop", {{"Authorization", basicAuthFrom(page)}}).status, 200);
    // Read before finishSetup(), which removes the daemon from the served ones.
    const qint64 daemon = vm->daemons().serving(QStringLiteral("tree"))->webConfigDaemon().processId();
    ASSERT_TRUE(processExists(daemon));

    // The bookkeeping changes during the call itself and is checked at once. The end of the
    // process, the refresh and the new selection follow later, so those are waited for.
    vm->finishSetup(tree);
    EXPECT_FALSE(vm->daemons().isServing(QStringLiteral("tree")));
    EXPECT_FALSE(vm->webConfigURL());
    EXPECT_FALSE(vm->mainFlowSignInURL());
    EXPECT_TRUE(spinUntil([&] { return !processExists(daemon); }));
    ASSERT_TRUE(spinUntil([&] { return vm->activeProvider() != nullptr; }, std::chrono::seconds(30)));
    EXPECT_EQ(vm->activeProvider()->remoteID(), QStringLiteral("tree")) << "selected again after the refresh";
    ASSERT_TRUE(spinUntilDone(*vm));

    // The address carries the daemon's login: no log line holds it.
    const QString token = QUrlQuery(page).queryItemValue(QStringLiteral("login_token"), QUrl::FullyDecoded);
    EXPECT_THAT(log.joined().toStdString(), Not(HasSubstr(token.toStdString())));
    EXPECT_THAT(log.joined().toStdString(), Not(HasSubstr(page.toString().toStdString())));
    // Without an explicit format Qt may leave some characters percent-encoded, so the token is
    // looked for in this form as well; a log holding one form need not contain the other.
    EXPECT_THAT(log.joined().toStdString(),
                Not(HasSubstr(QUrlQuery(page).queryItemValue(QStringLiteral("login_token")).toStdString())));
}

// A daemon belongs to a remote ID and not to the provider object that started it. If it were tied
// to the object, a refresh would leave a process that nobody could stop.
TEST_F(SetupFlowTest, AProviderReplacedByARefreshWhileItsDaemonServesStillHasItStopped)
{
    writeAliasRemote(QStringLiteral("tree"));
    auto vm = makeViewModel();
    refresh(*vm);
    const ProviderPtr before = byID(vm->providers(), QStringLiteral("tree"));
    test::awaitTask(vm->openFullWebConfigOnly(before), std::chrono::seconds(30));
    ASSERT_EQ(opened.size(), 1);
    const qint64 daemon = vm->daemons().serving(QStringLiteral("tree"))->webConfigDaemon().processId();

    refresh(*vm);
    const ProviderPtr after = byID(vm->providers(), QStringLiteral("tree"));
    ASSERT_NE(after, before) << "every refresh builds new provider objects";
    EXPECT_TRUE(processExists(daemon)) << "the page stays up while its flow runs";

    // The cancel is given the new provider although the old one started the daemon; the shared
    // remote ID is what leads to it.
    vm->cancelSetup(after);
    EXPECT_FALSE(vm->daemons().isServing(QStringLiteral("tree")));
    EXPECT_TRUE(spinUntil([&] { return !processExists(daemon); }));
    EXPECT_FALSE(vm->activeProvider());
    EXPECT_TRUE(isIdlePane(vm->state()));
}

TEST_F(SetupFlowTest, ReconnectingALocalAndANativeKindNeedsNoBrowser)
{
    test::writeRcloneConfig(sandbox, QStringLiteral("[mine]\ntype = local\n\n[files]\ntype = sftp\nhost = 127.0.0.1\n"));
    auto vm = makeViewModel();
    refresh(*vm);

    // The local disk signs in with no questions: refreshed, selected, its folder asked for.
    const ProviderPtr local = byID(vm->providers(), QStringLiteral("mine"));
    test::awaitTask(vm->beginReconnect(local), std::chrono::seconds(60));
    EXPECT_FALSE(vm->isGuidedConnectRunning());
    ASSERT_TRUE(vm->activeProvider());
    EXPECT_EQ(vm->activeProvider()->remoteID(), QStringLiteral("mine"));
    EXPECT_TRUE(vm->showLocalVolumePicker());
    // Closes the folder question of the first half, so that the second half does not start with
    // the picker still open.
    vm->cancelLocalDiskScanPicker();

    // A remote with a credential form: its pane asks for the form, nothing runs.
    const ProviderPtr sftp = byID(vm->providers(), QStringLiteral("files"));
    vm->selectProvider(sftp);
    // Selecting starts work of its own. It has to be over before the recorder is created, so that
    // the events below come from the reconnect.
    ASSERT_TRUE(spinUntil([&] { return vm->remoteIDsLoading().isEmpty(); }, std::chrono::seconds(30)));
    test::NotifyRecorder events(vm.get());
    test::awaitTask(vm->beginReconnect(sftp), std::chrono::seconds(30));
    ASSERT_TRUE(std::holds_alternative<PaneNeedsSetup>(vm->state()));
    EXPECT_EQ(std::get<PaneNeedsSetup>(vm->state()).provider, sftp);
    // The recorded events are checked and not just the flag, because a flow that started and ended
    // at once would leave the flag as it was.
    EXPECT_FALSE(events.of({"isGuidedConnectRunning"}).contains("isGuidedConnectRunning=true"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(vm->daemons().servedRemoteIDs().isEmpty());
}

TEST_F(SetupFlowTest, TwoConnectsStartedTogetherRunOneAfterTheOther)
{
    startDriveRig();
    test::writeRcloneConfig(sandbox, QStringLiteral("[gd]\ntype = drive\n\n[mine]\ntype = local\n"));
    auto vm = makeViewModel();
    refresh(*vm);
    test::NotifyRecorder events(vm.get());
    // The first waits for a browser that never comes; the second takes over.
    auto first = vm->beginGuidedConnect(byID(vm->providers(), QStringLiteral("gd")));
    // The first flow must have got as far as its sign-in. Started earlier, the second would have
    // no child process to end, and the test would miss the case it is for.
    ASSERT_TRUE(spinUntil([&] { return vm->mainFlowSignInURL().has_value(); }, std::chrono::seconds(30)));
    const qint64 signIn = rcloneChildren().isEmpty() ? 0 : rcloneChildren().first();
    auto second = vm->beginGuidedConnect(byID(vm->providers(), QStringLiteral("mine")));
    // Both tasks must end: the superseded one may not hang on a sign-in that no longer exists.
    test::awaitTask(std::move(first), std::chrono::seconds(30));
    test::awaitTask(std::move(second), std::chrono::seconds(60));

    EXPECT_FALSE(processExists(signIn)) << "the first flow's sign-in child was ended";
    // If the first flow lowered the flag as well on its way out, the second would look finished
    // while it was still running, and the count would be 2.
    EXPECT_EQ(events.of({"isGuidedConnectRunning"}).count("isGuidedConnectRunning=false"), 1)
        << "only the current flow lowers the flag, once, at its end";
    EXPECT_FALSE(vm->isGuidedConnectRunning());
    ASSERT_TRUE(vm->activeProvider());
    EXPECT_EQ(vm->activeProvider()->remoteID(), QStringLiteral("mine"));
    EXPECT_FALSE(std::holds_alternative<PaneError>(vm->state()));
    EXPECT_FALSE(vm->mainFlowSignInURL()) << "the superseded flow wrote nothing after the second started";
}

TEST_F(SetupFlowTest, TheStopAtQuitEndsAScanASignInAndADaemon)
{
    startDriveRig();
    // A wide alias tree keeps its scan listing for a while.
    const QString folder = sandbox.makeDir(QStringLiteral("wide"));
    for (int i = 0; i < 300; ++i)
        sandbox.writeFile(QStringLiteral("wide/d%1/f.bin").arg(i), QByteArray(10, 'x'));
    // The single arg() replaces both places marked %1, so the two remotes share one folder. They
    // are separate remotes so that one can be scanned while the other serves its page.
    test::writeRcloneConfig(sandbox, QStringLiteral("[wide]\ntype = alias\nremote = %1\n\n[page]\ntype = alias\nremote = %1\n")
                                         .arg(folder));
    auto vm = makeViewModel();
    refresh(*vm);
    vm->selectProvider(byID(vm->providers(), QStringLiteral("wide")));
    ASSERT_TRUE(spinUntil([&] { return std::holds_alternative<PaneScanning>(vm->state()); }, std::chrono::seconds(30)));
    test::awaitTask(vm->openFullWebConfigOnly(byID(vm->providers(), QStringLiteral("page"))), std::chrono::seconds(30));
    ASSERT_TRUE(vm->daemons().isServing(QStringLiteral("page")));
    vm->beginAddAccount();
    auto pick = vm->addAccountPickService(service(QStringLiteral("gdrive")));
    ASSERT_TRUE(spinUntil([&] { return vm->addAccountSignInURL().has_value(); }, std::chrono::seconds(30)));
    // Without this check the empty list after the stop would also pass if no rclone had been
    // running at all.
    ASSERT_FALSE(rcloneChildren().isEmpty());

    // The processes must be gone when this task ends, so the next check does not wait for them: a
    // program that quits right afterwards has no later moment to end them.
    test::awaitTask(vm->stopForQuit(), std::chrono::seconds(30));
    EXPECT_TRUE(rcloneChildren().isEmpty()) << "nothing of the view model is left running";
    EXPECT_TRUE(vm->daemons().servedRemoteIDs().isEmpty());
    // Unlike the processes, the loading marks may go a few turns of the event loop later.
    EXPECT_TRUE(vm->remoteIDsLoading().isEmpty() || spinUntil([&] { return vm->remoteIDsLoading().isEmpty(); }));
    // The interrupted pick must still run to its end, so that no suspended flow outlives the view
    // model.
    test::awaitTask(std::move(pick), std::chrono::seconds(10));
    EXPECT_FALSE(vm->addAccountError()) << "flows ended by the quit show nothing";
}

} // namespace
} // namespace mt
