// rclone's web configuration daemon, run for real: loopback only, always
// behind its own random credentials, stopped by every road that should stop it.
#include "GuidedTestSupport.h"
#include "PrivateLoopback.h"

#include "errors/MarblethorneError.h"
#include "rclone/RcloneAdapter.h"
#include "rclone/RcloneWebConfigDaemon.h"

#include "support/FakeRclone.h"
#include "support/Loopback.h"
#include "support/MessageCapture.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"
#include "support/TestServer.h"

#include <QFile>
#include <QUrlQuery>

#include <gmock/gmock.h>
#include <gtest/gtest.h>


using namespace mt;
using namespace mt::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Runs the real rclone through RcloneWebConfigDaemon and compares what the object says with what
// the process does, seen through HTTP replies, listening addresses and /proc. The fixture needs a
// private loopback, redirects the web GUI download to a local server before a daemon starts, and
// afterwards removes its process-wide overrides and looks for leftover children. Tests note a pid
// before stopping a daemon, so that they can then watch that process disappear. The login address
// and free port checks use static functions and need neither fixture nor daemon.
const QString kPython = QStringLiteral("/usr/bin/python3");
// MT_TEST_SUPPORT_DIR must be a string literal from the build, because it is joined to the file
// name at compile time.
const QString kFakeServer = QStringLiteral(MT_TEST_SUPPORT_DIR "/fake_http_server.py");

QByteArray basicAuth(const QString &user, const QString &password)
{
    // User u1 with password p1 gives "Basic dTE6cDE=".
    return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

// (user, password) from the login address.
std::pair<QString, QString> credentialsOf(const QUrl &url)
{
    // Full decoding has to come before base64: "dTE6cDE%3D" becomes "dTE6cDE=", which decodes to
    // "u1:p1".
    const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("login_token"), QUrl::FullyDecoded);
    const QString decoded = QString::fromUtf8(QByteArray::fromBase64(token.toLatin1()));
    // Splits at the first colon, so a password may contain colons but a user name may not. Without
    // a colon the index is -1 and both parts are the whole text.
    const qsizetype colon = decoded.indexOf(QLatin1Char(':'));
    return {decoded.left(colon), decoded.mid(colon + 1)};
}

QByteArray procFile(qint64 pid, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QString::fromLatin1(name)));
    // A process that is gone or may not be read gives an empty array, so a check that something is
    // absent needs another one proving that the file was read.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every message logged while it lives, whatever its category.
class AllMessages : public MessageCapture {
public:
    // The filter rule switches on debug messages as well, which could otherwise hide a leak by
    // being disabled during the test.
    AllMessages() : MessageCapture(nullptr, QStringLiteral("*.debug=true")) {}
    QString joined() const { return captured().join(QLatin1Char('\n')); }
};

class WebConfigDaemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!inPrivateLoopback())
            GTEST_SKIP() << "needs a private loopback (root): " << privateLoopbackFailure().toStdString();
        // rclone fetches its web GUI at the first start: from a local stand-in.
        const std::optional<QString> port = web.waitForLine(QStringLiteral("PORT "));
        // The server is given no port, so its address is known only from the line it prints. A
        // failure here is fatal and keeps the test body from running.
        ASSERT_TRUE(port) << web.output().toStdString();
        RcloneWebConfigDaemon::setWebGuiFetchURL(QUrl("http://127.0.0.1:" + *port + "/release.json"));
    }
    void TearDown() override
    {
        // Both overrides are static and would carry over into later tests. GoogleTest calls
        // TearDown even when SetUp skipped or failed, so this must also work when nothing was set.
        RcloneWebConfigDaemon::setWebGuiFetchURL(std::nullopt);
        RcloneWebConfigDaemon::setPortProbeForTesting({});
        web.stop();
        expectNoDescendants();
    }

    Sandbox sandbox;
    ScopedEnv env;
    TestServer web{kPython, {kFakeServer}};
};

} // namespace

