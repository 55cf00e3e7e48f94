/*
 * Wraps the one credential form that fits a remote's kind in a widget without margins. The
 * constructor gets the form from makeForm, puts it in the layout and takes over its width limit,
 * which sizeHint then reports to the host. Saving and prefill stay in the form.
 */
#include "forms/NativeCredentialOnboardingContent.h"

#include "forms/AzureBlobCredentialsFormView.h"
#include "forms/FTPCredentialsFormView.h"
#include "forms/GCSCredentialsFormView.h"
#include "forms/S3AwsCredentialsFormView.h"
#include "forms/S3R2CredentialsFormView.h"
#include "forms/SFTPCredentialsFormView.h"

#include <QVBoxLayout>

#include <algorithm>

namespace mt {

// makeForm can run in the initializer list because it is static and the QWidget base, which
// becomes the form's parent, is already constructed.
NativeCredentialOnboardingContent::NativeCredentialOnboardingContent(const NativeCredentialOnboardingKind &kind,
                                                                     const QString &remoteName,
                                                                     NativeCredentialFormPresentation presentation,
                                                                     ScannerViewModelInterface *vm,
                                                                     PlatformServices *services, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_form(makeForm(kind, remoteName, presentation, vm, services, this))
{
    setObjectName(QStringLiteral("NativeCredentialOnboardingContent"));
    // sizeHint reads this limit back: without it, maximumWidth() would be Qt's huge default and
    // the hint just as wide.
    setMaximumWidth(m_form->maximumWidth());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
}

QSize NativeCredentialOnboardingContent::sizeHint() const
{
    const QSize natural = QWidget::sizeHint();
    // With the base form's limit of 520, a natural width of 380 becomes 520; the height stays as
    // the layout computed it.
    return {std::max(natural.width(), maximumWidth()), natural.height()};
}

NativeCredentialForm *NativeCredentialOnboardingContent::makeForm(const NativeCredentialOnboardingKind &kind,
                                                                  const QString &remoteName,
                                                                  NativeCredentialFormPresentation presentation,
                                                                  ScannerViewModelInterface *vm,
                                                                  PlatformServices *services, QWidget *parent)
{
    // There is no default label, so a compiler that checks enum switches can report a kind added
    // without a case.
    switch (kind.kind()) {
    case NativeCredentialOnboardingKind::Kind::S3:
        // Only the R2 variant gets its own form; any other S3 variant falls through to the AWS
        // one.
        if (kind.s3Variant() == S3CatalogVariant::CloudflareR2)
            return new S3R2CredentialsFormView(remoteName, presentation, vm, services, parent);
        return new S3AwsCredentialsFormView(remoteName, presentation, vm, parent);
    case NativeCredentialOnboardingKind::Kind::Gcs:
        return new GCSCredentialsFormView(remoteName, presentation, vm, services, parent);
    case NativeCredentialOnboardingKind::Kind::AzureBlob:
        return new AzureBlobCredentialsFormView(remoteName, presentation, vm, parent);
    case NativeCredentialOnboardingKind::Kind::Ftp:
        return new FTPCredentialsFormView(remoteName, presentation, vm, parent);
    case NativeCredentialOnboardingKind::Kind::Sftp:
        return new SFTPCredentialsFormView(remoteName, presentation, vm, services, parent);
    }
    // Every kind is handled above; an impossible value gets the S3 form, like
    // an s3 remote whose provider cannot be read.
    return new S3AwsCredentialsFormView(remoteName, presentation, vm, parent);
}

} // namespace mt
