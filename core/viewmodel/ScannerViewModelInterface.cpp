/*
 * Answers which accounts the sidebar lists, removes or offers a sibling for, computed afresh on
 * each call from the published sets and readiness table.
 */
#include "viewmodel/ScannerViewModelInterface.h"

namespace mt {

const QSet<QString> &ScannerViewModelInterface::sidebarPinnedPlaceholderRcloneTypes()
{
    static const QSet<QString> types{QStringLiteral("local"), QStringLiteral("dropbox")};
    return types;
}

bool ScannerViewModelInterface::sidebarRemoteShowsInMainList(const CloudStorageProvider &provider) const
{
    const QString id = provider.remoteID();
    if (configuredRemoteNames().contains(id)) {
        if (provider.rcloneType() == QLatin1String("local"))
            return true;
        // A missing entry counts as not ready: a configured dropbox remote stays hidden until its
        // entry is true, whereas an unconfigured one is listed by the pinned types below.
        return sidebarRemoteReadyForUse().value(id, false);
    }
    return sidebarPinnedPlaceholderRcloneTypes().contains(provider.rcloneType());
}

bool ScannerViewModelInterface::canRemoveAccount(const CloudStorageProvider &provider) const
{
    return configuredRemoteNames().contains(provider.remoteID());
}

bool ScannerViewModelInterface::canAddAnotherAccount(const CloudStorageProvider &provider) const
{
    return provider.isRcloneFamily() && backendTypesPresentInRclone().contains(provider.rcloneType());
}

} // namespace mt
