#include "forms/NativeCredentialFormFactory.h"

#include "kit/StandInView.h"

namespace mt {

namespace {

QString serviceTitle(const NativeCredentialOnboardingKind &kind)
{
    switch (kind.kind()) {
    case NativeCredentialOnboardingKind::Kind::S3:
        return kind.s3Variant() == S3CatalogVariant::CloudflareR2 ? QStringLiteral("Cloudflare R2")
                                                                   : QStringLiteral("Amazon S3");
    case NativeCredentialOnboardingKind::Kind::Gcs: return QStringLiteral("Google Cloud Storage");
    case NativeCredentialOnboardingKind::Kind::AzureBlob: return QStringLiteral("Azure Blob Storage");
    case NativeCredentialOnboardingKind::Kind::Ftp: return QStringLiteral("FTP");
    case NativeCredentialOnboardingKind::Kind::Sftp: return QStringLiteral("SFTP");
    }
    return {};
}

} // namespace

// Until the six forms exist: the kit's labelled stand-in, naming the form and
// its remote.
QWidget *createNativeCredentialForm(const NativeCredentialOnboardingKind &kind,
                                    NativeCredentialFormPresentation presentation, const QString &remoteName,
                                    ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent)
{
    (void)presentation;
    (void)vm;
    (void)services;
    auto *form = new StandInView(QStringLiteral("NativeCredentialOnboardingContent"),
                                 serviceTitle(kind) + QStringLiteral(" credentials for \u201c") + remoteName
                                     + QStringLiteral("\u201d"),
                                 parent);
    form->setMinimumWidth(360);
    form->setMaximumWidth(520);
    return form;
}

} // namespace mt
