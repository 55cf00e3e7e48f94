// The cloud scan with the real rclone over a generated folder: an alias remote,
// then the same folder served over SFTP and WebDAV on 127.0.0.1. Sizes, paths,
// parent links and order must match the folder on disk, also after a rescan
// that finds a file and a folder deleted.
#include "LocalServer.h"
#include "ScanRecorder.h"

#include "rclone/GenericRcloneAdapter.h"
#include "support/AwaitTask.h"
#include "support/Sandbox.h"
#include "tree/FileNode.h"
#include "tree/NameCollation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <map>

using namespace mt;
using namespace mt::test;

namespace {

// Runs rclone to its end and returns its exit code, or -1 when it did not finish within 60 seconds
// or could not be started. The -1 path records no failure itself, so callers must check the
// result.
int runRclone(const QStringList &args)
{
    QProcess p;
    // With no input to read, an rclone that asks a question gets end of file instead of waiting
    // for an answer until the timeout.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("rclone"), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (p.exitCode() != 0)
        ADD_FAILURE() << "rclone " << args.join(' ').toStdString() << ": " << p.readAll().toStdString();
    return p.exitCode();
}

// A folder tree with names that need care (blanks, "&", unicode, a name that
// looks like an option) and known sizes. Files are sparse, so sizes cost nothing.
void generateTree(const QString &top, int folders, int files)
{
    // The fixed seed gives the same tree on every run, so a failure can be repeated.
    QRandomGenerator rng(2024);
    const QStringList stems{QStringLiteral("Photos"), QStringLiteral("Tax & Bills"), QString::fromUtf8("Ünïcødé"),
                            QString::fromUtf8("日本語 フォルダ"), QStringLiteral("with  two blanks"),
                            QStringLiteral("--looks-like-option"), QStringLiteral("a'quote\"double"),
                            QString::fromUtf8("emoji \xF0\x9F\x93\xA6")};
    // The empty string stands for the top folder. New folders join this list and can be picked as
    // parents in turn, which is how deeper levels arise.
    QStringList dirs{QString()};
    for (int i = 0; i < folders; ++i) {
        const QString parent = dirs[int(rng.bounded(dirs.size()))];
        // The running number keeps names unique, so mkpath makes a new folder each time and the
        // count of 60 holds.
        const QString name = stems[i % stems.size()] + QStringLiteral(" %1").arg(i);
        const QString rel = parent.isEmpty() ? name : parent + QLatin1Char('/') + name;
        QDir().mkpath(top + QLatin1Char('/') + rel);
        dirs << rel;
    }
    for (int i = 0; i < files; ++i) {
        const QString parent = dirs[int(rng.bounded(dirs.size()))];
        // There are 8 stems and 7 shares no factor with 8, so the steps 0, 7, 6, 5 and so on reach
        // every stem.
        const QString name = stems[(i * 7) % stems.size()] + QStringLiteral(" file %1.bin").arg(i);
        QFile f(top + QLatin1Char('/') + (parent.isEmpty() ? name : parent + QLatin1Char('/') + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(rng.bounded(200000))));
    }
    // A folder sure to be empty. With the 60 above it makes the 61 folders that the alias test
    // expects.
    QDir().mkpath(top + QStringLiteral("/empty folder"));
}

// Totals over regular files only; folders add nothing of their own, as in the scan's progress.
struct DiskCounts {
    int64_t files = 0;
    int64_t bytes = 0;
};

// Checks the scanned tree against the folder on disk, level by level.
DiskCounts expectMatchesDisk(const FileNodePtr &root, const QString &top)
{
    DiskCounts counts;
    EXPECT_EQ(root->parent(), nullptr);
    // Post-order sizes from disk.
    std::map<QString, int64_t> folderSize;
    {
        // A folder enters this list before its subfolders, so reading it backwards meets the
        // children first. For "", "/a", "/a/b" the sum of "/a/b" is ready when "/a" needs it.
        std::vector<QString> order;
        std::vector<QString> stack{QString()};
        while (!stack.empty()) {
            const QString rel = stack.back();
            stack.pop_back();
            order.push_back(rel);
            const QFileInfoList entries =
                QDir(top + rel).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QFileInfo &e : entries)
                if (e.isDir())
                    stack.push_back(rel + QLatin1Char('/') + e.fileName());
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            int64_t sum = 0;
            const QFileInfoList entries =
                QDir(top + *it).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QFileInfo &e : entries) {
                if (e.isDir()) {
                    sum += folderSize[*it + QLatin1Char('/') + e.fileName()];
                } else {
                    sum += e.size();
                    ++counts.files;
                    counts.bytes += e.size();
                }
            }
            folderSize[*it] = sum;
        }
    }

    std::vector<FileNodePtr> stack{root};
    while (!stack.empty()) {
        const FileNodePtr node = stack.back();
        stack.pop_back();
        // The root's path is "/", but its key in the size map is the empty string. For other nodes
        // the path already starts with a slash and serves as the key unchanged.
        const QString rel = node == root ? QString() : node->path();
        const QFileInfo info(top + rel);
        // This also catches nodes that a rescan should have pruned, since their path is gone from
        // disk.
        EXPECT_TRUE(info.exists()) << rel.toStdString();
        EXPECT_EQ(node->isDirectory(), info.isDir()) << rel.toStdString();
        if (!node->isDirectory()) {
            EXPECT_EQ(node->size(), info.size()) << rel.toStdString();
            EXPECT_TRUE(node->modifiedDate().has_value()) << rel.toStdString();
            continue;
        }
        EXPECT_EQ(node->size(), folderSize[rel]) << rel.toStdString();
        QStringList onDisk = QDir(top + rel).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QStringList scanned;
        const auto &kids = node->children();
        for (size_t i = 0; i < kids.size(); ++i) {
            scanned << kids[i]->name();
            EXPECT_EQ(kids[i]->parent(), node);
            EXPECT_EQ(kids[i]->path(), (rel.isEmpty() ? QString() : rel) + QLatin1Char('/') + kids[i]->name());
            if (i > 0) {
                const FileNode &a = *kids[i - 1];
                const FileNode &b = *kids[i];
                // Neighbours must go from larger to smaller, and by collation when the sizes are
                // equal. Zero is accepted because two different names may collate the same.
                EXPECT_TRUE(a.size() > b.size() || (a.size() == b.size() && NameCollation::compare(a.name(), b.name()) <= 0))
                    << "order in " << rel.toStdString();
            }
            stack.push_back(kids[i]);
        }
        // Order was checked above, so both lists are sorted in the same plain way here and compare
        // as sets: an entry missing on either side shows up.
        onDisk.sort();
        scanned.sort();
        EXPECT_EQ(scanned, onDisk) << rel.toStdString();
    }
    return counts;
}

