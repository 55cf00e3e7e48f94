// The six forms as a user meets them: their fields, captions and sections,
// the messages of their checks, what each writes into the real rclone
// configuration (and keeps), what the prefill brings back and what it never
// shows, the file choosers, and saves that outlive their sheet.
#include "FormTestSupport.h"

#include "forms/ElidedPathLabel.h"
#include "forms/FTPCredentialsFormView.h"
#include "forms/NativeCredentialOnboardingContent.h"
#include "rclone/CloudServiceCatalog.h"
#include "rclone/GCSScanSettings.h"
#include "rclone/ObjectStorageScanPrefix.h"
#include "rclone/RcloneAdapter.h"

#include "support/FakeViewModel.h"
#include "support/MessageCapture.h"
#include "support/ProcessTree.h"
#include "support/RecordingPlatformServices.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using namespace mt;
using namespace mt::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsSupersetOf;
using ::testing::Not;
using Kind = NativeCredentialOnboardingKind;

namespace {

constexpr auto kSheet = NativeCredentialFormPresentation::AddAccountSheet;
constexpr auto kNeedsSetup = NativeCredentialFormPresentation::NeedsSetup;

const Kind kAws = Kind::s3(S3CatalogVariant::StandardAws);
const Kind kR2 = Kind::s3(S3CatalogVariant::CloudflareR2);

// Holds bare pointers, so the text must live until type() returns. A temporary QByteArray built
// inside the call does, since it lasts to the end of the full expression.
struct Typed {
    const char *title;   // a field's title, or "JSON" for the paste area
    const char *text;
};

class CredentialForms : public ::testing::Test {
protected:
    // The window goes first: its form was given pointers to the view model and the services, and
    // it should be gone before the check for leftover processes.
    void TearDown() override
    {
        host.reset();
        settleAndExpectNoDescendants();
    }

    // The form of `kind` in a window of its own, shown, its prefill landed.
    NativeCredentialForm *show(const Kind &kind, const QString &remote,
                               NativeCredentialFormPresentation presentation = kSheet)
    {
        // Replacing the host destroys the previous window with its form and fields. Pointers
        // obtained from an earlier show() must not be used after this line.
        host = std::make_unique<QWidget>();
        host->resize(560, 700);
        auto *layout = new QVBoxLayout(host.get());
        content = new NativeCredentialOnboardingContent(kind, remote, presentation, &vm, &services, host.get());
        layout->addWidget(content);
        // The stretch takes the spare height of the window, so the form is laid out at its own
        // height rather than pulled apart.
        layout->addStretch(1);
        EXPECT_TRUE(showAndAwaitPrefill(content->form()));
        return content->form();
    }

    void type(NativeCredentialForm *form, const std::vector<Typed> &values)
    {
        for (const Typed &t : values) {
            // The paste area is a multi-line editor without a field title, so it is found by its
            // type instead. Entries are typed in list order, and a field that isn't listed keeps
            // what it holds.
            if (qstrcmp(t.title, "JSON") == 0)
                typeInto(form->findChild<QPlainTextEdit *>(), QString::fromUtf8(t.text));
            else
                typeInto(fieldTitled(form, QString::fromUtf8(t.title)), QString::fromUtf8(t.text));
        }
    }

    // Saves as a user does and waits for the form to be idle again.
    void save(NativeCredentialForm *form)
    {
        // An ASSERT in a helper leaves only the helper. After a failure here the calling test
        // carries on with its own checks, so expect follow-up failures in its output.
        ASSERT_TRUE(form->saveButton()->isEnabled());
        clickSave(form);
        // The save runs the real rclone, hence a far longer limit than the gated forms need.
        ASSERT_TRUE(waitUntilIdle(form, std::chrono::seconds(60)));
    }

    // A missing field yields a marker text rather than an empty string, so a wrong title can't
    // pass for an empty field in a comparison.
    QString field(NativeCredentialForm *form, const char *title)
    {
        QLineEdit *line = fieldTitled(form, QString::fromUtf8(title));
        return line ? line->text() : QStringLiteral("<no field>");
    }

    FormSandbox sandbox;
    FakeViewModel vm;
    RecordingPlatformServices services;
    // Declared after the view model and the services, so even without TearDown it would be
    // destroyed before them.
    std::unique_ptr<QWidget> host;
    // Owned by the host's widget tree; it dangles as soon as the host is reset, and show() points
    // it at the new content.
    NativeCredentialOnboardingContent *content = nullptr;
};

} // namespace

// --- What each form shows ----------------------------------------------------

