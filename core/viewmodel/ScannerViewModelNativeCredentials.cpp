// The view model's side of the native credential forms: the hand-back of a
// form in the add-account sheet, and the six credential operations (the
// bridge's configuration, then a refresh of the account list).
#include "viewmodel/ScannerViewModel.h"

#include "errors/ScanErrorInfo.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "rclone/GCSScanSettings.h"
#include "rclone/RcloneAdapter.h"

#include <QPointer>

namespace mt {

namespace {

// Awaits the bridge's configuration, then (only after it succeeded) stores
// the Google Cloud Storage bucket when one is given and refreshes the list.
QCoro::Task<std::optional<QString>> saveThenRefresh(QPointer<ScannerViewModel> vm, QCoro::Task<void> configuration,
                                                    QString remoteName, std::optional<QString> gcsBucket)
{
    // Only the configuration is inside the try: an error here means nothing was saved through this
    // call, so the stored bucket and the account list stay as they were. The task was already
    // started when the caller created it, because QCoro tasks run eagerly; this line waits for its
    // end and rethrows its exception.
    try {
        co_await configuration;
    } catch (...) {
        // Taken inside the handler, where the exception is still the current one. Catching
        // everything turns whatever was thrown into the text that the form receives.
        const std::exception_ptr error = std::current_exception();
        const QString message = ScanErrorInfo::addAccountFlowMessage(error);
        qCDebug(lcApp).noquote() << "Saving the credentials of" << remoteName << "failed:" << message;
        co_return message;
    }
    // Tests whether a bucket was passed, not whether it has text: an empty string still counts as
    // given. The bucket does not depend on the view model, so it is stored even if that was
    // destroyed during the wait.
    if (gcsBucket)
        GCSScanSettings::setStoredBucket(*gcsBucket, remoteName);
    // The window may have closed while the configuration ran, and the QPointer is then null. The
    // save still counts as a success; there is just no list left to refresh.
    if (vm)
        co_await vm->refreshProviders();
    // No value means success and a text is the message of the failure, so callers test has_value()
    // for the error case.
    co_return std::nullopt;
}

} // namespace

// Saves nothing itself: the credentials must already be configured under this name. The flow token
// is read at this moment, so the completion belongs to the add-account flow that is current now.
void ScannerViewModel::completeNativeAddAccount(const QString &remoteName)
{
    MT_ASSERT_MAIN_THREAD();
    // The form's own flow has succeeded: the sheet closes, and the new account
    // is selected after a refresh that the sheet's later cancel cannot undo.
    finishAddAccountWith(remoteName, addAccountFlowToken());
}

// Not a coroutine itself, like the five below: it starts the bridge's work and returns the task of
// saveThenRefresh, which holds its own copies of the name and bucket.
QCoro::Task<std::optional<QString>> ScannerViewModel::applyGCSNativeCredentials(
    QString remoteName, QString bucket, std::optional<QString> projectNumber, std::optional<QString> keyFilePath,
    std::optional<QString> pastedServiceAccountJSON)
{
    // The name and the bucket are copied because each is used twice in this call. The order in
    // which arguments are evaluated is not fixed, so moving either could hand an emptied string to
    // the other use.
    return saveThenRefresh(this,
                           RcloneAdapter::applyGCSConfiguration(remoteName, bucket, std::move(projectNumber),
                                                                std::move(keyFilePath),
                                                                std::move(pastedServiceAccountJSON)),
                           remoteName, bucket);
}

QCoro::Task<std::optional<QString>> ScannerViewModel::applyS3AwsNativeCredentials(QString remoteName, QString region,
                                                                                  QString accessKeyId,
                                                                                  QString secretAccessKey,
                                                                                  QString bucket)
{
    // The bucket goes only into the remote's configuration here; the missing last argument makes
    // saveThenRefresh skip the Google Cloud Storage setting.
    return saveThenRefresh(this,
                           RcloneAdapter::applyS3AwsConfiguration(remoteName, std::move(region),
                                                                  std::move(accessKeyId),
                                                                  std::move(secretAccessKey), std::move(bucket)),
                           remoteName, std::nullopt);
}

QCoro::Task<std::optional<QString>> ScannerViewModel::applyS3CloudflareR2NativeCredentials(
    QString remoteName, QString accountId, QString accessKeyId, QString secretAccessKey, QString bucket)
{
    // Takes an account ID where the AWS variant takes a region; the rest of the path is the same.
    return saveThenRefresh(this,
                           RcloneAdapter::applyS3CloudflareR2Configuration(
                               remoteName, std::move(accountId), std::move(accessKeyId),
                               std::move(secretAccessKey), std::move(bucket)),
                           remoteName, std::nullopt);
}

QCoro::Task<std::optional<QString>> ScannerViewModel::applyAzureBlobNativeCredentials(QString remoteName,
                                                                                      QString account,
                                                                                      QString storageKey,
                                                                                      QString container)
{
    return saveThenRefresh(this,
                           RcloneAdapter::applyAzureBlobAccountKeyConfiguration(
                               remoteName, std::move(account), std::move(storageKey), std::move(container)),
                           remoteName, std::nullopt);
}

QCoro::Task<std::optional<QString>> ScannerViewModel::applyFTPNativeCredentials(QString remoteName, QString host,
                                                                                std::optional<qint64> port,
                                                                                QString user,
                                                                                std::optional<QString> password)
{
    // An absent port or password is passed on as absent, not replaced by a default here.
    return saveThenRefresh(this,
                           RcloneAdapter::applyFTPConfiguration(remoteName, std::move(host), port, std::move(user),
                                                                std::move(password)),
                           remoteName, std::nullopt);
}

QCoro::Task<std::optional<QString>> ScannerViewModel::applySFTPNativeCredentials(
    QString remoteName, QString host, std::optional<qint64> port, QString user, std::optional<QString> password,
    std::optional<QString> keyFilePath)
{
    // Password and key file are both optional and are forwarded as given; no check is made here
    // that one of them is present.
    return saveThenRefresh(this,
                           RcloneAdapter::applySFTPConfiguration(remoteName, std::move(host), port, std::move(user),
                                                                 std::move(password), std::move(keyFilePath)),
                           remoteName, std::nullopt);
}

} // namespace mt
