// How the needs-setup pane decides on a remote's way of onboarding: read from
// the real rclone configuration, once per remote, and never from a resolve
// that another account's has superseded.
#include "ContentView/NeedsSetupViewResolver.h"

#include "support/EventLoop.h"
#include "support/FakeRclone.h"
#include "support/ProcessTree.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;
using OR = mt::NeedsSetupViewRules::OnboardingResolve;

namespace {

// The blanks around Cloudflare have to be gone before the provider is compared, or the r2 case
// would end up as StandardAws. There is no [gdrive] section, which the last case below relies on.
const char kConfig[] = "[r2]\n"
                       "type = s3\n"
                       "provider =   Cloudflare  \n"
                       "[aws]\n"
                       "type = s3\n"
                       "provider = AWS\n"
                       "[gd]\n"
                       "type = drive\n"
                       "[box]\n"
                       "type = sftp\n";

class NeedsSetupResolve : public ::testing::Test {
protected:
    // gtest calls this after the test body has returned, so the resolver is already destroyed. An
    // rclone process that outlives its resolver therefore fails the test here.
    void TearDown() override { expectNoDescendants(); }
    Sandbox sandbox;
};

} // namespace

TEST_F(NeedsSetupResolve, ReadsTheKindFromTheRealConfigurationOncePerRemote)
{
    sandbox.writeFile(QStringLiteral("home/.config/rclone/rclone.conf"), kConfig);
    NeedsSetupViewResolver resolver;
    QSignalSpy changed(&resolver, &NeedsSetupViewResolver::stateChanged);
    EXPECT_EQ(resolver.state(), OR::pending());

    struct Case {
        const char *remote;
        const char *type;
        OR expected;
    };
    // r2 and aws are resolved with the same type, so only the provider read from the configuration
    // can tell them apart.
    const Case cases[] = {
        {"r2", "s3", OR::native(NativeCredentialOnboardingKind::s3(S3CatalogVariant::CloudflareR2))},
        {"aws", "s3", OR::native(NativeCredentialOnboardingKind::s3(S3CatalogVariant::StandardAws))},
        {"gd", "drive", OR::legacyOAuth()},
        {"box", "sftp", OR::native(NativeCredentialOnboardingKind::sftp())},
        {"gdrive", "drive", OR::legacyOAuth()},   // a placeholder: no remote yet
    };
    for (const Case &c : cases) {
        resolver.resolve(QString::fromLatin1(c.remote), QString::fromLatin1(c.type));
        // No events have run yet, so resolve() must drop the previous remote's answer before it
        // returns. Otherwise the wait below would end at once and aws would be compared with r2's
        // leftover state.
        EXPECT_EQ(resolver.state(), OR::pending()) << c.remote;   // starts over at once
        ASSERT_TRUE(spinUntil([&] { return resolver.state() != OR::pending(); })) << c.remote;
        EXPECT_EQ(resolver.state(), c.expected) << c.remote;
        EXPECT_EQ(resolver.remoteID(), QString::fromLatin1(c.remote));
    }
    EXPECT_EQ(resolver.resolvesStarted(), 5u);

    // The same remote again (say, a new provider object after a refresh): nothing re-resolves.
    changed.clear();
    // gdrive was the last remote of the loop and so is still the current one. Draining events
    // gives an unwanted second read the chance to report before the counts are checked.
    resolver.resolve(QStringLiteral("gdrive"), QStringLiteral("drive"));
    drainEvents();
    EXPECT_EQ(resolver.resolvesStarted(), 5u);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(NeedsSetupResolve, ASupersededResolveChangesNothingOnTheNewAccount)
{
    ScopedEnv env;
    preferSystemPython(env);
    FakeRclone fake(sandbox.path(QStringLiteral("fake")));
    const QString gate = sandbox.path(QStringLiteral("release-a"));
    // Account A's read hangs until released; had its result landed, A (drive)
    // would show the browser sign-in.
    fake.addReply({"config", "dump"}, {.standardOutput = "{}", .waitForFile = gate});

    NeedsSetupViewResolver resolver;
    resolver.resolve(QStringLiteral("a"), QStringLiteral("drive"));
    // A's rclone has to be running before B takes over. Otherwise there would be no read to
    // cancel, and the first recorded call might not be A's.
    ASSERT_TRUE(spinUntil([&] { return fake.calls().size() == 1; }));

    // B asks with the same arguments as A, so the held reply must go first or B could end up
    // waiting on the gate too.
    fake.clearReplies();
    fake.addReply({"config", "dump"}, {.standardOutput = R"({"b": {"type": "sftp"}})"});
    resolver.resolve(QStringLiteral("b"), QStringLiteral("sftp"));
    ASSERT_TRUE(spinUntil([&] { return resolver.state() != OR::pending(); }));
    EXPECT_EQ(resolver.state(), OR::native(NativeCredentialOnboardingKind::sftp()));

    // The spy starts after B has settled, so a signal counted from here on could not be B's own
    // change from pending to sftp.
    QSignalSpy changed(&resolver, &NeedsSetupViewResolver::stateChanged);
    // A's read was cancelled: its rclone ends without being released.
    const qint64 pidA = fake.calls().first().pid;
    ASSERT_TRUE(spinUntil([&] { return !processExists(pidA); }));
    // Opening the gate only now keeps the two proofs apart: the process ended without it, and a
    // late result still has its chance to land before the final checks.
    fake.release(gate);
    drainEvents();
    EXPECT_EQ(resolver.state(), OR::native(NativeCredentialOnboardingKind::sftp()));
    EXPECT_EQ(resolver.remoteID(), QStringLiteral("b"));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(NeedsSetupResolve, GoingAwayEndsTheRunningRead)
{
    ScopedEnv env;
    preferSystemPython(env);
    FakeRclone fake(sandbox.path(QStringLiteral("fake")));
    // This gate file is not created by the test, so the process cannot finish by itself and has to
    // be ended with the resolver.
    fake.addReply({"config", "dump"}, {.standardOutput = "{}", .waitForFile = sandbox.path(QStringLiteral("never"))});
    auto resolver = std::make_unique<NeedsSetupViewResolver>();
    resolver->resolve(QStringLiteral("a"), QStringLiteral("sftp"));
    ASSERT_TRUE(spinUntil([&] { return fake.calls().size() == 1; }));
    resolver.reset();
    // The pid comes from the fake's own record, which is still there after the resolver has been
    // destroyed.
    const qint64 pid = fake.calls().first().pid;
    EXPECT_TRUE(spinUntil([&] { return !processExists(pid); }));
    drainEvents();
}
