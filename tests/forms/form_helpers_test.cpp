// The forms' pure rules as tables: the port text, the Google Cloud Storage
// bucket, the R2 account ID read back from an endpoint the bridge built, and
// the middle-cut path lines.
#include "forms/CloudflareR2Onboarding.h"
#include "forms/ElidedPathLabel.h"
#include "forms/GCSBucketInput.h"
#include "forms/ParsedPort.h"
#include "kit/TextStyle.h"
#include "rclone/RcloneCredentialConfiguration.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <limits>

using namespace mt;

// Surrounding spaces, tabs and line breaks are ignored and one sign is accepted; anything else
// that is not a plain decimal digit makes the whole text no number.
TEST(ParsedPort, IsASignedDecimalNumberWithoutARangeCheck)
{
    struct Case {
        const char *text;
        // No value differs from zero: a blank text gives nullopt while "0" and "-0" give 0, so a
        // caller can tell an empty field from a typed zero.
        std::optional<qint64> port;
    };
    // The base is fixed at ten: "0022" is 22, not octal 18, and "0x15" is refused, not read as 21.
    // The value 4294967318 is 2^32 + 22, so a cut to 32 bits would show up as 22. The two 64-bit
    // limits still parse, and one above the maximum gives nullopt.
    const Case cases[] = {
        {"", std::nullopt},
        {"   \n", std::nullopt},
        {" 2121 ", 2121},
        {"\t22\n", 22},
        {"+21", 21},
        {"0", 0},
        {"-5", -5},
        {"-0", 0},
        {"0022", 22},
        {"99999", 99999},   // beyond any valid port: written as typed
        {"4294967318", 4294967318LL},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},   // overflow
        {"21a", std::nullopt},
        {"2 1", std::nullopt},
        {"21.0", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-21", std::nullopt},
        {"0x15", std::nullopt},
        {"\u0662\u0661", std::nullopt},   // Arabic-Indic digits are not ASCII digits
        {"\uFF12\uFF11", std::nullopt},   // nor are full-width ones
    };
    for (const Case &c : cases)
        EXPECT_EQ(parsedPort(QString::fromUtf8(c.text)), c.port) << "text: \"" << c.text << '"';
}

TEST(GCSBucketInput, TakesTheBucketOfAGsAddressAndKeepsPlainNamesWhole)
{
    const std::pair<const char *, const char *> cases[] = {
        {"media", "media"},
        {"  media \n", "media"},
        {"gs://media", "media"},
        {"gs://media/photos/2024", "media"},
        {"GS://Media/x", "Media"},
        {"Gs://media", "media"},
        {" gs:// media /x", "media"},
        {"media/photos", "media/photos"},   // a plain name keeps its "/"
        {"gs://", ""},
        {"gs:///x", ""},
        {"", ""},
        {"gs:/media", "gs:/media"},
    };
    for (const auto &[input, bucket] : cases)
        EXPECT_EQ(normalizeGCSBucketInput(QString::fromUtf8(input)), QString::fromUtf8(bucket)) << input;
}

