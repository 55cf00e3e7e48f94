#include "Loopback.h"

#include "EventLoop.h"

#include <QFile>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace mt::test {

namespace {

int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Five seconds for each blocking call, not for a whole exchange. On Linux the send limit also
    // bounds connect(), so it must be set before it.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // With sin_port left at 0 the kernel picks an unused port, and getsockname() reads back which
    // one.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool waitForTcpPort(int port, std::chrono::milliseconds timeout)
{
    // Each probe blocks the event loop while it connects. The one that succeeds is closed at once,
    // so the server sees a connection that carries no request.
    return spinUntil(
        [port] {
            const int fd = connectLoopback(port);
            if (fd < 0)
                return false;
            ::close(fd);
            return true;
        },
        timeout);
}

HttpReply httpRequest(int port, const QByteArray &method, const QByteArray &path,
                      const QList<QPair<QByteArray, QByteArray>> &headers)
{
    HttpReply reply;
    const int fd = connectLoopback(port);
    if (fd < 0)
        return reply;
    // HTTP/1.0 without keep-alive has the server close the connection after its reply, which is
    // the end the receive loop waits for.
    QByteArray request = method + ' ' + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    if (method == "POST")
        request += "Content-Length: 0\r\n";
    request += "\r\n";
    qsizetype sent = 0;
    while (sent < request.size()) {
        // send() may take only part of the request, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into an error instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    QByteArray response;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // 0 means the peer closed; a negative result is an error or the time limit. Either way,
        // what has arrived so far is still parsed.
        if (n <= 0)
            break;
        response.append(buffer, n);
    }
    ::close(fd);
    const qsizetype headerEnd = response.indexOf("\r\n\r\n");
    reply.headers = headerEnd >= 0 ? response.left(headerEnd) : response;
    reply.body = headerEnd >= 0 ? response.mid(headerEnd + 4) : QByteArray();
    // "HTTP/1.0 401 Unauthorized" splits into three parts, and part 1 gives 401. Text that is no
    // number leaves the status at 0.
    const QList<QByteArray> statusLine = reply.headers.left(reply.headers.indexOf("\r\n")).split(' ');
    if (statusLine.size() >= 2)
        reply.status = statusLine[1].toInt();
    return reply;
}

QList<QString> listeningAddresses(int port)
{
    QList<QString> result;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Row 0 holds the column titles.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            if (fields.size() < 4 || fields[3] != "0A")   // 0A: LISTEN
                continue;
            const QList<QByteArray> local = fields[1].split(':');
            // The port is in hexadecimal: 8080 appears as 1F90.
            if (local.size() != 2 || local[1].toInt(nullptr, 16) != port)
                continue;
            const QByteArray hex = local[0];
            if (hex.size() == 8) {
                // The parsed number goes into s_addr without htonl(): on a little-endian machine
                // 0100007F is stored as the bytes 7F 00 00 01, which is 127.0.0.1.
                const uint32_t raw = hex.toUInt(nullptr, 16);   // host order of the kernel's bytes
                in_addr address;
                address.s_addr = raw;
                result << QString::fromLatin1(::inet_ntoa(address));
            } else {
                // IPv6 addresses stay as the table's 32 hex digits, not the usual colon form.
                result << QStringLiteral("[") + QString::fromLatin1(hex) + QStringLiteral("]");
            }
        }
    }
    return result;
}

} // namespace mt::test
