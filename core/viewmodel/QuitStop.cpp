// What the program does before it ends: nothing the view model started may
// outlive it, neither a scan's rclone children nor a sign-in child that rclone
// keeps waiting for a browser, nor a configuration daemon.
#include "viewmodel/ScannerViewModel.h"

#include "platform/AwaitableLatch.h"
#include "platform/MainThread.h"
#include "rclone/RcloneGuidedProcessBox.h"
#include "viewmodel/DaemonRegistry.h"

#include <QPointer>

#include <chrono>
#include <vector>

namespace mt {

namespace {

// SIGTERM, then SIGKILL after the children's grace period: time enough.
constexpr std::chrono::milliseconds kSignInChildWait{5000};

} // namespace

QCoro::Task<> ScannerViewModel::stopForQuit()
{
    MT_ASSERT_MAIN_THREAD();
    QPointer<ScannerViewModel> self(this);
    m_stoppedForQuit = true;
    // No flow that is still running publishes, opens or starts anything now.
    ++m_addAccountFlowToken;
    ++m_guidedFlowToken;
    m_lifetime.cancel();

    std::vector<std::shared_ptr<AwaitableLatch>> ends;
    for (const LoadEntry &entry : std::as_const(m_loadTasks)) {
        entry.cancel->cancel();
        ends.push_back(entry.ended);
    }
    if (m_runningRefresh)
        ends.push_back(m_runningRefresh);
    if (m_pendingRefresh)
        ends.push_back(m_pendingRefresh);

    const std::shared_ptr<RcloneGuidedProcessBox> box = m_guidedProcessBox;
    co_await resumeOnThreadPool();
    box->terminateAndWait(kSignInChildWait);
    co_await resumeOnMainThread();
    if (!self)
        co_return;

    m_addAccountHelper.reset();
    co_await m_daemons->stopAllAndWait();
    for (const std::shared_ptr<AwaitableLatch> &end : ends)
        co_await *end;
}

} // namespace mt
