/*
 * Collects the SFTP host, port, user and either a password or a key file, and passes them to
 * RcloneAdapter when the form is saved. The key file row only signals that a file is wanted;
 * pickKey() asks the platform's file chooser and puts the answer back into the row. Prefilling and
 * picking both write to that row, and its edited mark decides which one wins.
 */
#include "forms/SFTPCredentialsFormView.h"

#include "forms/CredentialFormSection.h"
#include "forms/CredentialKeyFileRow.h"
#include "forms/ParsedPort.h"
#include "kit/PlatformServices.h"
#include "rclone/RcloneAdapter.h"

#include <QLineEdit>

namespace mt {

SFTPCredentialsFormView::SFTPCredentialsFormView(QString remoteName, NativeCredentialFormPresentation presentation,
                                                 ScannerViewModelInterface *vm, PlatformServices *services,
                                                 QWidget *parent)
    : NativeCredentialForm(std::move(remoteName), presentation, vm, parent), m_services(services)
{
    auto *section = new CredentialFormSection;
    m_host = addTextField(section, QStringLiteral("Host"));
    m_portText = addTextField(section, QStringLiteral("Port (optional, default 22)"));
    m_user = addTextField(section, QStringLiteral("Username"));
    m_password = addSecureField(section, QStringLiteral("Password (if not using a key)"));

    m_keyFile = new CredentialKeyFileRow(QStringLiteral("Choose SSH private key\u2026"), 1);
    connect(m_keyFile, &CredentialKeyFileRow::chooseRequested, this, &SFTPCredentialsFormView::pickKey);
    section->addRow(m_keyFile);
    section->addCaption(QStringLiteral("Provide a password or a key file (not both required if one is set)."));
    addSection(section);
}

// The answer arrives through a callback. A cancelled choice carries no path and changes neither
// the key file nor the password; with null services nothing opens at all.
void SFTPCredentialsFormView::pickKey()
{
    if (!m_services)
        return;
    FileChooserRequest request;
    request.acceptLabel = QStringLiteral("Choose");
    m_services->chooseFile(this, request, this, [this](std::optional<QString> path) {
        if (!path)
            return;
        // This mark makes prefillFromDump() leave the row alone if the configuration arrives after
        // the choice; without it the stored path would replace the one just picked.
        markEdited(m_keyFile);
        m_keyFile->setPath(*path);
        // A chosen key replaces a typed password.
        m_password->clear();
    });
}

std::optional<qint64> SFTPCredentialsFormView::parsedPort() const
{
    // The namespace is needed because the member of the same name hides the free function inside
    // this class.
    return mt::parsedPort(m_portText->text());
}

// Password and key path go through trimmedOrAbsent(), while host and user are passed as typed.
QCoro::Task<void> SFTPCredentialsFormView::startConfiguration()
{
    return RcloneAdapter::applySFTPConfiguration(remoteName(), m_host->text(), parsedPort(), m_user->text(),
                                                 trimmedOrAbsent(m_password->text()),
                                                 trimmedOrAbsent(m_keyFile->path()));
}

// The key file is handled by hand because its row isn't a line edit. A missing, non-string or
// empty "key_file" leaves the row unchanged.
void SFTPCredentialsFormView::prefillFromDump(const QJsonObject &entry)
{
    prefillText(m_host, entry, "host");
    prefillText(m_user, entry, "user");
    const QJsonValue keyFile = entry.value(QLatin1String("key_file"));
    if (keyFile.isString() && !keyFile.toString().isEmpty() && !isEdited(m_keyFile))
        m_keyFile->setPath(keyFile.toString());
    prefillPort(m_portText, entry, "port");
}

const QString &SFTPCredentialsFormView::keyFilePath() const
{
    return m_keyFile->path();
}

} // namespace mt
