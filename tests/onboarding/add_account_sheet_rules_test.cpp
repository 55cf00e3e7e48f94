// The add-account sheet's rules as tables: content, subtitle, header buttons
// and the error box, for every combination the view model can publish.
#include "ContentView/AddAccountSheetRules.h"

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::AddAccountSheetRules;

namespace {

const auto kSftp = NativeCredentialOnboardingKind::sftp();
// Rows switch these addresses on or off; no expectation in this file looks at their text, just at
// what follows from one being set.
const QUrl kPage(QStringLiteral("http://127.0.0.1:5572/?login_token=dTE6cDE%3D"));
const QUrl kSignIn(QStringLiteral("http://127.0.0.1:53682/auth?state=x"));

// A compact way to write one row of the view model's add-account properties.
struct Row {
    bool guided = false;
    bool name = false;     // a pending remote name
    bool native = false;   // a pending native kind (sftp)
    bool web = false;      // addAccountWebURL
    bool error = false;
    bool signIn = false;   // addAccountSignInURL
    bool retry = false;    // canRetryAddAccountOAuth

    // Starts from default Inputs and fills an optional field when its flag is set, so a cleared
    // flag leaves that field at its default; the two plain flags are copied as they are. For
    // example {.name = true, .web = true} gives the remote name "sftp" and the page address, with
    // no kind, error or sign-in address.
    Inputs inputs() const
    {
        Inputs in;
        in.guidedRunning = guided;
        if (name)
            in.pendingRemoteName = QStringLiteral("sftp");
        if (native)
            in.pendingNativeKind = kSftp;
        if (web)
            in.webURL = kPage;
        // The ErrorBox test compares the box's message with this exact text, so the two must
        // change together.
        if (error)
            in.error = QStringLiteral("Enter host and username.");
        if (signIn)
            in.signInURL = kSignIn;
        in.canRetryOAuth = retry;
        return in;
    }
};

// Turns the content into a word so that a failed EXPECT_STREQ prints "gate" or "form" and not a
// number. A new Content value needs its own case here: two different values without one would both
// become "?" and compare equal.
const char *name(Content c)
{
    switch (c) {
    case Content::Spinner: return "spinner";
    case Content::NativeForm: return "form";
    case Content::Gate: return "gate";
    case Content::Catalogue: return "catalogue";
    }
    return "?";
}

} // namespace

// The rows pin an order of precedence. A name and a kind together give the form; a running set-up
// gives the spinner as long as no kind is pending; a page address then gives the gate; what is
// left is the catalogue. Take guided with native but no name: the missing name rules out the form,
// the kind rules out the spinner, and without a page the result is the catalogue.
TEST(AddAccountSheetRules, ContentTakesTheFirstRuleThatHolds)
{
    struct Case {
        Row row;
        Content expected;
    };
    const Case cases[] = {
        {{}, Content::Catalogue},
        {{.guided = true}, Content::Spinner},
        {{.guided = true, .web = true}, Content::Spinner},
        {{.guided = true, .error = true}, Content::Spinner},   // the error box sits under the spinner
        // a running guided set-up does not hide a pending native form
        {{.guided = true, .name = true, .native = true}, Content::NativeForm},
        {{.name = true, .native = true}, Content::NativeForm},
        {{.name = true, .native = true, .web = true}, Content::NativeForm},
        // a kind without a name falls through to the gate or the list
        {{.native = true}, Content::Catalogue},
        {{.native = true, .web = true}, Content::Gate},
        {{.guided = true, .native = true}, Content::Catalogue},
        {{.name = true}, Content::Catalogue},
        {{.name = true, .web = true}, Content::Gate},
        {{.web = true}, Content::Gate},
    };
    for (const Case &c : cases) {
        const Inputs in = c.row.inputs();
        EXPECT_STREQ(name(content(in)), name(c.expected))
            << "guided " << c.row.guided << " name " << c.row.name << " native " << c.row.native << " web "
            << c.row.web;
    }
}

// A pending kind decides the subtitle first, then the page address, and otherwise the text asks
// for a provider. A running set-up alone does not change it. The last row sets both a kind and a
// page and still expects the SFTP caption, although that page adds a Done button to the header.
TEST(AddAccountSheetRules, SubtitleFollowsThePendingKindThenThePage)
{
    const QString browser = QStringLiteral(
        "Finish setup in your browser (recommended). When the new account appears in the sidebar list, click Done.");
    const QString choose = QStringLiteral(
        "Choose a provider. Most services open your browser to sign in. Amazon S3, Cloudflare R2, Google Cloud "
        "Storage, Azure Blob, FTP, and SFTP use the native form below.");
    const QString sftp = QStringLiteral("Enter SFTP host and user, then a password or SSH private key file.");
    EXPECT_EQ(subtitle(Row{}.inputs()), choose);
    EXPECT_EQ(subtitle(Row{.guided = true}.inputs()), choose);
    EXPECT_EQ(subtitle(Row{.web = true}.inputs()), browser);
    EXPECT_EQ(subtitle(Row{.native = true}.inputs()), sftp);   // caption even without a name
    EXPECT_EQ(subtitle(Row{.name = true, .native = true, .web = true}.inputs()), sftp);
}

