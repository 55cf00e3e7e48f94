// A dialog that lives exactly while a Boolean flag of the view model is true:
// made and opened (window-modal, open(), never exec()) when the flag turns
// true, hidden and deleted later when it turns false, and, when the user closes
// it (Escape, the window manager, a button that ends the dialog), the flag is
// written false once.
//
//   auto *sheet = new mt::FlagBoundDialog(
//       window,
//       [vm] { return vm->isPresentingAddAccount(); },
//       [vm](bool v) { vm->setIsPresentingAddAccount(v); },
//       [vm](QWidget *parent) { return createAddAccountSheet(vm, parent); });
//   sheet->follow(vm, &mt::ScannerViewModelInterface::isPresentingAddAccountChanged);
//   connect(sheet, &mt::FlagBoundDialog::dismissed, this, [vm] { vm->cancelAddAccount(); });
//
// Safe against re-entrancy: the flag may change again while the dialog is
// being made, opened or closed (a factory or a close may publish). The
// dialog is never deleted synchronously, so a dialog slot that lowers the
// flag keeps running on a live object. Main thread only.
#pragma once

#include <QObject>
#include "kit/SettleLoop.h"

#include <QDialog>
#include <QPointer>

#include <functional>


class QWidget;

namespace mt {

class FlagBoundDialog : public QObject {
    Q_OBJECT

public:
    using Read = std::function<bool()>;
    using Write = std::function<void(bool)>;
    using Factory = std::function<QDialog *(QWidget *parent)>;

    // `host` becomes the dialog's parent (and this object's). Call sync() or
    // follow() to act on the flag's current value.
    FlagBoundDialog(QWidget *host, Read read, Write write, Factory make);

    // Re-reads the flag on every emission of `signal`, and once now.
    template <typename Source, typename Signal>
    void follow(Source *source, Signal signal)
    {
        connect(source, signal, this, &FlagBoundDialog::sync);
        sync();
    }

    // Opens or closes the dialog to match the flag.
    void sync();

    // The open dialog, or null.
    QDialog *dialog() const { return dialog_; }

signals:
    // The dialog went away, by the user or because the flag fell. Emitted from
    // the event loop after the change that caused it (never inside the flag's
    // own change notification); dismissals within one turn are reported once.
    void dismissed();

private:
    void open();
    void tearDown();
    void userClosed();
    void scheduleDismissed();

    QWidget *host_;
    Read read_;
    Write write_;
    Factory make_;
    QPointer<QDialog> dialog_;
    SettleLoop settle_;
    bool dismissedPending_ = false;
};

} // namespace mt
