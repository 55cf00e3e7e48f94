// The bucket a Google Cloud Storage remote is scanned from, per remote ID in
// the user defaults ("Marblethorne.gcsScanBucket." + remote ID). Names are
// stored trimmed; storing an empty or blank name clears the entry.
//
//   mt::GCSScanSettings::setStoredBucket(QStringLiteral(" media\n"), QStringLiteral("gcs"));
//   mt::GCSScanSettings::storedBucket(QStringLiteral("gcs"));    // "media"
//   mt::GCSScanSettings::clearStoredBucket(QStringLiteral("gcs"));
//   mt::GCSScanSettings::storedBucket(QStringLiteral("gcs"));    // "" (never absent)
//
// Safe from any thread.
#pragma once

#include <QString>

namespace mt::GCSScanSettings {

inline constexpr const char *kKeyPrefix = "Marblethorne.gcsScanBucket.";

QString storedBucket(const QString &remoteID);
void setStoredBucket(const QString &bucket, const QString &remoteID);
void clearStoredBucket(const QString &remoteID);

} // namespace mt::GCSScanSettings
