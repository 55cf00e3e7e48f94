/*
 * Decides what the add-account sheet shows from a copy of the view model's state. Inputs::from()
 * takes that copy, and the rules read only their argument and change nothing, so they may be
 * called in any order. Each returns at the first case that holds, and the precedence differs
 * between them: a page address outranks a native kind for the header buttons, but yields to it for
 * the subtitle.
 */
#include "ContentView/AddAccountSheetRules.h"

#include "viewmodel/ScannerViewModelInterface.h"

namespace mt::AddAccountSheetRules {

// A snapshot: later changes in the view model do not reach it, so a fresh one is needed for each
// redraw.
Inputs Inputs::from(const ScannerViewModelInterface &vm)
{
    Inputs in;
    in.guidedRunning = vm.addAccountGuidedRunning();
    in.pendingRemoteName = vm.addAccountPendingRemoteName();
    in.pendingNativeKind = vm.addAccountPendingNativeKind();
    in.webURL = vm.addAccountWebURL();
    in.error = vm.addAccountError();
    in.signInURL = vm.addAccountSignInURL();
    in.canRetryOAuth = vm.canRetryAddAccountOAuth();
    return in;
}

Content content(const Inputs &in)
{
    // Comes first, so a guided run shows the spinner even when a page address is already known. A
    // pending native kind rules it out.
    if (in.guidedRunning && !in.pendingUsesNativeForm())
        return Content::Spinner;
    // A kind without a name does not qualify and falls through to the gate or the list.
    if (in.pendingUsesNativeForm() && in.pendingRemoteName && in.pendingNativeKind)
        return Content::NativeForm;
    if (in.webURL)
        return Content::Gate;
    return Content::Catalogue;
}

QString nativeCaption(const NativeCredentialOnboardingKind &kind)
{
    switch (kind.kind()) {
    case NativeCredentialOnboardingKind::Kind::S3:
        // R2 shares the S3 kind and is told apart by its variant; every other variant gets the AWS
        // wording.
        if (kind.s3Variant() == S3CatalogVariant::CloudflareR2)
            return QStringLiteral("Use the Cloudflare R2 form: account ID, R2 token keys, and bucket. The app sets the "
                                  "R2 S3 endpoint in rclone for you.");
        return QStringLiteral("Enter your AWS region, access keys, and bucket. Credentials are saved to your local "
                              "rclone configuration.");
    case NativeCredentialOnboardingKind::Kind::Gcs:
        return QStringLiteral("Enter your GCS bucket and service account JSON key below, then save. Google Cloud "
                              "Storage does not use browser OAuth here.");
    case NativeCredentialOnboardingKind::Kind::AzureBlob:
        return QStringLiteral("Enter your Azure storage account name, account key, and container to scan.");
    case NativeCredentialOnboardingKind::Kind::Ftp:
        return QStringLiteral("Enter FTP host, username, and optional password or port.");
    case NativeCredentialOnboardingKind::Kind::Sftp:
        return QStringLiteral("Enter SFTP host and user, then a password or SSH private key file.");
    }
    // Reached only by a value outside the cases above; the subtitle is then empty.
    return {};
}

QString subtitle(const Inputs &in)
{
    if (in.pendingNativeKind)
        return nativeCaption(*in.pendingNativeKind);
    if (in.webURL)
        return QStringLiteral("Finish setup in your browser (recommended). When the new account appears in the sidebar "
                              "list, click Done.");
    return QStringLiteral("Choose a provider. Most services open your browser to sign in. Amazon S3, Cloudflare R2, "
                          "Google Cloud Storage, Azure Blob, FTP, and SFTP use the native form below.");
}

QList<HeaderButton> headerButtons(const Inputs &in)
{
    const HeaderButton cancel{HeaderAction::Cancel, QStringLiteral("Cancel"), false};
    // Tested before the native kind: with both present the result is Cancel and Done, not Cancel
    // alone.
    if (in.webURL)
        return {cancel, {HeaderAction::Done, QStringLiteral("Done"), true}};
    if (in.pendingUsesNativeForm())
        return {cancel};
    return {{HeaderAction::Close, QStringLiteral("Close"), false}};
}

std::optional<ErrorBox> errorBox(const Inputs &in)
{
    if (!in.error)
        return std::nullopt;
    ErrorBox box;
    // A pending native kind means the failure concerned typed credentials, not a browser sign-in.
    box.title = in.pendingUsesNativeForm() ? QStringLiteral("Couldn\u2019t save credentials")
                                           : QStringLiteral("Couldn\u2019t finish signing in");
    box.message = *in.error;
    box.showsOpenSignInAgain = in.signInURL.has_value();
    box.showsTryAgain = in.canRetryOAuth && !in.pendingUsesNativeForm();
    // Separate from visibility: with a retry possible, no native kind and a guided run under way,
    // the button is shown but disabled.
    box.tryAgainEnabled = !in.guidedRunning;
    return box;
}

} // namespace mt::AddAccountSheetRules
