// The provider classes: the type each reports, its listing flags, its empty
// answers, and the local disk provider's file links.
#include "local/LocalDiskAdapter.h"
#include "rclone/DropboxAdapter.h"
#include "rclone/GenericRcloneAdapter.h"
#include "rclone/GoogleDriveAdapter.h"
#include "rclone/RcloneAdapter.h"
#include "tree/FileNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace mt;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Path and folder flag vary while the other arguments stay fixed, so differing answers in these
// tests come from one of those two.
FileNodePtr node(const QString &path, bool folder = true)
{
    return FileNode::create(QStringLiteral("n"), path, folder, 10, std::nullopt, QStringLiteral("id1"),
                            std::nullopt, {});
}

// Gives each provider class the same remote name "work", so a difference between two answers comes
// from the class and not from the remote. The order counts, because the type test pairs these
// entries by index with its own list.
std::vector<std::shared_ptr<RcloneAdapter>> everyClass()
{
    return {std::make_shared<RcloneAdapter>(QStringLiteral("work"), QStringLiteral("Work")),
            std::make_shared<DropboxAdapter>(QStringLiteral("work"), QStringLiteral("Dropbox (work)")),
            std::make_shared<GoogleDriveAdapter>(QStringLiteral("work"), QStringLiteral("Google Drive (work)")),
            std::make_shared<GenericRcloneAdapter>(QStringLiteral("work"), QStringLiteral("box"), QStringLiteral("Box")),
            std::make_shared<LocalDiskAdapter>(QStringLiteral("work"), QStringLiteral("Local disk"))};
}

} // namespace

TEST(RcloneAdapterFamily, EachClassReportsItsTypeWhateverTheRemoteName)
{
    // Same order as everyClass(). The loop runs to the number of providers, so a provider added
    // there needs an entry here. The plain base class has no type of its own and reports its
    // remote name, hence "work" in first place.
    const char *expected[] = {"work", "dropbox", "drive", "box", "local"};
    const auto providers = everyClass();
    for (size_t i = 0; i < providers.size(); ++i) {
        // Through the contract, the most derived answer.
        const std::shared_ptr<CloudStorageProvider> p = providers[i];
        EXPECT_EQ(p->rcloneType(), QLatin1String(expected[i]));
        EXPECT_EQ(p->remoteID(), QStringLiteral("work"));
        EXPECT_TRUE(p->isRcloneFamily());
    }
    // Remote name and type are crossed: the remote is called "box" but the type is "webdav". An
    // answer taken from the remote name would fail here, and likewise for the Dropbox remote named
    // "drive" below.
    GenericRcloneAdapter renamed(QStringLiteral("box"), QStringLiteral("webdav"), QStringLiteral("x"));
    EXPECT_EQ(renamed.rcloneType(), QStringLiteral("webdav"));
    DropboxAdapter dropbox(QStringLiteral("drive"), QStringLiteral("x"));
    EXPECT_EQ(dropbox.rcloneType(), QStringLiteral("dropbox"));
}

TEST(RcloneAdapterFamily, NewProvidersServeNoWebConfigurationOnTheDefaultPort)
{
    for (const auto &p : everyClass()) {
        EXPECT_EQ(p->rcPort(), 5572) << p->rcloneType().toStdString();
        EXPECT_FALSE(p->isServingWebConfig());
        p->stopWebConfig();   // nothing to stop
        // Asked again after the stop, since stopping an idle provider must leave the state as it
        // was.
        EXPECT_FALSE(p->isServingWebConfig());
    }
}

TEST(RcloneAdapterFamily, OnlyGoogleDriveAddsListingFlags)
{
    const auto providers = everyClass();
    for (const auto &p : providers) {
        // The calls go through a base reference, so the Google Drive flags show up only if its
        // override is reached from there.
        const RcloneAdapter &base = *p;
        EXPECT_FALSE(base.useFastListForRecursiveScan());
        if (base.rcloneType() == QLatin1String("drive")) {
            // ElementsAre checks order and count as well as content. The pattern has to stay
            // directly behind "--exclude", because it is that flag's value.
            EXPECT_THAT(base.extraLsjsonFlags(), ElementsAre("--exclude", "Shared with me/**",
                                                             "--drive-skip-shortcuts", "--drive-size-as-quota"));
        } else {
            EXPECT_THAT(base.extraLsjsonFlags(), IsEmpty()) << base.rcloneType().toStdString();
        }
    }
}

TEST(RcloneAdapterFamily, CloudProvidersHaveNoOccupiedBytesAndTheBaseNoLinks)
{
    RcloneAdapter plain(QStringLiteral("work"), QStringLiteral("Work"));
    // Each path is tried as a folder and as a file, so neither the kind of node nor an odd path
    // may produce a link.
    for (const char *path : {"/", "", "/a/b", "work:"}) {
        EXPECT_EQ(plain.webURL(*node(QLatin1String(path))), std::nullopt);
        EXPECT_EQ(plain.webURL(*node(QLatin1String(path), false)), std::nullopt);
        EXPECT_EQ(plain.totalOccupiedBytesForScanPath(QLatin1String(path)), std::nullopt);
    }
    for (const auto &p : everyClass()) {
        // The local provider is skipped because this rule covers the cloud classes only.
        if (p->rcloneType() != QLatin1String("local")) {
            EXPECT_EQ(p->totalOccupiedBytesForScanPath(QStringLiteral("/")), std::nullopt);
        }
    }
}

TEST(LocalDiskAdapter, WebURLIsTheFileURLOfTheTrimmedPath)
{
    LocalDiskAdapter disk(QStringLiteral("localdisk"), QStringLiteral("Local disk"));
    // Input path and expected local file. Blank input falls back to the root: " \n" trims to
    // nothing and becomes "/". A missing leading slash is added and a double one reduced to one.
    // In the last row '#', '?' and "%20" would have a meaning in a URL, yet must come back as
    // plain characters of the path.
    const std::pair<const char *, const char *> table[] = {
        {"/", "/"},
        {"", "/"},
        {" \n", "/"},
        {"Users/anna", "/Users/anna"},
        {"/Users/anna", "/Users/anna"},
        {"  /tmp\n", "/tmp"},
        {"//srv/data", "/srv/data"},
        {"/a b/#1?x%20", "/a b/#1?x%20"},
    };
    for (const auto &[path, file] : table) {
        const std::optional<QUrl> url = disk.webURL(*node(QString::fromUtf8(path)));
        // Stops the test on an empty result, because the next lines dereference the optional.
        ASSERT_TRUE(url.has_value()) << path;
        EXPECT_TRUE(url->isLocalFile()) << path;
        EXPECT_EQ(url->toLocalFile(), QString::fromUtf8(file)) << path;
    }
}

TEST(LocalDiskAdapter, PermissionCallbackCanBeSetAndCleared)
{
    LocalDiskAdapter disk(QStringLiteral("localdisk"), QStringLiteral("Local disk"));
    EXPECT_FALSE(disk.onPermissionError());
    std::atomic<int> calls{0};
    disk.setOnPermissionError([&calls] { ++calls; });
    // The first pair of parentheses fetches the callback, the second runs it.
    disk.onPermissionError()();
    EXPECT_EQ(calls.load(), 1);
    // An empty callback puts the provider back in its initial state, where the getter's result
    // tests false. Callers can therefore check it before calling.
    disk.setOnPermissionError({});
    EXPECT_FALSE(disk.onPermissionError());
}
