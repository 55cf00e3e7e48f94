#include "kit/FlagBoundDialog.h"

#include "platform/Logging.h"

#include <QDialog>
#include <QTimer>

namespace mt {

FlagBoundDialog::FlagBoundDialog(QWidget *host, Read read, Write write, Factory make)
    : QObject(host), host_(host), read_(std::move(read)), write_(std::move(write)), make_(std::move(make))
{
}

void FlagBoundDialog::sync()
{
    // A factory, an open() or a hide() may publish and so call back in here.
    settle_.run([this] {
        const bool wanted = read_();
        if (wanted && !dialog_)
            open();
        else if (!wanted && dialog_)
            tearDown();
    });
}

void FlagBoundDialog::open()
{
    QDialog *d = make_(host_);
    if (!d) {
        qCWarning(lcApp) << "a flag-bound dialog's factory made no dialog";
        return;
    }
    dialog_ = d;
    d->setWindowModality(Qt::WindowModal);
    connect(d, &QDialog::finished, this, [this, d](int) {
        if (dialog_ == d)
            userClosed();
    });
    d->open();
}

void FlagBoundDialog::tearDown()
{
    QDialog *d = dialog_;
    dialog_ = nullptr;
    if (!d)
        return;
    disconnect(d, &QDialog::finished, this, nullptr);
    d->hide();
    d->deleteLater();
    scheduleDismissed();
}

void FlagBoundDialog::userClosed()
{
    tearDown();
    // Written after the dialog is gone, so the flag's notification finds
    // nothing left to close; written only when still up, so a close that
    // races the view model's own lowering writes nothing.
    if (read_())
        write_(false);
}

void FlagBoundDialog::scheduleDismissed()
{
    if (dismissedPending_)
        return;
    dismissedPending_ = true;
    QTimer::singleShot(0, this, [this] {
        dismissedPending_ = false;
        emit dismissed();
    });
}

} // namespace mt
