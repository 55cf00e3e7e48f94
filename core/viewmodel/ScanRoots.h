// Where one load of an account reads and writes its cached tree, and what its
// scan is asked to walk: the rules that turn an account's remote ID, type and
// chosen root into a cache stem, a scan path, the root path a usable tree must
// have, and the first progress line of a scan.
//
//   mt::ScanRoots::cacheStemForLoad(true, u"local", u"/Volumes/Data", u"local");  // "local_Volumes__Data"
//   mt::ScanRoots::cacheStemForLoad(false, u"s3", u"media", u"s3");               // "s3_media"
//   mt::ScanRoots::scanPathForRun(false, u"media", u"dropbox");                   // "" (the whole remote)
//   mt::ScanRoots::rootPathForRun(u"");                                           // "/"
//   mt::ScanRoots::initialStageText(u"gdrive", u"");                              // "gdrive:/"
//
// Pure except nonLocalCloudScanPath, which reads the stored bucket or container
// of an object-storage remote (any thread).
#pragma once

#include <QString>
#include <QStringView>

namespace mt::ScanRoots {

// "gcs", "s3" and "azureblob": remotes scanned from a stored bucket or container.
bool isObjectStorageType(QStringView rcloneType);

// The scan root of a cloud account: the stored Google Cloud Storage bucket, S3
// bucket or Azure Blob container for those types (the empty text when none is
// stored), the empty text (the whole remote) for every other type.
QString nonLocalCloudScanPath(const QString &rcloneType, const QString &remoteID);

// The cache stem of a load: a local root or an object-storage root gets a stem
// of its own below the remote ID; every other load uses the bare remote ID.
QString cacheStemForLoad(bool isLocal, QStringView remoteID, QStringView scanPath, QStringView rcloneType);

// What the provider's scan is asked to walk: the load's root for a local or an
// object-storage load, else the empty text (the whole remote).
QString scanPathForRun(bool isLocal, QStringView scanPath, QStringView rcloneType);

// The path the root of a usable tree of that scan has: the scan path, or "/"
// for the empty one. A seed or a cached tree with another root path belongs to
// another folder (different roots can share a stem) and is not used.
QString rootPathForRun(QStringView runScanPath);

// The stage text of a scan's first progress: "<remote>:<path>", or "<remote>:/"
// for the whole remote.
QString initialStageText(QStringView remoteID, QStringView runScanPath);

} // namespace mt::ScanRoots
