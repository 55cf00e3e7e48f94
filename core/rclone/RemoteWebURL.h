// Links from a scanned file or folder to its page in the provider's own web
// interface, built from the node's path, folder flag and provider ID.
//
//   std::optional<QUrl> url = mt::RemoteWebURL::url(QStringLiteral("onedrive"), node);
//   if (url) QDesktopServices::openUrl(*url);
//
// The host of every service is in one table (RemoteWebURL.cpp). Texts that go
// into a link are percent-encoded where the builder says so:
//  - pathEncoded: everything but RFC 3986 unreserved characters, sub-delims,
//    ":", "@" and "/" is escaped (UTF-8 bytes as %XX);
//  - queryEncoded: the same set without "/", "&", "+", "=" and "?" (so a value
//    cannot end its query item or turn into a blank);
//  - bucket keys in a "prefix" query item (s3, gcs) keep "/" and "?" but escape
//    "&", "=", "+" and "#" like queryEncoded, so "photos/2024/" reads as it is
//    while a key "a&b" or "c#d" still names the right folder.
// Identifiers and buckets go in as they are where a builder says so; a
// composed link that is not a valid URL by RFC 3986 (an ID with a blank, say)
// is no link at all. No builder logs or throws.
#pragma once

#include "tree/FileNode.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace mt::RemoteWebURL {

// The link of `node` for a remote of `rcloneType` (compared lower-cased), or
// none for the types without links (sftp, ftp, seafile, storj, every type not
// in the table).
std::optional<QUrl> url(const QString &rcloneType, const FileNode &node);

// The Dropbox web app's page of the node's path.
std::optional<QUrl> dropbox(const FileNode &node);
// Google Drive's page of the node's ID (none without an ID).
std::optional<QUrl> googleDrive(const FileNode &node);

// The encodings above; none when the text is not valid UTF-16 (a lone
// surrogate), in which case the builders use the text as it is.
std::optional<QString> pathEncoded(const QString &text);
std::optional<QString> queryEncoded(const QString &text);

// The https host of a service by rclone type ("dropbox", "drive", "s3", ...);
// empty for types without a web page.
QString hostFor(const QString &rcloneType);

// `text` as a URL when it is one by RFC 3986 (scheme, authority, path, query,
// fragment, every character allowed where it stands, every % followed by two
// hex digits); else none.
std::optional<QUrl> strictURL(const QString &text);

} // namespace mt::RemoteWebURL
