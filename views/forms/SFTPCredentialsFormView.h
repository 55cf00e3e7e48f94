// The native credential form of an SFTP remote: host, optional port, user
// name, and a password or an SSH private key file chosen through the
// desktop's file chooser, written by RcloneAdapter::applySFTPConfiguration. A
// key file wins over a password: choosing one empties the password field, and
// the operation then clears the stored password.
//
//   auto *form = new mt::SFTPCredentialsFormView(remoteName, presentation, vm, services, parent);
//   form->pickKey();   // what "Choose SSH private key…" does
//
// Prefill: "host", "user", "key_file" and "port" from the configuration; the
// password never.
#pragma once

#include "forms/NativeCredentialForm.h"

namespace mt {

class CredentialKeyFileRow;
class PlatformServices;

class SFTPCredentialsFormView : public NativeCredentialForm {
    Q_OBJECT

public:
    SFTPCredentialsFormView(QString remoteName, NativeCredentialFormPresentation presentation,
                            ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent = nullptr);

    void pickKey();
    const QString &keyFilePath() const;
    std::optional<qint64> parsedPort() const;

protected:
    QCoro::Task<void> startConfiguration() override;
    void prefillFromDump(const QJsonObject &entry) override;

private:
    PlatformServices *m_services;
    QLineEdit *m_host;
    QLineEdit *m_portText;
    QLineEdit *m_user;
    QLineEdit *m_password;
    CredentialKeyFileRow *m_keyFile;
};

} // namespace mt
