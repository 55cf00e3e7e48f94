// The service catalogue: its rows, the lookups by type and by remote, free
// remote names, account display names and the provider factory.
#include "rclone/CloudServiceCatalog.h"
#include "rclone/DropboxAdapter.h"
#include "rclone/GenericRcloneAdapter.h"
#include "rclone/GoogleDriveAdapter.h"
#include "rclone/RcloneAdapter.h"
#include "local/LocalDiskAdapter.h"

#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mt;
namespace Catalog = mt::CloudServiceCatalog;
using Kind = NativeCredentialOnboardingKind;

namespace {

// The block's type is "s3" in every case, even when a test asks about another type with it. That
// shows that the type passed as an argument decides, not the one in the block.
QJsonObject blockWithProvider(const QString &provider)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("s3")}, {QStringLiteral("provider"), provider}};
}

// Turns a kind into text, so one comparison covers whether there is a kind, which one it is and,
// for S3, its variant. Kind::s3 with the R2 variant becomes "s3(cloudflareR2)", and a failed check
// prints both sides in readable form.
std::string describe(const std::optional<Kind> &kind)
{
    if (!kind)
        return "none";
    switch (kind->kind()) {
    case Kind::Kind::S3:
        return "s3(" + rawValue(kind->s3Variant()).toStdString() + ")";
    case Kind::Kind::Gcs:
        return "gcs";
    case Kind::Kind::AzureBlob:
        return "azureBlob";
    case Kind::Kind::Ftp:
        return "ftp";
    case Kind::Kind::Sftp:
        return "sftp";
    }
    // Reached only by a value without a case above. No expected text in these tests is "?".
    return "?";
}

} // namespace

TEST(CloudServiceCatalog, TwelveRowsInSheetOrder)
{
    struct Row {
        const char *type, *title, *remoteName;
        // Set for the two "s3" rows only. They share a type, so the variant is what tells them
        // apart.
        std::optional<S3CatalogVariant> variant;
    };
    // The order is part of the contract. Lookups by type alone take the first matching row, so
    // Amazon S3 must stay ahead of Cloudflare R2, and other tests here address rows by index.
    const Row expected[] = {
        {"drive", "Google Drive", "gdrive", {}},
        {"dropbox", "Dropbox", "dropbox", {}},
        {"onedrive", "OneDrive", "onedrive", {}},
        {"local", "Local disk", "localdisk", {}},
        {"s3", "Amazon S3", "s3", S3CatalogVariant::StandardAws},
        {"s3", "Cloudflare R2", "r2", S3CatalogVariant::CloudflareR2},
        {"gcs", "Google Cloud Storage", "gcs", {}},
        {"azureblob", "Azure Blob Storage", "azureblob", {}},
        {"box", "Box", "box", {}},
        {"mega", "MEGA", "mega", {}},
        {"sftp", "SFTP", "sftp", {}},
        {"ftp", "FTP", "ftp", {}},
    };
    const QList<CloudServiceDefinition> &rows = Catalog::majorServices();
    // Ends the test on a wrong count, since the loop would otherwise index past the end of a
    // shorter list.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        // Adds the row index to each failure message inside the loop.
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].rcloneType, QLatin1String(expected[i].type));
        EXPECT_EQ(rows[i].displayName, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(rows[i].defaultRemoteName, QLatin1String(expected[i].remoteName));
        EXPECT_EQ(rows[i].s3Variant, expected[i].variant);
    }
}

TEST(CloudServiceCatalog, S3VariantRawValues)
{
    EXPECT_EQ(rawValue(S3CatalogVariant::StandardAws), QStringLiteral("standardAws"));
    EXPECT_EQ(rawValue(S3CatalogVariant::CloudflareR2), QStringLiteral("cloudflareR2"));
    EXPECT_EQ(s3CatalogVariantFromRawValue(QStringLiteral("cloudflareR2")), S3CatalogVariant::CloudflareR2);
    // Raw values compare exactly. The capital S makes this an unknown value, and unknown or empty
    // text gives no variant instead of a default.
    EXPECT_EQ(s3CatalogVariantFromRawValue(QStringLiteral("StandardAws")), std::nullopt);
    EXPECT_EQ(s3CatalogVariantFromRawValue(QString()), std::nullopt);
}

