// What the add-account sheet shows, as plain functions of the view model's
// add-account properties: which content, which subtitle, which header buttons
// and which error box. The sheet itself only draws what these return.
//
//   const auto in = mt::AddAccountSheetRules::Inputs::from(*vm);
//   switch (mt::AddAccountSheetRules::content(in)) { case Content::Spinner: ... }
//   for (auto button : mt::AddAccountSheetRules::headerButtons(in)) ...
//   if (auto box = mt::AddAccountSheetRules::errorBox(in)) showError(box->title, box->message);
//
// Each rule takes the first case that holds, in the order given below.
#pragma once

#include "rclone/NativeCredentialOnboardingKind.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace mt {

class ScannerViewModelInterface;

namespace AddAccountSheetRules {

// The view model's properties the sheet reads.
struct Inputs {
    bool guidedRunning = false;                                   // addAccountGuidedRunning
    std::optional<QString> pendingRemoteName;                     // addAccountPendingRemoteName
    std::optional<NativeCredentialOnboardingKind> pendingNativeKind;   // addAccountPendingNativeKind
    std::optional<QUrl> webURL;                                   // addAccountWebURL
    std::optional<QString> error;                                 // addAccountError
    std::optional<QUrl> signInURL;                                // addAccountSignInURL
    bool canRetryOAuth = false;                                   // canRetryAddAccountOAuth

    bool pendingUsesNativeForm() const { return pendingNativeKind.has_value(); }
    static Inputs from(const ScannerViewModelInterface &vm);
};

enum class Content {
    Spinner,     // a browser sign-in is starting
    NativeForm,  // the credential form of the pending kind, for the pending name
    Gate,        // rclone's configuration page, for webURL
    Catalogue,   // the list of services
};
// 1. guided running without a pending native form: spinner; 2. a native kind
// and a remote name pending: the form; 3. a page address: the gate; 4. the list.
Content content(const Inputs &in);

// The caption of a pending native kind (the sheet's own words for it).
QString nativeCaption(const NativeCredentialOnboardingKind &kind);
// 1. a native kind pending: its caption; 2. a page address: finish in the
// browser; 3. choose a provider.
QString subtitle(const Inputs &in);

enum class HeaderAction { Cancel, Done, Close };
struct HeaderButton {
    HeaderAction action;
    QString title;
    bool prominent;   // bordered prominent; otherwise the default style
    bool operator==(const HeaderButton &) const = default;
};
// Left to right. 1. a page address: Cancel, Done; 2. a native form pending:
// Cancel; 3. Close. Cancel and Close call cancelAddAccount, Done completeAddAccount.
QList<HeaderButton> headerButtons(const Inputs &in);

struct ErrorBox {
    QString title;
    QString message;             // the view model's text, unchanged
    bool showsOpenSignInAgain;   // while a sign-in address is known
    bool showsTryAgain;          // a retry is possible and no native form is pending
    bool tryAgainEnabled;        // not while a guided sign-in runs
    bool operator==(const ErrorBox &) const = default;
};
// Present exactly while the flow holds an error.
std::optional<ErrorBox> errorBox(const Inputs &in);

} // namespace AddAccountSheetRules
} // namespace mt
