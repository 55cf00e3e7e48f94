// Reading /proc/self/mountinfo, and which file systems the walk leaves out.
#include "local/MountTable.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace mt {
namespace {

// The lines differ in the optional fields before the lone dash: none, shared:1 or master:3. In the
// C++ source \\040 is a backslash and three digits, the way mountinfo writes a space.
const char kMountinfo[] =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "40 28 8:17 / /media/My\\040Disk rw,nosuid master:3 - vfat /dev/sdb1 rw,fmask=0022\n"
    "41 28 254:0 /srv/data /mnt/data rw - ext4 /dev/vda rw\n"
    "this line is not a mount\n"
    "42 28 0:45 / /mnt/remote rw - fuse.sshfs anna@host: rw\n";

TEST(MountTable, ParsesEveryFieldAndDecodesEscapes)
{
    const MountTable t = MountTable::parse(kMountinfo);
    // Six lines go in and five mounts come out: the line that is no mount is dropped, so the sshfs
    // line lands at index 4.
    ASSERT_EQ(t.mounts().size(), 5u);
    const MountTable::Mount &usb = t.mounts()[2];
    EXPECT_EQ(usb.id, 40);
    EXPECT_EQ(usb.parentId, 28);
    // The 8:17 of the line is compared as one packed device number.
    EXPECT_EQ(usb.device, uint64_t(makedev(8, 17)));
    EXPECT_EQ(usb.root, QByteArray("/"));
    EXPECT_EQ(usb.mountPoint, QByteArray("/media/My Disk"));
    EXPECT_EQ(usb.fileSystemType, QStringLiteral("vfat"));
    EXPECT_EQ(usb.source, QStringLiteral("/dev/sdb1"));
    EXPECT_EQ(t.mounts()[3].root, QByteArray("/srv/data"));
    EXPECT_EQ(t.mounts()[4].fileSystemType, QStringLiteral("fuse.sshfs"));
}

TEST(MountTable, FindsTheTypeOfADevice)
{
    const MountTable t = MountTable::parse(kMountinfo);
    EXPECT_EQ(t.fileSystemTypeOfDevice(makedev(0, 21)), std::optional<QString>(QStringLiteral("proc")));
    // Device 254:0 is listed twice, at / and at /mnt/data, both ext4, so the answer is the same
    // whichever entry is taken.
    EXPECT_EQ(t.fileSystemTypeOfDevice(makedev(254, 0)), std::optional<QString>(QStringLiteral("ext4")));
    EXPECT_EQ(t.fileSystemTypeOfDevice(makedev(9, 9)), std::nullopt);
}

// Names must match whole and with their case: fuse.sshfs and Proc are not pseudo, although fusectl
// and proc are.
TEST(MountTable, PseudoFileSystems)
{
    for (const char *type : {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "tracefs", "debugfs",
                             "securityfs", "pstore", "bpf", "configfs", "fusectl", "mqueue", "hugetlbfs",
                             "binfmt_misc", "autofs", "efivarfs", "nsfs"})
        EXPECT_TRUE(MountTable::isPseudoFileSystem(QString::fromLatin1(type))) << type;
    // Network and FUSE mounts are walked, and so are memory file systems.
    for (const char *type : {"ext4", "xfs", "btrfs", "nfs4", "cifs", "fuse.sshfs", "tmpfs", "vfat", "overlay", "Proc"})
        EXPECT_FALSE(MountTable::isPseudoFileSystem(QString::fromLatin1(type))) << type;
}

TEST(MountTable, TheRealTableHasTheRootAndProc)
{
    const MountTable t = MountTable::read();
    ASSERT_FALSE(t.isEmpty());
    struct stat st;
    ASSERT_EQ(::stat("/proc", &st), 0);
    // stat reports the device number of the mount that holds the path, so the table can be asked
    // without comparing any paths.
    EXPECT_EQ(t.fileSystemTypeOfDevice(st.st_dev), std::optional<QString>(QStringLiteral("proc")));
}

} // namespace
} // namespace mt
