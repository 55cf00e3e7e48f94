// One item of an `rclone lsjson` listing, as decoded from one element of the
// printed JSON array (see RcloneListingParser), and the conversion of its fields
// to what a FileNode holds.
//
//   for (const mt::RcloneEntry &e : entries) {
//       if (!e.hasUsableName()) continue;                 // "", ".", "..", "a/b"
//       auto node = mt::FileNode::create(e.name, path, e.isDir, e.nodeSize(),
//                                        e.modifiedDate(), e.id, e.mimeType, {});
//   }
//
// Every text in it comes from outside (a provider's file names): it is data,
// never a path to interpret.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace mt {

struct RcloneEntry {
    // "Path": the item's path as rclone prints it, relative to the listed folder.
    QString path;
    // "Name": the last path component.
    QString name;
    // "Size": bytes; negative (rclone prints -1 for folders) means no size.
    int64_t rawSize = 0;
    // "ModTime" as printed; absent when the key is missing or null.
    std::optional<QString> modTime;
    // "IsDir".
    bool isDir = false;
    // "ID": the provider's own identifier, where the backend has one.
    std::optional<QString> id;
    // "MimeType".
    std::optional<QString> mimeType;

    // The size a node gets: rawSize, or 0 when it is negative.
    int64_t nodeSize() const { return rawSize >= 0 ? rawSize : 0; }
    // modTime read as an RFC 3339 time (see parseModTime); absent otherwise.
    std::optional<QDateTime> modifiedDate() const;

    // Whether `name` can be a child of the listed folder: not empty, not "."
    // or "..", and without "/" or NUL. Any other name would leave the folder
    // or list it again (a NUL cuts the remote path short when it becomes a
    // command-line argument), so the walk could loop for ever.
    bool hasUsableName() const { return isUsableName(name); }
    static bool isUsableName(QStringView name);

    // An RFC 3339 date-time: YYYY-MM-DD, "T", hh:mm:ss, optional fractional
    // seconds (any number of digits, kept to the millisecond, cut not rounded),
    // then "Z" or an offset ±hh:mm (±hhmm is taken too). "T" and "Z" may be
    // lower case. Backends print whole seconds (sftp, ftp, webdav) or fractions
    // (local, most clouds), so both must give a date. Anything else - no zone,
    // a leap second, a day that does not exist - gives no date. The result is
    // in UTC.
    static std::optional<QDateTime> parseModTime(QStringView text);
};

} // namespace mt
