// Turns SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C in a terminal)
// into an orderly quit of the event loop, so the program ends its scans and
// rclone runs and writes what it must instead of dying in place.
//
//   mt::QuitOnSignal quitOnSignal;   // after the QApplication, for the whole run
//   return app.exec();
//
// The handler only writes one byte to a pipe; the quit happens on the main
// thread when the event loop reads it. One instance per process.
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace mt {

class QuitOnSignal : public QObject {
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

    // The signal that asked for the quit (0 before one came).
    int receivedSignal() const { return received_; }

private:
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    int received_ = 0;
};

} // namespace mt
