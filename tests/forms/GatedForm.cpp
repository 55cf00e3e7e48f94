/*
 * Implements a credential form that replaces the real configuration step with a wait:
 * startConfiguration copies the fields and the error row's state into the shared gate, then a free
 * coroutine suspends until the gate's signal fires.
 */
#include "GatedForm.h"

#include <QLabel>

#include <qcoro/qcorosignal.h>

namespace mt::test {

namespace {

// Takes the shared pointer by value and touches no form member, so the coroutine's own copy keeps
// the gate alive and the wait can resume after the form is deleted.
QCoro::Task<void> passGate(std::shared_ptr<Gate> gate)
{
    co_await qCoro(gate.get(), &Gate::opened);
    ++gate->finished;
    if (gate->failure)
        throw *gate->failure;
}

} // namespace

GatedForm::GatedForm(const QString &remoteName, NativeCredentialFormPresentation presentation,
                     ScannerViewModelInterface *vm, std::shared_ptr<Gate> gate, QWidget *parent)
    : NativeCredentialForm(remoteName, presentation, vm, parent), m_gate(std::move(gate))
{
    auto *section = new CredentialFormSection;
    value = addTextField(section, QStringLiteral("Value"));
    secret = addSecureField(section, QStringLiteral("Secret"));
    addSection(section);
}

QCoro::Task<void> GatedForm::startConfiguration()
{
    ++m_gate->started;
    m_gate->arguments = {remoteName(), value->text(), secret->text()};
    auto *row = findChild<QWidget *>(QStringLiteral("credentialFormErrorRow"));
    m_gate->errorRowShownAtStart = row && row->isVisibleTo(this);
    return passGate(m_gate);
}

void GatedForm::prefillStoredScanRoot()
{
    ++scanRootPrefills;
    value->setText(storedScanRoot);
}

void GatedForm::prefillFromDump(const QJsonObject &entry)
{
    prefillText(value, entry, "value");
    // A secret in the configuration never reaches a field.
}

} // namespace mt::test
