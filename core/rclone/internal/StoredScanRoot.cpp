#include "rclone/internal/StoredScanRoot.h"

#include "platform/UserDefaults.h"

namespace mt::internal {

// The remote ID is appended without any escaping, so every reader and writer
// of a setting builds the same key from the same remote.
QString readStoredScanRoot(const QString &keyPrefix, const QString &remoteID)
{
    return UserDefaults::standard().string(keyPrefix + remoteID).value_or(QString()).trimmed();
}

void writeStoredScanRoot(const QString &keyPrefix, const QString &remoteID, const QString &name)
{
    const QString trimmed = name.trimmed();
    UserDefaults &defaults = UserDefaults::standard();
    if (trimmed.isEmpty())
        defaults.remove(keyPrefix + remoteID);
    else
        defaults.setString(keyPrefix + remoteID, trimmed);
}

void removeStoredScanRoot(const QString &keyPrefix, const QString &remoteID)
{
    UserDefaults::standard().remove(keyPrefix + remoteID);
}

} // namespace mt::internal
