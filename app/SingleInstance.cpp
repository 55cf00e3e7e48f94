#include "SingleInstance.h"

#include "platform/Logging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace mt {

namespace {

constexpr char kRequest[] = "activate\n";
constexpr char kAnswer[] = "ok\n";

} // namespace

SingleInstance::SingleInstance(QString folder, QString name, QObject *parent)
    : QObject(parent), folder_(std::move(folder)), name_(std::move(name))
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptRequests);
}

SingleInstance::~SingleInstance()
{
    server_.close();
    if (lock_)
        lock_->unlock();
}

QString SingleInstance::defaultFolder()
{
    // Per user, created with mode 0700 by the session (or by Qt's fallback).
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::socketPath() const
{
    return QDir(folder_).filePath(name_ + QStringLiteral(".socket"));
}

QString SingleInstance::lockPath() const
{
    return QDir(folder_).filePath(name_ + QStringLiteral(".lock"));
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds timeout)
{
    QDir().mkpath(folder_);
    lock_ = std::make_unique<QLockFile>(lockPath());
    // Held for the whole run: never "stale" by age, only when the process
    // written into it is gone.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        // Whatever socket is there was left by a copy that ended without
        // cleaning up (it no longer holds the lock).
        QLocalServer::removeServer(socketPath());
        if (!server_.listen(socketPath()))
            qCWarning(lcApp) << "cannot listen for later starts:" << server_.errorString();
        return Role::Primary;
    }
    lock_.reset();

    // Another copy runs. It may still be starting, before it listens.
    const QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(qMin<qint64>(500, deadline.remainingTime())))) {
            socket.write(kRequest);
            if (socket.waitForBytesWritten(1000)) {
                while (!socket.canReadLine() && socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                    ;
                if (socket.readLine() == kAnswer)
                    return Role::Secondary;
            }
        }
        QThread::msleep(50);
    }
    return Role::Unreachable;
}

void SingleInstance::acceptRequests()
{
    while (QLocalSocket *client = server_.nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (!client->canReadLine())
                return;
            // One fixed request; anything else is ignored and the connection closed.
            const bool known = client->readLine() == kRequest;
            if (known) {
                client->write(kAnswer);
                client->flush();
                emit activationRequested();
            }
            client->disconnectFromServer();
        });
    }
}

} // namespace mt
