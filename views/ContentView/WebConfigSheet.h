// The sheet in which an account that still needs set-up is configured on
// rclone's own web configuration page: "Connect <account>", a hint, "Cancel"
// and "Done — Start Scanning", and below them the gate to the page once the
// view model has started it (until then a spinner, "Starting configuration
// helper…").
//
//   auto *sheet = new mt::WebConfigSheet(provider, vm, services, pane);   // a QDialog
//   sheet->open();   // presented by the needs-setup pane while vm->showWebConfigSheet()
//
// "Cancel" abandons the set-up (cancelSetup), "Done — Start Scanning"
// finishes it (finishSetup); each then lowers showWebConfigSheet, which the
// view model has normally lowered already. Both work while the page is still
// starting. The gate keeps its identity across new addresses. Main thread only.
#pragma once

#include "viewmodel/PaneState.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace mt {

class BranchSlot;
class PlatformServices;
class ScannerViewModelInterface;

class WebConfigSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 560;

    WebConfigSheet(ProviderPtr provider, ScannerViewModelInterface *vm, PlatformServices *services,
                   QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *doneButton() const { return m_done; }
    // The gate, or the waiting view while the page starts.
    QWidget *contentView() const;
    bool showsGate() const { return m_showsGate; }

private:
    void sync();

    ProviderPtr m_provider;
    ScannerViewModelInterface *m_vm;
    PlatformServices *m_services;
    QLabel *m_title = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_done = nullptr;
    BranchSlot *m_content = nullptr;
    bool m_showsGate = false;
};

} // namespace mt
