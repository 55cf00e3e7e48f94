// A credential form whose configuration operation the test completes: it
// records what the form handed it, then waits until the test opens the gate,
// succeeding or failing as the test says. The frame of the real forms around
// an operation whose timing the test owns.
//
//   auto gate = std::make_shared<mt::test::Gate>();
//   mt::test::GatedForm form("acct", mt::NativeCredentialFormPresentation::AddAccountSheet, &vm, gate);
//   form.startSave();
//   gate->open();                                   // or gate->fail("Enter a bucket name.")
#pragma once

#include "errors/MarblethorneError.h"
#include "forms/CredentialFormSection.h"
#include "forms/NativeCredentialForm.h"

#include <QLineEdit>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace mt::test {

class Gate : public QObject {
    Q_OBJECT

public:
    void open() { emit opened(); }
    void fail(const QString &message)
    {
        failure = MarblethorneError::scanFailed(QStringLiteral("acct"), message);
        emit opened();
    }

    int started = 0;                  // how many operations began
    int finished = 0;                 // how many got past the gate
    QStringList arguments;            // remote name and field of the last start
    bool errorRowShownAtStart = false;
    std::optional<MarblethorneError> failure;

signals:
    void opened();
};

class GatedForm : public NativeCredentialForm {
    Q_OBJECT

public:
    GatedForm(const QString &remoteName, NativeCredentialFormPresentation presentation,
              ScannerViewModelInterface *vm, std::shared_ptr<Gate> gate, QWidget *parent = nullptr);

    QLineEdit *value = nullptr;
    QLineEdit *secret = nullptr;
    QString storedScanRoot;
    int scanRootPrefills = 0;

protected:
    QCoro::Task<void> startConfiguration() override;
    void prefillStoredScanRoot() override;
    void prefillFromDump(const QJsonObject &entry) override;

private:
    std::shared_ptr<Gate> m_gate;
};

} // namespace mt::test