TEST_F(CredentialForms, EachKindShowsItsFormWithItsFieldsSectionsAndCaptions)
{
    // The secure titles are a subset of the fields. Listing them apart lets the test check both
    // directions: these are masked, and the others are not.
    struct Case {
        const char *label;
        Kind kind;
        const char *className;
        std::vector<const char *> fields;
        std::vector<const char *> secure;
        std::vector<const char *> texts;   // headers and captions, as shown
    };
    const std::vector<Case> cases = {
        {"s3", kAws, "mt::S3AwsCredentialsFormView",
         {"AWS region (e.g. us-east-1)", "Access key ID", "Secret access key", "Bucket name (scan root)"},
         {"Secret access key"},
         {"Scans list this bucket as my-s3:bucket."}},
        {"r2", kR2, "mt::S3R2CredentialsFormView",
         {"Account ID (from Cloudflare sidebar)", "Access Key ID", "Secret Access Key", "R2 bucket name"},
         {"Secret Access Key"},
         {"Cloudflare R2",
          "R2 is Cloudflare\u2019s object storage. Marblethorne connects using the same S3-compatible API and access "
          "keys that rclone uses\u2014we only need your account id and token; the R2 endpoint is filled in for you.",
          "Cloudflare account", "R2 API token",
          "In the dashboard go to R2 \u2192 Manage R2 API Tokens and create a token. Paste the Access Key ID and "
          "Secret Access Key here (S3-compatible credentials).",
          "Bucket", "Use an existing bucket; scans use my-s3:bucket as the root."}},
        {"gcs", Kind::gcs(), "mt::GCSCredentialsFormView",
         {"Bucket name", "Project number (optional)"},
         {},
         {"Scans use this bucket as the root (rclone path remote:bucket).",
          "Numeric project ID from Google Cloud console\u2014helps when listing buckets or using requester-pays.",
          "Service account", "Or paste the JSON key below (not both)."}},
        {"azure", Kind::azureBlob(), "mt::AzureBlobCredentialsFormView",
         {"Storage account name", "Account key", "Container name (scan root)"},
         {"Account key"},
         {"Scans use my-s3:container as the listing root."}},
        {"ftp", Kind::ftp(), "mt::FTPCredentialsFormView",
         {"Host", "Port (optional, default 21)", "Username", "Password (optional)"},
         {"Password (optional)"},
         {}},
        {"sftp", Kind::sftp(), "mt::SFTPCredentialsFormView",
         {"Host", "Port (optional, default 22)", "Username", "Password (if not using a key)"},
         {"Password (if not using a key)"},
         {"Provide a password or a key file (not both required if one is set)."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The captions expected above contain this remote name, for the Azure form as well, so
        // changing it here means changing the table.
        NativeCredentialForm *form = show(c.kind, QStringLiteral("my-s3"));
        EXPECT_EQ(content->kind(), c.kind);
        // The meta-object gives the concrete class with its namespace, so the form can be
        // identified without including its header.
        EXPECT_STREQ(form->metaObject()->className(), c.className);
        // Titles must match exactly, in number and order. The label check further down accepts
        // extra texts, so a new caption doesn't break it but a missing one does.
        EXPECT_THAT(fieldTitles(form), ElementsAreArray(c.fields));
        for (const char *title : c.fields) {
            const bool secure = std::find_if(c.secure.begin(), c.secure.end(),
                                             [&](const char *s) { return qstrcmp(s, title) == 0; })
                                != c.secure.end();
            QLineEdit *line = fieldTitled(form, QString::fromUtf8(title));
            ASSERT_NE(line, nullptr) << title;
            EXPECT_EQ(line->echoMode() == QLineEdit::Password, secure) << title;
            EXPECT_TRUE(line->text().isEmpty()) << title;
        }
        QStringList expectedTexts;
        for (const char *text : c.texts)
            expectedTexts << QString::fromUtf8(text);
        EXPECT_THAT(labelTexts(form), IsSupersetOf(expectedTexts));
        EXPECT_LE(form->width(), NativeCredentialForm::kMaximumWidth);
        EXPECT_EQ(form->maximumWidth(), NativeCredentialForm::kMaximumWidth);
    }
}

TEST_F(CredentialForms, TheRemoteNameInACaptionIsShownAsItsCharacters)
{
    // Shown as rich text without escaping, the tag would vanish into bold type and the entity
    // would turn into a bare ampersand. Both have to appear as typed.
    const QString remote = QStringLiteral("<b>odd</b>&amp;");
    NativeCredentialForm *form = show(kAws, remote);
    EXPECT_THAT(labelTexts(form), Contains(QStringLiteral("Scans list this bucket as ") + remote
                                           + QStringLiteral(":bucket.")));
    // The only markup is the code face around the name.
    QLabel *caption = labelShowing(form, QStringLiteral("Scans list this bucket as ") + remote
                                             + QStringLiteral(":bucket."));
    ASSERT_NE(caption, nullptr);
    // text() returns the label's source rather than what is displayed. It may carry the font
    // markup of the caption, but the name's own tag must not appear in it unescaped.
    EXPECT_THAT(caption->text().toStdString(), ::testing::HasSubstr("font-family"));
    EXPECT_THAT(caption->text().toStdString(), Not(::testing::HasSubstr("<b>")));
}

TEST_F(CredentialForms, TheR2FormsDashboardLinkOpensThroughTheDesktop)
{
    NativeCredentialForm *form = show(kR2, QStringLiteral("r2"));
    QPushButton *link = buttonTitled(form, QStringLiteral("Open Cloudflare dashboard"));
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::LeftButton);
    // The recording services keep the address in a list, so the test can compare it without
    // starting a browser.
    EXPECT_THAT(services.openedUrls, ElementsAre(QUrl(QStringLiteral("https://dash.cloudflare.com/"))));
}

// --- The checks' messages ----------------------------------------------------

TEST_F(CredentialForms, RejectedInputShowsTheBridgesSentenceAndWritesNothing)
{
    struct Case {
        const char *label;
        Kind kind;
        std::vector<Typed> typed;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"s3Empty", kAws, {}, "Enter an AWS region (e.g. us-east-1)."},
        {"s3SecretOfBlanks", kAws,
         {{"AWS region (e.g. us-east-1)", "us-east-1"}, {"Access key ID", "AKIA"}, {"Secret access key", "   "}},
         "Enter access key ID and secret access key."},
        {"s3NoBucket", kAws,
         {{"AWS region (e.g. us-east-1)", "us-east-1"}, {"Access key ID", "AKIA"}, {"Secret access key", "s"}},
         "Enter a bucket name."},
        {"r2Empty", kR2, {}, "Enter your Cloudflare account ID."},
        {"r2NoSecret", kR2,
         {{"Account ID (from Cloudflare sidebar)", "abc"}, {"Access Key ID", "k"}, {"R2 bucket name", "b"}},
         "Enter the R2 access key ID and secret."},
        {"r2NoBucket", kR2,
         {{"Account ID (from Cloudflare sidebar)", "abc"}, {"Access Key ID", "k"}, {"Secret Access Key", "s"}},
         "Enter a bucket name."},
        {"gcsBareScheme", Kind::gcs(), {{"Bucket name", "gs://"}, {"JSON", "{}"}}, "Enter a bucket name."},
        {"gcsNoKey", Kind::gcs(), {{"Bucket name", "media"}}, "Choose a service account JSON key file, or paste the JSON."},
        {"azureEmpty", Kind::azureBlob(), {}, "Enter storage account name and key."},
        {"azureKeyOfBlanks", Kind::azureBlob(), {{"Storage account name", "acct"}, {"Account key", "   "}},
         "Enter storage account name and key."},
        {"azureNoContainer", Kind::azureBlob(), {{"Storage account name", "acct"}, {"Account key", "k"}},
         "Enter a container name."},
        {"azureAccountFirst", Kind::azureBlob(), {{"Account key", "k"}}, "Enter storage account name and key."},
        {"ftpHostOfBlanks", Kind::ftp(), {{"Host", "   "}, {"Username", "me"}, {"Port (optional, default 21)", "x"}},
         "Enter host and username."},
        {"sftpNoUser", Kind::sftp(), {{"Host", "h"}}, "Enter host and username."},
        {"sftpNoSecret", Kind::sftp(), {{"Host", "h"}, {"Username", "me"}},
         "Enter a password or choose an SSH private key file."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        NativeCredentialForm *form = show(c.kind, QStringLiteral("acct"));
        type(form, c.typed);
        save(form);
        EXPECT_EQ(shownError(form), QString::fromUtf8(c.message));
        // The fields must keep the input as typed, not a trimmed version: the host of three blanks
        // is still three blanks after the message appears.
        for (const Typed &t : c.typed) {
            if (qstrcmp(t.title, "JSON") != 0) {
                EXPECT_EQ(field(form, t.title), QString::fromUtf8(t.text)) << t.title;
            }
        }
        EXPECT_TRUE(vm.calls().empty());
    }
    // One check after the loop covers all the cases, since they share the sandbox and nothing
    // clears its configuration in between.
    EXPECT_TRUE(configuredRemotes().isEmpty());
}

// --- Amazon S3 and Cloudflare R2 ---------------------------------------------

TEST_F(CredentialForms, S3OnAnExistingRemoteSetsProviderAwsAndKeepsEveryKeyItDoesNotWrite)
{
    // The block starts with another provider, plus an endpoint and an acl for which this form has
    // no field. The last two show whether a save rewrites the block or merges into it.
    sandbox.writeConfig("[store]\ntype = s3\nprovider = Wasabi\nendpoint = https://s3.wasabisys.com\n"
                        "region = eu-1\naccess_key_id = OLDKEY\nsecret_access_key = old-secret\nacl = private\n");
    // The bucket is kept outside the rclone configuration, so it is set separately here and read
    // back through the same class after the save.
    ObjectStorageScanPrefix::setS3Bucket(QStringLiteral("old-bucket"), QStringLiteral("store"));
    const ProviderPtr store = CloudServiceCatalog::adapter("store", "s3", std::nullopt, std::nullopt, false);
    vm.setProviders({store});

    NativeCredentialForm *form = show(kAws, QStringLiteral("store"), kNeedsSetup);
    EXPECT_EQ(field(form, "AWS region (e.g. us-east-1)"), QStringLiteral("eu-1"));
    EXPECT_EQ(field(form, "Access key ID"), QStringLiteral("OLDKEY"));
    EXPECT_EQ(field(form, "Secret access key"), QString());
    EXPECT_EQ(field(form, "Bucket name (scan root)"), QStringLiteral("old-bucket"));

    // The secret is needed again.
    save(form);
    // Region and key ID came in with the prefill, so the checks get as far as the empty secret.
    // The stored secret does not stand in for it.
    EXPECT_EQ(shownError(form), QStringLiteral("Enter access key ID and secret access key."));

    // Blanks around the region and the bucket are trimmed before saving. The secret starts with a
    // dash, which a command line could take for an option, and must still arrive unchanged.
    type(form, {{"AWS region (e.g. us-east-1)", " us-west-2 "}, {"Secret access key", "-new/secret+key="},
                {"Bucket name (scan root)", " photos "}});
    save(form);
    EXPECT_EQ(shownError(form), std::nullopt);
    const QJsonObject block = configBlock(QStringLiteral("store"));
    EXPECT_EQ(block.value("provider").toString(), QStringLiteral("AWS"));
    EXPECT_EQ(block.value("region").toString(), QStringLiteral("us-west-2"));
    EXPECT_EQ(block.value("access_key_id").toString(), QStringLiteral("OLDKEY"));
    EXPECT_EQ(block.value("secret_access_key").toString(), QStringLiteral("-new/secret+key="));
    EXPECT_EQ(block.value("endpoint").toString(), QStringLiteral("https://s3.wasabisys.com"));
    EXPECT_EQ(block.value("acl").toString(), QStringLiteral("private"));
    EXPECT_EQ(ObjectStorageScanPrefix::storedS3Bucket(QStringLiteral("store")), QStringLiteral("photos"));
    // The rejected save before this one must have made no calls; otherwise the list would hold
    // more than these two names.
    EXPECT_EQ(vm.callNames(), (QStringList{"refreshProviders", "finishSetup"}));
    EXPECT_EQ(vm.calls().back().provider, store);
}

TEST_F(CredentialForms, R2WritesItsEndpointAndReadsTheAccountIdBack)
{
    // The second block calls itself Cloudflare but points at another host. It is used at the end
    // to show that the account ID is taken from the endpoint, not from the provider's name.
    sandbox.writeConfig("[r2]\ntype = s3\nprovider = Other\n"
                        "[other]\ntype = s3\nprovider = Cloudflare\nendpoint = https://minio.example:9000\n");
    {
        NativeCredentialForm *form = show(kR2, QStringLiteral("r2"), kSheet);
        // The account ID is trimmed but keeps its case on the way out, so " A1b2C3 " becomes the
        // host A1b2C3.r2.cloudflarestorage.com.
        type(form, {{"Account ID (from Cloudflare sidebar)", " A1b2C3 "}, {"Access Key ID", "kid"},
                    {"Secret Access Key", "sec"}, {"R2 bucket name", "media"}});
        save(form);
        EXPECT_EQ(shownError(form), std::nullopt);
        const QJsonObject block = configBlock(QStringLiteral("r2"));
        EXPECT_EQ(block.value("provider").toString(), QStringLiteral("Cloudflare"));
        EXPECT_EQ(block.value("region").toString(), QStringLiteral("auto"));
        EXPECT_EQ(block.value("endpoint").toString(), QStringLiteral("https://A1b2C3.r2.cloudflarestorage.com"));
        EXPECT_EQ(ObjectStorageScanPrefix::storedS3Bucket(QStringLiteral("r2")), QStringLiteral("media"));
        EXPECT_EQ(vm.callNames(), (QStringList{"refreshProviders", "completeNativeAddAccount"}));
    }
    {
        // Shown again: the account ID comes back from the endpoint, lower-cased.
        NativeCredentialForm *form = show(kR2, QStringLiteral("r2"), kNeedsSetup);
        EXPECT_EQ(field(form, "Account ID (from Cloudflare sidebar)"), QStringLiteral("a1b2c3"));
        EXPECT_EQ(field(form, "Access Key ID"), QStringLiteral("kid"));
        EXPECT_EQ(field(form, "Secret Access Key"), QString());
        EXPECT_EQ(field(form, "R2 bucket name"), QStringLiteral("media"));
    }
    {
        // An endpoint that is no R2 endpoint leaves the field as it was.
        NativeCredentialForm *form = show(kR2, QStringLiteral("other"), kNeedsSetup);
        EXPECT_EQ(field(form, "Account ID (from Cloudflare sidebar)"), QString());
    }
}

// --- Google Cloud Storage ----------------------------------------------------

TEST_F(CredentialForms, GcsSavesAPastedKeyOrAKeyFileAndStoresTheNormalisedBucket)
{
    NativeCredentialForm *form = show(Kind::gcs(), QStringLiteral("gcs"));
    // This local hides the helper of the same name, which is why the saves below are written as
    // this->save().
    QPushButton *save = form->saveButton();
    EXPECT_FALSE(save->isEnabled());   // no bucket yet
    type(form, {{"Bucket name", "   "}});
    // Blanks alone do not count as a bucket, so the button stays disabled just as it was with the
    // empty field.
    EXPECT_FALSE(save->isEnabled());
    const QString pasted =
        QStringLiteral(R"({"type":"service_account","project_id":"p","private_key_id":"1","client_email":"a@p.iam"})");
    type(form, {{"Bucket name", " gs://Media/photos/2024 "}, {"Project number (optional)", " 4711 "},
                {"JSON", pasted.toUtf8().constData()}});
    EXPECT_TRUE(save->isEnabled());
    this->save(form);
    EXPECT_EQ(shownError(form), std::nullopt);
    // Compared as a whole string, so the key must be stored exactly as pasted, not parsed and
    // written out again in another layout.
    EXPECT_EQ(configValue("gcs", "service_account_credentials"), pasted);
    EXPECT_EQ(configValue("gcs", "service_account_file"), QString());
    EXPECT_EQ(configValue("gcs", "project_number"), QStringLiteral("4711"));
    EXPECT_EQ(GCSScanSettings::storedBucket(QStringLiteral("gcs")), QStringLiteral("Media"));

    // A key file given as "~/..." in the configuration is shown as stored
    // and expanded only when saved; the stored pasted key never shows.
    const QString keyFile = sandbox.sandbox.writeFile(QStringLiteral("home/keys/sa.json"), pasted.toUtf8());
    sandbox.writeConfig("[gcs]\ntype = gcs\nservice_account_file = ~/keys/sa.json\nproject_number = 4711\n"
                        "service_account_credentials = {\"secret\":1}\n");
    // This call destroys the first window, and the button pointer taken at the top of the test
    // goes with it.
    form = show(Kind::gcs(), QStringLiteral("gcs"), kNeedsSetup);
    auto *pathLabel = form->findChild<ElidedPathLabel *>();
    ASSERT_NE(pathLabel, nullptr);
    EXPECT_TRUE(pathLabel->isVisible());
    EXPECT_EQ(pathLabel->path(), QStringLiteral("~/keys/sa.json"));
    EXPECT_EQ(form->findChild<QPlainTextEdit *>()->toPlainText(), QString());
    EXPECT_EQ(field(form, "Bucket name"), QStringLiteral("Media"));
    EXPECT_EQ(field(form, "Project number (optional)"), QStringLiteral("4711"));
    // Clearing the field does not clear the stored number: an empty optional field means "not
    // given", so the save leaves 4711 in place.
    type(form, {{"Project number (optional)", ""}});
    this->save(form);
    EXPECT_EQ(shownError(form), std::nullopt);
    EXPECT_EQ(configValue("gcs", "service_account_file"), keyFile);
    // Saving with a key file empties the pasted key, so the configuration never ends up with two
    // credentials at once.
    EXPECT_EQ(configValue("gcs", "service_account_credentials"), QString());
    EXPECT_EQ(configValue("gcs", "project_number"), QStringLiteral("4711"));   // not given: kept
}

TEST_F(CredentialForms, GcsKeyFileChooserAsksForJsonAndAChosenFileReplacesAPastedKey)
{
    const QString keyFile = sandbox.sandbox.writeFile(QStringLiteral("home/sa.json"), "{}");
    NativeCredentialForm *form = show(Kind::gcs(), QStringLiteral("gcs"));
    auto *paste = form->findChild<QPlainTextEdit *>();
    auto *pathLabel = form->findChild<ElidedPathLabel *>();
    EXPECT_FALSE(pathLabel->isVisible());
    type(form, {{"Bucket name", "media"}, {"JSON", "{\"pasted\":true}"}});

    // Cancelling changes nothing.
    QPushButton *choose = buttonTitled(form, QStringLiteral("Choose JSON key file\u2026"));
    ASSERT_NE(choose, nullptr);
    // No file has been set in the services yet, so this request comes back as a cancelled chooser.
    QTest::mouseClick(choose, Qt::LeftButton);
    drainEvents();
    // Has to be an ASSERT: the next lines index the first request, which would be out of range if
    // none had been made.
    ASSERT_EQ(services.fileRequests.size(), 1);
    EXPECT_EQ(services.fileRequests[0].acceptLabel, QStringLiteral("Choose"));
    EXPECT_EQ(services.fileRequests[0].nameFilters, QStringList{QStringLiteral("JSON files (*.json)")});
    EXPECT_EQ(paste->toPlainText(), QStringLiteral("{\"pasted\":true}"));
    EXPECT_FALSE(pathLabel->isVisible());

    services.chosenFile = keyFile;
    QTest::mouseClick(choose, Qt::LeftButton);
    // The chooser's answer arrives through the event loop, so the label is waited for rather than
    // checked right after the click.
    ASSERT_TRUE(spinUntil([&] { return pathLabel->isVisible(); }));
    EXPECT_EQ(pathLabel->path(), keyFile);
    EXPECT_EQ(paste->toPlainText(), QString());

    // A key pasted after choosing a file: both are set, and saving says so.
    typeInto(paste, QStringLiteral("{}"));
    save(form);
    // Here the conflict is left to the user. The SFTP form settles the same situation by itself,
    // in favour of the key file.
    EXPECT_EQ(shownError(form), QStringLiteral("Use either a key file or pasted JSON\u2014not both."));
    EXPECT_TRUE(configuredRemotes().isEmpty());
}

// --- Azure Blob ----------------------------------------------------------------

TEST_F(CredentialForms, AzureWritesTheAccountAndKeyAndStoresTheContainer)
{
    // The account is present but empty, and the key is set. The form starts with both fields
    // empty, the second because a stored key is not shown.
    sandbox.writeConfig("[az]\ntype = azureblob\naccount =\nkey = c3RvcmVkLWtleQ==\n");
    ObjectStorageScanPrefix::setAzureContainer(QStringLiteral("stored"), QStringLiteral("az"));
    const ProviderPtr az = CloudServiceCatalog::adapter("az", "azureblob", std::nullopt, std::nullopt, false);
    vm.setProviders({az});
    NativeCredentialForm *form = show(Kind::azureBlob(), QStringLiteral("az"), kNeedsSetup);
    EXPECT_EQ(field(form, "Container name (scan root)"), QStringLiteral("stored"));
    EXPECT_EQ(field(form, "Account key"), QString());
    // The blanks around the key are cut, but its leading dash belongs to it and is kept, so "
    // -a2V5Cg== " is stored as "-a2V5Cg==".
    type(form, {{"Storage account name", " store1 "}, {"Account key", " -a2V5Cg== "},
                {"Container name (scan root)", " box "}});
    save(form);
    EXPECT_EQ(shownError(form), std::nullopt);
    EXPECT_EQ(configValue("az", "account"), QStringLiteral("store1"));
    EXPECT_EQ(configValue("az", "key"), QStringLiteral("-a2V5Cg=="));
    EXPECT_EQ(ObjectStorageScanPrefix::storedAzureContainer(QStringLiteral("az")), QStringLiteral("box"));
    EXPECT_EQ(vm.callNames(), (QStringList{"refreshProviders", "finishSetup"}));
}

// --- FTP ---------------------------------------------------------------------

TEST_F(CredentialForms, FtpWritesAPortOnlyWhenOneIsTypedAndKeepsTheStoredPassword)
{
    struct Case {
        const char *portText;
        const char *storedPort;
    };
    // A port is written when the trimmed text is a positive whole number: " 2121 " gives 2121 and
    // "+21" gives 21. Empty text, zero, a negative number and "21a" leave the stored 2100 alone.
    // 70000 is written as it stands.
    const Case cases[] = {
        {" 2121 ", "2121"}, {"+21", "21"}, {"", "2100"},   {"0", "2100"},
        {"-5", "2100"},     {"21a", "2100"}, {"70000", "70000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.portText);
        // The block is written anew for each case, so 2100 in the result means "kept" and not
        // "left over from the case before".
        sandbox.writeConfig("[files]\ntype = ftp\nhost = old.example\nuser = old\nport = 2100\n"
                            "pass = stored-obscured\n");
        NativeCredentialForm *form = show(Kind::ftp(), QStringLiteral("files"));
        EXPECT_EQ(field(form, "Host"), QStringLiteral("old.example"));
        EXPECT_EQ(field(form, "Port (optional, default 21)"), QStringLiteral("2100"));
        EXPECT_EQ(field(form, "Password (optional)"), QString());
        // A password of blanks counts as none given. That is why the stored value below must come
        // through unchanged, rather than being replaced by three obscured blanks.
        type(form, {{"Host", " files.example "}, {"Port (optional, default 21)", c.portText}, {"Username", "me"},
                    {"Password (optional)", "   "}});
        save(form);
        // An unusable port is passed over without a message; the save counts as a success and the
        // other fields are written.
        EXPECT_EQ(shownError(form), std::nullopt);
        EXPECT_EQ(configValue("files", "host"), QStringLiteral("files.example"));
        EXPECT_EQ(configValue("files", "port"), QString::fromUtf8(c.storedPort));
        EXPECT_EQ(configValue("files", "pass"), QStringLiteral("stored-obscured"));
    }
}

TEST_F(CredentialForms, PasswordsStartingWithADashOrHoldingMarkupAreStoredAsTyped)
{
    // Combines a leading dash, a tag, an entity and quotes: characters that an option parser, a
    // rich-text label or a quoting step might alter.
    const QString password = QStringLiteral("-p <b>w</b> &amp; \"q\"");
    NativeCredentialForm *form = show(Kind::ftp(), QStringLiteral("files"));
    type(form, {{"Host", "127.0.0.1"}, {"Username", "me"}, {"Password (optional)", password.toUtf8().constData()}});
    save(form);
    EXPECT_EQ(shownError(form), std::nullopt);
    // rclone keeps passwords in obscured form, so the stored value has to be revealed before it
    // can be compared with what was typed.
    EXPECT_EQ(revealed(configValue("files", "pass")), password);

    form = show(Kind::sftp(), QStringLiteral("nas"));
    // The password is typed with one extra blank in front, and the comparison below expects it
    // without: outer blanks are trimmed while those inside stay.
    type(form, {{"Host", "127.0.0.1"}, {"Username", "me"},
                {"Password (if not using a key)", (QStringLiteral(" ") + password).toUtf8().constData()}});
    save(form);
    EXPECT_EQ(shownError(form), std::nullopt);
    EXPECT_EQ(revealed(configValue("nas", "pass")), password);
}

// --- SFTP --------------------------------------------------------------------

TEST_F(CredentialForms, SftpKeyFileReplacesThePasswordAndAMissingKeyIsReportedAfterHostUserAndPort)
{
    const QString key = sandbox.sandbox.writeFile(QStringLiteral("home/.ssh/id_test"), "key\n");
    NativeCredentialForm *form = show(Kind::sftp(), QStringLiteral("nas"));
    auto *pathLabel = form->findChild<ElidedPathLabel *>();
    type(form, {{"Host", "h.example"}, {"Port (optional, default 22)", "2222"}, {"Username", "me"},
                {"Password (if not using a key)", "typed"}});

    QPushButton *choose = buttonTitled(form, QStringLiteral("Choose SSH private key\u2026"));
    ASSERT_NE(choose, nullptr);
    QTest::mouseClick(choose, Qt::LeftButton);   // cancelled
    drainEvents();
    ASSERT_EQ(services.fileRequests.size(), 1);
    EXPECT_EQ(services.fileRequests[0].acceptLabel, QStringLiteral("Choose"));
    // Private keys have no fixed file extension, so unlike the JSON chooser this one must not
    // narrow the list.
    EXPECT_TRUE(services.fileRequests[0].nameFilters.isEmpty());
    EXPECT_EQ(field(form, "Password (if not using a key)"), QStringLiteral("typed"));

    services.chosenFile = key;
    QTest::mouseClick(choose, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return pathLabel->isVisible(); }));
    EXPECT_EQ(pathLabel->path(), key);
    // Choosing the key empties the password field, just as choosing a JSON file empties the paste
    // area in the Google Cloud Storage form.
    EXPECT_EQ(field(form, "Password (if not using a key)"), QString());

    // A password typed after choosing the key: the key wins.
    type(form, {{"Password (if not using a key)", "stale"}});
    save(form);
    EXPECT_EQ(shownError(form), std::nullopt);
    EXPECT_EQ(configValue("nas", "key_file"), key);
    // The key was chosen and "stale" was typed afterwards, so both were set when saving. Only the
    // key is written, and no message asks the user to decide.
    EXPECT_EQ(configValue("nas", "pass"), QString());
    EXPECT_EQ(configValue("nas", "port"), QStringLiteral("2222"));

    // The key file vanishes before the next save.
    QFile::remove(key);
    // The chosen path stays in the form although its file is gone. "22a" is no number, so this
    // save also shows that an unusable port keeps the stored 2222.
    type(form, {{"Host", "moved.example"}, {"Port (optional, default 22)", "22a"}});
    save(form);
    EXPECT_EQ(shownError(form), QStringLiteral("SSH key file not found."));
    // Host, user and port are written before the key file is looked for. A save that ends with
    // this message has therefore already changed the host, while the key path stays as stored.
    EXPECT_EQ(configValue("nas", "host"), QStringLiteral("moved.example"));
    EXPECT_EQ(configValue("nas", "port"), QStringLiteral("2222"));
    EXPECT_EQ(configValue("nas", "key_file"), key);
}

