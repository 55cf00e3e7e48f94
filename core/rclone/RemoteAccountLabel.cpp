#include "rclone/RemoteAccountLabel.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>

#include <initializer_list>

namespace mt::RemoteAccountLabel {

namespace {

// The first key whose value is a text of at least one character (not
// trimmed: blanks count). Numbers and other kinds are skipped.
std::optional<QString> firstNonEmptyText(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

std::optional<QJsonObject> parseObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The OAuth token of a block: a JSON object stored as text, or already an
// object. Anything else is no token.
std::optional<QJsonObject> tokenOf(const QJsonObject &block)
{
    const QJsonValue token = block.value(QLatin1String("token"));
    if (token.isString())
        return parseObject(token.toString().toUtf8());
    if (token.isObject())
        return token.toObject();
    return std::nullopt;
}

std::optional<QString> labelFromToken(const QJsonObject &token)
{
    if (auto label = firstNonEmptyText(token, {"email", "preferred_username", "username", "user_id"}))
        return label;
    for (const char *key : {"id_token", "access_token"}) {
        const QJsonValue jwt = token.value(QLatin1String(key));
        if (!jwt.isString())
            continue;
        if (auto label = labelFromJWTAccessToken(jwt.toString()))
            return label;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> pick(const std::optional<QJsonObject> &block, const QString &remoteName,
                            const QString &backendType)
{
    Q_UNUSED(remoteName);
    if (!block)
        return std::nullopt;
    if (auto label = firstNonEmptyText(*block, {"client_email", "account", "user", "login", "username"}))
        return label;
    if (const std::optional<QJsonObject> token = tokenOf(*block)) {
        if (auto label = labelFromToken(*token))
            return label;
    }
    // A shared drive's ID says at least which drive it is.
    if (backendType == QLatin1String("drive"))
        return firstNonEmptyText(*block, {"team_drive"});
    return std::nullopt;
}

std::optional<QJsonObject> decodeJWTPayload(const QString &token)
{
    const QStringList pieces = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    // base64url to base64, padded to whole groups of four.
    QByteArray encoded = pieces.at(1).toUtf8();
    encoded.replace('-', '+').replace('_', '/');
    while (encoded.size() % 4 != 0)
        encoded.append('=');
    // Lenient first (characters outside the alphabet are skipped), strict when
    // that yields nothing.
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding);
    if (!decoded || decoded.decoded.isEmpty())
        decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding
                                                              | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return parseObject(decoded.decoded);
}

std::optional<QString> labelFromJWTAccessToken(const QString &token)
{
    const std::optional<QJsonObject> payload = decodeJWTPayload(token);
    if (!payload)
        return std::nullopt;
    if (auto label = firstNonEmptyText(*payload, {"email", "preferred_username", "unique_name", "upn", "name"}))
        return label;
    const QJsonValue subject = payload->value(QLatin1String("sub"));
    if (subject.isString() && subject.toString().contains(QLatin1Char('@')))
        return subject.toString();
    return std::nullopt;
}

} // namespace mt::RemoteAccountLabel