// Calls nativeCaption directly, without going through a Row. S3 appears twice because its caption
// depends on the catalogue variant as well as on the kind: standard AWS asks for a region, R2 for
// an account ID.
TEST(AddAccountSheetRules, EveryKindHasTheSheetsOwnCaption)
{
    struct Case {
        NativeCredentialOnboardingKind kind;
        const char *caption;
    };
    const Case cases[] = {
        {NativeCredentialOnboardingKind::s3(S3CatalogVariant::StandardAws),
         "Enter your AWS region, access keys, and bucket. Credentials are saved to your local rclone configuration."},
        {NativeCredentialOnboardingKind::s3(S3CatalogVariant::CloudflareR2),
         "Use the Cloudflare R2 form: account ID, R2 token keys, and bucket. The app sets the R2 S3 endpoint in rclone "
         "for you."},
        {NativeCredentialOnboardingKind::gcs(),
         "Enter your GCS bucket and service account JSON key below, then save. Google Cloud Storage does not use "
         "browser OAuth here."},
        {NativeCredentialOnboardingKind::azureBlob(),
         "Enter your Azure storage account name, account key, and container to scan."},
        {NativeCredentialOnboardingKind::ftp(), "Enter FTP host, username, and optional password or port."},
        {NativeCredentialOnboardingKind::sftp(), "Enter SFTP host and user, then a password or SSH private key file."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nativeCaption(c.kind), QString::fromUtf8(c.caption));
}

// The lists are compared whole, so the order of the buttons counts too, with Cancel before Done.
// Done appears in the rows that have a page address; Cancel appears with a page or a kind, even a
// kind without a name; Close stands alone when there is neither. The last row shows that a
// possible retry leaves the header as it is.
TEST(AddAccountSheetRules, HeaderButtons)
{
    const HeaderButton cancel{HeaderAction::Cancel, QStringLiteral("Cancel"), false};
    const HeaderButton done{HeaderAction::Done, QStringLiteral("Done"), true};
    const HeaderButton close{HeaderAction::Close, QStringLiteral("Close"), false};
    struct Case {
        Row row;
        QList<HeaderButton> expected;
    };
    const Case cases[] = {
        {{}, {close}},
        {{.guided = true}, {close}},   // while the sign-in starts
        {{.web = true}, {cancel, done}},
        {{.native = true}, {cancel}},
        {{.name = true, .native = true}, {cancel}},
        {{.name = true, .native = true, .web = true}, {cancel, done}},
        {{.name = true, .retry = true}, {close}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(headerButtons(c.row.inputs()), c.expected) << "native " << c.row.native << " web " << c.row.web;
}

TEST(AddAccountSheetRules, ErrorBox)
{
    // Without an error there is no box at all, even when both of its buttons would have something
    // to do.
    EXPECT_EQ(errorBox(Row{.signIn = true, .retry = true}.inputs()), std::nullopt);

    const QString signingIn = QStringLiteral("Couldn\u2019t finish signing in");
    const QString saving = QStringLiteral("Couldn\u2019t save credentials");
    struct Case {
        Row row;
        QString title;
        bool openAgain;
        bool tryAgain;
        bool tryAgainEnabled;
    };
    // Each column follows its own input: a pending kind selects the title, the sign-in address
    // shows "open again", and a possible retry shows "try again" unless a kind is pending. The
    // last column is true whenever no guided set-up runs and is checked even where the button is
    // hidden, which is why rows without a retry still expect true.
    const Case cases[] = {
        {{.error = true}, signingIn, false, false, true},
        {{.error = true, .signIn = true}, signingIn, true, false, true},
        {{.name = true, .error = true, .retry = true}, signingIn, false, true, true},
        {{.name = true, .error = true, .signIn = true, .retry = true}, signingIn, true, true, true},
        // visible but disabled while a sign-in starts
        {{.guided = true, .name = true, .error = true, .retry = true}, signingIn, false, true, false},
        // a pending native form: its title, and never "Try signing in again"
        {{.name = true, .native = true, .error = true, .retry = true}, saving, false, false, true},
        {{.native = true, .error = true, .signIn = true}, saving, true, false, true},
    };
    for (const Case &c : cases) {
        const auto box = errorBox(c.row.inputs());
        // A missing box ends the test here, before the lines below read through the optional.
        ASSERT_TRUE(box);
        EXPECT_EQ(box->title, c.title);
        EXPECT_EQ(box->message, QStringLiteral("Enter host and username."));
        EXPECT_EQ(box->showsOpenSignInAgain, c.openAgain);
        EXPECT_EQ(box->showsTryAgain, c.tryAgain);
        EXPECT_EQ(box->tryAgainEnabled, c.tryAgainEnabled);
    }
}
