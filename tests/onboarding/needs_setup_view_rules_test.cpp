// The needs-setup pane's rules as tables: how each remote is set up, what the
// pane shows while that is decided, and the browser sign-in panel's caption
// and buttons.
#include "ContentView/NeedsSetupViewRules.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::NeedsSetupViewRules;

namespace {

// The block is stored under the given name, so a test can also file it under a remote other than
// the one it asks about. An empty block still makes an entry, which is different from passing an
// empty dump.
RcloneConfigDump dumpWith(const QString &remote, const QJsonObject &block)
{
    RcloneConfigDump dump;
    dump.insert(remote, block);
    return dump;
}

const QUrl kSignIn(QStringLiteral("http://127.0.0.1:53682/auth?state=x"));
const QUrl kPage(QStringLiteral("http://127.0.0.1:5572/?login_token=dTE6cDE%3D"));

} // namespace

TEST(NeedsSetupViewRules, ResolvesTheFormByTypeAndTheS3Provider)
{
    const auto r2 = OnboardingResolve::native(NativeCredentialOnboardingKind::s3(S3CatalogVariant::CloudflareR2));
    const auto aws = OnboardingResolve::native(NativeCredentialOnboardingKind::s3(S3CatalogVariant::StandardAws));
    struct Case {
        // Handed to resolveFor as an argument of its own. Most rows leave the type out of the
        // block, so the argument alone must be enough to choose the form.
        const char *type;
        QJsonObject block;   // the remote "acct" in the dump
        OnboardingResolve expected;
    };
    // The provider is trimmed but compared with its case: " \n Cloudflare\t" gives R2, while
    // "cloudflare" falls back to StandardAws, as does a missing provider. The type is matched with
    // its case as well, so "sftp" gets a native form and "SFTP" goes to the browser sign-in, like
    // the types that have no form.
    const Case cases[] = {
        {"s3", {{"type", "s3"}, {"provider", " \n Cloudflare\t"}}, r2},
        {"s3", {{"type", "s3"}, {"provider", "cloudflare"}}, aws},
        {"s3", {{"type", "s3"}, {"provider", "Minio"}}, aws},
        {"s3", {{"type", "s3"}}, aws},
        {"gcs", {}, OnboardingResolve::native(NativeCredentialOnboardingKind::gcs())},
        {"azureblob", {}, OnboardingResolve::native(NativeCredentialOnboardingKind::azureBlob())},
        {"ftp", {}, OnboardingResolve::native(NativeCredentialOnboardingKind::ftp())},
        {"sftp", {}, OnboardingResolve::native(NativeCredentialOnboardingKind::sftp())},
        {"SFTP", {}, OnboardingResolve::legacyOAuth()},
        {"drive", {}, OnboardingResolve::legacyOAuth()},
        {"dropbox", {}, OnboardingResolve::legacyOAuth()},
        {"onedrive", {}, OnboardingResolve::legacyOAuth()},
        {"box", {}, OnboardingResolve::legacyOAuth()},
        {"mega", {}, OnboardingResolve::legacyOAuth()},
        {"webdav", {}, OnboardingResolve::legacyOAuth()},
    };
    for (const Case &c : cases) {
        const QString type = QString::fromLatin1(c.type);
        EXPECT_EQ(resolveFor(QStringLiteral("acct"), type, dumpWith(QStringLiteral("acct"), c.block)), c.expected)
            << c.type;
    }
    // The provider of another remote does not count; an empty dump leaves the type to decide.
    EXPECT_EQ(resolveFor(QStringLiteral("acct"), QStringLiteral("s3"),
                         dumpWith(QStringLiteral("other"), {{"provider", "Cloudflare"}})),
              aws);
    EXPECT_EQ(resolveFor(QStringLiteral("acct"), QStringLiteral("s3"), {}), aws);
}

TEST(NeedsSetupViewRules, ContentAndSheetByResolve)
{
    EXPECT_EQ(content(OnboardingResolve::pending()), Content::Loading);
    EXPECT_EQ(content(OnboardingResolve::legacyOAuth()), Content::BrowserSignIn);
    EXPECT_EQ(content(OnboardingResolve::native(NativeCredentialOnboardingKind::ftp())), Content::NativeForm);
    // Both settled ways carry the sheet, the native form included, since its panel also leads to
    // the configuration website. While the resolve is pending a raised flag must show nothing.
    EXPECT_FALSE(attachesWebConfigSheet(OnboardingResolve::pending()));
    EXPECT_TRUE(attachesWebConfigSheet(OnboardingResolve::legacyOAuth()));
    EXPECT_TRUE(attachesWebConfigSheet(OnboardingResolve::native(NativeCredentialOnboardingKind::ftp())));
    // equality: kinds matter only for native
    EXPECT_NE(OnboardingResolve::native(NativeCredentialOnboardingKind::s3(S3CatalogVariant::StandardAws)),
              OnboardingResolve::native(NativeCredentialOnboardingKind::s3(S3CatalogVariant::CloudflareR2)));
    // Neither of these has a kind, so the way itself must take part in the comparison. The tests
    // that wait until the state differs from pending() depend on this.
    EXPECT_NE(OnboardingResolve::pending(), OnboardingResolve::legacyOAuth());
}