TEST_F(CredentialForms, SftpShowsAStoredKeyPathAsStoredAndExpandsItOnlyWhenSaving)
{
    // The file has to exist, or the save below would stop with the message about a missing key.
    sandbox.sandbox.writeFile(QStringLiteral("home/.ssh/id_ed25519"), "key\n");
    sandbox.writeConfig("[nas]\ntype = sftp\nhost = h\nuser = me\nport = 2022\nkey_file = ~/.ssh/id_ed25519\n"
                        "pass = c2VjcmV0\n");
    NativeCredentialForm *form = show(Kind::sftp(), QStringLiteral("nas"));
    auto *pathLabel = form->findChild<ElidedPathLabel *>();
    EXPECT_EQ(pathLabel->path(), QStringLiteral("~/.ssh/id_ed25519"));
    EXPECT_EQ(field(form, "Port (optional, default 22)"), QStringLiteral("2022"));
    EXPECT_EQ(field(form, "Password (if not using a key)"), QString());
    // Nothing was typed: the stored host, user and key path are enough for a save, and an empty
    // password is accepted because a key is present.
    save(form);
    EXPECT_EQ(shownError(form), std::nullopt);
    EXPECT_EQ(configValue("nas", "key_file"), sandbox.sandbox.home() + QStringLiteral("/.ssh/id_ed25519"));
    // The block started with a password next to the key file. Saving with a key removes it, even
    // though the form never showed that it was there.
    EXPECT_EQ(configValue("nas", "pass"), QString());
}

