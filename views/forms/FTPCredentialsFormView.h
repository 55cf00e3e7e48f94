// The native credential form of an FTP remote: host, optional port, user name
// and optional password, written by RcloneAdapter::applyFTPConfiguration. An
// empty port or password leaves the remote's stored one as it is.
//
//   auto *form = new mt::FTPCredentialsFormView(remoteName, presentation, vm, parent);
//   form->parsedPort();   // the port field as a number (see parsedPort)
//
// Prefill: "host", "user" and "port" from the configuration; the password
// never.
#pragma once

#include "forms/NativeCredentialForm.h"

namespace mt {

class FTPCredentialsFormView : public NativeCredentialForm {
    Q_OBJECT

public:
    FTPCredentialsFormView(QString remoteName, NativeCredentialFormPresentation presentation,
                           ScannerViewModelInterface *vm, QWidget *parent = nullptr);

    std::optional<qint64> parsedPort() const;

protected:
    QCoro::Task<void> startConfiguration() override;
    void prefillFromDump(const QJsonObject &entry) override;

private:
    QLineEdit *m_host;
    QLineEdit *m_portText;
    QLineEdit *m_user;
    QLineEdit *m_password;
};

} // namespace mt
