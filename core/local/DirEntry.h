// One item of a local folder as the scanner reads it (see DirectoryReader).
//
//   for (const DirEntry &e : reader.readEntries("/home/anna"))
//       qDebug() << e.name << e.isDirectory << e.size;
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace mt {

struct DirEntry {
    // The item's name (bytes that are not UTF-8 as NativeFileName maps them).
    QString name;
    // A folder, a package, or a symbolic link that leads to a folder.
    bool isDirectory = false;
    // A folder presented as a single file (see PackagePolicy); false otherwise.
    bool isPackage = false;
    // Allocated bytes for files (a link counts its own), 0 for every folder entry.
    int64_t size = 0;
    std::optional<QDateTime> modifiedDate;
    std::optional<QString> mimeType;

    // --- What the walk needs beyond the listing --------------------------------

    // The item is a symbolic link (to a folder when isDirectory).
    bool isSymlink = false;
    // Folder entries: the device number of the file system the folder (or the
    // link's target) lives on; 0 when unknown.
    uint64_t device = 0;
};

} // namespace mt
