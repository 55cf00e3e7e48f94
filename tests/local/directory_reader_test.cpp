// Reading one folder from the disk: skip rules, links, special files, sizes,
// names that are not UTF-8, entries that vanish, and the package measure.
#include "LocalTestSupport.h"

#include "local/DirectoryReader.h"
#include "local/NativeFileName.h"
#include "local/ScanWorkerPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <random>

namespace mt {
namespace {

using test::TempTree;

// Keeps the order of the listing, so a comparison with a literal list checks the sorting as well
// as the content.
QStringList names(const std::vector<DirEntry> &entries)
{
    QStringList out;
    for (const DirEntry &e : entries)
        out << e.name;
    return out;
}

// The result points into `entries` and is valid only as long as that vector lives. Null means that
// no entry has the name.
const DirEntry *entry(const std::vector<DirEntry> &entries, const QString &name)
{
    for (const DirEntry &e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

TEST(DirectoryReader, SkipsOnlyTheTwoMetadataNamesAndSortsByName)
{
    TempTree t;
    t.file(".DS_Store", 10);
    t.file("Thumbs.db", 10);
    // Differs from the skipped name only in case and must stay in the listing. The temporary
    // folder has to be on a case-sensitive file system, or this call would reopen the file made
    // one line earlier.
    t.file("thumbs.db", 10);
    t.file(".profile", 10);
    t.file("b", 10);
    t.file("file10", 1);
    t.file("file2", 1);
    t.file("File1", 1);
    PosixDirectoryReader reader;
    // The expected order ignores case, since "b" comes before "File1", and compares digit runs as
    // numbers, since "file2" comes before "file10". ".profile" shows that a leading dot alone does
    // not hide an entry.
    EXPECT_EQ(names(reader.readEntries(t.rootBytes())),
              QStringList({".profile", "b", "File1", "file2", "file10", "thumbs.db"}));
}

TEST(DirectoryReader, KindsAndSizes)
{
    TempTree t;
    t.dir("folder");
    t.file("empty", 0);
    t.file("small", 100);
    t.file("big", 20000);
    // Only the byte at offset 8388607 is written, so the length is 8 MiB while few blocks are
    // allocated.
    t.sparse("sparse", 8 * 1024 * 1024);
    t.hardlink("big", "big-again");
    // The first argument is the link's target, stored as given and resolved relative to the folder
    // that holds the link.
    t.symlink("folder", "to-folder");
    t.symlink("small", "to-file");
    t.symlink("missing", "broken");
    // A link to itself: it exists for lstat, but following it fails.
    t.symlink("loop", "loop");
    t.fifo("pipe");

    PosixDirectoryReader reader;
    // Declared after the tree and the reader on purpose. The future's destructor waits for the
    // task, so the captured references stay valid even when the assertion below returns early.
    auto future = std::async(std::launch::async, [&] { return reader.readEntries(t.rootBytes()); });
    // A FIFO in the folder must not make the read wait for a writer.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const std::vector<DirEntry> entries = future.get();

    const DirEntry *folder = entry(entries, "folder");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isDirectory);
    EXPECT_FALSE(folder->isPackage);
    EXPECT_FALSE(folder->isSymlink);
    EXPECT_EQ(folder->size, 0);
    EXPECT_NE(folder->device, 0u);
    EXPECT_TRUE(folder->modifiedDate.has_value());

    EXPECT_EQ(entry(entries, "empty")->size, 0);
    // Sizes are allocated bytes, st_blocks * 512, not lengths. With 4 KiB blocks the 100-byte file
    // would give 8 * 512 = 4096.
    EXPECT_EQ(entry(entries, "small")->size, t.allocated("small"));
    EXPECT_GT(entry(entries, "small")->size, 0);
    EXPECT_EQ(entry(entries, "big")->size, t.allocated("big"));
    // Sparse: the allocated bytes, far below the length.
    EXPECT_EQ(entry(entries, "sparse")->size, t.allocated("sparse"));
    // A loose bound, because the block size depends on the file system. It still tells allocation
    // from the 8 MiB length.
    EXPECT_LT(entry(entries, "sparse")->size, 1024 * 1024);
    // Hard links: each link counts.
    EXPECT_EQ(entry(entries, "big-again")->size, entry(entries, "big")->size);

    // A link to a folder counts as a folder and as a link at once, and like a real folder it has
    // size 0 in the listing.
    const DirEntry *toFolder = entry(entries, "to-folder");
    EXPECT_TRUE(toFolder->isDirectory);
    EXPECT_TRUE(toFolder->isSymlink);
    EXPECT_FALSE(toFolder->isPackage);
    EXPECT_EQ(toFolder->size, 0);
    EXPECT_EQ(toFolder->device, folder->device);
    // A link to a file, one with no target and one that loops all give the same kind of entry: a
    // plain link, with no error for the folder as a whole.
    for (const char *link : {"to-file", "broken", "loop"}) {
        const DirEntry *e = entry(entries, link);
        ASSERT_TRUE(e) << link;
        EXPECT_FALSE(e->isDirectory) << link;
        EXPECT_TRUE(e->isSymlink) << link;
        EXPECT_EQ(e->size, t.allocated(link)) << link; // the link's own size
        EXPECT_FALSE(e->mimeType.has_value()) << link;
    }
    const DirEntry *pipe = entry(entries, "pipe");
    EXPECT_FALSE(pipe->isDirectory);
    EXPECT_EQ(pipe->size, 0);
    EXPECT_FALSE(pipe->mimeType.has_value());
}

TEST(DirectoryReader, MimeTypesOfFilesOnly)
{
    TempTree t;
    t.file("photo.JPG", 10);
    t.file("notes", 10);
    t.dir("pictures.jpg");
    PosixDirectoryReader reader;
    const auto entries = reader.readEntries(t.rootBytes());
    EXPECT_EQ(entry(entries, "photo.JPG")->mimeType, std::optional<QString>(QStringLiteral("image/jpeg")));
    EXPECT_FALSE(entry(entries, "notes")->mimeType.has_value());
    EXPECT_FALSE(entry(entries, "pictures.jpg")->mimeType.has_value());
}

// A lone 0xE9 and the bytes 0xFF 0xFE are not valid UTF-8, so these names survive only if the
// mapping to QString can be reversed exactly. The file system must accept such bytes in names.
TEST(DirectoryReader, NamesInUnicodeAndInvalidUtf8SurviveTheRoundTrip)
{
    TempTree t;
    t.file("caf\xc3\xa9.txt", 10);
    t.file("\xf0\x9f\x93\x81 folder icon", 10);
    t.file("latin1-\xe9", 10);
    t.dir("bad-\xff\xfe");
    PosixDirectoryReader reader;
    const auto entries = reader.readEntries(t.rootBytes());
    ASSERT_EQ(entries.size(), 4u);
    QSet<QByteArray> back;
    for (const DirEntry &e : entries) {
        const QByteArray bytes = NativeFileName::toBytes(e.name);
        back.insert(bytes);
        struct stat st;
        // Finding the item by the converted bytes proves that the mapped name still leads to the
        // file on disk.
        EXPECT_EQ(::lstat(t.path(bytes).constData(), &st), 0) << e.name.toStdString();
    }
    EXPECT_TRUE(back.contains("latin1-\xe9"));
    EXPECT_TRUE(back.contains("bad-\xff\xfe"));
    EXPECT_TRUE(entry(entries, QStringLiteral("caf\u00e9.txt")));
    // The bad folder can be read by its mapped name.
    EXPECT_TRUE(reader.readEntries(t.path("bad-\xff\xfe")).empty());
}

TEST(DirectoryReader, AnEntryThatVanishesIsLeftOut)
{
    TempTree t;
    t.file("stays", 10);
    t.file("goes", 10);
    PosixDirectoryReader reader;
    // The hook deletes the file while the read is under way. The read must then return the
    // remaining entries instead of throwing.
    reader.setAfterListingForTesting([&](const QByteArray &) { ::unlink(t.path("goes").constData()); });
    EXPECT_EQ(names(reader.readEntries(t.rootBytes())), QStringList({"stays"}));
}

// The errno must arrive unchanged in a std::system_error: ENOENT for a missing path, ENOTDIR for a
// regular file. An exception of another type would escape the handlers and fail the test.
TEST(DirectoryReader, AFolderThatCannotBeReadFailsWithTheSystemError)
{
    TempTree t;
    t.file("plain", 1);
    PosixDirectoryReader reader;
    try {
        reader.readEntries(t.path("missing"));
        FAIL() << "no error";
    } catch (const std::system_error &e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
    try {
        reader.readEntries(t.path("plain"));
        FAIL() << "no error";
    } catch (const std::system_error &e) {
        EXPECT_EQ(e.code().value(), ENOTDIR);
    }
}

TEST(DirectoryReader, ABigFolderReadWithHelpersGivesTheSameListing)
{
    TempTree t;
    // The fixed seed gives the same names on every run.
    std::mt19937 rng(3);
    for (int i = 0; i < 9000; ++i) {
        // The random number may repeat, but the index after the dash keeps each name unique. For
        // example, i = 1 gives a ".txt" file of 2 bytes, and i = 5 a ".txt" file of 0 bytes.
        const QByteArray name = "f" + QByteArray::number(int(rng() % 100000)) + "-" + QByteArray::number(i)
                                + (i % 3 ? ".txt" : "");
        t.file(name, i % 5 ? 1 + i % 3000 : 0);
    }
    t.dir("sub");
    t.symlink("sub", "link");
    PosixDirectoryReader alone;
    const auto expected = alone.readEntries(t.rootBytes());
    // 9000 files, the folder and the link.
    ASSERT_EQ(expected.size(), 9002u);

    ScanWorkerPool pool(6);
    PosixDirectoryReader helped;
    std::atomic<int> helpersRun{0};
    // Each job is wrapped before it goes to the pool, so that the test can count the ones that
    // ran.
    helped.setHelpers(
        [&](std::function<void()> job) {
            pool.post([job, &helpersRun] {
                ++helpersRun;
                job();
            });
        },
        5);
    const auto got = helped.readEntries(t.rootBytes());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // Fatal, because once the names are out of step every later comparison by index would fail
        // too.
        ASSERT_EQ(got[i].name, expected[i].name) << i;
        EXPECT_EQ(got[i].size, expected[i].size);
        EXPECT_EQ(got[i].isDirectory, expected[i].isDirectory);
        EXPECT_EQ(got[i].mimeType, expected[i].mimeType);
    }
    // Without this the test would also pass if the helpers were never used.
    EXPECT_GT(helpersRun.load(), 0);
}

TEST(DirectoryReader, PackagesByPolicyAndTheirContentSize)
{
    TempTree t;
    t.dir("Tool.app");
    t.dir("Tool.app/Contents");
    t.file("Tool.app/Contents/binary", 8192);
    t.file("Tool.app/.hidden", 4096);
    t.dir("Tool.app/.cache");
    // The file's own name is not hidden, only its folder's, so it checks that hidden folders are
    // not entered.
    t.file("Tool.app/.cache/big", 100000);
    t.symlink("/etc", "Tool.app/Contents/link");
    t.dir("plain");
    PosixDirectoryReader reader([](const QByteArray &path) { return path.endsWith(".app"); });
    const auto entries = reader.readEntries(t.rootBytes());
    EXPECT_TRUE(entry(entries, "Tool.app")->isPackage);
    EXPECT_TRUE(entry(entries, "Tool.app")->isDirectory);
    // The listing leaves a package at 0. Its content is measured separately by packageTotalSize.
    EXPECT_EQ(entry(entries, "Tool.app")->size, 0);
    EXPECT_FALSE(entry(entries, "plain")->isPackage);
    // Only the binary counts: the hidden file, the content of the hidden folder and the link to
    // /etc add nothing.
    EXPECT_EQ(reader.packageTotalSize(t.path("Tool.app")), t.allocated("Tool.app/Contents/binary"));
    // Unlike readEntries, the measure gives 0 for a missing path and does not throw.
    EXPECT_EQ(reader.packageTotalSize(t.path("nothing-here")), 0);
    // Without a policy nothing is a package.
    PosixDirectoryReader plainReader;
    // The temporary listing lives until the end of the full expression, so the pointer into it is
    // still valid here.
    EXPECT_FALSE(entry(plainReader.readEntries(t.rootBytes()), "Tool.app")->isPackage);
}

} // namespace
} // namespace mt
