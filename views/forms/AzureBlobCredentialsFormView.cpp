/*
 * Collects an account name, a key and a container in one section and hands their texts to
 * RcloneAdapter when the configuration starts. The constructor creates the three fields, and the
 * prefill and save steps use those pointers afterwards. The container is filled from the scan
 * settings and the account from the configuration entry.
 */
#include "forms/AzureBlobCredentialsFormView.h"

#include "forms/CredentialFormSection.h"
#include "rclone/ObjectStorageScanPrefix.h"
#include "rclone/RcloneAdapter.h"

#include <QLineEdit>

namespace mt {

AzureBlobCredentialsFormView::AzureBlobCredentialsFormView(QString remoteName,
                                                           NativeCredentialFormPresentation presentation,
                                                           ScannerViewModelInterface *vm, QWidget *parent)
    : NativeCredentialForm(std::move(remoteName), presentation, vm, parent)
{
    auto *section = new CredentialFormSection;
    m_account = addTextField(section, QStringLiteral("Storage account name"));
    m_storageKey = addSecureField(section, QStringLiteral("Account key"));
    m_container = addTextField(section, QStringLiteral("Container name (scan root)"));
    // The parameter of the same name was moved from above, so the name is read back through the
    // base class.
    section->addCodeCaption(QStringLiteral("Scans use "), this->remoteName() + QStringLiteral(":container"),
                            QStringLiteral(" as the listing root."));
    addSection(section);
}

QCoro::Task<void> AzureBlobCredentialsFormView::startConfiguration()
{
    // The texts are taken when the task is made; typing after that does not change them.
    return RcloneAdapter::applyAzureBlobAccountKeyConfiguration(remoteName(), m_account->text(),
                                                                m_storageKey->text(), m_container->text());
}

void AzureBlobCredentialsFormView::prefillStoredScanRoot()
{
    m_container->setText(ObjectStorageScanPrefix::storedAzureContainer(remoteName()));
}

void AzureBlobCredentialsFormView::prefillFromDump(const QJsonObject &entry)
{
    prefillText(m_account, entry, "account");
}

} // namespace mt
