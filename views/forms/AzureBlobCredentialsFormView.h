// The native credential form of an Azure Blob Storage remote signed in with
// a storage account name and account key, and the container the account is
// scanned from, written by RcloneAdapter::applyAzureBlobAccountKeyConfiguration
// (which also stores the container).
//
//   auto *form = new mt::AzureBlobCredentialsFormView(remoteName, presentation, vm, parent);
//
// Prefill: the stored container at once, then "account" from the
// configuration; the key never.
#pragma once

#include "forms/NativeCredentialForm.h"

namespace mt {

class AzureBlobCredentialsFormView : public NativeCredentialForm {
    Q_OBJECT

public:
    AzureBlobCredentialsFormView(QString remoteName, NativeCredentialFormPresentation presentation,
                                 ScannerViewModelInterface *vm, QWidget *parent = nullptr);

protected:
    QCoro::Task<void> startConfiguration() override;
    void prefillStoredScanRoot() override;
    void prefillFromDump(const QJsonObject &entry) override;

private:
    QLineEdit *m_account;
    QLineEdit *m_storageKey;
    QLineEdit *m_container;
};

} // namespace mt