TEST(CloudServiceCatalog, DisplayTitleTakesTheFirstRowOfAType)
{
    // Two rows have the type "s3", and the first one supplies the title.
    EXPECT_EQ(Catalog::catalogDisplayTitle(QStringLiteral("s3")), QStringLiteral("Amazon S3"));
    EXPECT_EQ(Catalog::catalogDisplayTitle(QStringLiteral("local")), QStringLiteral("Local disk"));
    // A type without a row is returned unchanged. "Drive" below takes the same path, because the
    // lookup respects letter case and the row is called "drive".
    EXPECT_EQ(Catalog::catalogDisplayTitle(QStringLiteral("webdav")), QStringLiteral("webdav"));
    EXPECT_EQ(Catalog::catalogDisplayTitle(QStringLiteral("Drive")), QStringLiteral("Drive"));
    EXPECT_EQ(Catalog::catalogDisplayTitle(QString()), QString());
}

TEST(CloudServiceCatalog, NativeFormByType)
{
    // A type alone cannot say which S3 service is meant, so "s3" gives the standard AWS variant.
    // Types without a native form give nullopt, and so does "S3", which differs from the known
    // type in case.
    const std::pair<const char *, std::optional<Kind>> table[] = {
        {"gcs", Kind::gcs()},
        {"azureblob", Kind::azureBlob()},
        {"ftp", Kind::ftp()},
        {"sftp", Kind::sftp()},
        {"s3", Kind::s3(S3CatalogVariant::StandardAws)},
        {"drive", std::nullopt},
        {"box", std::nullopt},
        {"local", std::nullopt},
        {"S3", std::nullopt},
    };
    for (const auto &[type, kind] : table)
        EXPECT_EQ(describe(Catalog::nativeOnboardingKind(QLatin1String(type))), describe(kind)) << type;
    EXPECT_TRUE(Catalog::usesNativeGCSCredentialForm(QStringLiteral("gcs")));
    EXPECT_FALSE(Catalog::usesNativeGCSCredentialForm(QStringLiteral("GCS")));
    // None of the catalogue's rows goes through the web configurator, including those without a
    // native form.
    for (const CloudServiceDefinition &row : Catalog::majorServices())
        EXPECT_FALSE(Catalog::usesCredentialWebConfigurator(row.rcloneType));
}

TEST(CloudServiceCatalog, NativeFormByRowKeepsTheS3Variant)
{
    const QList<CloudServiceDefinition> &rows = Catalog::majorServices();
    // One entry per catalogue row, in row order; the loop runs over the rows, so a new row needs
    // an entry here. Unlike the lookup by type, this one sees the row's variant and keeps the two
    // S3 rows apart.
    const char *expected[] = {"none", "none", "none", "none", "s3(standardAws)", "s3(cloudflareR2)",
                              "gcs", "azureBlob", "none", "none", "sftp", "ftp"};
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(describe(Catalog::nativeOnboardingKind(rows[i])), expected[i]) << rows[i].displayName.toStdString();
    // An "s3" row without a variant gets no form.
    const CloudServiceDefinition bare{QStringLiteral("s3"), QStringLiteral("S3"), QStringLiteral("s3"), std::nullopt};
    // The lookup by type alone would answer standard AWS for the same "s3". With a row, the
    // variant is taken from the row and not filled in.
    EXPECT_EQ(Catalog::nativeOnboardingKind(bare), std::nullopt);
}

