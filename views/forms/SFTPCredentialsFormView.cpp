#include "forms/SFTPCredentialsFormView.h"

#include "forms/CredentialFormSection.h"
#include "forms/ElidedPathLabel.h"
#include "forms/ParsedPort.h"
#include "kit/ButtonStyle.h"
#include "kit/PlatformServices.h"
#include "rclone/RcloneAdapter.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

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

    auto *keyRow = new QWidget;
    auto *keyLayout = new QHBoxLayout(keyRow);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    auto *choose = makeButton(QStringLiteral("Choose SSH private key\u2026"), ButtonStyle::Bordered, keyRow);
    choose->setObjectName(QStringLiteral("chooseKeyFileButton"));
    choose->setAutoDefault(false);
    // As wide as its title, also while no path is shown beside it.
    choose->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(choose, &QPushButton::clicked, this, &SFTPCredentialsFormView::pickKey);
    keyLayout->addWidget(choose, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_keyFileLabel = new ElidedPathLabel(1, keyRow);
    m_keyFileLabel->setObjectName(QStringLiteral("keyFilePathLabel"));
    m_keyFileLabel->hide();
    keyLayout->addWidget(m_keyFileLabel, 1, Qt::AlignVCenter);
    section->addRow(keyRow);
    section->addCaption(QStringLiteral("Provide a password or a key file (not both required if one is set)."));
    addSection(section);
}

void SFTPCredentialsFormView::pickKey()
{
    if (!m_services)
        return;
    FileChooserRequest request;
    request.acceptLabel = QStringLiteral("Choose");
    m_services->chooseFile(this, request, this, [this](std::optional<QString> path) {
        if (!path)
            return;
        markEdited(m_keyFileLabel);
        setKeyFilePath(*path);
        // A chosen key replaces a typed password.
        m_password->clear();
    });
}

std::optional<qint64> SFTPCredentialsFormView::parsedPort() const
{
    return mt::parsedPort(m_portText->text());
}

QCoro::Task<void> SFTPCredentialsFormView::startConfiguration()
{
    return RcloneAdapter::applySFTPConfiguration(remoteName(), m_host->text(), parsedPort(), m_user->text(),
                                                 trimmedOrAbsent(m_password->text()),
                                                 trimmedOrAbsent(m_keyFilePath));
}

void SFTPCredentialsFormView::prefillFromDump(const QJsonObject &entry)
{
    prefillText(m_host, entry, "host");
    prefillText(m_user, entry, "user");
    const QJsonValue keyFile = entry.value(QLatin1String("key_file"));
    if (keyFile.isString() && !keyFile.toString().isEmpty() && !isEdited(m_keyFileLabel))
        setKeyFilePath(keyFile.toString());
    prefillPort(m_portText, entry, "port");
}

void SFTPCredentialsFormView::setKeyFilePath(const QString &path)
{
    m_keyFilePath = path;
    m_keyFileLabel->setPath(path);
    m_keyFileLabel->setVisible(!path.isEmpty());
}

} // namespace mt
