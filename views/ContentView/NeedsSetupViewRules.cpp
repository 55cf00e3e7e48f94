/*
 * Decides what the pane shows and holds no state of its own. An account's resolve comes from
 * resolveFor, and content and attachesWebConfigSheet read it to pick the panel and allow the
 * sheet. For the browser panel, BrowserInputs::from copies the view model's properties once, and
 * the caption, button and spinner functions work on that copy.
 */
#include "ContentView/NeedsSetupViewRules.h"

#include "rclone/CloudServiceCatalog.h"
#include "viewmodel/ScannerViewModelInterface.h"

namespace mt::NeedsSetupViewRules {

// The catalogue's answer wins; a remote for which it names no kind falls through to the browser
// sign-in.
OnboardingResolve resolveFor(const QString &remoteID, const QString &rcloneType, const RcloneConfigDump &dump)
{
    if (const auto kind = CloudServiceCatalog::nativeOnboardingKindForRemote(remoteID, rcloneType, dump))
        return OnboardingResolve::native(*kind);
    return OnboardingResolve::legacyOAuth();
}

Content content(const OnboardingResolve &resolve)
{
    switch (resolve.way()) {
    case OnboardingResolve::Way::Native: return Content::NativeForm;
    case OnboardingResolve::Way::Pending: return Content::Loading;
    case OnboardingResolve::Way::LegacyOAuth: return Content::BrowserSignIn;
    }
    // A way added without its own case would end here and leave the pane on the spinner.
    return Content::Loading;
}

// The pane combines this with the view model's flag. A flag raised while the resolve is pending
// therefore takes effect once a panel is chosen.
bool attachesWebConfigSheet(const OnboardingResolve &resolve)
{
    return resolve.way() != OnboardingResolve::Way::Pending;
}

QString nativeCaption(const NativeCredentialOnboardingKind &kind)
{
    switch (kind.kind()) {
    case NativeCredentialOnboardingKind::Kind::S3:
        // Only R2 has its own wording; the other S3 variants share the AWS text below.
        if (kind.s3Variant() == S3CatalogVariant::CloudflareR2)
            return QStringLiteral("Cloudflare R2 uses S3-compatible API credentials. Enter your account ID, an R2 API "
                                  "token (Access Key ID and Secret), and bucket\u2014the form below is tailored for R2, "
                                  "not generic S3.");
        return QStringLiteral("Enter your AWS region, access keys, and the bucket to scan. Keys are stored in your "
                              "local rclone config.");
    case NativeCredentialOnboardingKind::Kind::Gcs:
        return QStringLiteral("Google Cloud Storage uses a service account key and a bucket name\u2014not a browser "
                              "sign-in. Enter the JSON key (file or paste), optional project number, then save.");
    case NativeCredentialOnboardingKind::Kind::AzureBlob:
        return QStringLiteral("Enter your storage account name, account key, and container to use as the scan root.");
    case NativeCredentialOnboardingKind::Kind::Ftp:
        return QStringLiteral("Enter the FTP host, credentials, and optional port. Anonymous login is supported if the "
                              "server allows it (leave password empty when appropriate).");
    case NativeCredentialOnboardingKind::Kind::Sftp:
        return QStringLiteral("Enter host, user, and either a password or an SSH private key file.");
    }
    // A kind without a case gets an empty caption.
    return {};
}

BrowserInputs BrowserInputs::from(const ScannerViewModelInterface &vm)
{
    BrowserInputs in;
    in.guidedConnectRunning = vm.isGuidedConnectRunning();
    in.showWebConfigSheet = vm.showWebConfigSheet();
    in.mainFlowSignInURL = vm.mainFlowSignInURL();
    in.webConfigURL = vm.webConfigURL();
    return in;
}

QString browserTitle(const QString &displayName)
{
    // A straight apostrophe, unlike the typographic ones elsewhere.
    return displayName + QStringLiteral(" isn't connected");
}

QString browserCaption(const BrowserInputs &in)
{
    // The order sets the priority: with a connect running and the sheet up, the text is the one
    // about starting the sign-in.
    if (in.guidedConnectRunning)
        return QStringLiteral("Starting sign-in\u2026 your browser should open when the link is ready.");
    if (in.showWebConfigSheet)
        return QStringLiteral("Use the in-app panel below, or close it and continue from the browser.");
    return QStringLiteral("Connect this account through your browser. Click the button below to start; choosing other "
                          "accounts in the sidebar does not open sign-in.");
}

BrowserButtons browserButtons(const BrowserInputs &in)
{
    BrowserButtons buttons;
    // The fields default to false, so returning here hides all four buttons.
    if (in.guidedConnectRunning || in.showWebConfigSheet)
        return buttons;
    buttons.signIn = true;
    buttons.openSignInAgain = in.mainFlowSignInURL.has_value();
    buttons.openFullConfig = true;
    // Either address is enough. With only a configuration address, sign-in, the full website and
    // Done show, while "Open sign-in page again" stays hidden.
    buttons.doneStartScanning = in.mainFlowSignInURL.has_value() || in.webConfigURL.has_value();
    return buttons;
}

// The same flag empties browserButtons, so the spinner and the buttons are not shown together.
bool showsConnectSpinner(const BrowserInputs &in)
{
    return in.guidedConnectRunning;
}

} // namespace mt::NeedsSetupViewRules
