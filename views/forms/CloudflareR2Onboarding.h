// What the Cloudflare R2 form knows of the service: its accent colour, the
// dashboard it links to, and how a stored R2 endpoint gives back the account
// ID it was built from. The endpoint's domain is the bridge's own constant
// (RcloneCredentialConfiguration::kR2EndpointDomain), so the address written
// and the address read back cannot drift apart.
//
//   mt::CloudflareR2Onboarding::accountIdFromEndpoint("https://A1B2.r2.cloudflarestorage.com");   // "a1b2"
//   mt::CloudflareR2Onboarding::accountIdFromEndpoint("https://s3.amazonaws.com");               // ""
//   button->setStyleSheet(...mt::CloudflareR2Onboarding::accent()...);
#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

namespace mt::CloudflareR2Onboarding {

// sRGB (0.96, 0.49, 0.14), opaque.
QColor accent();

// The domain under which every R2 account has its S3 endpoint host, with its
// leading dot: ".r2.cloudflarestorage.com".
QString endpointDomainSuffix();

// The dashboard's start page, where account IDs and R2 API tokens are found.
QUrl dashboardUrl();

// The account ID of an R2 endpoint address: the first label of its host,
// lower-cased, when the host lies under endpointDomainSuffix(); the empty text
// for an empty text, an address without a host, or another domain.
QString accountIdFromEndpoint(const QString &endpoint);

} // namespace mt::CloudflareR2Onboarding
