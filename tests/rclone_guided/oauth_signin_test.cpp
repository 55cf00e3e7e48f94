// The browser sign-in end to end with the real rclone, offline: rclone's drive
// backend is pointed at a local fake provider, and an HTTP client that follows
// redirects plays the browser. The binary's private loopback keeps rclone's
// fixed sign-in port free and the network out of reach.
#include "GuidedTestSupport.h"
#include "PrivateLoopback.h"

#include "rclone/RcloneConfig.h"
#include "rclone/RcloneGuidedSetup.h"

#include "support/AwaitTask.h"
#include "support/Loopback.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;
using ::testing::HasSubstr;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kCurl = QStringLiteral("/usr/bin/curl");
const QString kFakeServer = QStringLiteral(MT_TEST_SUPPORT_DIR "/fake_http_server.py");
constexpr int kSignInPort = 53682;

class BrowserSignIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!inPrivateLoopback())
            GTEST_SKIP() << "needs a private loopback (root): " << privateLoopbackFailure().toStdString();
        const std::optional<QString> port = provider.waitForLine(QStringLiteral("PORT "));
        ASSERT_TRUE(port) << provider.output().toStdString();
        const QByteArray base = "http://127.0.0.1:" + port->toUtf8();
        env.set("RCLONE_DRIVE_AUTH_URL", base + "/auth");
        env.set("RCLONE_DRIVE_TOKEN_URL", base + "/token");
        env.set("RCLONE_DRIVE_CLIENT_ID", "test-client");
        env.set("RCLONE_DRIVE_CLIENT_SECRET", "test-secret");
        // rclone also tries to open a browser itself (xdg-open from PATH):
        // there is none to find.
        env.set("PATH", QFile::encodeName(sandbox.makeDir(QStringLiteral("empty-path"))));
    }
    void TearDown() override
    {
        if (box)
            box->terminate();
        provider.stop();
        expectNoDescendants();
    }

    // The browser: follows rclone's redirect to the provider and back.
    void playBrowser(const QUrl &address)
    {
        QProcess curl;
        curl.setStandardInputFile(QProcess::nullDevice());
        curl.start(kCurl, {"-s", "-S", "-L", "--max-time", "20", "-o", "/dev/null", "-w", "%{http_code}",
                           address.toString(QUrl::FullyEncoded)});
        ASSERT_TRUE(curl.waitForFinished(30000));
        EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
        EXPECT_EQ(curl.readAllStandardOutput(), QByteArray("200"));
    }

    QList<QUrl> waitForAddresses(const ReportedURLs &reported, qsizetype count, const std::shared_ptr<SetupRun> &run)
    {
        spinUntil([&] { return reported.all().size() >= count || run->done; });
        return reported.all();
    }

    QString tokenOf(const QString &remote)
    {
        const RcloneConfigDump dump = awaitTask(RcloneConfig::configDumpDictionaryChecked({}));
        return dump.value(remote).value(QStringLiteral("token")).toString();
    }

    Sandbox sandbox;
    ScopedEnv env;
    TestServer provider{kPython, {kFakeServer, sandbox.path(QStringLiteral("provider.log"))}};
    std::shared_ptr<RcloneGuidedProcessBox> box = std::make_shared<RcloneGuidedProcessBox>();
};

} // namespace

