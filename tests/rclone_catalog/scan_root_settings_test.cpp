// The per-remote bucket and container settings: exact user-defaults keys,
// trimming on both sides, clearing by a blank name, independent entries.
#include "platform/UserDefaults.h"
#include "rclone/GCSScanSettings.h"
#include "rclone/ObjectStorageScanPrefix.h"

#include "support/Sandbox.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace mt;

namespace {

// Puts one stored setting behind a common shape, so the same tests run on each kind. The writer
// takes the value first and the remote ID second. Both are strings, so swapping them would
// compile.
struct Setting {
    const char *name;
    const char *keyPrefix;
    std::function<QString(const QString &)> read;
    std::function<void(const QString &, const QString &)> write;
    std::function<void(const QString &)> clear;
};

// The test parameter is an index into this table. A new row is tested only when the range at the
// instantiation grows with it.
const Setting kSettings[] = {
    {"gcs bucket", "Marblethorne.gcsScanBucket.", GCSScanSettings::storedBucket, GCSScanSettings::setStoredBucket,
     GCSScanSettings::clearStoredBucket},
    {"s3 bucket", "Marblethorne.objectPrefix.s3.", ObjectStorageScanPrefix::storedS3Bucket,
     ObjectStorageScanPrefix::setS3Bucket, ObjectStorageScanPrefix::clearS3Bucket},
    {"azure container", "Marblethorne.objectPrefix.azure.", ObjectStorageScanPrefix::storedAzureContainer,
     ObjectStorageScanPrefix::setAzureContainer, ObjectStorageScanPrefix::clearAzureContainer},
};

// Reads the stored entry directly, past the setting's own reader. That reader trims and returns an
// empty string for a missing entry, so only this view shows what was really written or removed.
std::optional<QString> rawEntry(const Setting &s, const QString &remoteID)
{
    return UserDefaults::standard().string(QLatin1String(s.keyPrefix) + remoteID);
}

class ScanRootSettings : public ::testing::TestWithParam<int> {
protected:
    const Setting &setting() const { return kSettings[GetParam()]; }
    // As a fixture member it exists before the test body starts and lasts until the body has
    // ended.
    test::Sandbox sandbox;
};

} // namespace

