// The volumes offered for scanning, their texts and the choice a saved path selects.
#include "local/LocalVolumePickerOptions.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace mt {
namespace {

namespace V = LocalVolumePickerOptions;

// Checks how a mount table becomes an ordered list of scan choices, and how titles, capacities and
// saved paths turn into display text or a selected id. The list tests pack mountinfo text,
// capacities and labels into the callbacks of a SystemView and hand it to choicesFrom, so their
// results don't depend on the machine. Sorting, formatting and matching are called directly on
// literal values, and the last test reads the real system. Tests that format numbers replace the
// process-wide default locale and must put it back before they end.
V::SystemView systemWith(const char *mountinfo, std::map<QString, V::CapacityStats> capacity = {},
                         std::map<QString, QString> labels = {})
{
    V::SystemView s;
    const QByteArray text(mountinfo);
    // The text is captured as a QByteArray by value and parsed afresh on each call, so the view
    // keeps no pointer to the caller's buffer.
    s.mounts = [text]() -> std::optional<MountTable> { return MountTable::parse(text); };
    s.capacity = [capacity](const QString &path) {
        auto it = capacity.find(path);
        // Paths without an entry get a default CapacityStats, so a test lists only the volumes
        // whose sizes it checks.
        return it == capacity.end() ? V::CapacityStats{} : it->second;
    };
    s.volumeLabel = [labels](const MountTable::Mount &m) -> std::optional<QString> {
        // Labels are keyed by the mount's source device, while capacities are keyed by path.
        auto it = labels.find(m.source);
        if (it == labels.end())
            return std::nullopt;
        return it->second;
    };
    // One fixed path acts as a symbolic link; every other path resolves to itself.
    s.canonicalPath = [](const QString &p) { return p == QLatin1String("/link/usb") ? QStringLiteral("/media/usb") : p; };
    return s;
}

QStringList ids(const std::vector<V::Choice> &choices)
{
    QStringList out;
    for (const V::Choice &c : choices)
        out << c.id;
    return out;
}

// The doubled backslash leaves mountinfo's octal escape in the text: \0409 is \040, a space,
// followed by the digit 9, giving "Backup 9". Device 8:2 appears with different roots: /@home is
// separate content and stays, while /@/srv lies inside the /@ already mounted at / and is dropped.
// Device 8:33 is mounted twice with the same root, and only the first mount is expected.
const char kDesktop[] =
    "22 28 0:21 / /proc rw - proc proc rw\n"
    "23 28 0:22 / /sys rw - sysfs sysfs rw\n"
    "24 28 0:6 / /dev rw - devtmpfs udev rw\n"
    "25 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
    "26 28 0:25 / /run rw - tmpfs tmpfs rw\n"
    "27 26 0:26 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "28 1 8:2 /@ / rw - btrfs /dev/sda2 rw\n"
    "29 28 8:2 /@home /home rw - btrfs /dev/sda2 rw\n"
    "30 28 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
    "31 28 8:2 /@/srv /srv/again rw - btrfs /dev/sda2 rw\n"
    "32 28 0:40 / /proc/sys/fs/binfmt_misc rw - binfmt_misc binfmt_misc rw\n"
    "33 26 8:17 / /run/media/anna/Backup\\04010 rw - ext4 /dev/sdb1 rw\n"
    "34 28 8:33 / /media/Backup\\0409 rw - ext4 /dev/sdc1 rw\n"
    "35 28 0:50 / /mnt/nas rw - nfs4 nas:/export rw\n"
    "36 28 0:51 / /mnt/auto rw - autofs systemd-1 rw\n"
    "37 28 8:33 / /media/Backup\\0409-again rw - ext4 /dev/sdc1 rw\n";

TEST(LocalVolumePickerOptions, StartupDiskFirstThenVolumesWithoutPseudoAndDuplicateMounts)
{
    const auto choices = V::choicesFrom(systemWith(kDesktop));
    // /run itself is left out, yet the volume mounted below it stays, so a filter on the /run
    // prefix alone would lose removable disks.
    EXPECT_EQ(ids(choices), QStringList({"scan:/", "scan:/boot/efi", "scan:/home", "scan:/media/Backup 9",
                                         "scan:/mnt/nas", "scan:/run/media/anna/Backup 10"}));
    EXPECT_EQ(choices[0].title, QStringLiteral("Entire startup disk"));
    EXPECT_EQ(choices[0].pathLine, QStringLiteral("(/)"));
    EXPECT_EQ(choices[0].scanPath, QStringLiteral("/"));
    EXPECT_EQ(choices[3].title, QStringLiteral("Backup 9"));
    EXPECT_EQ(choices[3].pathLine, QStringLiteral("(/media/Backup 9)"));
}

TEST(LocalVolumePickerOptions, NoVolumeListGivesTheStartupDiskAlone)
{
    V::SystemView s = systemWith("");
    // An absent table differs from an empty one: nullopt means the mounts could not be listed, and
    // the startup disk must still be offered.
    s.mounts = [] { return std::optional<MountTable>(); };
    const auto choices = V::choicesFrom(s);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].id, QStringLiteral("scan:/"));
    EXPECT_EQ(choices[0].title, QStringLiteral("Entire startup disk"));
}