TEST(CloudServiceCatalog, NativeFormOfAnExistingS3RemoteFollowsItsProvider)
{
    // Remote name "store" and type "s3" are fixed, so only the contents of the dump can change the
    // answer.
    const auto kindFor = [](const RcloneConfigDump &dump) {
        return describe(Catalog::nativeOnboardingKindForRemote(QStringLiteral("store"), QStringLiteral("s3"), dump));
    };
    // Blanks around the provider are trimmed, so this still counts as "Cloudflare".
    EXPECT_EQ(kindFor({{QStringLiteral("store"), blockWithProvider(QStringLiteral("  Cloudflare \n"))}}),
              "s3(cloudflareR2)");
    // Letter case is not forgiven: "cloudflare" is not recognised and falls back to standard AWS,
    // like the unrelated provider in the next check.
    EXPECT_EQ(kindFor({{QStringLiteral("store"), blockWithProvider(QStringLiteral("cloudflare"))}}),
              "s3(standardAws)");
    EXPECT_EQ(kindFor({{QStringLiteral("store"), blockWithProvider(QStringLiteral("Wasabi"))}}), "s3(standardAws)");
    // The fallback also covers a block without a provider, then a dump that holds only another
    // remote's block, and last an empty dump. The Cloudflare block stored under "other" must not
    // influence "store".
    EXPECT_EQ(kindFor({{QStringLiteral("store"), QJsonObject{{QStringLiteral("type"), QStringLiteral("s3")}}}}),
              "s3(standardAws)");
    EXPECT_EQ(kindFor({{QStringLiteral("other"), blockWithProvider(QStringLiteral("Cloudflare"))}}),
              "s3(standardAws)");
    EXPECT_EQ(kindFor({}), "s3(standardAws)");
    // Other types go by type alone, whatever their block says.
    const RcloneConfigDump dump{{QStringLiteral("store"), blockWithProvider(QStringLiteral("Cloudflare"))}};
    EXPECT_EQ(describe(Catalog::nativeOnboardingKindForRemote(QStringLiteral("store"), QStringLiteral("sftp"), dump)),
              "sftp");
    // A type without a native form stays without one, even when the block names a known S3
    // provider.
    EXPECT_EQ(Catalog::nativeOnboardingKindForRemote(QStringLiteral("store"), QStringLiteral("drive"), dump),
              std::nullopt);
}

TEST(CloudServiceCatalog, OnboardingKindsCompareS3ByVariant)
{
    // Equality has to look at the variant too. Comparing only the kind would make the R2 and AWS
    // forms equal, as both are S3.
    EXPECT_EQ(Kind::s3(S3CatalogVariant::CloudflareR2), Kind::s3(S3CatalogVariant::CloudflareR2));
    EXPECT_NE(Kind::s3(S3CatalogVariant::CloudflareR2), Kind::s3(S3CatalogVariant::StandardAws));
    EXPECT_NE(Kind::ftp(), Kind::sftp());
    EXPECT_EQ(Kind::gcs(), Kind::gcs());
}

TEST(CloudServiceCatalog, S3ConfigMatchesCatalogVariant)
{
    struct Case {
        // nullopt leaves the key out of the block, while an empty string stores the key with an
        // empty value. Both are tried.
        std::optional<QString> provider;
        bool aws, r2;
    };
    // A missing, empty or blank provider counts as AWS, and surrounding blanks are ignored. The
    // two answers are not opposites: "aws" in lower case and "Minio" match neither variant, so a
    // false for one says nothing about the other.
    const Case cases[] = {
        {QStringLiteral(" AWS\t"), true, false},
        {std::nullopt, true, false},
        {QString(), true, false},
        {QStringLiteral("   "), true, false},
        {QStringLiteral("aws"), false, false},
        {QStringLiteral("Cloudflare"), false, true},
        {QStringLiteral("\nCloudflare "), false, true},
        {QStringLiteral("Minio"), false, false},
    };
    for (const Case &c : cases) {
        QJsonObject block{{QStringLiteral("type"), QStringLiteral("s3")}};
        // Inserted only when the case has a provider, so that the missing key is really missing.
        if (c.provider)
            block.insert(QStringLiteral("provider"), *c.provider);
        const std::string label = c.provider ? c.provider->toStdString() : "<missing>";
        EXPECT_EQ(RcloneAdapter::s3ConfigMatchesCatalogVariant(block, S3CatalogVariant::StandardAws), c.aws) << label;
        EXPECT_EQ(RcloneAdapter::s3ConfigMatchesCatalogVariant(block, S3CatalogVariant::CloudflareR2), c.r2) << label;
    }
    // A provider that is not text reads as empty.
    const QJsonObject numeric{{QStringLiteral("provider"), QJsonValue(QJsonObject())}};
    // The provider here is an empty JSON object. It has no text, so it is treated like a blank
    // provider and matches standard AWS.
    EXPECT_TRUE(RcloneAdapter::s3ConfigMatchesCatalogVariant(numeric, S3CatalogVariant::StandardAws));
}