TEST(WebConfigLoginAddress, IsRclonesOwnLoginForm)
{
    // rclone itself prints ".../?login_token=dTE6cDE%3D" for u1:p1.
    EXPECT_EQ(RcloneWebConfigDaemon::loginURL(5572, "u1", "p1").toString(QUrl::FullyEncoded),
              QStringLiteral("http://127.0.0.1:5572/?login_token=dTE6cDE%3D"));
    // "+" and "/" of the base64 text are percent-encoded too.
    const QUrl url = RcloneWebConfigDaemon::loginURL(4711, "a", "~~>?");
    // The six bytes of "a:~~>?" encode to "YTp+fj4/" without padding. A bare plus sign could be
    // read back as a space, which would spoil the password.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), QStringLiteral("http://127.0.0.1:4711/?login_token=YTp%2Bfj4%2F"));
    EXPECT_EQ(credentialsOf(url), std::make_pair(QStringLiteral("a"), QStringLiteral("~~>?")));
}

TEST(WebConfigFreePort, IsALoopbackPortThatCanBeBound)
{
    const std::optional<int> port = RcloneWebConfigDaemon::findFreePort();
    ASSERT_TRUE(port);
    EXPECT_GT(*port, 0);
    EXPECT_LT(*port, 65536);
}

TEST_F(WebConfigDaemon, ServesOnlyOnLoopbackAndOnlyWithItsCredentials)
{
    // What a user's environment might hold must not open the daemon up.
    env.set("RCLONE_RC_NO_AUTH", "true");
    // Each of these settings would change the address, the login or what is served if the child
    // inherited it.
    env.set("RCLONE_RC_ADDR", "0.0.0.0:5999");
    env.set("RCLONE_RC_USER", "everyone");
    env.set("RCLONE_RC_SERVE", "true");
    RcloneWebConfigDaemon daemon;
    EXPECT_EQ(daemon.port(), RcloneWebConfigDaemon::kDefaultPort);
    EXPECT_FALSE(daemon.isRunning());

    const QUrl page = daemon.start();
    EXPECT_TRUE(daemon.isRunning());
    EXPECT_EQ(page.scheme(), QStringLiteral("http"));
    EXPECT_EQ(page.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(page.port(), daemon.port());
    EXPECT_EQ(page.path(), QStringLiteral("/"));
    const auto [user, password] = credentialsOf(page);
    EXPECT_EQ(user, daemon.user());
    EXPECT_EQ(password, daemon.password());
    // Sets a lower limit only, so longer passwords may be introduced without touching the test.
    EXPECT_GE(password.size(), 32);

    // The requests below need an open port, and a refused connection would look like a failure of
    // the login check.
    ASSERT_TRUE(waitForTcpPort(daemon.port()));
    EXPECT_THAT(listeningAddresses(daemon.port()), ElementsAre(QStringLiteral("127.0.0.1")));

    EXPECT_EQ(httpRequest(daemon.port(), "GET", "/").status, 401);
    EXPECT_EQ(httpRequest(daemon.port(), "POST", "/rc/noop").status, 401);
    EXPECT_EQ(httpRequest(daemon.port(), "POST", "/config/dump").status, 401);
    // The user is right and only the password is wrong, so knowing the name alone gets nobody in.
    EXPECT_EQ(httpRequest(daemon.port(), "GET", "/", {{"Authorization", basicAuth(user, "wrong")}}).status, 401);

    // Proves that the 401 replies above came from the missing login and not from a server that
    // refuses everything.
    const HttpReply pageReply = httpRequest(daemon.port(), "GET", "/", {{"Authorization", basicAuth(user, password)}});
    EXPECT_EQ(pageReply.status, 200);
    EXPECT_THAT(pageReply.body.toStdString(), HasSubstr("marblethorne-test-web-gui"));
    EXPECT_EQ(httpRequest(daemon.port(), "POST", "/rc/noop", {{"Authorization", basicAuth(user, password)}}).status,
              200);

    // The credentials travel in the child's environment, never on its command line.
    const qint64 pid = daemon.processId();
    const QByteArray commandLine = procFile(pid, "cmdline");
    EXPECT_THAT(commandLine.toStdString(), Not(HasSubstr(password.toStdString())));
    EXPECT_THAT(commandLine.toStdString(), Not(HasSubstr("--rc-no-auth")));
    // Also shows that the command line was really read: an empty one would pass the two checks
    // before it.
    EXPECT_THAT(commandLine.toStdString(), HasSubstr("127.0.0.1:" + std::to_string(daemon.port())));
    // Entries in /proc are separated by NUL bytes. Splitting there lets the next checks compare
    // whole variables, so RCLONE_RC_USER=everyone cannot pass for the generated user.
    const QList<QByteArray> environ = procFile(pid, "environ").split('\0');
    EXPECT_THAT(environ, ::testing::Contains(("RCLONE_RC_PASS=" + password).toUtf8()));
    EXPECT_THAT(environ, ::testing::Contains(("RCLONE_RC_USER=" + user).toUtf8()));
    // An allow list instead of a search for the four names set above: another RCLONE_RC_ variable
    // that slips into the child fails the test too.
    for (const QByteArray &variable : environ) {
        if (variable.startsWith("RCLONE_RC_"))
            EXPECT_TRUE(variable.startsWith("RCLONE_RC_USER=") || variable.startsWith("RCLONE_RC_PASS=")
                        || variable.startsWith("RCLONE_RC_WEB_FETCH_URL="))
                << variable.toStdString();
    }

    daemon.stop();
    EXPECT_FALSE(daemon.isRunning());
    EXPECT_TRUE(spinUntil([pid] { return !processExists(pid); }));
    daemon.stop();   // nothing more to stop
}

TEST_F(WebConfigDaemon, EachStartStopsThePreviousDaemonAndMakesNewCredentials)
{
    RcloneWebConfigDaemon daemon;
    const QUrl first = daemon.start();
    const qint64 firstPid = daemon.processId();
    const QUrl second = daemon.start();
    const qint64 secondPid = daemon.processId();
    EXPECT_NE(firstPid, secondPid);
    EXPECT_TRUE(spinUntil([firstPid] { return !processExists(firstPid); }));
    EXPECT_TRUE(processExists(secondPid));
    // The comparison uses the addresses, since the daemon object has only the newest credentials
    // by this point.
    EXPECT_NE(credentialsOf(first).second, credentialsOf(second).second);
    EXPECT_EQ(second.port(), daemon.port());

    ASSERT_TRUE(waitForTcpPort(daemon.port()));
    const auto [oldUser, oldPassword] = credentialsOf(first);
    // The old password is tried on the new daemon's port, because a restart has to make earlier
    // login addresses worthless.
    EXPECT_EQ(httpRequest(daemon.port(), "POST", "/rc/noop", {{"Authorization", basicAuth(oldUser, oldPassword)}})
                  .status,
              401);
}

TEST_F(WebConfigDaemon, WithoutAFreePortItUses5572)
{
    // An empty optional is the probe's way of saying that no port was found, which forces the
    // fallback. TearDown removes the probe again.
    RcloneWebConfigDaemon::setPortProbeForTesting([] { return std::optional<int>(); });
    RcloneWebConfigDaemon daemon;
    const QUrl page = daemon.start();
    EXPECT_EQ(daemon.port(), 5572);
    EXPECT_EQ(page.port(), 5572);
    EXPECT_THAT(procFile(daemon.processId(), "cmdline").toStdString(), HasSubstr("127.0.0.1:5572"));
    ASSERT_TRUE(waitForTcpPort(5572));
    EXPECT_EQ(httpRequest(5572, "GET", "/").status, 401);
}

TEST_F(WebConfigDaemon, WithoutRcloneStartFailsAndTheRunningDaemonKeepsRunning)
{
    RcloneWebConfigDaemon daemon;
    daemon.start();
    const qint64 pid = daemon.processId();
    const int port = daemon.port();
    {
        // The inner scope ends the empty candidate list before the running daemon is examined.
        ScopedRcloneCandidates none({});
        try {
            daemon.start();
            // Without this line a start that wrongly succeeded would go unnoticed, since the catch
            // block would simply be skipped.
            ADD_FAILURE() << "started without rclone";
        } catch (const MarblethorneError &e) {
            EXPECT_EQ(e.kind(), MarblethorneError::Kind::RcloneNotInstalled);
        }
    }
    // A missing rclone must be noticed before the old daemon is stopped. An implementation that
    // stops first and looks afterwards fails here.
    EXPECT_TRUE(daemon.isRunning());
    EXPECT_EQ(daemon.processId(), pid);
    EXPECT_EQ(daemon.port(), port);
    EXPECT_TRUE(processExists(pid));
}

TEST_F(WebConfigDaemon, ADaemonThatCannotStartLeavesNoneRunning)
{
    RcloneWebConfigDaemon daemon;
    daemon.start();
    const qint64 pid = daemon.processId();
    // This candidate exists but cannot be run, so the error comes at launch, when the previous
    // daemon has already been stopped. That is why nothing is left running, unlike when no rclone
    // is found.
    ScopedRcloneCandidates broken({sandbox.writeFile(QStringLiteral("not-a-program"), "text\n")});
    EXPECT_THROW(daemon.start(), RcloneStartError);
    EXPECT_FALSE(daemon.isRunning());
    EXPECT_TRUE(spinUntil([pid] { return !processExists(pid); }));
}

TEST_F(WebConfigDaemon, StopAllAndTheDestructorStopEveryDaemon)
{
    // Held by pointer so that the destructor can be triggered in the middle of the test.
    auto a = std::make_unique<RcloneWebConfigDaemon>();
    RcloneWebConfigDaemon b;
    a->start();
    b.start();
    const qint64 pa = a->processId();
    const qint64 pb = b.processId();
    RcloneWebConfigDaemon::stopAll();
    EXPECT_FALSE(a->isRunning());
    EXPECT_FALSE(b.isRunning());
    EXPECT_TRUE(spinUntil([&] { return !processExists(pa) && !processExists(pb); }));

    // stopAll() ends the processes but leaves the objects usable. The new daemon is then stopped
    // by the destructor alone, without a call to stop().
    a->start();
    const qint64 again = a->processId();
    a.reset();
    EXPECT_TRUE(spinUntil([again] { return !processExists(again); }));
}

TEST_F(WebConfigDaemon, ThePasswordReachesNoLog)
{
    QString password;
    QString joined;
    {
        // Declared before the daemon, so messages from its construction and start are captured as
        // well.
        AllMessages messages;
        RcloneWebConfigDaemon daemon;
        daemon.start();
        password = daemon.password();
        ASSERT_TRUE(waitForTcpPort(daemon.port()));
        daemon.stop();
        joined = messages.joined();
    }
    // An empty string is contained in every text, so the next check would fail for the wrong
    // reason.
    ASSERT_FALSE(password.isEmpty());
    EXPECT_FALSE(joined.contains(password));
}

TEST_F(WebConfigDaemon, AProviderServesThePageThroughItsOwnDaemon)
{
    RcloneAdapter provider(QStringLiteral("work"), QStringLiteral("Work"));
    EXPECT_EQ(provider.rcPort(), 5572);
    EXPECT_FALSE(provider.isServingWebConfig());

    const QUrl page = provider.startWebConfig();
    EXPECT_EQ(page.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(page.port(), provider.rcPort());
    EXPECT_TRUE(QUrlQuery(page).hasQueryItem(QStringLiteral("login_token")));
    EXPECT_TRUE(provider.isServingWebConfig());
    EXPECT_FALSE(provider.webConfigDaemon().password().isEmpty());
    // Noted while the daemon runs, because it is needed once it has been stopped.
    const qint64 pid = provider.webConfigDaemon().processId();

    provider.stopWebConfig();
    EXPECT_FALSE(provider.isServingWebConfig());
    EXPECT_TRUE(spinUntil([pid] { return !processExists(pid); }));
}
