// What the needs-setup pane shows, as plain functions: how an account is set
// up (its resolve: a native credential form, or the browser sign-in), and for
// the browser sign-in panel its title, caption and buttons from the view
// model's connect properties.
//
//   auto resolve = mt::NeedsSetupViewRules::resolveFor(remoteID, type, dump);   // native(sftp)
//   const auto in = mt::NeedsSetupViewRules::BrowserInputs::from(*vm);
//   label->setText(mt::NeedsSetupViewRules::browserCaption(in));
//   if (mt::NeedsSetupViewRules::browserButtons(in).doneStartScanning) ...
#pragma once

#include "rclone/NativeCredentialOnboardingKind.h"
#include "rclone/RcloneConfig.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace mt {

class ScannerViewModelInterface;

namespace NeedsSetupViewRules {

// How the account is set up; `pending` until its configuration has been read.
class OnboardingResolve {
public:
    enum class Way { Native, Pending, LegacyOAuth };

    static OnboardingResolve native(NativeCredentialOnboardingKind kind) { return {Way::Native, kind}; }
    static OnboardingResolve pending() { return {Way::Pending, std::nullopt}; }
    static OnboardingResolve legacyOAuth() { return {Way::LegacyOAuth, std::nullopt}; }

    Way way() const { return m_way; }
    // Set exactly for `native`.
    const std::optional<NativeCredentialOnboardingKind> &kind() const { return m_kind; }

    bool operator==(const OnboardingResolve &) const = default;

private:
    OnboardingResolve(Way way, std::optional<NativeCredentialOnboardingKind> kind) : m_way(way), m_kind(kind) {}
    Way m_way;
    std::optional<NativeCredentialOnboardingKind> m_kind;
};

// The form of the remote's kind, else the browser sign-in (a dump that could
// not be read is empty, so the type alone decides).
OnboardingResolve resolveFor(const QString &remoteID, const QString &rcloneType, const RcloneConfigDump &dump);

enum class Content {
    Loading,        // "Loading…" while the resolve runs; no sheet attached
    NativeForm,     // the credential form panel
    BrowserSignIn,  // the browser sign-in panel
};
Content content(const OnboardingResolve &resolve);
// The web configuration sheet hangs on both panels, not on the spinner.
bool attachesWebConfigSheet(const OnboardingResolve &resolve);

// The pane's own caption of a native kind (worded apart from the add-account sheet's).
QString nativeCaption(const NativeCredentialOnboardingKind &kind);

// The view model's properties the browser sign-in panel reads.
struct BrowserInputs {
    bool guidedConnectRunning = false;           // isGuidedConnectRunning
    bool showWebConfigSheet = false;             // showWebConfigSheet
    std::optional<QUrl> mainFlowSignInURL;       // mainFlowSignInURL
    std::optional<QUrl> webConfigURL;            // webConfigURL

    static BrowserInputs from(const ScannerViewModelInterface &vm);
};

// "<display name> isn't connected".
QString browserTitle(const QString &displayName);
// 1. a guided connect runs; 2. the in-app sheet is up; 3. the invitation.
QString browserCaption(const BrowserInputs &in);

struct BrowserButtons {
    bool signIn = false;             // "Sign in in browser…"
    bool openSignInAgain = false;    // "Open sign-in page again"
    bool openFullConfig = false;     // "Open full configuration website…"
    bool doneStartScanning = false;  // "Done — start scanning"
    bool operator==(const BrowserButtons &) const = default;
};
// No button while a connect runs or the sheet is up; otherwise sign-in and the
// full website, "Open sign-in page again" with a sign-in address, and Done with
// a sign-in or configuration address.
BrowserButtons browserButtons(const BrowserInputs &in);
// The large spinner below the middle, while a guided connect runs.
bool showsConnectSpinner(const BrowserInputs &in);

} // namespace NeedsSetupViewRules
} // namespace mt
