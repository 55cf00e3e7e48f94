// One row of the service catalogue (the storage services offered for new
// accounts), and the two kinds of S3 row.
//
//   const mt::CloudServiceDefinition &r2 = mt::CloudServiceCatalog::majorServices()[5];
//   r2.rcloneType;   // "s3"
//   r2.s3Variant;    // S3CatalogVariant::CloudflareR2
//   mt::s3CatalogVariantFromRawValue(QStringLiteral("standardAws"));   // StandardAws
#pragma once

#include <QString>

#include <optional>

namespace mt {

// Which of the two "s3" rows of the catalogue a remote belongs to.
enum class S3CatalogVariant {
    StandardAws,   // raw value "standardAws"
    CloudflareR2,  // raw value "cloudflareR2"
};

QString rawValue(S3CatalogVariant variant);
// The variant with that raw value (exact text); nothing for any other text.
std::optional<S3CatalogVariant> s3CatalogVariantFromRawValue(const QString &raw);

struct CloudServiceDefinition {
    // The backend type written as `type` into the remote's configuration.
    QString rcloneType;
    // The service title shown to the user.
    QString displayName;
    // The name a new account of this service gets before numbering.
    QString defaultRemoteName;
    // Set only on the two "s3" rows; tells them apart.
    std::optional<S3CatalogVariant> s3Variant;

    bool operator==(const CloudServiceDefinition &) const = default;
};

} // namespace mt
