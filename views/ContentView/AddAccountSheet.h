// The sheet through which the user adds a cloud account: a header with the
// flow's subtitle and buttons, then one of the service catalogue, a spinner
// while a browser sign-in starts, the native credential form of the picked
// service, or the gate to rclone's configuration page; under it an error box
// while the flow holds an error. Everything shown follows the view model's
// add-account properties (AddAccountSheetRules); every control calls one
// view-model operation.
//
//   auto *sheet = new mt::AddAccountSheet(vm, services, window);   // a QDialog
//   sheet->open();   // presented by the sidebar while vm->isPresentingAddAccount()
//
// The shown content keeps its identity while its rule stays the same: the form
// while its kind and remote name stay, the gate across new addresses. Content
// that goes away is hidden at once and deleted later, since the change may
// come from a slot of that very content. Main thread only.
#pragma once

#include "ContentView/AddAccountSheetRules.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace mt {

class BranchSlot;
class PlatformServices;
class ScannerViewModelInterface;

class AddAccountSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 520;
    static constexpr int kMinimumHeight = 560;

    AddAccountSheet(ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent = nullptr);

    // What is shown now (for tests and the window's checks).
    AddAccountSheetRules::Content shownContent() const { return m_shown; }
    QWidget *contentView() const;
    QLabel *subtitleLabel() const { return m_subtitle; }
    QPushButton *headerButton(AddAccountSheetRules::HeaderAction action) const;
    QFrame *errorBox() const { return m_errorBox; }
    QLabel *errorTitleLabel() const { return m_errorTitle; }
    QLabel *errorMessageLabel() const { return m_errorMessage; }
    QPushButton *openSignInAgainButton() const { return m_openSignInAgain; }
    QPushButton *tryAgainButton() const { return m_tryAgain; }

private:
    void sync();
    QWidget *makeCatalogue(QWidget *parent);
    QWidget *makeSpinner(QWidget *parent);
    QWidget *makeForm(QWidget *parent, const NativeCredentialOnboardingKind &kind, const QString &remoteName);

    ScannerViewModelInterface *m_vm;
    PlatformServices *m_services;
    AddAccountSheetRules::Content m_shown = AddAccountSheetRules::Content::Catalogue;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_done = nullptr;
    QPushButton *m_close = nullptr;
    BranchSlot *m_content = nullptr;
    QFrame *m_errorBox = nullptr;
    QLabel *m_errorTitle = nullptr;
    QLabel *m_errorMessage = nullptr;
    QPushButton *m_openSignInAgain = nullptr;
    QPushButton *m_tryAgain = nullptr;
};

} // namespace mt
