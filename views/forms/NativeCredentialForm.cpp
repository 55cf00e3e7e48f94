#include "forms/NativeCredentialForm.h"

#include "errors/ScanErrorInfo.h"
#include "forms/CredentialFormSection.h"
#include "kit/ButtonStyle.h"
#include "kit/Palette.h"
#include "kit/Spinner.h"
#include "kit/SymbolIcons.h"
#include "kit/TextStyle.h"
#include "platform/DetachedTask.h"
#include "platform/Logging.h"
#include "provider/CloudStorageProvider.h"
#include "rclone/RcloneConfig.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace mt {

namespace {

constexpr int kSectionSpacing = 14;
constexpr int kHeaderSpacing = 16;
constexpr int kErrorSymbolSize = 14;

} // namespace

NativeCredentialForm::NativeCredentialForm(QString remoteName, NativeCredentialFormPresentation presentation,
                                           ScannerViewModelInterface *vm, QWidget *parent)
    : QWidget(parent), m_remoteName(std::move(remoteName)), m_presentation(presentation), m_vm(vm)
{
    setMaximumWidth(kMaximumWidth);

    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(kHeaderSpacing);
    auto *body = new QVBoxLayout;
    body->setSpacing(kSectionSpacing);
    m_outer->addLayout(body);
    m_sections = new QVBoxLayout;
    m_sections->setSpacing(kSectionSpacing);
    body->addLayout(m_sections);

    // The error row: a section of its own between the inputs and the button.
    m_errorSection = new CredentialFormSection({}, this);
    m_errorSection->setObjectName(QStringLiteral("credentialFormErrorRow"));
    auto *errorRow = new QWidget;
    auto *errorLayout = new QHBoxLayout(errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    auto *errorSymbol = new QLabel(errorRow);
    errorSymbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), kErrorSymbolSize,
                                               Palette::orange(), devicePixelRatioF()));
    errorSymbol->setAlignment(Qt::AlignTop);
    errorLayout->addWidget(errorSymbol, 0, Qt::AlignTop);
    m_errorMessage = new QLabel(errorRow);
    m_errorMessage->setObjectName(QStringLiteral("credentialFormErrorMessage"));
    // rclone's messages can hold anything, an HTML error page included.
    m_errorMessage->setTextFormat(Qt::PlainText);
    m_errorMessage->setWordWrap(true);
    m_errorMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyle::apply(m_errorMessage, TextStyle::Callout);
    Palette::setForeground(m_errorMessage, Palette::Role::Orange);
    errorLayout->addWidget(m_errorMessage, 1);
    m_errorSection->addRow(errorRow);
    m_errorSection->hide();
    body->addWidget(m_errorSection);

    // The button section.
    auto *buttonSection = new CredentialFormSection({}, this);
    auto *buttonRow = new QWidget;
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    const QString title = saveButtonTitle(m_presentation);
    m_saveButton = makeButton(title, ButtonStyle::Prominent, buttonRow);
    m_saveButton->setObjectName(QStringLiteral("credentialFormSaveButton"));
    m_saveButton->setAccessibleName(title);
    // Not a default button: Return in a field must not save half-typed input
    // (see keyPressEvent).
    m_saveButton->setAutoDefault(false);
    // The spinner takes the title's place; the button keeps its width.
    m_saveButton->setMinimumSize(m_saveButton->sizeHint());
    auto *spinnerLayout = new QHBoxLayout(m_saveButton);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    m_saveSpinner = new Spinner(Spinner::Small, m_saveButton);
    m_saveSpinner->setColor(Palette::current().color(QPalette::HighlightedText));
    m_saveSpinner->hide();
    spinnerLayout->addWidget(m_saveSpinner, 0, Qt::AlignCenter);
    connect(m_saveButton, &QPushButton::clicked, this, &NativeCredentialForm::startSave);
    buttonLayout->addWidget(m_saveButton);
    buttonLayout->addStretch(1);
    buttonSection->addRow(buttonRow);
    body->addWidget(buttonSection);
}

NativeCredentialForm::~NativeCredentialForm()
{
    // Nobody will see the configuration read any more; a save, by contrast,
    // is never stopped.
    if (m_prefillRead)
        m_prefillRead->cancel();
}

QString NativeCredentialForm::saveButtonTitle(NativeCredentialFormPresentation presentation)
{
    return presentation == NativeCredentialFormPresentation::AddAccountSheet ? QStringLiteral("Save and add account")
                                                                             : QStringLiteral("Save and start scanning");
}

void NativeCredentialForm::startSave()
{
    if (m_isSaving)
        return;
    detach(save(), "saving the credentials of a native form");
}

QCoro::Task<> NativeCredentialForm::save()
{
    if (m_isSaving)
        co_return;
    // Everything the rest of the sequence needs, copied: the form may be gone
    // after the first suspension.
    QPointer<NativeCredentialForm> self(this);
    const QString remoteName = m_remoteName;
    const NativeCredentialFormPresentation presentation = m_presentation;
    const QPointer<ScannerViewModelInterface> vm = m_vm;

    setSaving(true);
    setLocalError(std::nullopt);

    std::exception_ptr failure;
    try {
        co_await startConfiguration();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString message = ScanErrorInfo::addAccountFlowMessage(failure);
        // Only the remote's name: the message may quote rclone, and the form
        // shows it to the user anyway.
        qCInfo(lcApp) << "saving the credentials of remote" << remoteName << "failed";
        if (self) {
            self->setLocalError(message);
            self->setSaving(false);
        }
        co_return;
    }

    if (vm)
        co_await vm->refreshProviders();
    if (vm)
        finishSuccess(vm, remoteName, presentation);
    // finishSuccess may have closed the sheet that holds the form.
    if (self)
        self->setSaving(false);
}

