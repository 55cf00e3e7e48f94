#include "viewmodel/DaemonRegistry.h"

#include "platform/MainThread.h"
#include "rclone/RcloneAdapter.h"

#include <chrono>
#include <vector>

namespace mt {

namespace {

// A daemon gets SIGTERM, then SIGKILL after the children's grace period; a
// little more than that is enough for any of them to be gone.
constexpr std::chrono::milliseconds kQuitWait{5000};

} // namespace

DaemonRegistry::~DaemonRegistry()
{
    for (const std::shared_ptr<RcloneAdapter> &provider : std::as_const(m_served))
        provider->stopWebConfig();
}

QUrl DaemonRegistry::serve(std::shared_ptr<RcloneAdapter> provider)
{
    MT_ASSERT_MAIN_THREAD();
    const QString id = provider->remoteID();
    if (const std::shared_ptr<RcloneAdapter> earlier = m_served.take(id); earlier && earlier != provider)
        earlier->stopWebConfig();
    // Registered before the start: a start that fails may still have stopped
    // the provider's earlier daemon, and one that succeeds must be stoppable.
    m_served.insert(id, provider);
    try {
        return provider->startWebConfig();
    } catch (...) {
        if (!provider->isServingWebConfig())
            m_served.remove(id);
        throw;
    }
}

void DaemonRegistry::stop(const QString &remoteID)
{
    MT_ASSERT_MAIN_THREAD();
    if (const std::shared_ptr<RcloneAdapter> provider = m_served.take(remoteID))
        provider->stopWebConfig();
}

void DaemonRegistry::stopIfServedBy(const QString &remoteID, const RcloneAdapter *provider)
{
    const auto it = m_served.constFind(remoteID);
    if (it != m_served.constEnd() && it->get() == provider)
        stop(remoteID);
}

std::shared_ptr<RcloneAdapter> DaemonRegistry::serving(const QString &remoteID) const
{
    return m_served.value(remoteID);
}

QCoro::Task<> DaemonRegistry::stopAllAndWait()
{
    MT_ASSERT_MAIN_THREAD();
    std::vector<std::shared_ptr<RcloneAdapter>> providers;
    for (const std::shared_ptr<RcloneAdapter> &provider : std::as_const(m_served))
        providers.push_back(provider);
    m_served.clear();
    if (providers.empty())
        co_return;
    // The waits block: they run on a worker.
    co_await resumeOnThreadPool();
    for (const std::shared_ptr<RcloneAdapter> &provider : providers)
        provider->stopWebConfigAndWait(kQuitWait);
    co_await resumeOnMainThread();
}

} // namespace mt
