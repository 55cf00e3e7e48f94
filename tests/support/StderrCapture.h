// Points file descriptor 2 at a pipe while it lives and hands back what was
// written there. Nothing reads the pipe until startReading() (or finish()), so
// a writer that waited for standard error would get stuck once the pipe's
// 64 KB are full: that is how tests show that callers never wait for it.
//
//   mt::test::StderrCapture capture(&mt::ScanDiagnostics::flushForTesting);
//   MT_SCAN_LOG(QStringLiteral("x"));
//   EXPECT_TRUE(capture.finish().contains("x"));
#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

namespace mt::test {

class StderrCapture {
public:
    // `beforeRestore` runs once the pipe is being read, before standard error
    // is restored: for writers that copy lines from a queue of their own.
    explicit StderrCapture(std::function<void()> beforeRestore = {}) : m_beforeRestore(std::move(beforeRestore))
    {
        std::fflush(stderr);
        EXPECT_EQ(::pipe(m_pipe), 0);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_pipe[1], STDERR_FILENO);
        ::close(m_pipe[1]);
    }
    ~StderrCapture() { finish(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    void startReading()
    {
        if (m_reader.joinable())
            return;
        m_reader = std::thread([this] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(m_pipe[0], buffer, sizeof buffer)) > 0)
                m_text.append(buffer, size_t(n));
        });
    }

    // Restores standard error and returns what reached it meanwhile.
    QString finish()
    {
        if (m_saved >= 0) {
            startReading();
            if (m_beforeRestore)
                m_beforeRestore();
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO); // closes the pipe's last write end
            ::close(m_saved);
            m_saved = -1;
            m_reader.join();
            ::close(m_pipe[0]);
        }
        return QString::fromStdString(m_text);
    }

private:
    std::function<void()> m_beforeRestore;
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
    std::thread m_reader;
    std::string m_text;
};

} // namespace mt::test
