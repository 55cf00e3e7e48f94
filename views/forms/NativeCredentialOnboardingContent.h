// The native credential form of a remote, as the add-account sheet and the
// needs-setup pane embed it: picks the form that fits the remote's kind
// (Amazon S3, Cloudflare R2, Google Cloud Storage, Azure Blob Storage, FTP,
// SFTP) and hands it the remote name and the place it is shown in.
//
//   auto *content = new mt::NativeCredentialOnboardingContent(
//       kind, pendingRemoteName, mt::NativeCredentialFormPresentation::AddAccountSheet, vm, services, this);
//   content->form()->startSave();
//
// The form is made once; the content and its form keep what the user typed
// for as long as the host keeps them. Main thread only.
#pragma once

#include "rclone/NativeCredentialOnboardingKind.h"

#include <QString>
#include <QWidget>

namespace mt {

class NativeCredentialForm;
class PlatformServices;
class ScannerViewModelInterface;

class NativeCredentialOnboardingContent : public QWidget {
    Q_OBJECT

public:
    NativeCredentialOnboardingContent(const NativeCredentialOnboardingKind &kind, const QString &remoteName,
                                      NativeCredentialFormPresentation presentation, ScannerViewModelInterface *vm,
                                      PlatformServices *services, QWidget *parent = nullptr);

    const NativeCredentialOnboardingKind &kind() const { return m_kind; }
    NativeCredentialForm *form() const { return m_form; }

    // As wide as a form may be: hosts that centre the content give it that
    // width when they have it.
    QSize sizeHint() const override;

    // The form of a kind, on its own.
    static NativeCredentialForm *makeForm(const NativeCredentialOnboardingKind &kind, const QString &remoteName,
                                          NativeCredentialFormPresentation presentation,
                                          ScannerViewModelInterface *vm, PlatformServices *services,
                                          QWidget *parent);

private:
    const NativeCredentialOnboardingKind m_kind;
    NativeCredentialForm *m_form;
};

} // namespace mt
