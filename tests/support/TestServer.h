// A server process a test starts for itself (an SFTP or FTP server, a fake web
// service) and stops by its process id when it goes away, also when the test
// fails half-way.
//
//   mt::test::TestServer ftp(QStringLiteral("/usr/bin/python3"),
//                            {"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", QString::number(port)});
//   ASSERT_TRUE(mt::test::waitForTcpPort(port)) << ftp.output().toStdString();
//
//   mt::test::TestServer web(python, {script});
//   const auto port = web.waitForLine(QStringLiteral("PORT "));   // "PORT 4711" -> "4711"
//
// Standard output and standard error are merged and kept (see output()).
// Standard input is the null device.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace mt::test {

class TestServer {
public:
    TestServer(const QString &program, const QStringList &arguments,
               const QList<QPair<QString, QString>> &environmentAdditions = {});
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    bool isRunning() const;
    qint64 pid() const { return m_pid; }
    // Everything the server printed so far.
    QString output();
    // Waits until a line starting with `prefix` has been printed; returns the
    // rest of that line.
    std::optional<QString> waitForLine(const QString &prefix,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // SIGTERM by pid, SIGKILL if it is still there after a few seconds; waits
    // for its end. Called by the destructor.
    void stop();

private:
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0;
    QByteArray m_output;
};

} // namespace mt::test
