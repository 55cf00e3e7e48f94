// The bucket of an S3 remote (Amazon S3 or Cloudflare R2) and the container of
// an Azure Blob remote that the remote is scanned from, per remote ID in the
// user defaults ("Marblethorne.objectPrefix.s3." / "Marblethorne.objectPrefix.azure."
// + remote ID). The two are separate entries. Names are stored trimmed; storing
// an empty or blank name clears the entry.
//
//   mt::ObjectStorageScanPrefix::setS3Bucket(QStringLiteral("photos"), QStringLiteral("r2"));
//   mt::ObjectStorageScanPrefix::storedS3Bucket(QStringLiteral("r2"));         // "photos"
//   mt::ObjectStorageScanPrefix::storedAzureContainer(QStringLiteral("r2"));   // ""
//
// Safe from any thread.
#pragma once

#include <QString>

namespace mt::ObjectStorageScanPrefix {

inline constexpr const char *kS3KeyPrefix = "Marblethorne.objectPrefix.s3.";
inline constexpr const char *kAzureKeyPrefix = "Marblethorne.objectPrefix.azure.";

QString storedS3Bucket(const QString &remoteID);
void setS3Bucket(const QString &bucket, const QString &remoteID);
void clearS3Bucket(const QString &remoteID);

QString storedAzureContainer(const QString &remoteID);
void setAzureContainer(const QString &container, const QString &remoteID);
void clearAzureContainer(const QString &remoteID);

} // namespace mt::ObjectStorageScanPrefix
