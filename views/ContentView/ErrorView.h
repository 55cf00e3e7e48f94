// The detail area of a failed load: a warning, a title naming what failed, the
// message, and, when the account can be reconnected, the buttons to do so.
// Follows the view model live: the title with the active account, the
// Reconnect button and the spinner with the running guided connect, "Open
// sign-in page again" with the sign-in address.
//
//   auto *view = new mt::ErrorView(vm, services, pane.info, parent);
//   view->setInfo(newPane.info);       // a new error of the same branch
//   auto shown = mt::ErrorView::rules({info, "local", false, true});
//   shown.title;                       // "Couldn’t scan this disk"
#pragma once

#include "ContentView/PaneStateFrame.h"
#include "errors/ScanErrorInfo.h"
#include "provider/CloudStorageProvider.h"

#include <optional>

class QLabel;
class QPushButton;

namespace mt {

class PlatformServices;
class ScannerViewModelInterface;
class Spinner;

class ErrorView : public PaneStateFrame {
    Q_OBJECT

public:
    struct Inputs {
        ScanErrorInfo info;
        // The active account's rclone type; nothing without an active account.
        std::optional<QString> activeRcloneType;
        bool isGuidedConnectRunning = false;
        bool hasSignInURL = false;
    };
    struct Shown {
        QString title;
        bool reconnect = false;         // "Reconnect account" present
        bool reconnectEnabled = false;
        bool openSignInAgain = false;   // "Open sign-in page again" present
        bool spinner = false;
    };
    static Shown rules(const Inputs &in);

    ErrorView(ScannerViewModelInterface *vm, PlatformServices *services, ScanErrorInfo info,
              QWidget *parent = nullptr);

    void setInfo(ScanErrorInfo info);

    QLabel *titleLabel() const { return title_; }
    QLabel *messageLabel() const { return message_; }
    QPushButton *reconnectButton() const { return reconnect_; }
    QPushButton *openSignInButton() const { return openSignIn_; }
    Spinner *spinner() const { return spinner_; }

private:
    void sync();
    void reconnectClicked();
    void openSignInClicked();

    ScannerViewModelInterface *vm_;
    PlatformServices *services_;
    ScanErrorInfo info_;
    // The account the buttons act on: the one active when the view last drew.
    std::shared_ptr<CloudStorageProvider> provider_;
    QLabel *title_;
    QLabel *message_;
    QPushButton *reconnect_;
    QPushButton *openSignIn_;
    Spinner *spinner_;
};

} // namespace mt
