/*
 * Turns the text rclone prints for a configuration question into a typed record and picks an
 * automatic answer for it. Reading runs from parseConfigResponse through decodeRecord and
 * decodeOption down to small key readers. These give up by throwing the private RecordError, which
 * parseConfigResponse catches and rethrows with the remote's name. pickAnswer sees only a decoded
 * question and keeps no state; the order of its rules decides the result.
 */
#include "rclone/internal/RcloneConfigResponseJSON.h"

#include "errors/MarblethorneError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace mt::internal {

namespace {

// Why a record could not be read; becomes the tail of the error message.
struct RecordError {
    QString description;
};

// Missing and null both give nothing, but an empty text is a present value.
std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw RecordError{QStringLiteral("The value of key \"%1\" is not a text.").arg(key)};
    return value.toString();
}

QString requiredText(const QJsonObject &object, const QString &key)
{
    std::optional<QString> text = optionalText(object, key);
    // Only a missing or null key fails here; an empty text passes.
    if (!text)
        throw RecordError{QStringLiteral("The key \"%1\" of the question is missing.").arg(key)};
    return *text;
}

std::optional<bool> optionalBool(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // Nothing is converted: the text "true" or the number 1 makes the record unreadable.
    if (!value.isBool())
        throw RecordError{QStringLiteral("The value of key \"%1\" is not true or false.").arg(key)};
    return value.toBool();
}

RcloneConfigOptionJSON decodeOption(const QJsonObject &object)
{
    RcloneConfigOptionJSON option;
    option.name = requiredText(object, QStringLiteral("Name"));
    option.type = requiredText(object, QStringLiteral("Type"));
    option.defaultStr = optionalText(object, QStringLiteral("DefaultStr"));
    option.help = optionalText(object, QStringLiteral("Help")).value_or(QString());
    option.required = optionalBool(object, QStringLiteral("Required")).value_or(false);
    // Stays optional, so a missing key remains distinct from an explicit false.
    option.exclusive = optionalBool(object, QStringLiteral("Exclusive"));
    return option;
}

RcloneConfigResponseJSON decodeRecord(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw RecordError{QStringLiteral("The output is empty.")};
    QJsonParseError parseError;
    // An error offset counts from the start of the trimmed UTF-8 bytes, not of the original
    // output.
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw RecordError{QStringLiteral("The output is not valid JSON (%1 at offset %2).")
                              .arg(parseError.errorString())
                              .arg(parseError.offset)};
    if (!document.isObject())
        throw RecordError{QStringLiteral("The output is not a JSON object.")};

    const QJsonObject object = document.object();
    RcloneConfigResponseJSON record;
    record.state = optionalText(object, QStringLiteral("State"));
    const QJsonValue option = object.value(QStringLiteral("Option"));
    // A record without a question is valid: option stays empty and the other keys are still read.
    if (!option.isUndefined() && !option.isNull()) {
        if (!option.isObject())
            throw RecordError{QStringLiteral("The value of key \"Option\" is not an object.")};
        record.option = decodeOption(option.toObject());
    }
    record.error = optionalText(object, QStringLiteral("Error"));
    return record;
}

} // namespace

RcloneConfigResponseJSON parseConfigResponse(const QString &text, const QString &remoteName)
{
    try {
        return decodeRecord(text);
    } catch (const RecordError &e) {
        throw MarblethorneError::scanFailed(remoteName, QStringLiteral("Invalid configuration data: ") + e.description);
    }
}

std::optional<QString> pickAnswer(const RcloneConfigOptionJSON &option)
{
    const bool isClientCredential =
        option.name == QLatin1String("client_id") || option.name == QLatin1String("client_secret");
    // Decided before the default is looked at, so a DefaultStr on a credential is never used. An
    // optional credential is answered with an empty text, a required one gets no automatic answer.
    if (isClientCredential)
        return option.required ? std::nullopt : std::optional<QString>(QString());
    if (option.name == QLatin1String("config_is_local"))
        return QStringLiteral("true");

    const bool isBool = option.type == QLatin1String("bool");
    // Must precede the default rule: a bool question with help "Edit advanced config?" and
    // DefaultStr "true" is answered "false". A question that is neither bool nor exclusive falls
    // through to the rules below.
    if (option.help.toLower().contains(QLatin1String("edit advanced config"))) {
        if (isBool || option.exclusive == true)
            return QStringLiteral("false");
    }
    const bool hasDefault = option.defaultStr && !option.defaultStr->isEmpty();
    if (hasDefault)
        return *option.defaultStr;
    // A bool without a default gets "false" even when it is required.
    if (isBool)
        return QStringLiteral("false");
    if (option.required)
        return std::nullopt;
    // An empty text is a real answer, unlike nullopt.
    return QString();
}

} // namespace mt::internal
