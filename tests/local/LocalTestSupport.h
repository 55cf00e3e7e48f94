// Helpers of the local scanner tests: a generated tree on disk, a reader that
// serves an invented tree from memory, a capture of the scan log, and a way to
// run a walk to its end inside the test's event loop.
#pragma once

#include "local/DirectoryReader.h"
#include "local/LocalNameOrder.h"
#include "local/LocalScanWalk.h"
#include "local/NativeFileName.h"
#include "tree/FileNode.h"
#include "tree/NameCollation.h"

#include "support/EventLoop.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mt::test {

// A folder tree made by a test, removed afterwards. Paths are relative to the
// tree's root and may hold any bytes (names that are not UTF-8 included).
class TempTree {
public:
    TempTree() : m_dir(QDir::tempPath() + QStringLiteral("/mt-local-XXXXXX"))
    {
        if (!m_dir.isValid())
            ADD_FAILURE() << "could not create a temporary folder";
        // Canonical, so that paths the scanner reports can be compared.
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
    }
    ~TempTree()
    {
        // Folders a test made unreadable must be readable again to be removed,
        // and names that are not UTF-8 are removed by their bytes.
        for (const QByteArray &p : m_locked)
            ::chmod(p.constData(), 0755);
        std::error_code ignored;
        std::filesystem::remove_all(std::string(rootBytes().constData()), ignored);
    }

    QString root() const { return m_root; }
    QByteArray rootBytes() const { return NativeFileName::toBytes(m_root); }
    QByteArray path(const QByteArray &relative) const { return rootBytes() + '/' + relative; }

    void dir(const QByteArray &relative) const
    {
        ASSERT_EQ(::mkdir(path(relative).constData(), 0755), 0) << relative.toStdString();
    }
    void file(const QByteArray &relative, qsizetype bytes) const
    {
        const int fd = ::open(path(relative).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << relative.toStdString();
        const QByteArray data(bytes, 'x');
        ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
        ::close(fd);
    }
    // A file of `apparent` bytes with only its last byte written.
    void sparse(const QByteArray &relative, off_t apparent) const
    {
        const int fd = ::open(path(relative).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "x", 1, apparent - 1), 1);
        ::close(fd);
    }
    void symlink(const QByteArray &target, const QByteArray &relative) const
    {
        ASSERT_EQ(::symlink(target.constData(), path(relative).constData()), 0) << relative.toStdString();
    }
    void hardlink(const QByteArray &existing, const QByteArray &relative) const
    {
        ASSERT_EQ(::link(path(existing).constData(), path(relative).constData()), 0);
    }
    void fifo(const QByteArray &relative) const
    {
        ASSERT_EQ(::mkfifo(path(relative).constData(), 0644), 0);
    }
    void lock(const QByteArray &relative)
    {
        m_locked.push_back(path(relative));
        ASSERT_EQ(::chmod(path(relative).constData(), 0700), 0);
    }
    // The allocated bytes of an item, as stat reports them (not following links).
    int64_t allocated(const QByteArray &relative) const
    {
        struct stat st;
        if (::lstat(path(relative).constData(), &st) != 0)
            return -1;
        return int64_t(st.st_blocks) * 512;
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
    std::vector<QByteArray> m_locked;
};

// Everything logged to the scan category while it lives (any thread).
class ScanLogCapture {
public:
    ScanLogCapture()
    {
        std::lock_guard lock(mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&ScanLogCapture::handler);
    }
    ~ScanLogCapture()
    {
        qInstallMessageHandler(m_previous);
        std::lock_guard lock(mutex());
        current() = nullptr;
    }

