/*
 * Gathers the FTP login in one section of four fields and passes it to RcloneAdapter when the
 * configuration starts. The port field holds free text, and parsedPort turns it into a number each
 * time it is asked. The prefill goes the other way, from the configuration entry into the host,
 * user and port fields.
 */
#include "forms/FTPCredentialsFormView.h"

#include "forms/CredentialFormSection.h"
#include "forms/ParsedPort.h"
#include "rclone/RcloneAdapter.h"

#include <QLineEdit>

namespace mt {

FTPCredentialsFormView::FTPCredentialsFormView(QString remoteName, NativeCredentialFormPresentation presentation,
                                               ScannerViewModelInterface *vm, QWidget *parent)
    : NativeCredentialForm(std::move(remoteName), presentation, vm, parent)
{
    auto *section = new CredentialFormSection;
    m_host = addTextField(section, QStringLiteral("Host"));
    m_portText = addTextField(section, QStringLiteral("Port (optional, default 21)"));
    m_user = addTextField(section, QStringLiteral("Username"));
    m_password = addSecureField(section, QStringLiteral("Password (optional)"));
    addSection(section);
}

std::optional<qint64> FTPCredentialsFormView::parsedPort() const
{
    // The namespace is needed: inside the class the plain name finds this member, which takes no
    // argument.
    return mt::parsedPort(m_portText->text());
}

QCoro::Task<void> FTPCredentialsFormView::startConfiguration()
{
    // The fields are read when the task is made, so later typing does not change these values.
    return RcloneAdapter::applyFTPConfiguration(remoteName(), m_host->text(), parsedPort(), m_user->text(),
                                                trimmedOrAbsent(m_password->text()));
}

void FTPCredentialsFormView::prefillFromDump(const QJsonObject &entry)
{
    prefillText(m_host, entry, "host");
    prefillText(m_user, entry, "user");
    prefillPort(m_portText, entry, "port");
}

} // namespace mt
