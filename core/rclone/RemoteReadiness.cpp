/*
 * Decides from a remote's configuration block, plus the bucket or container stored for it, whether
 * enough settings are present to list it. remoteHasMinimalListingSetup picks one rule by type, and
 * the rules ask isSet and jsonTruthy, which both read values through jsonString, so text, numbers
 * and Booleans are judged alike. The rules test that settings are present, not that the service
 * accepts them. A separate helper looks for a remote's name in command output.
 */
#include "rclone/RemoteReadiness.h"

#include "rclone/GCSScanSettings.h"
#include "rclone/ObjectStorageScanPrefix.h"

#include <QLocale>
#include <QStringView>

namespace mt::RemoteReadiness {

namespace {

bool isSet(const QJsonObject &block, const char *key)
{
    // The qualified name is needed: inside this unnamed namespace a plain isSet finds only this
    // overload, which hides the QString one.
    return RemoteReadiness::isSet(block, QString::fromLatin1(key));
}

bool s3RemoteLooksComplete(const QString &remoteName, const QJsonObject &block)
{
    if (ObjectStorageScanPrefix::storedS3Bucket(remoteName).isEmpty())
        return false;
    if (!isSet(block, "provider"))
        return false;
    if (jsonTruthy(block.value(QLatin1String("env_auth"))))
        return true;
    // Half a key pair does not count; such a block still passes below when it has a role_arn.
    if (isSet(block, "access_key_id") && isSet(block, "secret_access_key"))
        return true;
    return isSet(block, "role_arn");
}

bool gcsHasServiceAccount(const QString &remoteName, const QJsonObject &block)
{
    if (GCSScanSettings::storedBucket(remoteName).isEmpty())
        return false;
    return isSet(block, "service_account_file") || isSet(block, "service_account_credentials");
}

bool azureRemoteLooksComplete(const QString &remoteName, const QJsonObject &block)
{
    if (ObjectStorageScanPrefix::storedAzureContainer(remoteName).isEmpty())
        return false;
    // Either of these is enough alone, while an account needs its key as well.
    if (isSet(block, "sas_url") || isSet(block, "connection_string"))
        return true;
    return isSet(block, "account") && isSet(block, "key");
}

bool ftpRemoteLooksComplete(const QJsonObject &block)
{
    return isSet(block, "host") && isSet(block, "user");
}

bool sftpRemoteLooksComplete(const QJsonObject &block)
{
    if (!(isSet(block, "host") && isSet(block, "user")))
        return false;
    return isSet(block, "pass") || isSet(block, "key_file") || isSet(block, "key_pem");
}

} // namespace

QString jsonString(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double: {
        // Integers beyond a double's exact range keep every digit.
        const qint64 a = value.toInteger(0);
        // toInteger returns its argument when the value is no exact integer. For 2.5 the two calls
        // give 0 and 1, so the text comes from the double below; for 7 both give 7.
        if (a == value.toInteger(1))
            return QString::number(a);
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    default:
        return QString();
    }
}

bool jsonTruthy(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    const QString text = jsonString(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
}

bool isSet(const QJsonObject &block, const QString &key)
{
    // A Boolean false and the number 0 count as set, because their text is "0"; blank text and
    // null do not.
    return !jsonString(block.value(key)).trimmed().isEmpty();
}

bool remoteHasMinimalListingSetup(const QString &rcloneType, const QString &remoteName,
                                  const QJsonObject &block)
{
    if (rcloneType == QLatin1String("s3"))
        return s3RemoteLooksComplete(remoteName, block);
    if (rcloneType == QLatin1String("gcs"))
        return gcsHasServiceAccount(remoteName, block);
    if (rcloneType == QLatin1String("azureblob"))
        return azureRemoteLooksComplete(remoteName, block);
    if (rcloneType == QLatin1String("ftp"))
        return ftpRemoteLooksComplete(block);
    if (rcloneType == QLatin1String("sftp"))
        return sftpRemoteLooksComplete(block);
    return true;
}

bool listRemotesOutputNames(const QString &output, const QString &remoteID)
{
    // The colon and the whole-line comparison keep "nas" from matching a line "nas2:".
    const QString wanted = remoteID + QLatin1Char(':');
    const auto isBlankOrTab = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    for (QStringView line : QStringView(output).split(QLatin1Char('\n'))) {
        qsizetype begin = 0;
        qsizetype end = line.size();
        while (begin < end && isBlankOrTab(line[begin]))
            ++begin;
        while (end > begin && isBlankOrTab(line[end - 1]))
            --end;
        if (line.sliced(begin, end - begin) == wanted)
            return true;
    }
    return false;
}

} // namespace mt::RemoteReadiness
