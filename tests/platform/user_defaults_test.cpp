/*
 * Checks the settings store and the cache folder against temporary sandboxes. Values are written
 * by one UserDefaults and read back by a second one on the same file, which shows that keys
 * survive the trip through it unchanged. The shared store and the cache path are expected to
 * follow the sandbox in force at the time of the call.
 */
#include "platform/CacheDirectory.h"
#include "platform/UserDefaults.h"

#include "support/Sandbox.h"

#include <gtest/gtest.h>

using namespace mt;

TEST(UserDefaults, KeysAreStoredExactlyAndPersist)
{
    test::Sandbox sandbox;
    const QString file = sandbox.path("defaults.conf");
    const QString key = QStringLiteral("Marblethorne.localScanPath.v1.my remote");
    {
        UserDefaults d(file);
        EXPECT_FALSE(d.string(key).has_value());
        d.setString(key, QStringLiteral("/media/disk"));
        d.setBool(QStringLiteral("Marblethorne.didPurgeQxUnderscoreTestRemotes.v1"), true);
        d.sync();
    }
    UserDefaults again(file);
    EXPECT_EQ(again.string(key), QStringLiteral("/media/disk"));
    EXPECT_TRUE(again.boolValue(QStringLiteral("Marblethorne.didPurgeQxUnderscoreTestRemotes.v1")));
    // An absent flag reads as false, the same as a stored false; string() tells the two apart with
    // an empty optional.
    EXPECT_FALSE(again.boolValue(QStringLiteral("Marblethorne.absent")));
    again.remove(key);
    EXPECT_FALSE(again.string(key).has_value());
}

TEST(CacheDirectory, FollowsXdgCacheHome)
{
    test::Sandbox sandbox;
    EXPECT_EQ(cacheDirectoryPath(), sandbox.cacheHome() + QStringLiteral("/Marblethorne"));
}

TEST(UserDefaults, StandardStoreFollowsTheConfigurationFolder)
{
    QString first;
    {
        test::Sandbox sandbox;
        UserDefaults::standard().setString(QStringLiteral("k"), QStringLiteral("one"));
        first = UserDefaults::standard().filePath();
        EXPECT_TRUE(first.startsWith(sandbox.configHome()));
    }
    test::Sandbox other;
    // The same accessor must now lead to another file, so standard() may not cling to the store it
    // opened under the first sandbox.
    EXPECT_NE(UserDefaults::standard().filePath(), first);
    EXPECT_FALSE(UserDefaults::standard().string(QStringLiteral("k")).has_value());
}

TEST(UserDefaults, KeysWithSeparatorCharactersStayApart)
{
    test::Sandbox sandbox;
    const QString file = sandbox.path("defaults.conf");
    const QString prefix = QStringLiteral("Marblethorne.gcsScanBucket.");
    // Near collisions: two kinds of slash, the percent-encoded spelling of the first key, and a
    // key that is a prefix of the others.
    const QStringList remotes = {QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("a%2Fb"),
                                 QStringLiteral("a"), QStringLiteral("a b")};
    {
        UserDefaults d(file);
        for (const QString &r : remotes)
            d.setString(prefix + r, QStringLiteral("bucket-") + r);
        d.sync();
    }
    UserDefaults again(file);
    for (const QString &r : remotes)
        EXPECT_EQ(again.string(prefix + r), QStringLiteral("bucket-") + r) << r.toStdString();
    again.remove(prefix + QStringLiteral("a/b"));
    EXPECT_FALSE(again.string(prefix + QStringLiteral("a/b")).has_value());
    EXPECT_EQ(again.string(prefix + QStringLiteral("a\\b")), QStringLiteral("bucket-a\\b"));
}