TEST(CloudServiceCatalog, SuggestedUnusedRemoteNameTakesTheFirstFreeNumber)
{
    using Names = QSet<QString>;
    // The wanted name is trimmed first and used without a number when it is free.
    EXPECT_EQ(Catalog::suggestedUnusedRemoteName(QStringLiteral(" dropbox \n"), Names{}), QStringLiteral("dropbox"));
    // Numbering starts at 2, as the bare name counts as the first. With "dropbox" and "dropbox_2"
    // taken, the next free one is "dropbox_3".
    EXPECT_EQ(Catalog::suggestedUnusedRemoteName(QStringLiteral("dropbox"), Names{"dropbox", "dropbox_2"}),
              QStringLiteral("dropbox_3"));
    EXPECT_EQ(Catalog::suggestedUnusedRemoteName(QStringLiteral("gdrive"), Names{"gdrive"}), QStringLiteral("gdrive_2"));
    // The first gap wins, not the highest number plus one: 2 is taken, 3 is free, and the taken 5
    // plays no part.
    EXPECT_EQ(Catalog::suggestedUnusedRemoteName(QStringLiteral("gdrive"), Names{"gdrive", "gdrive_2", "gdrive_5"}),
              QStringLiteral("gdrive_3"));
    // An empty name becomes "remote". The next check shows that a blank one does too, and that the
    // replacement is numbered like any other name.
    EXPECT_EQ(Catalog::suggestedUnusedRemoteName(QString(), Names{}), QStringLiteral("remote"));
    EXPECT_EQ(Catalog::suggestedUnusedRemoteName(QStringLiteral(" \t\n"), Names{"remote"}), QStringLiteral("remote_2"));
    // Taken names are compared exactly: "Dropbox" does not take "dropbox".
    EXPECT_EQ(Catalog::suggestedUnusedRemoteName(QStringLiteral("dropbox"), Names{"Dropbox"}), QStringLiteral("dropbox"));
}

TEST(CloudServiceCatalog, SuggestedUnusedRemoteNameByRowAndType)
{
    const QList<CloudServiceDefinition> &rows = Catalog::majorServices();
    // Index 5 is the Cloudflare R2 row, so this check depends on the catalogue order. The row's
    // default name "r2" is the starting point, not its type "s3".
    EXPECT_EQ(Catalog::suggestedUnusedRemoteName(rows[5], QSet<QString>{"r2"}), QStringLiteral("r2_2"));
    // The type is first translated to its row's default remote name, so "drive" suggests "gdrive".
    EXPECT_EQ(Catalog::suggestedUnusedRemoteNameForType(QStringLiteral("drive"), {}), QStringLiteral("gdrive"));
    // "s3" takes the Amazon row's name, never "r2".
    EXPECT_EQ(Catalog::suggestedUnusedRemoteNameForType(QStringLiteral("s3"), QSet<QString>{"s3"}),
              QStringLiteral("s3_2"));
    // A type without a row serves as the name itself, with the space turned into an underscore.
    // That happens before the check against taken names, as the next case shows: "my_backend" is
    // taken, so the result is "my_backend_2".
    EXPECT_EQ(Catalog::suggestedUnusedRemoteNameForType(QStringLiteral("my backend"), {}),
              QStringLiteral("my_backend"));
    EXPECT_EQ(Catalog::suggestedUnusedRemoteNameForType(QStringLiteral("my backend"), QSet<QString>{"my_backend"}),
              QStringLiteral("my_backend_2"));
    // An empty type ends at the same fallback as an empty name.
    EXPECT_EQ(Catalog::suggestedUnusedRemoteNameForType(QString(), {}), QStringLiteral("remote"));
}

