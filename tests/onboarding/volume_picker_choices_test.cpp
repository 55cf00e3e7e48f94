// The volume picker's choices: read off the main thread, within a time limit
// even when mounts hang, with the saved path's row preselected; and the
// buttons' rules.
#include "VolumePickerSheetChoices.h"
#include "VolumePickerSheetRules.h"

#include "platform/MainThread.h"

#include "support/AwaitTask.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace mt;
namespace V = mt::LocalVolumePickerOptions;

namespace {

// Lines in the form of /proc/self/mountinfo: the fifth field is the mount point, and the file
// system type follows the dash. Four mounts, so the tests expect four choices, with "/" first.
const char kMounts[] = "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                       "30 28 8:17 / /mnt/data rw - ext4 /dev/sdb1 rw\n"
                       "31 28 0:50 / /mnt/nas rw - nfs4 nas:/export rw\n"
                       "32 28 0:51 / /mnt/sshfs rw - fuse.sshfs me@host:/ rw\n";

// Calls on `dead` paths block until the test ends (a dead NFS server or FUSE
// daemon), everything else answers at once.
struct HangingSystem {
    // Held by shared_ptr in the lambdas as well as in HangingSystem. A reader that was given up on
    // may still be blocked in wait() when the test's own object is gone, and needs the mutex to
    // outlive it.
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        // Atomic because wait() counts before it takes the lock, while the test reads the number
        // from its own thread.
        std::atomic<int> blocked{0};
        void wait()
        {
            ++blocked;
            std::unique_lock guard(lock);
            // The predicate covers spurious wake-ups and also a call that arrives after release():
            // it finds open already true and goes straight through.
            opened.wait(guard, [&] { return open; });
        }
        void release()
        {
            std::lock_guard guard(lock);
            open = true;
            opened.notify_all();
        }
    };

    // Capacity reads on the dead paths always block; with deadCanonical, resolving those paths
    // blocks too. Paths are compared as exact strings.
    explicit HangingSystem(QStringList deadPaths, bool deadCanonical = false) : dead(std::move(deadPaths))
    {
        const QByteArray text(kMounts);
        system.mounts = [text]() -> std::optional<MountTable> { return MountTable::parse(text); };
        // Copies of the members are captured, not this, so a copy of the SystemView stays usable
        // on another thread after HangingSystem is destroyed.
        system.capacity = [gate = gate, dead = dead](const QString &path) {
            if (dead.contains(path))
                gate->wait();
            // A dead path would give the same figures once released. A row without capacity
            // therefore shows that the wait was given up, not that there were no figures.
            return V::CapacityStats{1000000000, 400000000};
        };
        system.canonicalPath = [gate = gate, dead = dead, deadCanonical](const QString &path) {
            if (deadCanonical && dead.contains(path))
                gate->wait();
            return path;
        };
    }
    // Without this the blocked readers would wait for ever, as nothing else opens the gate.
    ~HangingSystem() { gate->release(); }

    QStringList dead;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    V::SystemView system;
};

