// The cache stem of a scan root below an account.
#include "cache/ScanCache.h"
#include "local/LocalScanCacheStem.h"

#include <gtest/gtest.h>

namespace mt {
namespace {

struct StemCase {
    const char *remoteID;
    QString scanPath;
    const char *stem;
};

TEST(LocalScanCacheStem, Table)
{
    const StemCase cases[] = {
        {"local", QStringLiteral("/"), "local"},
        {"local", QString(), "local"},
        {"local", QStringLiteral(" \n\t "), "local"},
        {"local", QStringLiteral("/Volumes/Backup"), "local_Volumes__Backup"},
        {"local", QStringLiteral("  /Volumes/Backup\n"), "local_Volumes__Backup"},
        {"local", QStringLiteral("/Volumes/Backup/"), "local_Volumes__Backup__"},
        {"local", QStringLiteral("Users/me"), "local_Users__me"},
        {"local", QStringLiteral("/Users/me"), "local_Users__me"},
        {"local", QStringLiteral("//tmp"), "local___tmp"},
        {"s3", QStringLiteral("/media"), "s3_media"},
        {"x", QStringLiteral("/a/b"), "x_a__b"},
        {"x", QStringLiteral("/a__b"), "x_a__b"},
        {"My Drive", QStringLiteral("/Photos 2024/Trip"), "My Drive_Photos 2024__Trip"},
        {"local", QStringLiteral("/under_score"), "local_under_score"},
    };
    for (const StemCase &c : cases)
        EXPECT_EQ(LocalScanCacheStem::stem(QString::fromLatin1(c.remoteID), c.scanPath), QString::fromUtf8(c.stem))
            << c.remoteID << " " << c.scanPath.toStdString();
}

TEST(LocalScanCacheStem, StemsThatCouldLeaveTheCacheFolderAreRefusedByTheStore)
{
    // The stem keeps the remote ID as it is; the cache store refuses what could
    // name a file outside its folder.
    EXPECT_FALSE(ScanCache::isSafeStem(LocalScanCacheStem::stem(u"..", u"/")));
    EXPECT_FALSE(ScanCache::isSafeStem(LocalScanCacheStem::stem(u".", u"")));
    EXPECT_FALSE(ScanCache::isSafeStem(LocalScanCacheStem::stem(u"a/b", u"/x")));
    EXPECT_FALSE(ScanCache::isSafeStem(LocalScanCacheStem::stem(u"local", QStringLiteral("/a") + QChar(0) + QStringLiteral("b"))));
    // A path never brings a "/" into the stem.
    EXPECT_TRUE(ScanCache::isSafeStem(LocalScanCacheStem::stem(u"local", u"/../../etc")));
    EXPECT_EQ(LocalScanCacheStem::stem(u"local", u"/../../etc"), QStringLiteral("local_..__..__etc"));
}

} // namespace
} // namespace mt
