#include "forms/NativeCredentialFormFactory.h"

#include "kit/Palette.h"
#include "kit/TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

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

// Until the six forms exist: a plain panel that names the form and its remote.
QWidget *createNativeCredentialForm(const NativeCredentialOnboardingKind &kind,
                                    NativeCredentialFormPresentation presentation, const QString &remoteName,
                                    ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent)
{
    (void)presentation;
    (void)vm;
    (void)services;
    auto *form = new QWidget(parent);
    form->setObjectName(QStringLiteral("nativeCredentialFormStandIn"));
    form->setMaximumWidth(520);
    auto *layout = new QVBoxLayout(form);
    auto *label = new QLabel(form);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(serviceTitle(kind) + QStringLiteral(" credentials for \u201c") + remoteName
                   + QStringLiteral("\u201d"));
    TextStyle::apply(label, TextStyle::Body);
    Palette::setForeground(label, Palette::Role::Secondary);
    layout->addWidget(label);
    return form;
}

} // namespace mt
