// Keeps one running copy of the program per user. The first start holds a lock
// file and listens on a local socket, both in the user's runtime folder; a
// later start finds the lock held, asks the running copy over the socket to
// bring its window to the front, and then exits. A lock or socket left behind
// by a copy that crashed is taken over (the lock names a process that no
// longer runs).
//
//   mt::SingleInstance instance;
//   switch (instance.claim()) {
//   case mt::SingleInstance::Role::Secondary: return 0;   // the running copy was asked to show itself
//   case mt::SingleInstance::Role::Unreachable: ...        // it holds the lock but does not answer
//   case mt::SingleInstance::Role::Primary: break;
//   }
//   connect(&instance, &mt::SingleInstance::activationRequested, &window, &mt::MainWindow::bringToFront);
//
// Only the user can reach the socket (it lives in the user's own runtime
// folder, and the server accepts the user alone); the one request it knows
// carries no data. Main thread only.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace mt {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        Primary,      // this copy runs the window
        Secondary,    // another copy runs it and was asked to come to the front
        Unreachable,  // another copy holds the lock but did not answer in time
    };

    // `folder`: where the lock and the socket live (default: the runtime folder,
    // $XDG_RUNTIME_DIR); `name`: their base name.
    explicit SingleInstance(QString folder = defaultFolder(), QString name = QStringLiteral("marblethorne"),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultFolder();

    // Decides this copy's role; a secondary copy has delivered its request when
    // this returns. Waits at most `timeout` for a running copy to answer (it
    // may still be starting).
    Role claim(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    QString socketPath() const;
    QString lockPath() const;

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    void acceptRequests();

    QString folder_;
    QString name_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

} // namespace mt