    QStringList lines() const
    {
        std::lock_guard lock(mutex());
        return m_lines;
    }
    // Lines starting with `prefix`, with the " — file:line" suffix removed.
    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList out;
        for (const QString &l : lines()) {
            if (!l.startsWith(prefix))
                continue;
            const qsizetype dash = l.lastIndexOf(QStringLiteral(" \u2014 "));
            out << (dash >= 0 ? l.left(dash) : l);
        }
        return out;
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static ScanLogCapture *&current()
    {
        static ScanLogCapture *c = nullptr;
        return c;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (context.category && QByteArray(context.category).endsWith(".Scan")) {
            std::lock_guard lock(mutex());
            if (current())
                current()->m_lines << text;
            return;
        }
        Q_UNUSED(type);
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// A reader that serves an invented tree from memory: each folder path maps to
// its entries (already sorted, as a real reader returns them) or to an error.
// A folder can be held: its read waits until the test lets it go.
class FakeReader : public DirectoryReader {
public:
    struct Folder {
        std::vector<DirEntry> entries;
        int error = 0; // errno to fail with
    };

    std::map<QByteArray, Folder> folders;
    std::map<QByteArray, int64_t> packageSizes;

    std::vector<DirEntry> readEntries(const QByteArray &path) override
    {
        {
            std::unique_lock lock(m_mutex);
            m_reads.push_back(path);
            ++m_inFlight[parentOf(path)];
            m_maxInFlight[parentOf(path)] = std::max(m_maxInFlight[parentOf(path)], m_inFlight[parentOf(path)]);
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_held.count(path); });
            --m_inFlight[parentOf(path)];
            m_changed.notify_all();
        }
        if (onRead)
            onRead(path);
        auto it = folders.find(path);
        if (it == folders.end())
            throw std::system_error(ENOENT, std::generic_category(), "open");
        if (it->second.error)
            throw std::system_error(it->second.error, std::generic_category(), "open");
        // Sorted by name, as every reader returns them.
        std::vector<DirEntry> entries = it->second.entries;
        std::vector<QString> names;
        for (const DirEntry &e : entries)
            names.push_back(e.name);
        std::vector<uint32_t> order(entries.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        LocalNameOrder::stableSortByName(names, order);
        std::vector<DirEntry> sorted;
        for (uint32_t i : order)
            sorted.push_back(entries[i]);
        return sorted;
    }
    int64_t packageTotalSize(const QByteArray &path) override
    {
        std::lock_guard lock(m_mutex);
        m_packageReads.push_back(path);
        m_readsBeforePackage.push_back(int(m_reads.size()));
        auto it = packageSizes.find(path);
        return it == packageSizes.end() ? 0 : it->second;
    }

    void hold(const QByteArray &path)
    {
        std::lock_guard lock(m_mutex);
        m_held.insert(path);
    }
    void release(const QByteArray &path)
    {
        std::lock_guard lock(m_mutex);
        m_held.erase(path);
        m_changed.notify_all();
    }
    // Waits until `path` has been asked for (or the timeout passes).
    bool waitForRead(const QByteArray &path, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            return std::find(m_reads.begin(), m_reads.end(), path) != m_reads.end();
        });
    }
    int inFlightUnder(const QByteArray &parent)
    {
        std::lock_guard lock(m_mutex);
        return m_inFlight[parent];
    }
    int maxInFlightUnder(const QByteArray &parent)
    {
        std::lock_guard lock(m_mutex);
        return m_maxInFlight[parent];
    }
    std::vector<QByteArray> reads()
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }
    std::vector<QByteArray> packageReads()
    {
        std::lock_guard lock(m_mutex);
        return m_packageReads;
    }
    std::vector<int> readsBeforePackage()
    {
        std::lock_guard lock(m_mutex);
        return m_readsBeforePackage;
    }

    std::function<void(const QByteArray &)> onRead;

    static QByteArray parentOf(const QByteArray &path)
    {
        const qsizetype slash = path.lastIndexOf('/');
        return slash <= 0 ? QByteArray("/") : path.left(slash);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<QByteArray> m_held;
    std::vector<QByteArray> m_reads;
    std::vector<QByteArray> m_packageReads;
    std::vector<int> m_readsBeforePackage;
    std::map<QByteArray, int> m_inFlight;
    std::map<QByteArray, int> m_maxInFlight;
};

inline DirEntry fakeFile(const QString &name, int64_t size)
{
    DirEntry e;
    e.name = name;
    e.size = size;
    return e;
}
inline DirEntry fakeFolder(const QString &name)
{
    DirEntry e;
    e.name = name;
    e.isDirectory = true;
    return e;
}
inline DirEntry fakePackage(const QString &name)
{
    DirEntry e = fakeFolder(name);
    e.isPackage = true;
    return e;
}

