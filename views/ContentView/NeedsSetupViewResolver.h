// Decides, once per remote, how the needs-setup pane sets an account up: it
// reads the rclone configuration and asks the catalogue for the remote's
// native credential form (NeedsSetupViewRules::resolveFor).
//
//   auto *resolver = new mt::NeedsSetupViewResolver(this);
//   connect(resolver, &mt::NeedsSetupViewResolver::stateChanged, this, &NeedsSetupView::sync);
//   resolver->resolve(provider->remoteID(), provider->rcloneType());   // pending, then the result
//
// Each resolve carries a number. A resolve for another remote ID starts over
// (the state drops to pending at once) and supersedes the one running: the
// superseded read is cancelled, and whatever it brings back later is thrown
// away, so the result of account A never lands on account B. The same remote
// ID again (a new provider object after a refresh) changes nothing. Going away
// cancels the running read. Main thread only.
#pragma once

#include "ContentView/NeedsSetupViewRules.h"
#include "platform/Cancellation.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace mt {

class NeedsSetupViewResolver : public QObject {
    Q_OBJECT

public:
    explicit NeedsSetupViewResolver(QObject *parent = nullptr);
    ~NeedsSetupViewResolver() override;

    // Resolves the remote unless it is the one resolved (or being resolved) already.
    void resolve(const QString &remoteID, const QString &rcloneType);

    const NeedsSetupViewRules::OnboardingResolve &state() const { return m_state; }
    // The remote the state belongs to (nothing before the first resolve).
    const std::optional<QString> &remoteID() const { return m_remoteID; }
    // How many resolves were started.
    uint64_t resolvesStarted() const { return m_generation; }

signals:
    void stateChanged();

private:
    QCoro::Task<> run(uint64_t generation, QString remoteID, QString rcloneType, CancellationToken token);
    void setState(const NeedsSetupViewRules::OnboardingResolve &state);

    NeedsSetupViewRules::OnboardingResolve m_state = NeedsSetupViewRules::OnboardingResolve::pending();
    std::optional<QString> m_remoteID;
    uint64_t m_generation = 0;
    std::unique_ptr<CancellationSource> m_running;
};

} // namespace mt