TEST_F(BrowserSignIn, ANewDriveRemoteSignsInAndEndsCompletedWithAToken)
{
    ReportedURLs reported;
    auto run = startSetup(SetupKind::Configure, "gd", "drive", box, reported.callback());
    const QList<QUrl> addresses = waitForAddresses(reported, 1, run);
    ASSERT_EQ(addresses.size(), 1) << run->failureText();
    EXPECT_EQ(addresses[0].host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(addresses[0].port(), kSignInPort);
    EXPECT_EQ(addresses[0].path(), QStringLiteral("/auth"));
    EXPECT_FALSE(run->done);
    EXPECT_TRUE(box->isHoldingProcess());

    playBrowser(addresses[0]);
    ASSERT_TRUE(waitDone(run));
    ASSERT_TRUE(run->outcome) << run->failureText();
    EXPECT_EQ(*run->outcome, RcloneGuidedSetupOutcome::completed);
    EXPECT_FALSE(box->isHoldingProcess());
    EXPECT_EQ(reported.all().size(), 1);

    const QString token = tokenOf(QStringLiteral("gd"));
    EXPECT_THAT(token.toStdString(), HasSubstr("\"access_token\":\"a\""));
    EXPECT_THAT(token.toStdString(), HasSubstr("\"refresh_token\":\"r\""));
    QFile log(sandbox.path(QStringLiteral("provider.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_THAT(log.readAll().toStdString(), HasSubstr("POST /token"));
}

TEST_F(BrowserSignIn, ASignedInRemoteCanBeSignedInAgain)
{
    ReportedURLs first;
    auto setUp = startSetup(SetupKind::Configure, "gd", "drive", box, first.callback());
    ASSERT_EQ(waitForAddresses(first, 1, setUp).size(), 1) << setUp->failureText();
    playBrowser(first.all()[0]);
    ASSERT_TRUE(waitDone(setUp));
    ASSERT_TRUE(setUp->outcome) << setUp->failureText();

    // rclone first asks whether to refresh the token (yes), then signs in again.
    ReportedURLs again;
    auto reconnect = startSetup(SetupKind::Reconnect, "gd", "drive", box, again.callback());
    ASSERT_EQ(waitForAddresses(again, 1, reconnect).size(), 1) << reconnect->failureText();
    playBrowser(again.all()[0]);
    ASSERT_TRUE(waitDone(reconnect));
    ASSERT_TRUE(reconnect->outcome) << reconnect->failureText();
    EXPECT_EQ(*reconnect->outcome, RcloneGuidedSetupOutcome::completed);
}

TEST_F(BrowserSignIn, TerminatingTheSignInStepEndsTheSetUpWithItsFailure)
{
    ReportedURLs reported;
    auto run = startSetup(SetupKind::Configure, "gd", "drive", box, reported.callback());
    ASSERT_EQ(waitForAddresses(reported, 1, run).size(), 1) << run->failureText();
    const qint64 pid = box->heldProcessId();
    ASSERT_NE(pid, 0);

    box->terminate();
    ASSERT_TRUE(waitDone(run));
    const auto error = run->marblethorneError();
    ASSERT_TRUE(error) << run->failureText();
    EXPECT_EQ(error->kind(), MarblethorneError::Kind::ScanFailed);
    EXPECT_EQ(error->remote(), QStringLiteral("gd"));
    // rclone's own text of the step: it was waiting for the browser.
    EXPECT_THAT(error->detail().toStdString(), HasSubstr("go to the following link"));
    EXPECT_FALSE(box->isHoldingProcess());
    EXPECT_FALSE(processExists(pid));
    // Nothing holds the sign-in port any more.
    EXPECT_TRUE(listeningAddresses(kSignInPort).isEmpty());
    // The remote stays as the first step left it (nothing is undone), without a token.
    EXPECT_TRUE(tokenOf(QStringLiteral("gd")).isEmpty());
}

TEST_F(BrowserSignIn, ASecondSetUpNeverCollidesWithAStuckOne)
{
    // A is stuck: nobody signs in. B starts in the same box without anyone
    // stopping A first: A is stopped, and B gets the sign-in port.
    ReportedURLs reportedA;
    auto a = startSetup(SetupKind::Configure, "gdA", "drive", box, reportedA.callback());
    ASSERT_EQ(waitForAddresses(reportedA, 1, a).size(), 1) << a->failureText();

    ReportedURLs reportedB;
    auto b = startSetup(SetupKind::Configure, "gdB", "drive", box, reportedB.callback());
    ASSERT_EQ(waitForAddresses(reportedB, 1, b).size(), 1) << b->failureText();
    ASSERT_TRUE(waitDone(a));
    EXPECT_TRUE(a->marblethorneError()) << a->failureText();
    playBrowser(reportedB.all()[0]);
    ASSERT_TRUE(waitDone(b));
    ASSERT_TRUE(b->outcome) << b->failureText();
    EXPECT_EQ(*b->outcome, RcloneGuidedSetupOutcome::completed);

    // C after a stop through the box, started at once: no "address already in use".
    ReportedURLs reportedC;
    auto c = startSetup(SetupKind::Configure, "gdC", "drive", box, reportedC.callback());
    ASSERT_EQ(waitForAddresses(reportedC, 1, c).size(), 1) << c->failureText();
    box->terminate();
    ReportedURLs reportedD;
    auto d = startSetup(SetupKind::Configure, "gdD", "drive", box, reportedD.callback());
    ASSERT_EQ(waitForAddresses(reportedD, 1, d).size(), 1) << d->failureText();
    playBrowser(reportedD.all()[0]);
    ASSERT_TRUE(waitDone(c));
    ASSERT_TRUE(waitDone(d));
    ASSERT_TRUE(d->outcome) << d->failureText();
    EXPECT_EQ(*d->outcome, RcloneGuidedSetupOutcome::completed);
    EXPECT_FALSE(tokenOf(QStringLiteral("gdB")).isEmpty());
    EXPECT_FALSE(tokenOf(QStringLiteral("gdD")).isEmpty());
    EXPECT_TRUE(tokenOf(QStringLiteral("gdA")).isEmpty());
}
