/*
 * Carries a signal from its handler to the Qt event loop through a non-blocking socket pair. The
 * constructor opens the pair, watches the read end and installs the handler last; the handler
 * sends the signal's number as one byte, and the notifier's slot stores it and quits. The
 * destructor undoes this in reverse.
 */
#include "QuitOnSignal.h"

#include "platform/Logging.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mt {

namespace {

int g_writeEnd = -1;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    // Async-signal-safe: one write; a full pipe means a quit is already pending.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
        qCWarning(lcApp) << "cannot watch for quit signals";
        // Handlers are not installed yet, so the signals keep their current effect.
        return;
    }
    // Set before sigaction, so the handler cannot run with -1.
    g_writeEnd = fds_[0];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // Empties the socket until read would block; the last byte wins: SIGTERM (15) then SIGINT
        // (2) leaves 2.
        while (::read(fds_[1], &byte, 1) == 1)
            received_ = byte;
        qCInfo(lcApp) << "quitting on signal" << received_;
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal()
{
    // Default actions return first, so no later signal writes to a closed descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
    // The notifier must go before the descriptor it watches closes.
    notifier_.reset();
    g_writeEnd = -1;
    for (int fd : fds_) {
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace mt