TEST(CloudServiceCatalog, SidebarLabels)
{
    struct Case {
        const char *remote, *type;
        // An empty optional means not given. That differs from an empty string, which is used as
        // it stands.
        std::optional<QString> catalogName, label;
        bool placeholder;
        const char *expected;
    };
    // A placeholder whose name is no default, such as "s3_9", falls back to the first row of its
    // type, and its label is ignored. For a configured remote the default name is not consulted:
    // "r2" of type "s3" becomes "Amazon S3 (r2)" unless a catalogue name is passed. A label that
    // is present but empty still replaces the remote name, giving "FTP ()".
    const Case cases[] = {
        // Placeholders: the service title, told apart by the default remote name.
        {"r2", "s3", {}, {}, true, "Cloudflare R2"},
        {"s3", "s3", {}, {}, true, "Amazon S3"},
        {"s3_9", "s3", {}, {}, true, "Amazon S3"},
        {"r2", "s3", QStringLiteral("Custom"), {}, true, "Custom"},
        {"localdisk", "local", {}, QStringLiteral("ignored"), true, "Local disk"},
        {"nas", "webdav", {}, {}, true, "webdav"},
        // Configured remotes: title, then the label or the remote name.
        {"gdrive_2", "drive", {}, {}, false, "Google Drive (gdrive_2)"},
        {"nas", "webdav", {}, {}, false, "webdav (nas)"},
        {"gdrive", "drive", {}, QStringLiteral("anna@example.org"), false, "Google Drive (anna@example.org)"},
        {"work", "dropbox", QStringLiteral("Dropbox"), {}, false, "Dropbox (work)"},
        {"r2", "s3", QStringLiteral("Cloudflare R2"), {}, false, "Cloudflare R2 (r2)"},
        {"r2", "s3", {}, {}, false, "Amazon S3 (r2)"},
        {"x", "ftp", {}, QString(), false, "FTP ()"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Catalog::sidebarLabel(QLatin1String(c.remote), QLatin1String(c.type), c.catalogName, c.label,
                                        c.placeholder),
                  QString::fromUtf8(c.expected))
            << c.remote << " " << c.type;
    }
}

TEST(CloudServiceCatalog, FactoryChoosesTheClassByType)
{
    // Only the type varies. Remote name, missing catalogue name and label, and the placeholder
    // flag are the same for each provider made here.
    const auto made = [](const char *type) {
        return Catalog::adapter(QStringLiteral("acct"), QLatin1String(type), std::nullopt, std::nullopt, false);
    };
    // The factory returns the base type, so a cast to the concrete class is what proves the
    // choice. These three types have a class of their own.
    EXPECT_NE(std::dynamic_pointer_cast<GoogleDriveAdapter>(made("drive")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<DropboxAdapter>(made("dropbox")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<LocalDiskAdapter>(made("local")), nullptr);
    // Types outside those three get the generic class. That includes "Drive", which differs in
    // case only, and the empty type.
    for (const char *type : {"s3", "onedrive", "gcs", "sftp", "Drive", "webdav", ""}) {
        const auto generic = std::dynamic_pointer_cast<GenericRcloneAdapter>(made(type));
        // Ends the test if the cast failed, because the pointer is used right after.
        ASSERT_NE(generic, nullptr) << type;
        // The generic provider hands back the type it was made with, unchanged, even when it is
        // empty.
        EXPECT_EQ(generic->backendType(), QLatin1String(type));
        EXPECT_EQ(generic->rcloneType(), QLatin1String(type));
    }
    // The types with their own class, and "box" for the generic one, start out alike: remote name
    // kept, default port, nothing being served.
    for (const char *type : {"drive", "dropbox", "local", "box"}) {
        const std::shared_ptr<RcloneAdapter> p = made(type);
        EXPECT_EQ(p->remoteID(), QStringLiteral("acct"));
        EXPECT_EQ(p->rcloneType(), QLatin1String(type));
        EXPECT_EQ(p->rcPort(), 5572);
        EXPECT_FALSE(p->isServingWebConfig());
    }
}

TEST(CloudServiceCatalog, FactoryNamesTheProviderByTheSidebarRule)
{
    const auto work = Catalog::adapter(QStringLiteral("work"), QStringLiteral("dropbox"), QStringLiteral("Dropbox"),
                                       std::nullopt, false);
    ASSERT_NE(std::dynamic_pointer_cast<DropboxAdapter>(work), nullptr);
    // The factory builds the name from the title and, as no label is given, the remote name.
    EXPECT_EQ(work->displayName(), QStringLiteral("Dropbox (work)"));
    EXPECT_EQ(work->remoteID(), QStringLiteral("work"));

    // Cloudflare R2 and Amazon S3 are both generic providers of type "s3".
    const auto r2 = Catalog::adapter(QStringLiteral("r2"), QStringLiteral("s3"), std::nullopt, std::nullopt, true);
    ASSERT_NE(std::dynamic_pointer_cast<GenericRcloneAdapter>(r2), nullptr);
    // Made as a placeholder, so the name is the bare title with no parentheses. The class and the
    // type cannot tell R2 from Amazon S3; here only the name does.
    EXPECT_EQ(r2->displayName(), QStringLiteral("Cloudflare R2"));
    EXPECT_EQ(r2->rcloneType(), QStringLiteral("s3"));
}
