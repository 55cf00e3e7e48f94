/*
 * Collects the region, key pair and bucket of an S3 remote and passes them to RcloneAdapter. The
 * base class drives it: the first show fills in the stored bucket, then the configuration's
 * values, and a save calls startConfiguration.
 */
#include "forms/S3AwsCredentialsFormView.h"

#include "forms/CredentialFormSection.h"
#include "rclone/ObjectStorageScanPrefix.h"
#include "rclone/RcloneAdapter.h"

#include <QLineEdit>

namespace mt {

S3AwsCredentialsFormView::S3AwsCredentialsFormView(QString remoteName, NativeCredentialFormPresentation presentation,
                                                   ScannerViewModelInterface *vm, QWidget *parent)
    : NativeCredentialForm(std::move(remoteName), presentation, vm, parent)
{
    auto *section = new CredentialFormSection;
    m_region = addTextField(section, QStringLiteral("AWS region (e.g. us-east-1)"));
    m_accessKeyId = addTextField(section, QStringLiteral("Access key ID"));
    m_secretAccessKey = addSecureField(section, QStringLiteral("Secret access key"));
    m_bucket = addTextField(section, QStringLiteral("Bucket name (scan root)"));
    // For a remote named "work" this reads "work:bucket". The this-> is needed: the constructor's
    // parameter hides the method and has been moved from.
    section->addCodeCaption(QStringLiteral("Scans list this bucket as "), this->remoteName() + QStringLiteral(":bucket"),
                            QStringLiteral("."));
    addSection(section);
}

// Not a coroutine itself, so the fields are read during the call, before the save can suspend.
QCoro::Task<void> S3AwsCredentialsFormView::startConfiguration()
{
    // As typed: the operation trims and checks them.
    return RcloneAdapter::applyS3AwsConfiguration(remoteName(), m_region->text(), m_accessKeyId->text(),
                                                  m_secretAccessKey->text(), m_bucket->text());
}

void S3AwsCredentialsFormView::prefillStoredScanRoot()
{
    // Needs no isEdited check, as it runs synchronously on the first show.
    m_bucket->setText(ObjectStorageScanPrefix::storedS3Bucket(remoteName()));
}

void S3AwsCredentialsFormView::prefillFromDump(const QJsonObject &entry)
{
    // The secret key is left out on purpose.
    prefillText(m_region, entry, "region");
    prefillText(m_accessKeyId, entry, "access_key_id");
}

} // namespace mt