// Scans from the remote's root, with up to 120 seconds for the many listings. A rescan needs a
// session number different from the seed's, or old nodes could not be told from fresh ones.
FileNodePtr scanRemote(RcloneAdapter &provider, int64_t session, ScanRecorder &rec, FileNodePtr seed = nullptr)
{
    ScanRequest r;
    r.path = QStringLiteral("/");
    r.scanSession = session;
    r.seedRoot = std::move(seed);
    rec.attach(r);
    return awaitTask(provider.scan(std::move(r), {}), std::chrono::seconds(120));
}

class CloudScanReal : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = sandbox.path(QStringLiteral("tree"));
        generateTree(top, 60, 2500);
        ASSERT_EQ(runRclone({"config", "create", "--non-interactive", "--", "tree", "alias", "remote=" + top}), 0);
    }

    Sandbox sandbox;
    QString top;
};

} // namespace

TEST_F(CloudScanReal, AliasRemoteScanMatchesTheFolderAndARescanPrunes)
{
    GenericRcloneAdapter provider(QStringLiteral("tree"), QStringLiteral("alias"), QStringLiteral("Tree"));
    ScanRecorder rec;
    const FileNodePtr root = scanRemote(provider, 1, rec);
    const DiskCounts disk = expectMatchesDisk(root, top);
    const ScanProgress done = rec.events().back().progress;
    EXPECT_EQ(rec.events().back().kind, ScanRecorder::Event::Complete);
    EXPECT_EQ(done.filesScanned, disk.files);
    // 60 generated folders and the empty one; the root itself is not counted.
    EXPECT_EQ(done.foldersScanned, 61);
    EXPECT_EQ(done.bytesAccountedFor, disk.bytes);
    EXPECT_EQ(root->size(), disk.bytes);

    // Delete one file and one folder with content, then rescan from the tree.
    const QString someFolder = root->children()[0]->isDirectory() ? root->children()[0]->path()
                                                                   : root->children()[1]->path();
    // Node paths start with a slash, so they can be joined to the top folder directly.
    ASSERT_TRUE(QDir(top + someFolder).removeRecursively());
    QString someFile;
    // Only direct children of the root are considered, so the file can't lie in the folder just
    // removed. The tree in memory still shows the state before the deletion.
    for (const FileNodePtr &c : root->children())
        if (!c->isDirectory()) {
            someFile = c->path();
            break;
        }
    ASSERT_FALSE(someFile.isEmpty());
    ASSERT_TRUE(QFile::remove(top + someFile));

    ScanRecorder again;
    // The finished tree goes back in as the seed and is updated in place, so the counts of the
    // first scan had to be taken before this call.
    const FileNodePtr rescanned = scanRemote(provider, 2, again, root);
    EXPECT_EQ(rescanned, root);
    const DiskCounts after = expectMatchesDisk(rescanned, top);
    EXPECT_LT(after.bytes, disk.bytes);
    EXPECT_EQ(rescanned->size(), after.bytes);
    EXPECT_EQ(again.events().back().progress.filesScanned, after.files);
}

