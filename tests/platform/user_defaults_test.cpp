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
    EXPECT_NE(UserDefaults::standard().filePath(), first);
    EXPECT_FALSE(UserDefaults::standard().string(QStringLiteral("k")).has_value());
}
