// Account labels: plain keys first, then the OAuth token (text or object),
// then the claims of its identity or access token, then a shared drive's ID.
#include "rclone/RemoteAccountLabel.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace mt;

namespace {

std::optional<QString> pick(const QJsonObject &block, const char *type = "drive")
{
    return RemoteAccountLabel::pick(block, QStringLiteral("remote"), QLatin1String(type));
}

QString json(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A JSON Web Token with the given payload, base64url without padding (as
// identity providers issue them), unless `padded`.
QString jwt(const QByteArray &payload, bool padded = false)
{
    QByteArray::Base64Options options = QByteArray::Base64UrlEncoding;
    if (!padded)
        options |= QByteArray::OmitTrailingEquals;
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") + QString::fromLatin1(payload.toBase64(options))
        + QStringLiteral(".c2lnbmF0dXJl");
}

QString jwt(const QJsonObject &claims) { return jwt(QJsonDocument(claims).toJson(QJsonDocument::Compact)); }

QJsonObject tokenText(const QJsonObject &token, QJsonObject block = {})
{
    block.insert(QStringLiteral("token"), json(token));
    return block;
}

} // namespace

TEST(RemoteAccountLabel, NoBlockNoLabel)
{
    EXPECT_EQ(RemoteAccountLabel::pick(std::nullopt, QStringLiteral("gdrive"), QStringLiteral("drive")),
              std::nullopt);
    EXPECT_EQ(pick(QJsonObject()), std::nullopt);
}

TEST(RemoteAccountLabel, PlainKeysInOrderBeforeTheToken)
{
    const QJsonObject token{{QStringLiteral("email"), QStringLiteral("token@example.org")}};
    QJsonObject b = tokenText(token, {{QStringLiteral("client_email"), QStringLiteral("sa@proj.iam.gserviceaccount.com")},
                                      {QStringLiteral("user"), QStringLiteral("u")}});
    EXPECT_EQ(pick(b), QStringLiteral("sa@proj.iam.gserviceaccount.com"));

    // A number is not a label; the next text key is.
    EXPECT_EQ(pick({{QStringLiteral("user"), 42}, {QStringLiteral("login"), QStringLiteral("anna")}}),
              QStringLiteral("anna"));
    // Empty texts are skipped, blanks are not.
    EXPECT_EQ(pick({{QStringLiteral("account"), QString()}, {QStringLiteral("username"), QStringLiteral(" ")}}),
              QStringLiteral(" "));
    EXPECT_EQ(pick({{QStringLiteral("account"), QStringLiteral("acc")}, {QStringLiteral("user"), QStringLiteral("u")}}),
              QStringLiteral("acc"));
    EXPECT_EQ(pick(tokenText(token, {{QStringLiteral("user"), true}})), QStringLiteral("token@example.org"));
}

TEST(RemoteAccountLabel, TokenAsTextOrAsObject)
{
    const QJsonObject token{{QStringLiteral("email"), QString()}, {QStringLiteral("username"), QStringLiteral("bob")}};
    EXPECT_EQ(pick(tokenText(token)), QStringLiteral("bob"));
    EXPECT_EQ(pick({{QStringLiteral("token"), token}}), QStringLiteral("bob"));
    EXPECT_EQ(pick(tokenText({{QStringLiteral("preferred_username"), QStringLiteral("p")},
                              {QStringLiteral("user_id"), QStringLiteral("id")}})),
              QStringLiteral("p"));
    EXPECT_EQ(pick(tokenText({{QStringLiteral("user_id"), QStringLiteral("dbid:123")}})), QStringLiteral("dbid:123"));
}

TEST(RemoteAccountLabel, TokensThatAreNoObjectsGiveNothing)
{
    for (const QJsonValue &token : {QJsonValue(QStringLiteral("not json")), QJsonValue(QStringLiteral("[1,2]")),
                                    QJsonValue(QStringLiteral("\"text\"")), QJsonValue(17),
                                    QJsonValue(QJsonValue::Null)}) {
        const QJsonObject b{{QStringLiteral("token"), token}, {QStringLiteral("team_drive"), QStringLiteral("0AB")}};
        // Only the shared drive step is left, and only for "drive".
        EXPECT_EQ(pick(b, "drive"), QStringLiteral("0AB"));
        EXPECT_EQ(pick(b, "onedrive"), std::nullopt);
    }
}

TEST(RemoteAccountLabel, ClaimsOfTheIdentityTokenThenTheAccessToken)
{
    const QString id = jwt(QJsonObject{{QStringLiteral("name"), QStringLiteral("Anna A")},
                                       {QStringLiteral("upn"), QStringLiteral("anna@corp.example")}});
    const QString access = jwt(QJsonObject{{QStringLiteral("email"), QStringLiteral("access@example.org")}});
    EXPECT_EQ(pick(tokenText({{QStringLiteral("id_token"), id}, {QStringLiteral("access_token"), access}})),
              QStringLiteral("anna@corp.example"));
    // A single piece is no token: the access token is tried next.
    EXPECT_EQ(pick(tokenText({{QStringLiteral("id_token"), QStringLiteral("eyJlbWFpbCI6ImEifQ")},
                              {QStringLiteral("access_token"), access}})),
              QStringLiteral("access@example.org"));
    // An opaque access token (no dots) gives nothing.
    EXPECT_EQ(pick(tokenText({{QStringLiteral("access_token"), QStringLiteral("ya29.a0Af")}}), "box"), std::nullopt);
}

TEST(RemoteAccountLabel, TwoPiecesWithoutSignatureAreRead)
{
    const QByteArray payload = R"({"preferred_username":"carol"})";
    const QString unsigned_ = QStringLiteral("eyJhbGciOiJub25lIn0.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    EXPECT_EQ(RemoteAccountLabel::labelFromJWTAccessToken(unsigned_), QStringLiteral("carol"));
    // Empty pieces are dropped, so a leading dot does not shift the payload.
    EXPECT_EQ(RemoteAccountLabel::labelFromJWTAccessToken(QStringLiteral("..") + unsigned_), QStringLiteral("carol"));
}

TEST(RemoteAccountLabel, PayloadsOfEveryLengthWithAndWithoutPadding)
{
    // Payloads whose base64url length leaves every remainder, and characters
    // that base64url writes as "-" and "_".
    bool sawUrlAlphabet = false;
    for (int extra = 0; extra < 6; ++extra) {
        const QByteArray claims = R"({"email":"a)" + QByteArray(extra, 'x') + R"(@ex.org","n":"??>>"})";
        const QString expected = QStringLiteral("a") + QString(extra, QLatin1Char('x')) + QStringLiteral("@ex.org");
        const QByteArray encoded = claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        SCOPED_TRACE(encoded.toStdString());
        sawUrlAlphabet = sawUrlAlphabet || encoded.contains('-') || encoded.contains('_');
        EXPECT_EQ(RemoteAccountLabel::labelFromJWTAccessToken(jwt(claims)), expected);
        EXPECT_EQ(RemoteAccountLabel::labelFromJWTAccessToken(jwt(claims, true)), expected);
    }
    EXPECT_TRUE(sawUrlAlphabet);
    const QByteArray remainder2 = R"({"email":"ab@c"})";   // 16 bytes: 22 characters unpadded
    const QByteArray remainder3 = R"({"email":"ab@de"})";  // 17 bytes: 23 characters unpadded
    EXPECT_EQ(remainder2.toBase64(QByteArray::OmitTrailingEquals).size() % 4, 2);
    EXPECT_EQ(remainder3.toBase64(QByteArray::OmitTrailingEquals).size() % 4, 3);
    EXPECT_EQ(RemoteAccountLabel::labelFromJWTAccessToken(jwt(remainder2)), QStringLiteral("ab@c"));
    EXPECT_EQ(RemoteAccountLabel::labelFromJWTAccessToken(jwt(remainder3)), QStringLiteral("ab@de"));
}

TEST(RemoteAccountLabel, PayloadsThatAreNoObjectsGiveNothing)
{
    EXPECT_EQ(RemoteAccountLabel::decodeJWTPayload(jwt(QByteArray("[1,2,3]"))), std::nullopt);
    EXPECT_EQ(RemoteAccountLabel::decodeJWTPayload(jwt(QByteArray("not json"))), std::nullopt);
    EXPECT_EQ(RemoteAccountLabel::decodeJWTPayload(QStringLiteral("a.!!!!.c")), std::nullopt);
    EXPECT_EQ(RemoteAccountLabel::decodeJWTPayload(QStringLiteral("a..")), std::nullopt);
    EXPECT_EQ(RemoteAccountLabel::decodeJWTPayload(QString()), std::nullopt);
}

TEST(RemoteAccountLabel, ClaimOrderAndTheSubject)
{
    const auto label = [](const QJsonObject &claims) { return RemoteAccountLabel::labelFromJWTAccessToken(jwt(claims)); };
    EXPECT_EQ(label({{QStringLiteral("name"), QStringLiteral("N")}, {QStringLiteral("unique_name"), QStringLiteral("U")}}),
              QStringLiteral("U"));
    EXPECT_EQ(label({{QStringLiteral("email"), 5}, {QStringLiteral("name"), QStringLiteral("N")}}), QStringLiteral("N"));
    EXPECT_EQ(label({{QStringLiteral("sub"), QStringLiteral("1093847562")}}), std::nullopt);
    EXPECT_EQ(label({{QStringLiteral("sub"), QStringLiteral("dave@example.org")}}), QStringLiteral("dave@example.org"));
    EXPECT_EQ(label({{QStringLiteral("email"), QString()}, {QStringLiteral("sub"), QStringLiteral("x@y")}}),
              QStringLiteral("x@y"));
}

TEST(RemoteAccountLabel, SharedDriveIDOnlyForDrive)
{
    const QJsonObject b{{QStringLiteral("team_drive"), QStringLiteral("0ABCdef")}};
    EXPECT_EQ(pick(b, "drive"), QStringLiteral("0ABCdef"));
    EXPECT_EQ(pick(b, "Drive"), std::nullopt);
    EXPECT_EQ(pick(b, "dropbox"), std::nullopt);
    EXPECT_EQ(pick({{QStringLiteral("team_drive"), QString()}}, "drive"), std::nullopt);
    // A token label wins over the shared drive.
    EXPECT_EQ(pick(tokenText({{QStringLiteral("email"), QStringLiteral("e@x")}}, b), "drive"), QStringLiteral("e@x"));
}
