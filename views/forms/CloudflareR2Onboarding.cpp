/*
 * Supplies the R2 form's fixed values and turns a stored endpoint address back into its account
 * ID.
 */
#include "forms/CloudflareR2Onboarding.h"

#include "rclone/RcloneCredentialConfiguration.h"

namespace mt::CloudflareR2Onboarding {

QColor accent()
{
    static const QColor colour = QColor::fromRgbF(0.96f, 0.49f, 0.14f, 1.0f);
    return colour;
}

QString endpointDomainSuffix()
{
    return QLatin1Char('.') + QLatin1String(RcloneCredentialConfiguration::kR2EndpointDomain);
}

QUrl dashboardUrl()
{
    return QUrl(QStringLiteral("https://dash.cloudflare.com/"));
}

QString accountIdFromEndpoint(const QString &endpoint)
{
    const QString text = endpoint.trimmed();
    if (text.isEmpty())
        return {};
    // Without a scheme, as in "a1b2.r2.cloudflarestorage.com", the text parses as a path with no
    // host and gives the empty text.
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString host = url.host().toLower();
    // The suffix's leading dot makes the match end at a label boundary.
    if (!host.endsWith(endpointDomainSuffix()))
        return {};
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return labels.isEmpty() ? QString() : labels.first();
}

} // namespace mt::CloudflareR2Onboarding
