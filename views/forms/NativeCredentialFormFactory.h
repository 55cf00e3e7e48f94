// The one place where the add-account sheet and the needs-setup pane get the
// native credential form of a remote: Amazon S3, Cloudflare R2, Google Cloud
// Storage, Azure Blob Storage, FTP or SFTP, chosen by kind.
//
//   QWidget *form = mt::createNativeCredentialForm(kind, mt::NativeCredentialFormPresentation::NeedsSetup,
//                                                  provider->remoteID(), vm, services, this);
//   layout->addWidget(form);
//
// The host keeps the returned widget for as long as kind and remote name stay
// the same (what the user typed lives in it), and deletes it later (never
// synchronously) when they change. The form saves through the rclone bridge
// and then hands control back to the view model itself.
#pragma once

#include "rclone/NativeCredentialOnboardingKind.h"

#include <QString>

class QWidget;

namespace mt {

class PlatformServices;
class ScannerViewModelInterface;

QWidget *createNativeCredentialForm(const NativeCredentialOnboardingKind &kind,
                                    NativeCredentialFormPresentation presentation, const QString &remoteName,
                                    ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent);

} // namespace mt