// --- Secrets -------------------------------------------------------------------

TEST_F(CredentialForms, NoFormShowsASecretTheConfigurationHolds)
{
    // One block carries the keys of all the kinds, so the same remote can fill any of the forms
    // despite its type. The secret values share the marker SECRET, which the loop looks for, and
    // the other values stay clear of it.
    sandbox.writeConfig("[all]\ntype = s3\nregion = r\naccess_key_id = id\nsecret_access_key = S3-SECRET\n"
                        "endpoint = https://abc.r2.cloudflarestorage.com\naccount = acct\nkey = AZURE-SECRET\n"
                        "host = h\nuser = u\npass = PASS-SECRET\nport = 21\n"
                        "service_account_credentials = GCS-SECRET\nproject_number = 1\n");
    for (const Kind &kind : {kAws, kR2, Kind::gcs(), Kind::azureBlob(), Kind::ftp(), Kind::sftp()}) {
        NativeCredentialForm *form = show(kind, QStringLiteral("all"));
        QStringList shown;
        for (QLineEdit *line : form->findChildren<QLineEdit *>()) {
            shown << line->text();
            // Goes by how the field displays its text, not by its title, so a masked field added
            // later is covered without touching this test.
            if (line->echoMode() == QLineEdit::Password) {
                EXPECT_EQ(line->text(), QString()) << line->accessibleName().toStdString();
            }
        }
        if (auto *paste = form->findChild<QPlainTextEdit *>())
            shown << paste->toPlainText();
        // Captions are searched as well as fields, since a secret could also leak through a label.
        shown << labelTexts(form);
        for (const QString &text : shown)
            EXPECT_FALSE(text.contains(QStringLiteral("SECRET"))) << text.toStdString();
        // Something was prefilled, so the dump was read.
        EXPECT_THAT(shown, ::testing::AnyOf(Contains(QStringLiteral("id")), Contains(QStringLiteral("acct")),
                                            Contains(QStringLiteral("h")), Contains(QStringLiteral("1"))));
    }
}

