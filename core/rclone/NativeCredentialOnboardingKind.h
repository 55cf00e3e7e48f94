// Which native credential form a remote is set up with instead of the guided
// browser sign-in, and where such a form is shown.
//
//   auto kind = mt::NativeCredentialOnboardingKind::s3(mt::S3CatalogVariant::CloudflareR2);
//   kind == mt::NativeCredentialOnboardingKind::s3(mt::S3CatalogVariant::StandardAws);   // false
//   kind.kind() == mt::NativeCredentialOnboardingKind::Kind::S3;                       // true
#pragma once

#include "rclone/CloudServiceDefinition.h"


namespace mt {

class NativeCredentialOnboardingKind {
public:
    enum class Kind { S3, Gcs, AzureBlob, Ftp, Sftp };

    static NativeCredentialOnboardingKind s3(S3CatalogVariant variant) { return {Kind::S3, variant}; }
    static NativeCredentialOnboardingKind gcs() { return {Kind::Gcs, {}}; }
    static NativeCredentialOnboardingKind azureBlob() { return {Kind::AzureBlob, {}}; }
    static NativeCredentialOnboardingKind ftp() { return {Kind::Ftp, {}}; }
    static NativeCredentialOnboardingKind sftp() { return {Kind::Sftp, {}}; }

    Kind kind() const { return m_kind; }
    // The S3 row of an `s3` kind; meaningless for the other kinds.
    S3CatalogVariant s3Variant() const { return m_variant; }

    // Two `s3` kinds are equal only with equal variants.
    bool operator==(const NativeCredentialOnboardingKind &other) const
    {
        return m_kind == other.m_kind && (m_kind != Kind::S3 || m_variant == other.m_variant);
    }

private:
    NativeCredentialOnboardingKind(Kind kind, S3CatalogVariant variant) : m_kind(kind), m_variant(variant) {}
    Kind m_kind;
    S3CatalogVariant m_variant = S3CatalogVariant::StandardAws;
};

// Where a native credential form is shown.
enum class NativeCredentialFormPresentation {
    AddAccountSheet,  // inside the add-account sheet
    NeedsSetup,       // inside the needs-setup pane of an existing remote
};

} // namespace mt