void NativeCredentialForm::finishSuccess(ScannerViewModelInterface *vm, const QString &remoteName,
                                         NativeCredentialFormPresentation presentation)
{
    if (presentation == NativeCredentialFormPresentation::AddAccountSheet) {
        vm->completeNativeAddAccount(remoteName);
        return;
    }
    // A copy: finishSetup republishes the list.
    const ProviderList providers = vm->providers();
    for (const ProviderPtr &provider : providers) {
        if (provider && provider->remoteID() == remoteName) {
            vm->finishSetup(provider);
            return;
        }
    }
    // The account went away meanwhile: nothing to hand back.
}

void NativeCredentialForm::setSaving(bool saving)
{
    if (m_isSaving == saving)
        return;
    m_isSaving = saving;
    m_saveButton->setText(saving ? QString() : saveButtonTitle(m_presentation));
    m_saveSpinner->setVisible(saving);
    refreshSaveButton();
    emit isSavingChanged();
}

void NativeCredentialForm::setLocalError(std::optional<QString> message)
{
    if (m_localError == message)
        return;
    m_localError = std::move(message);
    m_errorMessage->setText(m_localError.value_or(QString()));
    m_errorSection->setVisible(m_localError.has_value());
    emit localErrorChanged();
}

void NativeCredentialForm::refreshSaveButton()
{
    m_saveButton->setEnabled(!m_isSaving && inputsAllowSave());
}

std::optional<QString> NativeCredentialForm::trimmedOrAbsent(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

void NativeCredentialForm::addSection(CredentialFormSection *section)
{
    section->setParent(this);
    m_sections->addWidget(section);
}

void NativeCredentialForm::setHeader(QWidget *header)
{
    header->setParent(this);
    m_outer->insertWidget(0, header);
}

QLineEdit *NativeCredentialForm::addTextField(CredentialFormSection *section, const QString &title)
{
    auto *field = new QLineEdit;
    TextStyle::apply(field, TextStyle::SystemRegular);
    field->setClearButtonEnabled(false);
    // Only what the user types: the prefill's own setText does not count.
    connect(field, &QLineEdit::textEdited, this, [this, field] { markEdited(field); });
    // One title column for the whole form, so the fields of all sections
    // line up.
    m_fieldTitles << section->addField(title, field);
    int widest = 0;
    for (QLabel *label : std::as_const(m_fieldTitles))
        widest = std::max(widest, label->sizeHint().width());
    for (QLabel *label : std::as_const(m_fieldTitles))
        label->setMinimumWidth(widest);
    return field;
}

QLineEdit *NativeCredentialForm::addSecureField(CredentialFormSection *section, const QString &title)
{
    QLineEdit *field = addTextField(section, title);
    field->setEchoMode(QLineEdit::Password);
    // No completion or history may keep what is typed here.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return field;
}

void NativeCredentialForm::prefillText(QLineEdit *field, const QJsonObject &entry, const char *key)
{
    const QJsonValue value = entry.value(QLatin1String(key));
    if (value.isString() && !isEdited(field))
        field->setText(value.toString());
}

void NativeCredentialForm::prefillNonEmptyText(QLineEdit *field, const QJsonObject &entry, const char *key)
{
    const QJsonValue value = entry.value(QLatin1String(key));
    if (value.isString() && !value.toString().isEmpty() && !isEdited(field))
        field->setText(value.toString());
}

void NativeCredentialForm::prefillPort(QLineEdit *field, const QJsonObject &entry, const char *key)
{
    if (isEdited(field))
        return;
    const QJsonValue value = entry.value(QLatin1String(key));
    if (value.isString() && !value.toString().isEmpty()) {
        field->setText(value.toString());
        return;
    }
    if (value.isDouble()) {
        // Whole numbers only: 21.5 is no port.
        const double number = value.toDouble();
        const qint64 whole = value.toInteger();
        if (double(whole) == number)
            field->setText(QString::number(whole));
    }
}

void NativeCredentialForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // One appearance per form: showing the window again after it was
    // minimised, or the host hiding and showing it, is no new appearance.
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    prefillStoredScanRoot();
    m_prefillRead = std::make_unique<CancellationSource>();
    detach(prefillFromConfiguration(m_remoteName, m_prefillRead->token()), "prefilling a native credential form");
}

QCoro::Task<> NativeCredentialForm::prefillFromConfiguration(QString remoteName, CancellationToken token)
{
    QPointer<NativeCredentialForm> self(this);
    // Never fails: an unreadable configuration leaves every field as it is.
    const RcloneConfigDump dump = co_await RcloneConfig::configDumpDictionary(token);
    if (!self)
        co_return;
    self->m_prefillRead.reset();
    const auto entry = dump.constFind(remoteName);
    if (entry != dump.constEnd())
        self->prefillFromDump(*entry);
    emit self->prefillFinished();
}

void NativeCredentialForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused save button is pressed with Return as with Space; from a
        // field, Return does nothing and goes no further up to the sheet.
        if (focusWidget() == m_saveButton && m_saveButton->isEnabled())
            m_saveButton->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace mt
