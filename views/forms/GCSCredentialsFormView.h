// The native credential form of a Google Cloud Storage remote: the bucket to
// scan, an optional project number, and a service account key, either as a
// JSON key file chosen through the desktop's file chooser or pasted as text
// (one of the two). RcloneAdapter::applyGCSConfiguration writes the remote;
// after it succeeded the form stores the bucket as the account's scan root
// (GCSScanSettings).
//
//   auto *form = new mt::GCSCredentialsFormView(remoteName, presentation, vm, services, parent);
//   form->pickKeyFile();    // what "Choose JSON key file…" does
//
// The save button also waits for a bucket. Prefill: the stored bucket at
// once, then "project_number" and "service_account_file" from the
// configuration; a pasted key is never read back.
#pragma once

#include "forms/NativeCredentialForm.h"

class QPlainTextEdit;

namespace mt {

class CredentialKeyFileRow;
class PlatformServices;

class GCSCredentialsFormView : public NativeCredentialForm {
    Q_OBJECT

public:
    GCSCredentialsFormView(QString remoteName, NativeCredentialFormPresentation presentation,
                           ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent = nullptr);

    // Asks for the key file; a chosen file replaces a pasted key.
    void pickKeyFile();
    const QString &keyFilePath() const;

protected:
    QCoro::Task<void> startConfiguration() override;
    void prefillStoredScanRoot() override;
    void prefillFromDump(const QJsonObject &entry) override;
    bool inputsAllowSave() const override;

private:
    void setPastedJSON(const QString &text);

    PlatformServices *m_services;
    QLineEdit *m_bucket;
    QLineEdit *m_projectNumber;
    CredentialKeyFileRow *m_keyFile;
    QPlainTextEdit *m_pastedJSON;
    bool m_settingPastedJSON = false;
};

} // namespace mt
