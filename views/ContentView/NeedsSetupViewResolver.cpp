/*
 * Turns a remote's ID and type into a way of setup with one asynchronous read of the rclone
 * configuration. resolve starts run, which delivers through setState, and setState signals only
 * real changes. The generation number ties them together: run keeps the one it started with and
 * compares it when the read returns.
 */
#include "ContentView/NeedsSetupViewResolver.h"

#include "platform/DetachedTask.h"
#include "rclone/RcloneConfig.h"

#include <QPointer>

namespace mt {

NeedsSetupViewResolver::NeedsSetupViewResolver(QObject *parent) : QObject(parent) {}

NeedsSetupViewResolver::~NeedsSetupViewResolver()
{
    if (m_running)
        m_running->cancel();
}

void NeedsSetupViewResolver::resolve(const QString &remoteID, const QString &rcloneType)
{
    // Before the first call the optional is empty and equals no string, so even an empty ID gets
    // through.
    if (m_remoteID == remoteID)
        return;
    if (m_running)
        m_running->cancel();
    m_running = std::make_unique<CancellationSource>();
    m_remoteID = remoteID;
    const uint64_t generation = ++m_generation;
    setState(NeedsSetupViewRules::OnboardingResolve::pending());
    detach(run(generation, remoteID, rcloneType, m_running->token()), "resolving how to set up an account");
}

QCoro::Task<> NeedsSetupViewResolver::run(uint64_t generation, QString remoteID, QString rcloneType,
                                          CancellationToken token)
{
    QPointer<NeedsSetupViewResolver> self(this);
    // Never fails: an unreadable configuration counts as empty, and the type
    // alone decides.
    const RcloneConfigDump dump = co_await RcloneConfig::configDumpDictionary(token);
    if (!self || generation != self->m_generation)
        co_return;
    // Cleared before the state is set: a slot may call resolve again, and its new source must not
    // be dropped here.
    self->m_running.reset();
    self->setState(NeedsSetupViewRules::resolveFor(remoteID, rcloneType, dump));
}

void NeedsSetupViewResolver::setState(const NeedsSetupViewRules::OnboardingResolve &state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

} // namespace mt