TEST_P(ScanRootSettings, WritesTheTrimmedNameUnderTheExactKey)
{
    const Setting &s = setting();
    // The space in the remote ID must reach the key unchanged, for example
    // "Marblethorne.gcsScanBucket.my remote".
    const QString id = QStringLiteral("my remote");
    // The reader reports a missing entry as an empty string; the next check confirms that nothing
    // is stored.
    EXPECT_EQ(s.read(id), QString());
    EXPECT_FALSE(rawEntry(s, id).has_value());

    s.write(QStringLiteral("  media \n"), id);
    // Checked on the raw entry, which proves that the blanks were removed while writing and not
    // just while reading.
    EXPECT_EQ(rawEntry(s, id), QStringLiteral("media"));
    EXPECT_EQ(s.read(id), QStringLiteral("media"));

    // The value lands in the file of the sandbox's configuration folder.
    UserDefaults::standard().sync();
    // The file is read from disk, so the defaults have to be synced first.
    QFile file(UserDefaults::standard().filePath());
    // Checked before opening, so the test goes no further with a file outside the sandbox.
    ASSERT_TRUE(file.fileName().startsWith(sandbox.configHome()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("media"));
}

TEST_P(ScanRootSettings, ABlankNameClearsTheEntry)
{
    const Setting &s = setting();
    const QString id = QStringLiteral("acct");
    // Both an empty name and one made of blanks are tried. A real name is written before each, so
    // there is an entry to remove.
    for (const QString &blank : {QString(), QStringLiteral(" \t\n ")}) {
        s.write(QStringLiteral("media"), id);
        s.write(blank, id);
        // The entry must be gone, not kept with an empty value. The reader alone would not show
        // the difference.
        EXPECT_FALSE(rawEntry(s, id).has_value());
        EXPECT_EQ(s.read(id), QString());
    }
    s.write(QStringLiteral("media"), id);
    s.clear(id);
    EXPECT_FALSE(rawEntry(s, id).has_value());
    s.clear(id);   // clearing twice is harmless
    EXPECT_EQ(s.read(id), QString());
}

TEST_P(ScanRootSettings, AnEntryStoredWithBlanksReadsTrimmed)
{
    const Setting &s = setting();
    // Stored directly, because the setting's writer would trim the value. The blanks that the
    // reader must remove can only get in this way.
    UserDefaults::standard().setString(QLatin1String(s.keyPrefix) + QStringLiteral("acct"),
                                       QStringLiteral("\n bucket-1 \t"));
    EXPECT_EQ(s.read(QStringLiteral("acct")), QStringLiteral("bucket-1"));
}

TEST_P(ScanRootSettings, RemoteIDsDifferingInCaseAreSeparate)
{
    const Setting &s = setting();
    s.write(QStringLiteral("lower"), QStringLiteral("store"));
    s.write(QStringLiteral("upper"), QStringLiteral("Store"));
    EXPECT_EQ(s.read(QStringLiteral("store")), QStringLiteral("lower"));
    EXPECT_EQ(s.read(QStringLiteral("Store")), QStringLiteral("upper"));
    // Clearing respects case too: removing "Store" leaves the entry of "store" in place.
    s.clear(QStringLiteral("Store"));
    EXPECT_EQ(s.read(QStringLiteral("store")), QStringLiteral("lower"));
}

// The end of the range is excluded, so this runs indexes 0, 1 and 2, one for each row of
// kSettings.
INSTANTIATE_TEST_SUITE_P(AllKinds, ScanRootSettings, ::testing::Range(0, 3),
                         [](const auto &info) {
                             std::string name = kSettings[info.param].name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "gcs bucket" becomes "gcs_bucket".
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(ScanRootSettingsKinds, TheThreeKindsOfOneRemoteAreIndependent)
{
    // These tests have no fixture, so the sandbox must be created before the first setting is
    // touched.
    test::Sandbox sandbox;
    const QString id = QStringLiteral("store");
    GCSScanSettings::setStoredBucket(QStringLiteral("g"), id);
    ObjectStorageScanPrefix::setS3Bucket(QStringLiteral("s"), id);
    ObjectStorageScanPrefix::setAzureContainer(QStringLiteral("a"), id);
    // Clears one of three entries stored under the same remote ID. The other two must keep their
    // values, which holds because each kind has its own key prefix.
    ObjectStorageScanPrefix::clearS3Bucket(id);
    EXPECT_EQ(ObjectStorageScanPrefix::storedS3Bucket(id), QString());
    EXPECT_EQ(ObjectStorageScanPrefix::storedAzureContainer(id), QStringLiteral("a"));
    EXPECT_EQ(GCSScanSettings::storedBucket(id), QStringLiteral("g"));
    // The same check with clearing by an empty name instead of the clear function.
    ObjectStorageScanPrefix::setAzureContainer(QString(), id);
    EXPECT_EQ(GCSScanSettings::storedBucket(id), QStringLiteral("g"));
    EXPECT_EQ(ObjectStorageScanPrefix::storedAzureContainer(id), QString());
}

TEST(ScanRootSettingsKinds, EachSandboxStartsEmpty)
{
    {
        // The inner scope ends this sandbox before the second one is created, so the two do not
        // overlap.
        test::Sandbox first;
        GCSScanSettings::setStoredBucket(QStringLiteral("g"), QStringLiteral("leak"));
    }
    test::Sandbox second;
    // The same remote ID is read again. An answer of "g" would mean that the first sandbox's
    // settings had carried over.
    EXPECT_EQ(GCSScanSettings::storedBucket(QStringLiteral("leak")), QString());
}
