// rclone's web configuration daemon (`rclone rcd --rc-web-gui`) on the
// loopback interface, for remotes that the guided set-up cannot finish and
// for the full configuration website. One object runs at most one daemon.
//
//   mt::RcloneWebConfigDaemon daemon;
//   const QUrl page = daemon.start();   // http://127.0.0.1:<port>/?login_token=...
//   QDesktopServices::openUrl(page);
//   ...
//   daemon.stop();
//
// The daemon always asks for a password: every start makes a new random user
// and password and passes them to that child only, through its environment
// (RCLONE_RC_USER, RCLONE_RC_PASS), never on its command line and never in a
// log; the RCLONE_RC_* variables of the user's environment are not passed on. Requests without them get 401. The returned address is rclone's own
// login form, whose login_token is the percent-encoded base64 of
// "user:password"; an in-app viewer can answer the server's basic
// authentication challenge with user() and password().
//
// It listens on 127.0.0.1 only, on a port that was free a moment before the
// start (5572 when none could be found). start() returns as soon as the child
// runs; it does not wait until the daemon accepts connections. A daemon that
// ends by itself is not noticed.
//
// Every daemon is stopped by stop(), by the next start(), by the destructor,
// by stopAll(), and when the application quits (aboutToQuit, and at the latest
// when the application object is destroyed), and it gets SIGTERM when the
// program dies in any other way. Safe to use from any thread.
#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace mt {

namespace internal {
class RcloneChildProcess;
}

class RcloneWebConfigDaemon {
public:
    // The port used until a free one has been found, and when none is found.
    static constexpr int kDefaultPort = 5572;

    RcloneWebConfigDaemon();
    ~RcloneWebConfigDaemon();
    RcloneWebConfigDaemon(const RcloneWebConfigDaemon &) = delete;
    RcloneWebConfigDaemon &operator=(const RcloneWebConfigDaemon &) = delete;

    // Starts the daemon, stopping the one this object ran before, and returns
    // the page's address. Throws MarblethorneError::rcloneNotInstalled (a
    // running daemon then keeps running) or RcloneStartError (the earlier
    // daemon has been stopped, none runs).
    QUrl start();
    // Sends this object's daemon SIGTERM (not waiting for its end); nothing
    // when none runs.
    void stop();
    // stop(), then blocks until that daemon has ended or `timeout` passed; true
    // when it has ended (or none ran). Not on the thread that owns the rclone
    // children; meant for quit, off the main thread.
    bool stopAndWait(std::chrono::milliseconds timeout);

    // The port of the last start attempt (kDefaultPort before the first).
    int port() const;
    bool isRunning() const;
    // The daemon's process id, 0 when none runs.
    qint64 processId() const;
    // The credentials of the running daemon (empty when none runs).
    QString user() const;
    QString password() const;

    // Stops every daemon of the process.
    static void stopAll();

    // A port of 127.0.0.1 that is free right now (bound to port 0 and
    // released), or nothing when no socket could be bound.
    static std::optional<int> findFreePort();
    // rclone's login address for these credentials.
    static QUrl loginURL(int port, const QString &user, const QString &password);

    // Where the daemon looks for rclone's web GUI release (rclone's own
    // default when nothing is set). Process-wide; the one RCLONE_RC_* setting
    // that reaches a daemon besides its credentials: every other inherited
    // RCLONE_RC_* variable is dropped. Tests serve a stand-in release here.
    static void setWebGuiFetchURL(std::optional<QUrl> url);
    static std::optional<QUrl> webGuiFetchURL();

    // Test seam: replaces the free-port probe for the whole process; an empty
    // function restores findFreePort.
    static void setPortProbeForTesting(std::function<std::optional<int>()> probe);

private:
    mutable std::mutex m_lock;
    std::shared_ptr<internal::RcloneChildProcess> m_daemon;
    int m_port = kDefaultPort;
    QString m_user;
    QString m_password;
};

} // namespace mt
