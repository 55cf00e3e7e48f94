/*
 * Converts the S3 variant to and from its text form; both functions must use the same strings, or
 * a written value would not read back.
 */
#include "rclone/CloudServiceDefinition.h"

namespace mt {

QString rawValue(S3CatalogVariant variant)
{
    switch (variant) {
    case S3CatalogVariant::StandardAws:
        return QStringLiteral("standardAws");
    case S3CatalogVariant::CloudflareR2:
        return QStringLiteral("cloudflareR2");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::optional<S3CatalogVariant> s3CatalogVariantFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("standardAws"))
        return S3CatalogVariant::StandardAws;
    if (raw == QLatin1String("cloudflareR2"))
        return S3CatalogVariant::CloudflareR2;
    return std::nullopt;
}

} // namespace mt