TEST(NeedsSetupViewRules, EveryKindHasThePanesOwnCaption)
{
    struct Case {
        NativeCredentialOnboardingKind kind;
        const char *caption;
    };
    // S3 has two rows because its caption depends on the variant and not just on the kind. A
    // caption shared by both would ask R2 users for an AWS region.
    const Case cases[] = {
        {NativeCredentialOnboardingKind::s3(S3CatalogVariant::StandardAws),
         "Enter your AWS region, access keys, and the bucket to scan. Keys are stored in your local rclone config."},
        {NativeCredentialOnboardingKind::s3(S3CatalogVariant::CloudflareR2),
         "Cloudflare R2 uses S3-compatible API credentials. Enter your account ID, an R2 API token (Access Key ID and "
         "Secret), and bucket\u2014the form below is tailored for R2, not generic S3."},
        {NativeCredentialOnboardingKind::gcs(),
         "Google Cloud Storage uses a service account key and a bucket name\u2014not a browser sign-in. Enter the JSON "
         "key (file or paste), optional project number, then save."},
        {NativeCredentialOnboardingKind::azureBlob(),
         "Enter your storage account name, account key, and container to use as the scan root."},
        {NativeCredentialOnboardingKind::ftp(),
         "Enter the FTP host, credentials, and optional port. Anonymous login is supported if the server allows it "
         "(leave password empty when appropriate)."},
        {NativeCredentialOnboardingKind::sftp(), "Enter host, user, and either a password or an SSH private key file."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nativeCaption(c.kind), QString::fromUtf8(c.caption));
}

// The title takes the account name without escaping it, so a label that shows it must be set to
// plain text or the markup in the name would be rendered.
TEST(NeedsSetupViewRules, BrowserPanelTitleCaptionAndButtons)
{
    // A straight apostrophe, and the name as it stands.
    EXPECT_EQ(browserTitle(QStringLiteral("Google Drive (work & <b>home</b>)")),
              QStringLiteral("Google Drive (work & <b>home</b>) isn't connected"));

    const QString starting = QStringLiteral("Starting sign-in\u2026 your browser should open when the link is ready.");
    const QString panel = QStringLiteral("Use the in-app panel below, or close it and continue from the browser.");
    const QString invite = QStringLiteral("Connect this account through your browser. Click the button below to "
                                          "start; choosing other accounts in the sidebar does not open sign-in.");
    struct Case {
        bool running;
        bool sheet;
        bool signIn;
        bool page;
        QString caption;
        // The four values stand for sign in, open the sign-in page again, open the full website,
        // and done, in that order.
        BrowserButtons buttons;
        bool spinner;
    };
    // A value-initialised BrowserButtons means that no button is shown.
    const BrowserButtons none{};
    // With no connect running and no sheet up, the first and third buttons are shown whatever the
    // addresses. The second needs the sign-in address, and the fourth needs either address: a page
    // address alone gives {true, false, true, true}. The last row shows that an open sheet hides
    // the buttons too, but without a spinner.
    const Case cases[] = {
        {false, false, false, false, invite, {true, false, true, false}, false},
        {false, false, true, false, invite, {true, true, true, true}, false},
        {false, false, false, true, invite, {true, false, true, true}, false},
        {false, false, true, true, invite, {true, true, true, true}, false},
        // a running connect hides every button and wins over the sheet for the caption
        {true, false, true, true, starting, none, true},
        {true, true, false, false, starting, none, true},
        {false, true, true, true, panel, none, false},
    };
    for (const Case &c : cases) {
        // A fresh object for each row leaves both addresses unset, so one set for an earlier row
        // cannot leak into the next.
        BrowserInputs in;
        in.guidedConnectRunning = c.running;
        in.showWebConfigSheet = c.sheet;
        // An absent address is expressed by not setting the field at all; an empty QUrl would be a
        // different input.
        if (c.signIn)
            in.mainFlowSignInURL = kSignIn;
        if (c.page)
            in.webConfigURL = kPage;
        EXPECT_EQ(browserCaption(in), c.caption) << c.running << c.sheet << c.signIn << c.page;
        EXPECT_EQ(browserButtons(in), c.buttons) << c.running << c.sheet << c.signIn << c.page;
        // The spinner follows the running flag alone: the sheet hides the buttons just as a
        // running connect does, yet must not start it.
        EXPECT_EQ(showsConnectSpinner(in), c.spinner);
    }
}