// Points into the vector passed in, so the result is good only while that vector lives unchanged;
// null when no choice has the id.
const V::Choice *find(const std::vector<V::Choice> &choices, const QString &id)
{
    for (const V::Choice &c : choices)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace

TEST(VolumePickerChoices, HungMountsAreGivenUpAndTheOthersListed)
{
    HangingSystem hanging({QStringLiteral("/mnt/nas"), QStringLiteral("/mnt/sshfs")}, true);
    QElapsedTimer clock;
    clock.start();
    const auto loaded = VolumePickerSheetChoices::read(QStringLiteral("/mnt/data"), hanging.system,
                                                       {std::chrono::milliseconds(150), std::chrono::seconds(5)});
    // The bound lies between the two limits passed: finishing under 2000 ms means the short one,
    // 150 ms, ended the waits, not the 5 s one.
    EXPECT_LT(clock.elapsed(), 2000);
    // Proves that the hang really took place, at least one blocked call for each of the two dead
    // paths; otherwise the time check would show nothing.
    EXPECT_GE(hanging.gate->blocked.load(), 2);

    ASSERT_EQ(loaded.choices.size(), 4u);
    EXPECT_EQ(loaded.choices.front().id, QStringLiteral("scan:/"));
    EXPECT_EQ(loaded.selection, QStringLiteral("scan:/mnt/data"));
    ASSERT_TRUE(find(loaded.choices, QStringLiteral("scan:/mnt/data")));
    EXPECT_TRUE(find(loaded.choices, QStringLiteral("scan:/mnt/data"))->capacitySummary());
    // A mount that did not answer keeps its path and shows no capacity.
    const V::Choice *nas = find(loaded.choices, QStringLiteral("scan:/mnt/nas"));
    ASSERT_TRUE(nas);
    EXPECT_EQ(nas->scanPath, QStringLiteral("/mnt/nas"));
    EXPECT_EQ(nas->capacitySummary(), std::nullopt);
}

TEST(VolumePickerChoices, TheWholeReadEndsWithinItsTotalLimit)
{
    HangingSystem hanging({QStringLiteral("/mnt/data"), QStringLiteral("/mnt/nas"), QStringLiteral("/mnt/sshfs")},
                          true);
    QElapsedTimer clock;
    clock.start();
    // A saved path on a dead mount cannot be resolved either: the first row.
    const auto loaded = VolumePickerSheetChoices::read(QStringLiteral("/mnt/nas/../x"), hanging.system,
                                                       {std::chrono::milliseconds(300), std::chrono::milliseconds(500)});
    // Waiting 300 ms for each of three dead mounts in turn would take 900 ms, past the second
    // limit of 500 ms. The bound leaves a second of slack for a busy machine.
    EXPECT_LT(clock.elapsed(), 1500);
    // Giving up costs the capacity figures, not the rows: all four mounts are listed though three
    // of them hang.
    EXPECT_EQ(loaded.choices.size(), 4u);
    EXPECT_EQ(loaded.selection, QStringLiteral("scan:/"));
}

TEST(VolumePickerChoices, LoadsOffTheMainThreadAndReturnsToIt)
{
    // Starts true and is turned false for good by one read off the main thread. If capacity is
    // never called it stays true, so the test fails then as well.
    bool readOnMainThread = true;
    V::SystemView system = V::systemView();
    // The original function is copied out before the member is replaced; calling system.capacity
    // from inside the wrapper would recurse.
    const auto capacity = system.capacity;
    system.capacity = [capacity, &readOnMainThread](const QString &path) {
        readOnMainThread = readOnMainThread && isMainThread();
        return capacity(path);
    };
    struct Result {
        VolumePickerSheetChoices::Loaded loaded;
        bool resumedOnMain = false;
    };
    // The view is taken by value because a coroutine keeps its parameters in its own frame, where
    // they last across the suspension.
    auto run = [](V::SystemView sys) -> QCoro::Task<Result> {
        Result r;
        r.loaded = co_await VolumePickerSheetChoices::load(QStringLiteral("/"), sys);
        // Taken directly after the co_await, so it records the thread on which the coroutine was
        // resumed.
        r.resumedOnMain = isMainThread();
        co_return r;
    };
    const Result result = test::awaitTask(run(system));
    EXPECT_FALSE(readOnMainThread);
    EXPECT_TRUE(result.resumedOnMain);
    ASSERT_FALSE(result.loaded.choices.empty());
    // This reads the mounts of the machine running the test, so only the root row can be relied
    // on.
    EXPECT_EQ(result.loaded.choices.front().id, QStringLiteral("scan:/"));
    EXPECT_EQ(result.loaded.selection, QStringLiteral("scan:/"));
}

TEST(VolumePickerSheetRules, StartScanAndTheConfirmedPath)
{
    const std::vector<V::Choice> choices = {
        {QStringLiteral("scan:/"), QStringLiteral("Entire startup disk"), QStringLiteral("(/)"), QStringLiteral("/"),
         std::nullopt, std::nullopt},
        {QStringLiteral("scan:/mnt/data"), QStringLiteral("data"), QStringLiteral("(/mnt/data)"),
         QStringLiteral("/mnt/data"), std::nullopt, std::nullopt},
    };
    struct Case {
        // An empty string and no value both mean that no account is waiting; the last two cases
        // expect the button disabled and an empty remote for them.
        std::optional<QString> pending;
        const char *selection;
        bool enabled;
        const char *path;
        const char *remote;
    };
    // The button depends on a waiting account and a non-empty selection, not on the row existing:
    // "scan:/gone" keeps it enabled, and the path then falls back to "/". An empty selection gives
    // "/" too, but disables the button.
    const Case cases[] = {
        {QStringLiteral("localdisk"), "scan:/mnt/data", true, "/mnt/data", "localdisk"},
        {QStringLiteral("localdisk"), "scan:/", true, "/", "localdisk"},
        {QStringLiteral("localdisk"), "", false, "/", "localdisk"},
        {QStringLiteral("localdisk"), "scan:/gone", true, "/", "localdisk"},   // no such row: "/"
        {QString(), "scan:/", false, "/", ""},
        {std::nullopt, "scan:/mnt/data", false, "/mnt/data", ""},
    };
    for (const Case &c : cases) {
        const QString selection = QString::fromLatin1(c.selection);
        EXPECT_EQ(VolumePickerSheetRules::startScanEnabled(c.pending, selection), c.enabled) << c.selection;
        EXPECT_EQ(VolumePickerSheetRules::scanPathOf(choices, selection), QString::fromLatin1(c.path));
        EXPECT_EQ(VolumePickerSheetRules::confirmedRemoteID(c.pending), QString::fromLatin1(c.remote));
    }
}