TEST_F(CredentialForms, NoSecretReachesAnyLogWhileSaving)
{
    // Debug output is switched on for all logging categories, because a leak in a message that is
    // normally suppressed would otherwise go unseen.
    MessageCapture log(nullptr, QStringLiteral("*.debug=true"));
    NativeCredentialForm *form = show(Kind::ftp(), QStringLiteral("files"));
    // Both secrets in this test begin with "Zq-", a sequence unlikely to occur in ordinary
    // messages, so a single search finds either one.
    type(form, {{"Host", "127.0.0.1"}, {"Username", "me"}, {"Password (optional)", "Zq-ftp-uniq-9"}});
    save(form);
    form = show(kAws, QStringLiteral("aws"));
    type(form, {{"AWS region (e.g. us-east-1)", "us-east-1"}, {"Access key ID", "AKIA"},
                {"Secret access key", "Zq-s3-uniq-7"}, {"Bucket name (scan root)", "b"}});
    save(form);
    // Proves that the secret really travelled through the save. Had the save failed early, a
    // silent log would say nothing.
    ASSERT_EQ(configValue("aws", "secret_access_key"), QStringLiteral("Zq-s3-uniq-7"));
    // Without any captured message the loop below would pass without checking anything.
    ASSERT_FALSE(log.captured().isEmpty());
    for (const QString &message : log.captured()) {
        EXPECT_FALSE(message.contains(QStringLiteral("Zq-"))) << message.toStdString();
    }
}

