/*
 * Reads the volume list off the main thread and limits how long slow file systems can hold it up.
 * load() moves to the thread pool, runs read() there and returns to the main thread with the
 * result or the exception. read() sends the capacity, real-path and saved-path lookups through one
 * Budget, so they share a total time, and a lookup that gives no answer in time is replaced by a
 * fallback.
 */
#include "VolumePickerSheetChoices.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QDir>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace mt::VolumePickerSheetChoices {

namespace {

using Clock = std::chrono::steady_clock;
using LocalVolumePickerOptions::CapacityStats;
using LocalVolumePickerOptions::SystemView;

// Runs blocking calls on threads of their own and waits for each until its
// share of the time is used up.
class Budget {
public:
    // The total time starts running here, on a clock that changes of the system time do not move.
    explicit Budget(Limits limits) : m_limits(limits), m_end(Clock::now() + limits.total) {}

    template <typename T>
    T call(std::function<T()> work, T fallback, const char *what, const QString &path)
    {
        // The wait is the smaller of the two limits: with 1000 ms per call and 300 ms left it is
        // 300 ms. Less than one millisecond left rounds down to 0 and skips the call.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - Clock::now());
        const auto wait = std::min(m_limits.perCall, left);
        if (wait.count() <= 0) {
            qCInfo(lcApp) << "volume list:" << what << "of" << path << "skipped, the time for the list is used up";
            return fallback;
        }
        struct Shared {
            std::mutex lock;
            std::condition_variable ready;
            std::optional<T> result;
        };
        // Owned by both sides, because after a timeout this function returns while the thread may
        // still store its result.
        auto shared = std::make_shared<Shared>();
        try {
            // Detached, as a blocked system call cannot be cancelled and joining would wait for
            // it. The work runs before the lock is taken; otherwise a hung call would keep the
            // waiting side from returning.
            std::thread([shared, work = std::move(work)] {
                T result = work();
                std::lock_guard guard(shared->lock);
                shared->result = std::move(result);
                shared->ready.notify_all();
            }).detach();
        } catch (const std::system_error &e) {
            // Without a thread the call could block this one without limit.
            qCWarning(lcApp) << "volume list:" << what << "of" << path << "not read, no thread:" << e.what();
            return fallback;
        }
        std::unique_lock guard(shared->lock);
        // The predicate also covers a result stored before the wait began, and spurious wakeups.
        if (shared->ready.wait_for(guard, wait, [&] { return shared->result.has_value(); }))
            return std::move(*shared->result);
        qCInfo(lcApp) << "volume list:" << what << "of" << path << "did not answer within" << wait.count() << "ms";
        return fallback;
    }

private:
    Limits m_limits;
    Clock::time_point m_end;
};

} // namespace

Loaded read(const QString &savedPath, const SystemView &system, Limits limits)
{
    auto budget = std::make_shared<Budget>(limits);
    SystemView bounded = system;
    // Only these two functions are replaced; the rest of the system view is called directly.
    // Without an answer, a volume gets empty capacity figures.
    bounded.capacity = [budget, capacity = system.capacity](const QString &path) {
        return budget->call<CapacityStats>([capacity, path] { return capacity(path); }, CapacityStats{}, "capacity",
                                           path);
    };
    // The fallback is cleaned as text only: "/mnt/a/../b" becomes "/mnt/b", with symbolic links
    // left unresolved.
    bounded.canonicalPath = [budget, canonical = system.canonicalPath](const QString &path) {
        return budget->call<QString>([canonical, path] { return canonical(path); }, QDir::cleanPath(path),
                                     "real path", path);
    };

    Loaded loaded;
    loaded.choices = LocalVolumePickerOptions::choicesFrom(bounded);
    if (loaded.choices.empty())
        return loaded;
    const QString first = loaded.choices.front().id;
    // The match resolves paths itself (the saved one and every choice's).
    loaded.selection = budget->call<QString>(
        [saved = savedPath, choices = loaded.choices] {
            // The lambda owns copies, since its thread can outlast read(). No match gives an empty
            // id, which selects the first volume below, just as a timeout does.
            return LocalVolumePickerOptions::choiceIDMatchingSavedPath(saved, choices).value_or(QString());
        },
        first, "matching the saved path", savedPath);
    if (loaded.selection.isEmpty())
        loaded.selection = first;
    return loaded;
}

QCoro::Task<Loaded> load(QString savedPath, LocalVolumePickerOptions::SystemView system, Limits limits)
{
    co_await resumeOnThreadPool();
    Loaded loaded;
    std::exception_ptr error;
    try {
        loaded = read(savedPath, system, limits);
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch handler.
        error = std::current_exception();
    }
    // Also a failure goes back to the main thread: the caller touches widgets.
    co_await resumeOnMainThread();
    if (error)
        std::rethrow_exception(error);
    co_return loaded;
}

} // namespace mt::VolumePickerSheetChoices
