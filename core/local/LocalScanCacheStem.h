// The cache stem of a scan root below an account: the key under which the scan
// cache stores that tree ("<stem>.cache"). The whole account uses its remote ID;
// a root below it gets the remote ID, "_" and the root's path with every "/"
// written as "__", so every root of one account has a file of its own and all
// of them start with the remote ID and "_".
//
//   LocalScanCacheStem::stem(u"local", u"/Volumes/Backup");   // "local_Volumes__Backup"
//   LocalScanCacheStem::stem(u"s3", u"/media");               // "s3_media"
//   LocalScanCacheStem::stem(u"local", u"  /  ");             // "local"
//
// Different paths can share a stem (/a/b and /a__b); whoever loads a cached tree
// checks that its root path is the expected one. A stem that could name a file
// outside the cache folder (one holding "/" or NUL, or "." or "..", which a
// remote ID of that shape gives) is refused by the cache store, which reads,
// writes and removes nothing for it.
#pragma once

#include <QString>
#include <QStringView>

namespace mt::LocalScanCacheStem {

QString stem(QStringView remoteID, QStringView scanPath);

} // namespace mt::LocalScanCacheStem
