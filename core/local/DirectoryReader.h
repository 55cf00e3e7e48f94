// Reading one local folder: its direct entries with kind, allocated size, date
// and MIME type, sorted by name; and the content size of a package.
//
//   PosixDirectoryReader reader;
//   std::vector<DirEntry> entries = reader.readEntries("/home/anna");  // throws std::system_error
//
// The walk reads through the DirectoryReader interface so that tests can put
// a reader of their own in its place (one that sleeps past the time limit,
// fails with "permission denied", or counts how many reads run at once).
//
// What PosixDirectoryReader does, and why:
// - The folder is opened once (following a symbolic link in its path, never
//   opening anything that is not a folder, so a FIFO cannot block), its names
//   are read with getdents64 into a large buffer and each entry is examined
//   with statx relative to the folder's descriptor, asking only for type, date
//   and allocated blocks, without mounting automount points and without
//   forcing a network file system to revalidate. No file is ever opened.
// - ".DS_Store" and "Thumbs.db" (exact names) are left out; nothing else is.
// - A symbolic link is examined a second time through the link: when it
//   leads to a folder it is a folder entry of size 0, else (a file, nothing, a
//   loop) a file entry counted with the link's own allocated size.
// - An entry that disappears between the listing and its examination is left
//   out; the folder still lists. Any other failure to examine an entry fails
//   the whole read with that error, as does a folder that cannot be opened.
// - Names that are not valid UTF-8 go through NativeFileName both ways.
// - Entries are sorted by LocalNameOrder (stable).
#pragma once

#include "local/DirEntry.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

namespace mt {

// Decides which folders are packages (folders the system shows as one file,
// whose contents are measured as a whole and never enter the tree). Linux has
// no such folders, so the default policy says no to all of them; tests give one
// of their own to exercise the package paths. Called with a folder's full path.
using PackagePolicy = std::function<bool(const QByteArray &folderPath)>;

class DirectoryReader {
public:
    virtual ~DirectoryReader() = default;

    // The folder's direct entries, sorted by name. Throws std::system_error
    // (the error of the failing system call) when the folder cannot be read.
    virtual std::vector<DirEntry> readEntries(const QByteArray &folderPath) = 0;

    // The total allocated bytes of the regular files below a package, hidden
    // items (and everything below them) left out, symbolic links not followed.
    // Never fails: what cannot be read counts 0.
    virtual int64_t packageTotalSize(const QByteArray &packagePath) = 0;
};

class PosixDirectoryReader final : public DirectoryReader {
public:
    explicit PosixDirectoryReader(PackagePolicy packagePolicy = {});

    std::vector<DirEntry> readEntries(const QByteArray &folderPath) override;
    int64_t packageTotalSize(const QByteArray &packagePath) override;

    // Lets other threads help with folders of many entries: `runner` starts the
    // given work on another thread (it may start late, or never); at most
    // `count` such helpers join one folder. The reading thread does whatever the
    // helpers have not begun, so a helper that never runs costs nothing.
    using HelperRunner = std::function<void(std::function<void()>)>;
    void setHelpers(HelperRunner runner, int count);

    // Tests: called with the folder's path after its names were listed and
    // before its entries are examined (to make an entry vanish in between).
    void setAfterListingForTesting(std::function<void(const QByteArray &)> hook) { m_afterListing = std::move(hook); }

private:
    PackagePolicy m_packagePolicy;
    HelperRunner m_helpers;
    int m_helperCount = 0;
    std::function<void(const QByteArray &)> m_afterListing;
};

} // namespace mt