// --- Saves that outlive their sheet ------------------------------------------

TEST_F(CredentialForms, ASaveWhoseSheetWasClosedStillWritesItsRemoteAndFinishes)
{
    // Built by hand instead of through show(), because here the sheet has to be deleted in the
    // middle of a save while the test goes on.
    auto *sheet = new QDialog;
    auto *layout = new QVBoxLayout(sheet);
    auto *sheetContent = new NativeCredentialOnboardingContent(Kind::ftp(), QStringLiteral("alpha"), kSheet, &vm,
                                                               &services, sheet);
    layout->addWidget(sheetContent);
    QPointer<NativeCredentialForm> form = sheetContent->form();
    sheet->open();
    // The form must have appeared before anything is typed, as it would have for a user.
    ASSERT_TRUE(spinUntil([&] { return form->hasAppeared(); }));
    type(form, {{"Host", "alpha.example"}, {"Username", "me"}, {"Password (optional)", "pw"}});
    clickSave(form);
    // Closing a dialog merely hides it. The deletion that follows is what removes the form, and
    // the QPointer confirms it before the test waits for the result.
    sheet->close();
    sheet->deleteLater();
    runDeferredDeletes();
    ASSERT_TRUE(form.isNull());

    // With the form gone, the hand-over call on the view model is the sign that the save is
    // complete. By then the configuration has been written and can be read back.
    ASSERT_TRUE(spinUntil([&] { return vm.callCount(QStringLiteral("completeNativeAddAccount")) == 1; },
                          std::chrono::seconds(60)));
    EXPECT_EQ(vm.calls().back().args, QStringList{QStringLiteral("alpha")});
    EXPECT_EQ(configValue("alpha", "host"), QStringLiteral("alpha.example"));
    EXPECT_THAT(configuredRemotes(), ElementsAre("alpha"));
}

