// Where a running scan's reports wait for the main thread. Scanners report
// progress from their worker threads at any rate (a local walk of a million
// folders makes two million reports) and hand over the growing tree on the
// main thread; the view model only needs the latest of each. The mailbox keeps
// just that, and asks for at most one main-thread wake-up at a time: the first
// report after a take() calls `wake`, later ones only overwrite the stored
// value. A report costs a lock and a copy of the progress (its texts are
// shared, not copied); nothing is allocated or posted per report. take()
// copies the texts it hands out, so the taking thread never frees a text a
// reporting thread made.
//
//   auto box = std::make_shared<mt::ScanReportMailbox>([](std::shared_ptr<mt::ScanReportMailbox> b) {
//       mt::postToMainThread([b] { apply(b->take()); });       // the one pending wake-up
//   });
//   request.progress = [box](const mt::ScanProgress &p) { box->postProgress(p); };       // any thread
//   // main thread, in the posted call:
//   mt::ScanReportMailbox::Reports r = box->take();
//   if (r.progress) ... ; if (r.liveRoot) ... ;
//
// After close() reports are dropped and no wake-up is asked for; take() still
// hands out what came before. Thread-safe throughout.
#pragma once

#include "provider/CloudStorageProvider.h"
#include "provider/ScanProgress.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace mt {

class ScanReportMailbox : public std::enable_shared_from_this<ScanReportMailbox> {
public:
    // The latest reports since the last take(); each absent when none came.
    struct Reports {
        std::optional<ScanProgress> progress;
        FileNodePtr liveRoot;

        bool empty() const { return !progress && !liveRoot; }
    };

    using WakeUp = std::function<void(std::shared_ptr<ScanReportMailbox>)>;

    // `wake` is called with the mailbox, outside the lock, on the reporting
    // thread, once per batch of reports; it must only post work, never run it.
    // Make the mailbox with std::make_shared (the wake-up holds on to it).
    explicit ScanReportMailbox(WakeUp wake);
    ScanReportMailbox(const ScanReportMailbox &) = delete;
    ScanReportMailbox &operator=(const ScanReportMailbox &) = delete;

    void postProgress(const ScanProgress &progress);
    void postLiveRoot(const FileNodePtr &root);

    // Hands out and forgets the stored reports; the next report wakes again.
    Reports take();
    // The same, unless a reporter holds the mailbox at this moment: then
    // nothing, and nothing changes (the wake-up stays pending, so the caller
    // tries again). The main thread never waits for a reporting thread this
    // way, which the system may have paused while it holds the mailbox.
    std::optional<Reports> tryTake();
    // Drops every later report.
    void close();

private:
    Reports takeLocked();

    const WakeUp m_wake;
    std::mutex m_mutex;
    ScanProgress m_progress;
    bool m_hasProgress = false;
    FileNodePtr m_liveRoot;
    bool m_wakePending = false;
    bool m_closed = false;
};

} // namespace mt
