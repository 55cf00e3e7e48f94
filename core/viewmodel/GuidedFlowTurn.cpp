// One guided set-up at a time: the add-account sign-in, connect and reconnect
// share rclone's fixed sign-in port and one holder of the sign-in child. A
// flow that starts supersedes the one running (whose sign-in child it ends)
// and waits until that one has finished its own steps; a flow superseded
// while it waits never runs.
#include "viewmodel/ScannerViewModel.h"

#include "platform/AwaitableLatch.h"
#include "rclone/RcloneGuidedProcessBox.h"

#include <QPointer>

namespace mt {

ScannerViewModel::GuidedTurn::GuidedTurn(uint64_t token, std::shared_ptr<AwaitableLatch> ended)
    : m_token(token)
    , m_ended(std::move(ended))
{
}

ScannerViewModel::GuidedTurn::~GuidedTurn()
{
    if (m_ended)
        m_ended->fire();
}

uint64_t ScannerViewModel::supersedeGuidedFlow()
{
    m_guidedProcessBox->terminate();
    return ++m_guidedFlowToken;
}

QCoro::Task<std::optional<ScannerViewModel::GuidedTurn>> ScannerViewModel::takeGuidedTurn(uint64_t token)
{
    QPointer<ScannerViewModel> self(this);
    while (m_guidedTurnEnded && !m_guidedTurnEnded->isFired()) {
        const std::shared_ptr<AwaitableLatch> running = m_guidedTurnEnded;
        co_await *running;
        if (!self || !guidedFlowIsCurrent(token) || m_stoppedForQuit)
            co_return std::nullopt;
    }
    if (!guidedFlowIsCurrent(token) || m_stoppedForQuit)
        co_return std::nullopt;
    m_guidedTurnEnded = std::make_shared<AwaitableLatch>();
    co_return GuidedTurn(token, m_guidedTurnEnded);
}

} // namespace mt
