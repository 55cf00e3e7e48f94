// Small loopback-network helpers for tests that start servers on 127.0.0.1.
//
//   const int port = mt::test::freeLoopbackPort();      // bound to port 0 and released
//   ASSERT_TRUE(mt::test::waitForTcpPort(port));        // something accepts connections
//   auto reply = mt::test::httpRequest(port, "GET", "/", {{"Authorization", "Basic ..."}});
//   EXPECT_EQ(reply.status, 401);
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>

namespace mt::test {

// A TCP port of 127.0.0.1 that was free a moment ago; 0 when none was found.
int freeLoopbackPort();

// Waits (keeping the event loop running) until a TCP connection to
// 127.0.0.1:port succeeds.
bool waitForTcpPort(int port, std::chrono::milliseconds timeout = std::chrono::seconds(20));

struct HttpReply {
    int status = 0;        // 0: no answer
    QByteArray headers;
    QByteArray body;
};

// One HTTP/1.0 request to 127.0.0.1:port (blocking, with a time limit).
HttpReply httpRequest(int port, const QByteArray &method, const QByteArray &path,
                      const QList<QPair<QByteArray, QByteArray>> &headers = {});

// The local addresses that listen on this TCP port, as "a.b.c.d" or "[v6]"
// texts, read from /proc/net/tcp and /proc/net/tcp6.
QList<QString> listeningAddresses(int port);

} // namespace mt::test