// The two trees are not compared with each other: each is checked against the same folder on disk,
// so if both match, they agree.
TEST_F(CloudScanReal, SftpAndWebdavServersGiveTheSameTree)
{
    LocalRcloneServer sftp(QStringLiteral("sftp"), top, {"--user", "u", "--pass", "p"});
    // The port goes into the remote's configuration below, so the server has to be up first.
    ASSERT_TRUE(sftp.ready());
    // The sftp backend expects its stored password in obscured form; --obscure makes rclone
    // convert the plain one given here.
    ASSERT_EQ(runRclone({"config", "create", "--non-interactive", "--obscure", "--", "s", "sftp", "host=127.0.0.1",
                         QStringLiteral("port=%1").arg(sftp.port()), "user=u", "pass=p"}),
              0);
    GenericRcloneAdapter sftpProvider(QStringLiteral("s"), QStringLiteral("sftp"), QStringLiteral("SFTP"));
    ScanRecorder sftpRec;
    const DiskCounts viaSftp = expectMatchesDisk(scanRemote(sftpProvider, 1, sftpRec), top);
    EXPECT_EQ(sftpRec.events().back().progress.filesScanned, viaSftp.files);
    EXPECT_EQ(sftpRec.events().back().progress.bytesAccountedFor, viaSftp.bytes);

    LocalRcloneServer webdav(QStringLiteral("webdav"), top);
    ASSERT_TRUE(webdav.ready());
    ASSERT_EQ(runRclone({"config", "create", "--non-interactive", "--", "w", "webdav",
                         QStringLiteral("url=http://127.0.0.1:%1").arg(webdav.port()), "vendor=other"}),
              0);
    GenericRcloneAdapter webdavProvider(QStringLiteral("w"), QStringLiteral("webdav"), QStringLiteral("WebDAV"));
    ScanRecorder webdavRec;
    const DiskCounts viaWebdav = expectMatchesDisk(scanRemote(webdavProvider, 1, webdavRec), top);
    EXPECT_EQ(webdavRec.events().back().progress.filesScanned, viaWebdav.files);
}
