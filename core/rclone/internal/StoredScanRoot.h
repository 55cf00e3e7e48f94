// The one rule behind every per-remote scan root setting (GCS bucket, S3
// bucket, Azure container): a trimmed name in the user defaults under a fixed
// prefix followed by the remote ID, absent when there is no name.
#pragma once

#include <QString>

namespace mt::internal {

// The stored name, trimmed; the empty text when there is none.
QString readStoredScanRoot(const QString &keyPrefix, const QString &remoteID);
// Stores the trimmed name, or removes the entry when nothing is left of it.
void writeStoredScanRoot(const QString &keyPrefix, const QString &remoteID, const QString &name);
void removeStoredScanRoot(const QString &keyPrefix, const QString &remoteID);

} // namespace mt::internal