// The outcome of one walk run to its end.
struct ScanOutcome {
    bool done = false;
    FileNodePtr root;
    std::string error;
    std::mutex mutex;
    std::vector<ScanProgress> progress; // every report, in arrival order
    std::vector<FileNodePtr> partials;
    std::atomic<int> permissionErrors{0};
};

inline QCoro::Task<void> runWalkInto(LocalScanWalk::Config config, CancellationToken token,
                                     std::shared_ptr<ScanOutcome> out)
{
    try {
        out->root = co_await LocalScanWalk::run(std::move(config), token);
    } catch (const std::exception &e) {
        out->error = e.what();
    }
    out->done = true;
}

// Fills in the callbacks so that `outcome` records them.
inline void recordInto(LocalScanWalk::Config &config, const std::shared_ptr<ScanOutcome> &outcome)
{
    config.progress = [outcome](const ScanProgress &p) {
        std::lock_guard lock(outcome->mutex);
        outcome->progress.push_back(p);
    };
    config.partialStructure = [outcome](const FileNodePtr &root) { outcome->partials.push_back(root); };
    config.onPermissionError = [outcome] { ++outcome->permissionErrors; };
}

inline LocalScanWalk::Config walkConfig(const QString &path, int64_t session = 1)
{
    LocalScanWalk::Config c;
    c.scanPath = path;
    c.remoteLabel = QStringLiteral("local");
    c.rootName = QStringLiteral("Local disk");
    c.scanSession = session;
    c.threadCount = 6;
    c.applyInterval = std::chrono::milliseconds(5);
    return c;
}

// Runs a walk in this test's event loop until it returns.
inline std::shared_ptr<ScanOutcome> runWalk(LocalScanWalk::Config config, CancellationToken token = {},
                                            bool record = true)
{
    auto outcome = std::make_shared<ScanOutcome>();
    if (record)
        recordInto(config, outcome);
    runWalkInto(std::move(config), token, outcome);
    EXPECT_TRUE(spinUntil([&] { return outcome->done; }, std::chrono::seconds(120)));
    return outcome;
}

// Checks the rules every finished tree keeps: parents set, folder sizes the
// sums of their children, children largest first then by name, shares set.
inline void expectFinished(const FileNodePtr &root, int64_t session)
{
    EXPECT_EQ(root->parent(), nullptr);
    std::vector<FileNodePtr> stack{root};
    while (!stack.empty()) {
        FileNodePtr n = stack.back();
        stack.pop_back();
        EXPECT_EQ(n->scanGeneration(), FileNode::scanMarkOf(session)) << n->path().toStdString();
        const auto &kids = n->children();
        int64_t sum = 0;
        for (size_t i = 0; i < kids.size(); ++i) {
            EXPECT_EQ(kids[i]->parent(), n) << kids[i]->path().toStdString();
            sum += kids[i]->size();
            if (i > 0) {
                const auto &a = kids[i - 1];
                const auto &b = kids[i];
                const bool ordered = a->size() > b->size()
                                     || (a->size() == b->size() && NameCollation::compare(a->name(), b->name()) <= 0);
                EXPECT_TRUE(ordered) << a->path().toStdString() << " before " << b->path().toStdString();
            }
            if (n->size() > 0) {
                EXPECT_DOUBLE_EQ(kids[i]->fractionOfParent(), double(kids[i]->size()) / double(n->size()));
            }
            stack.push_back(kids[i]);
        }
        if (!kids.empty()) { // (a package has no children and keeps its own total)
            EXPECT_EQ(n->size(), sum) << n->path().toStdString();
        }
    }
}

// The child of `node` with that name, or null.
inline FileNodePtr childNamed(const FileNodePtr &node, const QString &name)
{
    for (const FileNodePtr &c : node->children())
        if (c->name() == name)
            return c;
    return nullptr;
}

inline QStringList childNames(const FileNodePtr &node)
{
    QStringList out;
    for (const FileNodePtr &c : node->children())
        out << c->name();
    return out;
}

} // namespace mt::test