// --- Window grabs, for looking at --------------------------------------------

TEST_F(CredentialForms, WindowGrabsOfEveryForm)
{
    // The directory macro must expand to a string literal, since it is joined with literal file
    // names further down.
    QDir().mkpath(QStringLiteral(MT_SCREENS_DIR));
    // The path is made long on purpose, so that the picture shows how the label shortens one that
    // doesn't fit.
    const QString keyFile = sandbox.sandbox.writeFile(
        QStringLiteral("home/keys/service-accounts/production/storage-reader-with-a-long-name.json"), "{}");
    struct Shot {
        const char *file;
        Kind kind;
        NativeCredentialFormPresentation presentation;
        std::vector<Typed> typed;
        // Set where the typed input is incomplete: the save is then refused and the picture
        // includes the error row.
        bool saveToFail;
    };
    const std::vector<Shot> shots = {
        {"form_s3.png", kAws, kSheet, {{"AWS region (e.g. us-east-1)", "eu-central-1"}, {"Secret access key", "x"}},
         false},
        {"form_r2_error.png", kR2, kNeedsSetup, {{"Account ID (from Cloudflare sidebar)", "a1b2c3"}}, true},
        {"form_gcs.png", Kind::gcs(), kSheet, {{"Bucket name", "gs://media"}}, false},
        {"form_azure.png", Kind::azureBlob(), kNeedsSetup, {{"Storage account name", "store1"}}, false},
        {"form_ftp_error.png", Kind::ftp(), kSheet, {{"Host", "  "}}, true},
        {"form_sftp.png", Kind::sftp(), kNeedsSetup, {{"Host", "nas.local"}, {"Username", "me"}}, false},
    };
    for (const Shot &shot : shots) {
        SCOPED_TRACE(shot.file);
        NativeCredentialForm *form = show(shot.kind, QStringLiteral("my-account"), shot.presentation);
        type(form, shot.typed);
        // Restricted to the two forms that have a key file button; for the others the lookup would
        // return null.
        if (shot.kind == Kind::gcs() || shot.kind == Kind::sftp()) {
            services.chosenFile = keyFile;
            QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("chooseKeyFileButton")), Qt::LeftButton);
            // Lets the chosen path reach its label before the picture is taken.
            drainEvents();
        }
        if (shot.saveToFail)
            save(form);
        // The error row or the path label may have changed the height the content needs, so the
        // window is fitted again before it is grabbed.
        host->resize(560, host->sizeHint().height());
        drainEvents();
        // The test checks that the picture could be written, not what it looks like; judging the
        // appearance is left to whoever opens the files.
        EXPECT_TRUE(host->grab().save(QStringLiteral(MT_SCREENS_DIR "/") + QString::fromUtf8(shot.file)));
    }

    // The dark appearance, for the section boxes' contrast.
    {
        // The palette belongs to the whole application, so it is remembered here and put back at
        // the end of the block. Otherwise later windows would be drawn dark too.
        const QPalette light = QApplication::palette();
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
        dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
        dark.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
        QApplication::setPalette(dark);
        NativeCredentialForm *form = show(Kind::gcs(), QStringLiteral("my-account"), kNeedsSetup);
        type(form, {{"Bucket name", "media"}});
        // A bucket without a key is refused, so this picture shows the error row in dark colours
        // as well.
        save(form);
        host->resize(560, host->sizeHint().height());
        EXPECT_TRUE(host->grab().save(QStringLiteral(MT_SCREENS_DIR "/form_gcs_dark.png")));
        // The window is taken down while the dark palette is still set, so it never has to be
        // repainted in the light one.
        host.reset();
        QApplication::setPalette(light);
    }

    // The spinner of a running save, grabbed before rclone answers.
    NativeCredentialForm *form = show(Kind::ftp(), QStringLiteral("my-account"));
    type(form, {{"Host", "files.example"}, {"Username", "me"}});
    clickSave(form);
    // No events are drained between the click and the grab. Doing so could let the save finish,
    // and the picture would show the ordinary caption again instead of the spinner.
    EXPECT_TRUE(form->isSaving());
    host->resize(560, host->sizeHint().height());
    EXPECT_TRUE(host->grab().save(QStringLiteral(MT_SCREENS_DIR "/form_ftp_saving.png")));
    // Lets the running save end while its window still exists, so TearDown doesn't meet an rclone
    // process that is still at work.
    ASSERT_TRUE(waitUntilIdle(form));
}
