// The mounted file systems of this process, read from /proc/self/mountinfo.
// The local walk asks it which file system a folder lives on (pseudo file
// systems such as proc or sysfs are not descended), and the volume list builds
// its choices from it.
//
//   MountTable table = MountTable::read();
//   if (auto type = table.fileSystemTypeOfDevice(entry.device); type && MountTable::isPseudoFileSystem(*type))
//       ... leave the folder out ...
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace mt {

class MountTable {
public:
    struct Mount {
        int id = 0;
        int parentId = 0;
        uint64_t device = 0;     // makedev(major, minor)
        QByteArray root;         // the folder of the file system shown at the mount point
        QByteArray mountPoint;   // native bytes, escapes decoded
        QString fileSystemType;  // "ext4", "proc", "fuse.sshfs", ...
        QString source;          // "/dev/sda1", "server:/export", "proc", ...
    };

    MountTable() = default;
    // The current table; empty when it cannot be read.
    static MountTable read();
    // A table from mountinfo text (lines that cannot be parsed are skipped).
    static MountTable parse(QByteArrayView mountinfo);

    const std::vector<Mount> &mounts() const { return m_mounts; }
    bool isEmpty() const { return m_mounts.empty(); }

    // The type of the file system with that device number; absent when no
    // mount has it (btrfs subvolumes, for instance, report numbers of their own).
    std::optional<QString> fileSystemTypeOfDevice(uint64_t device) const;

    // Kernel interfaces and other file systems that hold no user data and must
    // not be walked: proc, sysfs, devtmpfs, devpts, cgroup, cgroup2, tracefs,
    // debugfs, securityfs, pstore, bpf, configfs, fusectl, mqueue, hugetlbfs,
    // binfmt_misc, autofs, efivarfs, nsfs.
    static bool isPseudoFileSystem(QStringView type);

private:
    std::vector<Mount> m_mounts;
};

} // namespace mt
