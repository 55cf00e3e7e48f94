// An rclone server (`rclone serve sftp|webdav`) on 127.0.0.1 for one test:
// started on a free port, stopped by its pid when the object goes away (also
// when the test fails half-way).
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace mt::test {

// A port on 127.0.0.1 that was free a moment ago.
inline int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel to choose a free port.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    // bind() leaves the 0 in addr, so getsockname() has to fetch the number actually given. If
    // either call fails, port stays 0, which is the value for failure.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

inline bool loopbackPortAccepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    // On loopback a port without a listener refuses at once, which keeps polling with this
    // function cheap.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The constructor blocks until the server accepts connections or the time runs out, and it reports
// failure only through ready(), which a test must check before using the port.
class LocalRcloneServer {
public:
    // `rclone serve <kind> <folder> --addr 127.0.0.1:<port> <extra...>`.
    LocalRcloneServer(const QString &kind, const QString &folder, const QStringList &extra = {})
    {
        m_port = freeLoopbackPort();
        m_process.setProgram(QStringLiteral("rclone"));
        m_process.setArguments(QStringList{QStringLiteral("serve"), kind, folder, QStringLiteral("--addr"),
                                           QStringLiteral("127.0.0.1:%1").arg(m_port)}
                               + extra);
        m_process.setStandardInputFile(QProcess::nullDevice());
        // Errors from rclone appear in the test's own error output, while its standard output is
        // dropped.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start();
        // On failure m_pid stays 0 and m_ready false, so the destructor sends no signal.
        if (!m_process.waitForStarted(5000))
            return;
        m_pid = m_process.processId();
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            // A running process may not be listening yet; only an accepted connection proves that
            // clients can be served.
            if (loopbackPortAccepts(m_port)) {
                m_ready = true;
                return;
            }
            QThread::msleep(20);
        }
    }

    ~LocalRcloneServer()
    {
        // The pid must be positive, because kill() with 0 would signal the test's whole process
        // group.
        if (m_pid > 0 && m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_pid), SIGTERM);
            // SIGTERM gives rclone five seconds to end in order before SIGKILL. Waiting also reaps
            // the child.
            if (!m_process.waitForFinished(5000)) {
                ::kill(pid_t(m_pid), SIGKILL);
                m_process.waitForFinished(5000);
            }
        }
    }

    // With a copy, two destructors would signal the same pid.
    LocalRcloneServer(const LocalRcloneServer &) = delete;
    LocalRcloneServer &operator=(const LocalRcloneServer &) = delete;

    bool ready() const { return m_ready; }
    int port() const { return m_port; }
    qint64 pid() const { return m_pid; }

private:
    QProcess m_process;
    int m_port = 0;
    qint64 m_pid = 0;
    bool m_ready = false;
};

} // namespace mt::test
