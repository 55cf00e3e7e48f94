#include "diagnostics/ScanDiagnostics.h"

#include "platform/Logging.h"

#include <QByteArray>
#include <QDateTime>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace mt::ScanDiagnostics {

namespace {

// Writes queued lines to standard error on its own thread, in queue order.
class StderrWriter {
public:
    void enqueue(QByteArray line)
    {
        std::unique_lock lock(m_mutex);
        if (m_stopped) {
            // Logged after the writer shut down at exit: write in place, the
            // thread is gone and nothing can overtake this line any more.
            writeLine(line);
            return;
        }
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error &) {
                // No thread to be had right now: this copy is written in place
                // (nothing is queued yet, so the order holds); later calls try again.
                writeLine(line);
                return;
            }
        }
        m_queue.push_back(std::move(line));
        ++m_queued;
        m_wake.notify_one();
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        const uint64_t target = m_queued;
        m_drained.wait(lock, [&] { return m_written >= target || m_stopped; });
    }

    // Drains the queue and joins the thread; later lines are written in place.
    void shutDown()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_wake.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_drained.notify_all();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_queue.empty() || m_stopping; });
            if (m_queue.empty())
                return;  // stopping, and everything is written
            QByteArray line = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            writeLine(line);
            lock.lock();
            ++m_written;
            m_drained.notify_all();
        }
    }

    static void writeLine(const QByteArray &line)
    {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<QByteArray> m_queue;
    uint64_t m_queued = 0;
    uint64_t m_written = 0;
    bool m_stopping = false;
    bool m_stopped = false;
    std::thread m_thread;
};

// The writer itself is never destroyed, so a line logged while the program
// exits (from a thread that outlives main) still finds a valid object; the
// guard below stops and joins its thread when static objects are destroyed.
StderrWriter &writer()
{
    static StderrWriter *instance = new StderrWriter;
    struct ShutDownAtExit {
        ~ShutDownAtExit() { instance->shutDown(); }
    };
    static ShutDownAtExit guard;
    return *instance;
}

} // namespace

void log(const QString &message, const char *file, unsigned line)
{
    const QString suffix = QStringLiteral(" \u2014 ") + QString::fromUtf8(file) + QLatin1Char(':')
        + QString::number(line);
    qCInfo(lcScan).noquote().nospace() << message << suffix;

    if (!environmentSwitchOn("MARBLETHORNE_SCAN_DEBUG"))
        return;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    QByteArray text = QByteArrayLiteral("[Scan] ");
    text += stamp.toUtf8();
    text += ' ';
    text += message.toUtf8();
    text += suffix.toUtf8();
    text += '\n';
    writer().enqueue(std::move(text));
}

void flushForTesting()
{
    writer().flush();
}

} // namespace mt::ScanDiagnostics
