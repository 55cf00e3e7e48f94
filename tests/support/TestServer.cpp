/*
 * Runs a child process through QProcess and gathers its output in m_output. output() moves
 * whatever has arrived into that buffer, and waitForLine() calls it repeatedly while spinning the
 * event loop. m_pid stays 0 when the start fails, which turns stop() into a no-op.
 */
#include "TestServer.h"

#include "EventLoop.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

namespace mt::test {

TestServer::TestServer(const QString &program, const QStringList &arguments,
                       const QList<QPair<QString, QString>> &environmentAdditions)
    : m_process(std::make_unique<QProcess>())
{
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    if (!environmentAdditions.isEmpty()) {
        // setProcessEnvironment() replaces the whole environment, so the additions go on top of a
        // copy of the current one. An addition with an existing name overrides it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : environmentAdditions)
            environment.insert(name, value);
        m_process->setProcessEnvironment(environment);
    }
    m_process->start();
    if (!m_process->waitForStarted(10000)) {
        ADD_FAILURE() << "could not start " << program.toStdString() << ": "
                      << m_process->errorString().toStdString();
        return;
    }
    m_pid = m_process->processId();
}

TestServer::~TestServer()
{
    stop();
}

bool TestServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString TestServer::output()
{
    if (m_process)
        m_output += m_process->readAll();
    return QString::fromUtf8(m_output);
}

std::optional<QString> TestServer::waitForLine(const QString &prefix, std::chrono::milliseconds timeout)
{
    std::optional<QString> found;
    spinUntil(
        [&] {
            // Each pass splits the whole text again. "PORT 47" without a newline is the last piece
            // and is skipped; "PORT 4711\n" gives "PORT 4711" and an empty piece, so the first
            // matches.
            const QStringList lines = output().split(QLatin1Char('\n'));
            // The last piece may be a line still being written.
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                if (lines[i].startsWith(prefix)) {
                    found = lines[i].mid(prefix.size()).trimmed();
                    return true;
                }
            }
            // Ends the wait once the server is gone, leaving found empty instead of using up the
            // timeout.
            return !isRunning();
        },
        timeout);
    return found;
}

void TestServer::stop()
{
    if (!m_process || m_pid <= 0)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        ::kill(pid_t(m_pid), SIGTERM);
        if (!m_process->waitForFinished(5000)) {
            ::kill(pid_t(m_pid), SIGKILL);
            m_process->waitForFinished(5000);
        }
    }
    // Collects the remaining text so output() still returns it after the end; the zero pid then
    // makes a second stop(), such as the destructor's, return at once.
    output();
    m_pid = 0;
}

} // namespace mt::test