TEST(LocalVolumePickerOptions, LabelsResolvedPathsAndCapacities)
{
    const char mounts[] = "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                          "40 28 8:17 / /link/usb rw - vfat /dev/sdb1 rw\n";
    // The capacity key is the resolved /media/usb, not the mount point /link/usb, so the sizes are
    // found only if the path is resolved before the lookup.
    const auto choices = V::choicesFrom(systemWith(mounts,
        {{QStringLiteral("/"), {500'000'000'000, 100'000'000'000}}, {QStringLiteral("/media/usb"), {64'000'000'000, std::nullopt}}},
        {{QStringLiteral("/dev/sdb1"), QStringLiteral("  STICK \n")}}));
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].totalBytes, std::optional<int64_t>(500'000'000'000));
    EXPECT_EQ(choices[0].freeBytes, std::optional<int64_t>(100'000'000'000));
    EXPECT_EQ(choices[1].id, QStringLiteral("scan:/media/usb"));
    EXPECT_EQ(choices[1].scanPath, QStringLiteral("/media/usb"));
    EXPECT_EQ(choices[1].title, QStringLiteral("STICK"));
    EXPECT_EQ(choices[1].totalBytes, std::optional<int64_t>(64'000'000'000));
    // An unknown free size stays empty instead of becoming zero, even when the total is known.
    EXPECT_EQ(choices[1].freeBytes, std::nullopt);
}

TEST(LocalVolumePickerOptions, Titles)
{
    // The data volume's fixed title wins over a supplied label; elsewhere the order is first name,
    // second name, last path component, with blank names skipped and the others trimmed.
    EXPECT_EQ(V::preferredVolumeTitle(QStringLiteral("/System/Volumes/Data"), QStringLiteral("x"), std::nullopt),
              QStringLiteral("Macintosh HD \u2013 Data (users & apps)"));
    EXPECT_EQ(V::preferredVolumeTitle(QStringLiteral("/media/a"), QStringLiteral(" Photos "), QStringLiteral("v")),
              QStringLiteral("Photos"));
    EXPECT_EQ(V::preferredVolumeTitle(QStringLiteral("/media/a"), QStringLiteral("  "), QStringLiteral(" vol ")),
              QStringLiteral("vol"));
    EXPECT_EQ(V::preferredVolumeTitle(QStringLiteral("/media/Backup 9"), std::nullopt, std::nullopt),
              QStringLiteral("Backup 9"));
}

TEST(LocalVolumePickerOptions, SortOrder)
{
    auto choice = [](const char *path) {
        const QString p = QString::fromLatin1(path);
        return V::Choice{QStringLiteral("scan:") + p, p, p, p, std::nullopt, std::nullopt};
    };
    const auto sorted = V::sortedChoices({choice("/Volumes/Backup 10"), choice("/Volumes/Backup 9"),
                                          choice("/System/Volumes/Data"), choice("/"), choice("/mnt/a")});
    // After the two system paths, comparison ignores case, since plain character order would put
    // "/Volumes" before "/mnt". Digits compare as numbers, so 9 precedes 10.
    EXPECT_EQ(ids(sorted), QStringList({"scan:/", "scan:/System/Volumes/Data", "scan:/mnt/a",
                                        "scan:/Volumes/Backup 9", "scan:/Volumes/Backup 10"}));
}

TEST(LocalVolumePickerOptions, CapacitySummary)
{
    // A default-constructed QLocale copies the current default, which is restored at the end; the
    // fixed US English locale settles the decimal separator.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        std::optional<int64_t> total, free;
        std::optional<QString> summary;
    } cases[] = {
        {std::nullopt, 5, std::nullopt},
        {0, 0, std::nullopt},
        {500'107'862'016, std::nullopt, QStringLiteral("500.11 GB total")},
        {500'107'862'016, -1, QStringLiteral("500.11 GB total")},
        {500'107'862'016, 100'000'000'000,
         QStringLiteral("500.11 GB total \u00b7 400.11 GB used \u00b7 100 GB free")},
        {1'000'000, 2'000'000, QStringLiteral("1 MB total \u00b7 Zero KB used \u00b7 2 MB free")},
    };
    for (const Case &c : cases) {
        V::Choice ch{QStringLiteral("scan:/"), QString(), QString(), QStringLiteral("/"), c.total, c.free};
        EXPECT_EQ(ch.capacitySummary(), c.summary);
    }
    QLocale::setDefault(old);
}

TEST(LocalVolumePickerOptions, FormatCapacity)
{
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(V::formatCapacity(0), QStringLiteral("Zero KB"));
    EXPECT_EQ(V::formatCapacity(1), QStringLiteral("1 byte"));
    EXPECT_EQ(V::formatCapacity(999), QStringLiteral("999 bytes"));
    // Units step by 1000, and KB has no decimals, so 1.5 rounds up to 2; MB shows at most one
    // decimal and GB and TB at most two.
    EXPECT_EQ(V::formatCapacity(1500), QStringLiteral("2 KB"));
    EXPECT_EQ(V::formatCapacity(1'250'000), QStringLiteral("1.3 MB"));
    // 999.999 KB would round to 1000 KB, so the value moves up to the next unit.
    EXPECT_EQ(V::formatCapacity(999'999), QStringLiteral("1 MB"));
    EXPECT_EQ(V::formatCapacity(2'000'000'000), QStringLiteral("2 GB"));
    EXPECT_EQ(V::formatCapacity(1'234'567'890'123), QStringLiteral("1.23 TB"));
    QLocale::setDefault(old);
}

TEST(LocalVolumePickerOptions, SavedPathMatching)
{
    const std::vector<V::Choice> choices = {
        {QStringLiteral("scan:/"), QString(), QString(), QStringLiteral("/"), std::nullopt, std::nullopt},
        {QStringLiteral("scan:/media/Backup"), QString(), QString(), QStringLiteral("/media/Backup"), std::nullopt,
         std::nullopt},
    };
    EXPECT_EQ(V::choiceIDMatchingSavedPath(QStringLiteral("   "), choices), std::optional<QString>("scan:/"));
    EXPECT_EQ(V::choiceIDMatchingSavedPath(QStringLiteral("media/Backup"), choices),
              std::optional<QString>("scan:/media/Backup"));
    // normalizeScanPath keeps a trailing slash, so matching has to disregard it separately.
    EXPECT_EQ(V::choiceIDMatchingSavedPath(QStringLiteral("/media/Backup/"), choices),
              std::optional<QString>("scan:/media/Backup"));
    // An unknown path falls back to the startup disk; only an empty list gives no id.
    EXPECT_EQ(V::choiceIDMatchingSavedPath(QStringLiteral("/nowhere"), choices), std::optional<QString>("scan:/"));
    EXPECT_EQ(V::choiceIDMatchingSavedPath(QStringLiteral("/"), {}), std::nullopt);
}

TEST(LocalVolumePickerOptions, NormalizeScanPath)
{
    EXPECT_EQ(V::normalizeScanPath(QString()), QStringLiteral("/"));
    EXPECT_EQ(V::normalizeScanPath(QStringLiteral(" / ")), QStringLiteral("/"));
    EXPECT_EQ(V::normalizeScanPath(QStringLiteral("Users/me/")), QStringLiteral("/Users/me/"));
    EXPECT_EQ(V::normalizeScanPath(QStringLiteral(" /tmp\n")), QStringLiteral("/tmp"));
}

TEST(LocalVolumePickerOptions, TheRealListStartsWithTheStartupDisk)
{
    const auto choices = V::macOSChoices();
    // Stops here on an empty list, because the next lines index the first element.
    ASSERT_FALSE(choices.empty());
    EXPECT_EQ(choices[0].id, QStringLiteral("scan:/"));
    EXPECT_TRUE(choices[0].totalBytes.has_value());
    for (const V::Choice &c : choices) {
        EXPECT_FALSE(c.scanPath.startsWith(QLatin1String("/proc")));
        EXPECT_FALSE(c.scanPath.startsWith(QLatin1String("/sys")));
    }
}

} // namespace
} // namespace mt
