// The readiness of every configured account of the list, for the sidebar.
// rclone accounts are answered from one `rclone listremotes` run and the
// configuration dump the refresh has already read, instead of two rclone runs
// per account: the answers are the ones each account's own probe would give
// (RcloneAdapter::isConfiguredIn). The local disk is ready without a probe;
// other providers are asked one at a time through their own probe, each
// followed by a turn of the event loop. A failed probe (or listremotes run)
// counts as not ready; placeholders are not probed.
//
//   RemoteReadinessTable ready = co_await mt::ReadinessProbes::probeAll(list, configuredNames, dump, token);
#pragma once

#include "platform/Cancellation.h"
#include "rclone/RcloneConfig.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

namespace mt::ReadinessProbes {

// Main thread; resumes there.
QCoro::Task<RemoteReadinessTable> probeAll(ProviderList list, QSet<QString> configuredNames, RcloneConfigDump dump,
                                           CancellationToken token);

} // namespace mt::ReadinessProbes
