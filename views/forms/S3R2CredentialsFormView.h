// The native credential form of a Cloudflare R2 remote (an "s3" remote whose
// provider is Cloudflare): account ID, an R2 API token's key pair and the
// bucket to scan, under a header in the service's accent colour. The R2
// endpoint is built from the account ID by
// RcloneAdapter::applyS3CloudflareR2Configuration, never typed.
//
//   auto *form = new mt::S3R2CredentialsFormView(remoteName, presentation, vm, services, parent);
//
// Prefill: the stored bucket at once, then the account ID read back from the
// stored endpoint (CloudflareR2Onboarding::accountIdFromEndpoint) and
// "access_key_id"; the secret never.
#pragma once

#include "forms/NativeCredentialForm.h"

namespace mt {

class PlatformServices;

class S3R2CredentialsFormView : public NativeCredentialForm {
    Q_OBJECT

public:
    S3R2CredentialsFormView(QString remoteName, NativeCredentialFormPresentation presentation,
                            ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent = nullptr);

protected:
    QCoro::Task<void> startConfiguration() override;
    void prefillStoredScanRoot() override;
    void prefillFromDump(const QJsonObject &entry) override;

private:
    QWidget *makeHeader();

    PlatformServices *m_services;
    QLineEdit *m_accountId;
    QLineEdit *m_accessKeyId;
    QLineEdit *m_secretAccessKey;
    QLineEdit *m_bucket;
};

} // namespace mt
