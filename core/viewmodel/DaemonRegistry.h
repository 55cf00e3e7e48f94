// The web configuration daemons the view model runs, one per remote ID, each
// with the provider object that serves it. A refresh rebuilds every provider
// object, and destroying a provider stops its daemon; the registry keeps the
// serving object alive instead, so a page stays up until its own flow ends,
// and the flow (or a removal, or quit) stops it by remote ID whichever object
// the account list holds by then.
//
//   DaemonRegistry daemons;
//   const QUrl page = daemons.serve(adapter);       // starts adapter's daemon
//   ...
//   daemons.stop(QStringLiteral("gdrive"));         // flow end, removal
//   co_await daemons.stopAllAndWait();              // quit
//
// Main thread only. Every daemon still registered is stopped when the
// registry goes.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

namespace mt {

class RcloneAdapter;

class DaemonRegistry {
public:
    DaemonRegistry() = default;
    ~DaemonRegistry();
    DaemonRegistry(const DaemonRegistry &) = delete;
    DaemonRegistry &operator=(const DaemonRegistry &) = delete;

    // Starts (or restarts) `provider`'s daemon and keeps the provider under
    // its remote ID; another provider object's daemon registered under that
    // ID is stopped first. Returns the page's address (it carries the login
    // token: never log it). Throws what RcloneAdapter::startWebConfig throws;
    // the ID then holds nothing.
    QUrl serve(std::shared_ptr<RcloneAdapter> provider);

    // Stops the daemon registered under `remoteID` and lets go of its
    // provider; nothing when none is. Returns at once (the child gets SIGTERM).
    void stop(const QString &remoteID);

    // Stops `remoteID`'s daemon only when `provider` is the object serving it:
    // a flow that was superseded stops what it started, never a newer flow's page.
    void stopIfServedBy(const QString &remoteID, const RcloneAdapter *provider);

    // Stops every daemon and returns once all of them have ended.
    QCoro::Task<> stopAllAndWait();

    // The provider serving `remoteID`, or null.
    std::shared_ptr<RcloneAdapter> serving(const QString &remoteID) const;
    bool isServing(const QString &remoteID) const { return serving(remoteID) != nullptr; }
    QStringList servedRemoteIDs() const { return m_served.keys(); }

private:
    QHash<QString, std::shared_ptr<RcloneAdapter>> m_served;
};

} // namespace mt
