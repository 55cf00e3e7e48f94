/*
 * Walks the account list in order and fills a table from remote ID to ready or not. The first
 * configured rclone account triggers the one listing, whose text the later ones reuse, while other
 * kinds await their own probe. A failed listing or probe is caught and logged where it happens, so
 * the walk goes on to the remaining accounts.
 */
#include "viewmodel/ReadinessProbes.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "rclone/RcloneAdapter.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneRunner.h"

#include <optional>

namespace mt::ReadinessProbes {

QCoro::Task<RemoteReadinessTable> probeAll(ProviderList list, QSet<QString> configuredNames, RcloneConfigDump dump,
                                           CancellationToken token)
{
    RemoteReadinessTable readiness;
    std::optional<QString> listedRemotes;
    bool listTried = false;
    for (const ProviderPtr &provider : std::as_const(list)) {
        const QString id = provider->remoteID();
        if (!configuredNames.contains(id))
            continue;
        if (provider->rcloneType() == QLatin1String("local")) {
            readiness.insert(id, true);
            continue;
        }
        bool ready = false;
        if (const auto *rclone = dynamic_cast<const RcloneAdapter *>(provider.get())) {
            if (!listTried) {
                // Set before the run, so that a failed listing is not repeated for the next rclone
                // account; an empty listedRemotes alone could not tell failed from not yet tried.
                listTried = true;
                try {
                    const QStringList arguments = RcloneCommands::listRemotes();
                    listedRemotes = co_await RcloneRunner::run(arguments, std::nullopt, token);
                } catch (...) {
                    qCDebug(lcApp).noquote() << "Listing the remotes for the readiness probes failed:"
                                             << exceptionText(std::current_exception());
                }
                // Success and failure both pass here, since co_await cannot stand inside a catch
                // handler.
                co_await resumeOnMainThread();
            }
            ready = listedRemotes && rclone->isConfiguredIn(*listedRemotes, dump);
        } else {
            try {
                ready = co_await provider->isConfigured(token);
            } catch (...) {
                qCDebug(lcApp).noquote() << "The readiness probe of" << id
                                         << "failed:" << exceptionText(std::current_exception());
            }
            co_await resumeOnMainThread();
        }
        readiness.insert(id, ready);
    }
    co_return readiness;
}

} // namespace mt::ReadinessProbes
