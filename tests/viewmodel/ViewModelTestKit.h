// What the view model's tests share: a sandboxed view model with a clock the
// test moves by hand, the live-tree switch set for one test, an encoder whose
// calls a test can hold or fail (to make cache writes land late, or not at
// all), and small trees written to and read back from cache files.
//
//   class LoadTest : public mt::test::ViewModelTest {};
//   TEST_F(LoadTest, Something) {
//       auto vm = makeViewModel();
//       encoder.hold(1);            // the second encode waits until encoder.release()
//       clock += 30;                // seconds
//   }
#pragma once

#include "GatedProvider.h"
#include "NotifyRecorder.h"

#include "support/Sandbox.h"
#include "viewmodel/ScannerViewModel.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace mt::test {

// The process-wide live-tree switch, set for as long as this lives.
class LiveTreeSetting {
public:
    explicit LiveTreeSetting(bool on);
    ~LiveTreeSetting();
    LiveTreeSetting(const LiveTreeSetting &) = delete;
    LiveTreeSetting &operator=(const LiveTreeSetting &) = delete;

private:
    bool m_previous;
};

// Wraps the real encoder. Calls are numbered from 0 in the order they start
// (on worker threads). A held call waits until release(); a failed one gives
// nothing.
class EncoderGate {
public:
    void hold(int call);
    void fail(int call);
    void release();
    int calls() const;
    // Whether call `call` is waiting now.
    bool isHolding(int call) const;
    std::function<std::optional<QByteArray>(const CacheSnapshot &)> encoder();

private:
    std::optional<QByteArray> encode(const CacheSnapshot &snapshot);

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::set<int> m_held;
    std::set<int> m_failed;
    std::set<int> m_waiting;
    bool m_open = false;
    int m_calls = 0;
};

class ViewModelTest : public ::testing::Test {
protected:
    ViewModelTest();
    ~ViewModelTest() override;
    // Fails the test when a process it started is still there: the view
    // models of a test are gone by now, and with them every rclone run.
    void TearDown() override;

    // A view model in the sandbox; the seams not given are the test's own
    // (hand clock, encoder gate, the sandbox's settings and cache folder).
    std::unique_ptr<ScannerViewModel> makeViewModel(ScannerViewModel::Seams seams = {});
    // The same with the real steady clock: real scans report in real time, so
    // their throttles must go by it.
    std::unique_ptr<ScannerViewModel> makeRealTimeViewModel();

    QString cacheDir() const;
    QString cacheFile(const QString &stem) const;
    // Nodes of the tree in the stem's cache file (0 without a readable one).
    int64_t nodesInFile(const QString &stem) const;

    // Selects a fresh gated account and waits until its scan runs.
    std::shared_ptr<GatedProvider> startScan(ScannerViewModel &vm, const QString &id = QStringLiteral("gd"),
                                             const QString &type = QStringLiteral("drive"));
    // A checkpoint of `provider`'s scan with one file, its encode held (call 0).
    void holdFirstCheckpoint(GatedProvider &provider);
    // Until the pane is `done` and no load runs any more.
    bool spinUntilDone(ScannerViewModel &vm, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Long enough for released background work to have landed if it were going to.
    void settle();

    Sandbox sandbox;
    double clock = 1000;
    EncoderGate encoder;
    LiveTreeSetting live{true};
};

// Replaces the sandbox's rclone configuration with `ini` (rclone's own format).
void writeRcloneConfig(const Sandbox &sandbox, const QString &ini);
// The sandbox's rclone configuration as it is on disk (empty without a file).
QString rcloneConfigText(const Sandbox &sandbox);

// The provider of that remote ID in the list.
ProviderPtr byID(const ProviderList &list, const QString &id);

// A folder at `path` holding files of the given names and sizes, sized, sorted
// and linked like a finished scan.
FileNodePtr makeTree(const QString &path, const std::vector<std::pair<QString, int64_t>> &files,
                     const QString &name = QStringLiteral("root"));
// A folder at `path` holding `count` files, big enough that decoding it takes
// a while and reports progress on the way.
FileNodePtr makeLargeTree(const QString &path, int count = 150000);
// Writes `root` as the cache file of `stem` in `dir` the way the cache does.
void writeCacheFile(const QString &dir, const QString &stem, const FileNodePtr &root);
// The tree in a cache file, or null.
FileNodePtr readCacheFile(const QString &path);
// Nodes of a tree, the root included.
int64_t nodeCount(const FileNodePtr &root);

// A folder tree on disk for the real scanners, with what they should count.
struct GeneratedTree {
    QString path;
    int64_t bytes = 0;
    // Allocated blocks, which the local walk counts (as du does).
    int64_t allocated = 0;
    int64_t files = 0;
    int64_t folders = 0;
};
// `folders` folders of `filesEach` files of different sizes below `relative`
// in the sandbox. Each folder is one listing of a cloud scan, so a few
// hundred keep an alias remote's scan running for seconds.
GeneratedTree generateTree(const Sandbox &sandbox, const QString &relative, int folders, int filesEach);

} // namespace mt::test
