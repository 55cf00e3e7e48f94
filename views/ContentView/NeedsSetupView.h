// The pane of an account that rclone cannot use yet. It first decides, once
// per remote, how the account is set up (NeedsSetupViewResolver): while that
// runs it shows "Loading…"; then either the native credential form panel
// (Amazon S3, Cloudflare R2, Google Cloud Storage, Azure Blob, FTP, SFTP) or
// the browser sign-in panel, whose caption and buttons follow the view
// model's connect properties. Both panels carry the web configuration sheet,
// presented while vm->showWebConfigSheet().
//
//   auto *pane = new mt::NeedsSetupView(provider, vm, services, detail);
//   pane->setProvider(other);   // the same pane for another account: resolves again
//
// A form keeps its identity while kind and remote stay the same; another
// remote gets a fresh one. Panels that go away are deleted later, never inside
// the change that drops them. Main thread only.
#pragma once

#include "ContentView/NeedsSetupViewRules.h"
#include "viewmodel/PaneState.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace mt {

class BranchSlot;
class FlagBoundDialog;
class NeedsSetupViewResolver;
class PlatformServices;
class ScannerViewModelInterface;

class NeedsSetupView : public QWidget {
    Q_OBJECT

public:
    NeedsSetupView(ProviderPtr provider, ScannerViewModelInterface *vm, PlatformServices *services,
                   QWidget *parent = nullptr);

    // The account shown. Another remote ID starts the resolve over.
    void setProvider(ProviderPtr provider);
    const ProviderPtr &provider() const { return m_provider; }

    // For tests and the window's checks.
    NeedsSetupViewRules::Content shownContent() const { return m_shown; }
    QWidget *contentView() const;
    const NeedsSetupViewResolver *resolver() const { return m_resolver; }
    const FlagBoundDialog *webConfigSheet() const { return m_webConfigSheet; }

private:
    void sync();
    void syncBrowserPanel();
    QWidget *makeLoading(QWidget *parent);
    QWidget *makeNativePanel(QWidget *parent, const NativeCredentialOnboardingKind &kind);
    QWidget *makeBrowserPanel(QWidget *parent);

    ProviderPtr m_provider;
    ScannerViewModelInterface *m_vm;
    PlatformServices *m_services;
    NeedsSetupViewResolver *m_resolver = nullptr;
    BranchSlot *m_content = nullptr;
    FlagBoundDialog *m_webConfigSheet = nullptr;
    NeedsSetupViewRules::Content m_shown = NeedsSetupViewRules::Content::Loading;
    // Parts of the shown panel that follow the view model (null when another shows).
    QPointer<QLabel> m_title;
    QPointer<QLabel> m_caption;
    QPointer<QPushButton> m_signIn;
    QPointer<QPushButton> m_openSignInAgain;
    QPointer<QPushButton> m_openFullConfig;
    QPointer<QPushButton> m_doneStartScanning;
    QPointer<QWidget> m_connectSpinner;
};

} // namespace mt
