// The native credential form of an Amazon S3 remote: region, access key pair
// and the bucket the account is scanned from, written by
// RcloneAdapter::applyS3AwsConfiguration (which also sets the remote's
// provider to "AWS" and stores the bucket).
//
//   auto *form = new mt::S3AwsCredentialsFormView(remoteName, presentation, vm, parent);
//
// Prefill: the stored bucket at once, then "region" and "access_key_id" from
// the configuration; the secret access key never.
#pragma once

#include "forms/NativeCredentialForm.h"

namespace mt {

class S3AwsCredentialsFormView : public NativeCredentialForm {
    Q_OBJECT

public:
    S3AwsCredentialsFormView(QString remoteName, NativeCredentialFormPresentation presentation,
                             ScannerViewModelInterface *vm, QWidget *parent = nullptr);

protected:
    QCoro::Task<void> startConfiguration() override;
    void prefillStoredScanRoot() override;
    void prefillFromDump(const QJsonObject &entry) override;

private:
    QLineEdit *m_region;
    QLineEdit *m_accessKeyId;
    QLineEdit *m_secretAccessKey;
    QLineEdit *m_bucket;
};

} // namespace mt
