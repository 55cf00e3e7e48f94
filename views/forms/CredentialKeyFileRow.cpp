/*
 * Pairs a button with a path label that is visible only while a path is set. A click is passed on
 * as chooseRequested and changes nothing here; the path changes when the owner calls setPath.
 */
#include "forms/CredentialKeyFileRow.h"

#include "forms/ElidedPathLabel.h"
#include "kit/ButtonStyle.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace mt {

CredentialKeyFileRow::CredentialKeyFileRow(const QString &buttonTitle, int pathLines, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = makeButton(buttonTitle, ButtonStyle::Bordered, this);
    m_button->setObjectName(QStringLiteral("chooseKeyFileButton"));
    // Keeps Enter in a dialog from pressing this button.
    m_button->setAutoDefault(false);
    // As wide as its title, also while no path is shown beside it.
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_button, &QPushButton::clicked, this, &CredentialKeyFileRow::chooseRequested);
    layout->addWidget(m_button, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_pathLabel = new ElidedPathLabel(pathLines, this);
    m_pathLabel->setObjectName(QStringLiteral("keyFilePathLabel"));
    m_pathLabel->hide();
    // The stretch of 1 against the button's 0 gives the path the spare width.
    layout->addWidget(m_pathLabel, 1, Qt::AlignVCenter);
}

void CredentialKeyFileRow::setPath(const QString &path)
{
    m_path = path;
    m_pathLabel->setPath(path);
    m_pathLabel->setVisible(!path.isEmpty());
}

} // namespace mt