// The ID is the first label of the URL's host, in lower case, and comes back only when the host
// ends in the R2 domain; otherwise the result is an empty string.
TEST(CloudflareR2Onboarding, ReadsTheAccountIdBackFromAnR2Endpoint)
{
    // The match has to begin at a dot and reach the end of the host.
    // "a1b2c3.xr2.cloudflarestorage.com" ends with the bare domain but not with a dot before "r2",
    // and a domain followed by further labels does not count. A port, a path or a trailing slash
    // lies outside the host and changes nothing.
    const std::pair<const char *, const char *> cases[] = {
        {"https://a1b2c3.r2.cloudflarestorage.com", "a1b2c3"},
        {"https://A1B2C3.R2.CloudflareStorage.com", "a1b2c3"},
        {"  https://a1b2c3.r2.cloudflarestorage.com/  \n", "a1b2c3"},
        {"https://a1b2c3.eu.r2.cloudflarestorage.com", "a1b2c3"},   // the jurisdiction endpoints
        {"http://a1b2c3.r2.cloudflarestorage.com:443/bucket", "a1b2c3"},
        {"a1b2c3.r2.cloudflarestorage.com", ""},   // no scheme, so no host
        {"https://r2.cloudflarestorage.com", ""},
        {"https://a1b2c3.r2.cloudflarestorage.com.evil.example", ""},
        {"https://s3.amazonaws.com", ""},
        {"https://a1b2c3.xr2.cloudflarestorage.com", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto &[endpoint, accountId] : cases)
        EXPECT_EQ(CloudflareR2Onboarding::accountIdFromEndpoint(QString::fromUtf8(endpoint)),
                  QString::fromUtf8(accountId))
            << endpoint;
}

TEST(CloudflareR2Onboarding, SharesTheEndpointDomainWithTheBridge)
{
    // The bridge's constant has no leading dot, while the form's suffix carries one; the two must
    // change together.
    EXPECT_EQ(CloudflareR2Onboarding::endpointDomainSuffix(),
              QStringLiteral(".") + QLatin1String(RcloneCredentialConfiguration::kR2EndpointDomain));
    // Round trip: the endpoint built from an ID must give the same ID back. Both IDs are lower
    // case because reading back lowers the case.
    for (const char *id : {"a1b2c3", "0123456789abcdef0123456789abcdef"}) {
        const std::optional<QString> endpoint = RcloneCredentialConfiguration::r2Endpoint(QString::fromUtf8(id));
        // Stops here on an empty optional, since the next line dereferences it.
        ASSERT_TRUE(endpoint);
        EXPECT_EQ(CloudflareR2Onboarding::accountIdFromEndpoint(*endpoint), QString::fromUtf8(id));
    }
    EXPECT_TRUE(CloudflareR2Onboarding::dashboardUrl().isValid());
    EXPECT_EQ(CloudflareR2Onboarding::dashboardUrl().scheme(), QStringLiteral("https"));
    EXPECT_EQ(CloudflareR2Onboarding::accent(), QColor::fromRgbF(0.96f, 0.49f, 0.14f, 1.0f));
}

TEST(ElidedPathLabel, WrapsAPathThatFitsAndCutsTheMiddleOfOneThatDoesNot)
{
    // The same font goes to the metrics and to layoutLines, so the widths checked below are those
    // the layout worked with.
    const QFont font = TextStyle::font(TextStyle::Caption);
    const QFontMetricsF metrics(font);
    const qreal width = 200;
    const QString shortPath = QStringLiteral("/home/me/key.json");
    // The line count is a maximum: a short path takes one line though two are allowed, and an
    // empty path takes none.
    EXPECT_EQ(ElidedPathLabel::layoutLines(shortPath, font, width, 2), QStringList{shortPath});
    EXPECT_TRUE(ElidedPathLabel::layoutLines(QString(), font, width, 2).isEmpty());

    const QString longPath = QStringLiteral("/home/me/projects/2024/clients/northwind/keys/service-accounts/"
                                            "storage-reader/production/very-long-name-of-the-key-file.json");
    for (const int lines : {1, 2}) {
        SCOPED_TRACE(lines);
        const QStringList shown = ElidedPathLabel::layoutLines(longPath, font, width, lines);
        ASSERT_EQ(shown.size(), lines);
        // The half pixel absorbs rounding of fractional advances, so a line may measure up to
        // 200.5.
        for (const QString &line : shown)
            EXPECT_LE(metrics.horizontalAdvance(line), width + 0.5) << line.toStdString();
        // The lines are joined first because the ellipsis may fall on either of them.
        const QString joined = shown.join(QString());
        // Start and end stay, the middle gives way.
        EXPECT_TRUE(joined.contains(QChar(0x2026))) << joined.toStdString();
        EXPECT_TRUE(joined.startsWith(QStringLiteral("/home"))) << joined.toStdString();
        EXPECT_TRUE(joined.endsWith(QStringLiteral(".json"))) << joined.toStdString();
    }

    // A path that needs exactly two lines is wrapped, not cut.
    QString twoLines = QStringLiteral("/k");
    // Stops at the first length of 300 or more, at most one "/abc" beyond it: too wide for one
    // line of 200, yet short of the 400 that two lines hold.
    while (metrics.horizontalAdvance(twoLines) < width * 1.5)
        twoLines += QStringLiteral("/abc");
    const QStringList wrapped = ElidedPathLabel::layoutLines(twoLines, font, width, 2);
    EXPECT_EQ(wrapped.size(), 2);
    // Equality with the source shows that the break neither drops nor adds a character, an
    // ellipsis included.
    EXPECT_EQ(wrapped.join(QString()), twoLines);
}
