// The page server of the viewer tests (page_server.py) on 127.0.0.1: started
// with the test, stopped by it, with the requests it saw.
//
//   mt::test::PageServer server;                 // or PageServer({"--challenge"})
//   RcloneWebView viewer(server.url("/start"));
//   server.requests();                           // {"GET /start AUTH=-", ...}
#pragma once

#include "support/TestServer.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace mt::test {

inline const QString kPython = QStringLiteral("/usr/bin/python3");

inline const QString kPageServer = QStringLiteral(MT_WEBVIEW_TEST_DIR "/page_server.py");

// A page server on 127.0.0.1 and its port.
struct PageServer {
    explicit PageServer(QStringList arguments = {}) : server(kPython, QStringList{kPageServer} + arguments)
    {
        const std::optional<QString> line = server.waitForLine(QStringLiteral("PORT "));
        port = line ? line->toInt() : 0;
    }
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(pathAndQuery));
    }
    // The "REQUEST ..." lines printed so far.
    QStringList requests()
    {
        QStringList out;
        for (const QString &line : server.output().split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("REQUEST ")))
                out << line.mid(8);
        return out;
    }
    // How many requests asked for exactly this path.
    int requestsFor(const QString &path)
    {
        return int(requests().filter(QRegularExpression(QStringLiteral("^GET ") + QRegularExpression::escape(path)
                                                        + QStringLiteral(" "))).size());
    }
    TestServer server;
    int port = 0;
};

} // namespace mt::test
