/*
 * Supplies the fixture, encoder control and file helpers that view model tests run on.
 * makeViewModel() routes a view model's clock, encoding and cache folder back to the fixture, so a
 * test steers it by changing the fixture's members. Encodes run on worker threads and meet the
 * test at one mutex, where they are numbered, failed or held. Because the seams point into the
 * fixture, its destructor lets held encodes go and drains the thread pool before the members are
 * destroyed.
 */
#include "ViewModelTestKit.h"

#include "cache/CacheCodec.h"
#include "cache/CacheSnapshot.h"
#include "diagnostics/ScanUISettings.h"
#include "platform/UserDefaults.h"

#include "support/EventLoop.h"
#include "support/ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <thread>

#include <sys/stat.h>

namespace mt::test {

LiveTreeSetting::LiveTreeSetting(bool on) : m_previous(ScanUISettings::liveTreeDuringScan)
{
    ScanUISettings::liveTreeDuringScan = on;
}

LiveTreeSetting::~LiveTreeSetting()
{
    ScanUISettings::liveTreeDuringScan = m_previous;
}

void EncoderGate::hold(int call)
{
    std::lock_guard lock(m_mutex);
    m_held.insert(call);
}

void EncoderGate::fail(int call)
{
    std::lock_guard lock(m_mutex);
    m_failed.insert(call);
}

void EncoderGate::release()
{
    {
        std::lock_guard lock(m_mutex);
        // Stays true from here on: a call marked as held after this, or reached later, passes
        // without waiting.
        m_open = true;
    }
    m_released.notify_all();
}

int EncoderGate::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

bool EncoderGate::isHolding(int call) const
{
    std::lock_guard lock(m_mutex);
    return m_waiting.count(call) > 0;
}

std::function<std::optional<QByteArray>(const CacheSnapshot &)> EncoderGate::encoder()
{
    // The function keeps a plain pointer to this gate, so the gate must outlive each view model
    // and background write using it.
    return [this](const CacheSnapshot &snapshot) { return encode(snapshot); };
}

std::optional<QByteArray> EncoderGate::encode(const CacheSnapshot &snapshot)
{
    int call = 0;
    {
        std::unique_lock lock(m_mutex);
        // The number is taken before the checks, so failed calls count too. With fail(0) and
        // hold(0) both set, call 0 fails and does not wait.
        call = m_calls++;
        if (m_failed.count(call))
            return std::nullopt;
        if (m_held.count(call)) {
            m_waiting.insert(call);
            // Waiting gives up the mutex, so other encodes can be numbered and isHolding() can see
            // this one.
            m_released.wait(lock, [&] { return m_open; });
            m_waiting.erase(call);
        }
    }
    return encodeCacheSnapshot(snapshot);
}

ViewModelTest::ViewModelTest() = default;

ViewModelTest::~ViewModelTest()
{
    // Writes nobody waits for (checkpoints, the write after a cancel) may still
    // run; they use this test's encoder and sandbox, so they end here.
    encoder.release();
    // A finished worker may post events, and handling them may start more pool work, so one pass
    // is not enough. The release above has to come first: waitForDone() without a limit would
    // never return while an encode is held.
    for (int i = 0; i < 5; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        drainEvents();
    }
}

void ViewModelTest::TearDown()
{
    expectNoDescendants();
}

std::unique_ptr<ScannerViewModel> ViewModelTest::makeViewModel(ScannerViewModel::Seams seams)
{
    // Captures the fixture and reads the member at each call, so a later clock += 30 is seen by a
    // view model already made.
    if (!seams.clock)
        seams.clock = [this] { return clock; };
    if (!seams.encodeSnapshot)
        seams.encodeSnapshot = encoder.encoder();
    if (!seams.cacheDirectory)
        seams.cacheDirectory = cacheDir();
    if (!seams.settings)
        seams.settings = &UserDefaults::standard();
    return std::make_unique<ScannerViewModel>(std::move(seams));
}

std::unique_ptr<ScannerViewModel> ViewModelTest::makeRealTimeViewModel()
{
    ScannerViewModel::Seams seams;
    seams.clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    return makeViewModel(std::move(seams));
}

QString ViewModelTest::cacheDir() const
{
    return sandbox.cacheHome() + QStringLiteral("/Marblethorne");
}

QString ViewModelTest::cacheFile(const QString &stem) const
{
    return cacheDir() + QLatin1Char('/') + stem + QStringLiteral(".cache");
}

void writeRcloneConfig(const Sandbox &sandbox, const QString &ini)
{
    QFile file(sandbox.rcloneConfig());
    // A failed assertion leaves only this helper; the calling test goes on, marked as failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ini.toUtf8());
}

QString rcloneConfigText(const Sandbox &sandbox)
{
    QFile file(sandbox.rcloneConfig());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int64_t ViewModelTest::nodesInFile(const QString &stem) const
{
    return nodeCount(readCacheFile(cacheFile(stem)));
}

std::shared_ptr<GatedProvider> ViewModelTest::startScan(ScannerViewModel &vm, const QString &id, const QString &type)
{
    auto provider = std::make_shared<GatedProvider>(id, type);
    vm.selectProvider(provider);
    EXPECT_TRUE(spinUntil([&] { return provider->scanCount() == 1; }));
    return provider;
}

void ViewModelTest::holdFirstCheckpoint(GatedProvider &provider)
{
    // Held before the report that triggers the encode, and only right while no encode has run yet:
    // with calls() already at 1 the checkpoint would be call 1 and pass.
    encoder.hold(0);
    provider.addFile(QStringLiteral("a"), 1);
    provider.reportLiveRoot();
    EXPECT_TRUE(spinUntil([&] { return encoder.isHolding(0); }));
}

bool ViewModelTest::spinUntilDone(ScannerViewModel &vm, std::chrono::milliseconds timeout)
{
    return spinUntil([&] { return isDonePane(vm.state()) && vm.remoteIDsLoading().isEmpty(); }, timeout);
}

void ViewModelTest::settle()
{
    // Ten rounds of 20 ms give background work at least 200 ms, with its events handled between
    // the sleeps.
    for (int i = 0; i < 10; ++i) {
        drainEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    drainEvents();
}

ProviderPtr byID(const ProviderList &list, const QString &id)
{
    for (const ProviderPtr &p : list) {
        if (p->remoteID() == id)
            return p;
    }
    return nullptr;
}

FileNodePtr makeLargeTree(const QString &path, int count)
{
    std::vector<std::pair<QString, int64_t>> files;
    files.reserve(size_t(count));
    // Sizes repeat from 0 to 976: file-976.bin has 976 bytes, file-977.bin has 0 again.
    for (int i = 0; i < count; ++i)
        files.emplace_back(QStringLiteral("file-%1.bin").arg(i), i % 977);
    return makeTree(path, files);
}

FileNodePtr makeTree(const QString &path, const std::vector<std::pair<QString, int64_t>> &files, const QString &name)
{
    auto root = FileNode::create(name, path, true, 0, std::nullopt, std::nullopt, std::nullopt, {});
    // For "/" the base is empty, so file a becomes /a and not //a; for /x it becomes /x/a.
    const QString base = path == QLatin1String("/") ? QString() : path;
    for (const auto &[fileName, size] : files)
        root->addChild(FileNode::create(fileName, base + QLatin1Char('/') + fileName, false, size, std::nullopt,
                                        std::nullopt, std::nullopt, {}));
    root->sortChildren();
    root->relinkDescendantParentPointers();
    root->rebalanceChildren();
    return root;
}

void writeCacheFile(const QString &dir, const QString &stem, const FileNodePtr &root)
{
    QDir().mkpath(dir);
    const auto snapshot = snapshotForCache(*root);
    ASSERT_TRUE(snapshot);
    const auto bytes = encodeCacheSnapshot(*snapshot);
    ASSERT_TRUE(bytes);
    QFile file(dir + QLatin1Char('/') + stem + QStringLiteral(".cache"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(*bytes), bytes->size());
}

FileNodePtr readCacheFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return decodeCacheNode(file.readAll());
}

int64_t nodeCount(const FileNodePtr &root)
{
    if (!root)
        return 0;
    int64_t n = 0;
    std::vector<FileNodePtr> stack{root};
    while (!stack.empty()) {
        const FileNodePtr node = stack.back();
        stack.pop_back();
        ++n;
        for (const FileNodePtr &child : node->children())
            stack.push_back(child);
    }
    return n;
}

namespace {

int64_t allocatedBytes(const QString &path)
{
    struct stat st {};
    // st_blocks counts units of 512 bytes on Linux whatever the file system's block size; a failed
    // stat counts as 0.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int64_t(st.st_blocks) * 512 : 0;
}

} // namespace

GeneratedTree generateTree(const Sandbox &sandbox, const QString &relative, int folders, int filesEach)
{
    GeneratedTree tree;
    tree.path = sandbox.makeDir(relative);
    for (int f = 0; f < folders; ++f) {
        for (int i = 0; i < filesEach; ++i) {
            // Between 1 and 200 bytes, so no file is empty: f=1, i=2 gives 1 + 45 % 200 = 46.
            const int size = 1 + (f * 31 + i * 7) % 200;
            const QString file =
                sandbox.writeFile(QStringLiteral("%1/d%2/f%3.bin").arg(relative).arg(f).arg(i), QByteArray(size, 'x'));
            tree.bytes += size;
            tree.allocated += allocatedBytes(file);
            ++tree.files;
        }
        ++tree.folders;
    }
    return tree;
}

} // namespace mt::test
