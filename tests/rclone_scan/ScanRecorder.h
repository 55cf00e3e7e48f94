// Records what a scan reports, in order, with the thread each call came from.
#pragma once

#include "platform/MainThread.h"
#include "provider/CloudStorageProvider.h"
#include "tree/FileNode.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

namespace mt::test {

// Hooks into a scan request's two callbacks and keeps what they deliver as one ordered list, which
// tests read whole through events() or in short form through script(). Callbacks and readers may
// be on different threads, so one mutex guards both the list and the last root.
class ScanRecorder {
public:
    struct Event {
        enum Kind { Listing, Complete, Tree } kind;
        QString path; // Listing
        bool onMainThread = false;
        ScanProgress progress;
    };

    // Fills the request's callbacks. The recorder must outlive the scan.
    void attach(ScanRequest &request)
    {
        request.progress = [this](const ScanProgress &p) {
            std::lock_guard lock(m_mutex);
            // Every stage other than Complete is stored as a Listing. The thread is determined
            // here, inside the callback, as it could not be told later.
            m_events.push_back({p.stage.kind == ScanStage::Kind::Complete ? Event::Complete : Event::Listing,
                                p.stage.path, isMainThread(), p});
        };
        request.partialStructure = [this](const FileNodePtr &root) {
            std::lock_guard lock(m_mutex);
            m_events.push_back({Event::Tree, QString(), isMainThread(), {}});
            // Keeps the pointer, not a copy of the tree, so later changes by the scan show through
            // lastRoot().
            m_lastRoot = root;
        };
    }

    std::vector<Event> events() const
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock, so a caller can go through it while the scan still
        // adds events.
        return m_events;
    }

    // "P <path>", "T" and "complete", in order.
    QStringList script() const
    {
        QStringList out;
        // events() takes the mutex itself and std::mutex is not recursive, so this method must not
        // hold it here.
        for (const Event &e : events()) {
            switch (e.kind) {
            case Event::Listing:
                out << QStringLiteral("P ") + e.path;
                break;
            case Event::Tree:
                out << QStringLiteral("T");
                break;
            case Event::Complete:
                out << QStringLiteral("complete");
                break;
            }
        }
        return out;
    }

    FileNodePtr lastRoot() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastRoot;
    }

private:
    // Mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    FileNodePtr m_lastRoot;
};

} // namespace mt::test
