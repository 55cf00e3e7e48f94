/*
 * Implements the base provider on top of rclone: it checks whether a remote is ready, lists a
 * folder, starts a scan and hands credential set-up to the configuration code. Subclasses steer it
 * through virtual methods for the type, the extra listing flags and the web link. Listing and the
 * readiness probe are plain functions that read those virtuals at once and pass copies to free
 * coroutines, so a running task does not reach back into the object. Readiness needs the list of
 * remote names first and the configuration dump second, and one function judges both.
 */
#include "rclone/RcloneAdapter.h"

#include "errors/MarblethorneError.h"
#include "platform/MainThread.h"
#include "rclone/CloudScanWalk.h"
#include "rclone/RcloneCommands.h"
#include "rclone/RcloneConfig.h"
#include "rclone/RcloneCredentialConfiguration.h"
#include "rclone/RcloneListingParser.h"
#include "rclone/RcloneRunner.h"
#include "rclone/RemoteReadiness.h"
#include "tree/FileNode.h"


namespace mt {

namespace {

// Runs one lsjson call and turns its output into nodes. The parameters are taken by value because
// a coroutine keeps its own copies across suspension, where references could dangle. Control goes
// from the starting thread to the rclone run, to a pool thread for decoding if needed, and back to
// the main thread if it began there.
QCoro::Task<std::vector<FileNodePtr>> listOneFolder(QString remoteID, QStringList flags, QString path,
                                                    CancellationToken token)
{
    const QStringList args = RcloneCommands::lsjson(remoteID, path, flags);
    const QString context = RcloneCommands::remotePath(remoteID, path);
    // Must be recorded before the first co_await, since the coroutine may resume on a different
    // thread afterwards.
    const bool startedOnMain = isMainThread();
    RcloneRunOutput output = co_await RcloneRunner::runCollectingStdout(args, remoteID, token);
    // Decoding a large listing is no work for the main thread.
    if (isMainThread())
        co_await resumeOnThreadPool();
    std::vector<FileNodePtr> nodes;
    // Holds a decoding error until the thread has been switched back. C++ forbids co_await inside
    // a catch block, and rethrowing there would deliver the error on the pool thread to a caller
    // that started on the main one.
    std::exception_ptr failure;
    try {
        std::vector<RcloneEntry> entries = RcloneListingParser::parse(output.standardOutput, context, remoteID);
        // Done before the reserve below, so that only the entries that remain are counted.
        RcloneListingParser::dropUnusableEntries(entries, context);
        nodes.reserve(entries.size());
        for (RcloneEntry &e : entries)
            nodes.push_back(FileNode::create(e.name, e.path, e.isDir, e.nodeSize(), e.modifiedDate(),
                                             std::move(e.id), std::move(e.mimeType), {}));
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a task begun on the main thread is brought back to it; any other ends on whatever
    // thread it is on now.
    if (startedOnMain && !isMainThread())
        co_await resumeOnMainThread();
    if (failure)
        std::rethrow_exception(failure);
    co_return nodes;
}

// Judges readiness from text already fetched, without starting a process, so isConfigured and
// isConfiguredIn agree on equal input. The list of names decides first: an unlisted remote is not
// ready even if the dump has a block for it.
bool readinessIn(const QString &listedRemotes, const RcloneConfigDump &dump, const QString &remoteID,
                 const QString &rcloneType)
{
    if (!RemoteReadiness::listRemotesOutputNames(listedRemotes, remoteID))
        return false;
    const auto block = dump.constFind(remoteID);
    if (block == dump.constEnd())
        return true;   // listed, but the dump could not be read or lacks it
    return RemoteReadiness::remoteHasMinimalListingSetup(rcloneType, remoteID, *block);
}

// The rest of isConfigured once `listed` (the listremotes run) has started.
QCoro::Task<bool> finishReadinessProbe(QCoro::Task<QString> listed, QString remoteID, QString rcloneType,
                                       CancellationToken token)
{
    const QString names = co_await std::move(listed);
    // Leaving here spares the configuration dump for a remote that rclone does not list.
    // readinessIn repeats the test later, with the same names and so the same result.
    if (!RemoteReadiness::listRemotesOutputNames(names, remoteID))
        co_return false;

    const RcloneConfigDump dump = co_await RcloneConfig::configDumpDictionary(token);
    // The dump reader gives an empty dump when it is cancelled: that must not
    // turn into "ready".
    token.throwIfCancelled();
    co_return readinessIn(names, dump, remoteID, rcloneType);
}

} // namespace

RcloneAdapter::RcloneAdapter(QString remoteID, QString displayName)
    : m_remoteID(std::move(remoteID)), m_displayName(std::move(displayName))
{
}

RcloneAdapter::~RcloneAdapter() = default;

// Without an override the remote ID doubles as the type, so a remote called "drive" reports
// "drive". A class whose remotes can have free names must override this, because the readiness
// check picks its rules by this type.
QString RcloneAdapter::rcloneType() const
{
    return m_remoteID;
}

// The base adds nothing to the lsjson call of listDirectory; GoogleDriveAdapter overrides this to
// leave out shared items and shortcuts.
QStringList RcloneAdapter::extraLsjsonFlags() const
{
    return {};
}

bool RcloneAdapter::useFastListForRecursiveScan() const
{
    return false;
}

QCoro::Task<bool> RcloneAdapter::isConfigured(CancellationToken token)
{
    // The listremotes run starts here, on this provider's runner; the rest of
    // the probe works on copies, because a refresh of the account list may drop
    // the provider while rclone runs.
    QCoro::Task<QString> listed = rclone(RcloneCommands::listRemotes(), token);
    // rcloneType() is virtual and is called here, while the object surely exists; the coroutine
    // gets only the resulting text. The token was copied for the first run, so this last use may
    // move it.
    return finishReadinessProbe(std::move(listed), m_remoteID, rcloneType(), std::move(token));
}

// Takes output that the caller already has, so one listremotes run and one dump can serve many
// providers. A remote that is listed but absent from the dump counts as ready.
bool RcloneAdapter::isConfiguredIn(const QString &listedRemotes, const RcloneConfigDump &dump) const
{
    return readinessIn(listedRemotes, dump, m_remoteID, rcloneType());
}

QCoro::Task<std::vector<FileNodePtr>> RcloneAdapter::listDirectory(QString path, CancellationToken token)
{
    // A plain function handing back the coroutine of copied values: the
    // provider may be gone before the listing ends.
    return listOneFolder(m_remoteID, extraLsjsonFlags(), std::move(path), std::move(token));
}

QCoro::Task<FileNodePtr> RcloneAdapter::scan(ScanRequest request, CancellationToken token)
{
    // The walk's settings are taken from this provider before the walk is entered, because
    // arguments are evaluated before the call.
    return CloudScanWalk::run(CloudScanWalk::Config::forProvider(*this), std::move(request), std::move(token));
}

// The base class has no link to give. Callers must handle the empty result, which a subclass
// without an override returns for every node.
std::optional<QUrl> RcloneAdapter::webURL(const FileNode &node) const
{
    Q_UNUSED(node);
    return std::nullopt;
}

// An empty result is not the same as zero: it gives no figure at all, so callers must not add it
// up as 0 bytes.
std::optional<int64_t> RcloneAdapter::totalOccupiedBytesForScanPath(const QString &path) const
{
    Q_UNUSED(path);
    return std::nullopt;
}

QUrl RcloneAdapter::startWebConfig()
{
    // Start and stop act on the same m_webConfig member, so both must be called on the same
    // provider object.
    return m_webConfig.start();
}

void RcloneAdapter::stopWebConfig()
{
    m_webConfig.stop();
}

// The credential operations live with the configuration code; the provider
// class is where callers look for them.
QCoro::Task<void> RcloneAdapter::applyGCSConfiguration(QString remoteName, QString bucket,
                                                       std::optional<QString> projectNumber,
                                                       std::optional<QString> keyFilePath,
                                                       std::optional<QString> serviceAccountJSON,
                                                       CancellationToken token)
{
    // The remote is named by the argument, not by m_remoteID; the same holds for the other
    // credential calls below. The optionals are passed on as given, absent ones included.
    return RcloneCredentialConfiguration::applyGCSConfiguration(std::move(remoteName), std::move(bucket),
                                                                std::move(projectNumber), std::move(keyFilePath),
                                                                std::move(serviceAccountJSON), std::move(token));
}

QCoro::Task<void> RcloneAdapter::applyS3AwsConfiguration(QString remoteName, QString region, QString accessKeyId,
                                                         QString secretAccessKey, QString bucket,
                                                         CancellationToken token)
{
    return RcloneCredentialConfiguration::applyS3AwsConfiguration(std::move(remoteName), std::move(region),
                                                                  std::move(accessKeyId), std::move(secretAccessKey),
                                                                  std::move(bucket), std::move(token));
}

QCoro::Task<void> RcloneAdapter::applyS3CloudflareR2Configuration(QString remoteName, QString accountId,
                                                                  QString accessKeyId, QString secretAccessKey,
                                                                  QString bucket, CancellationToken token)
{
    // Takes an account ID where the AWS call takes a region. Every parameter before the token is a
    // QString, so the compiler would not notice two of them being swapped; the order here must
    // match the called function.
    return RcloneCredentialConfiguration::applyS3CloudflareR2Configuration(
        std::move(remoteName), std::move(accountId), std::move(accessKeyId), std::move(secretAccessKey),
        std::move(bucket), std::move(token));
}

QCoro::Task<void> RcloneAdapter::applyAzureBlobAccountKeyConfiguration(QString remoteName, QString account,
                                                                       QString storageKey, QString container,
                                                                       CancellationToken token)
{
    return RcloneCredentialConfiguration::applyAzureBlobAccountKeyConfiguration(
        std::move(remoteName), std::move(account), std::move(storageKey), std::move(container), std::move(token));
}

QCoro::Task<void> RcloneAdapter::applyFTPConfiguration(QString remoteName, QString host, std::optional<qint64> port,
                                                       QString user, std::optional<QString> password,
                                                       CancellationToken token)
{
    // An absent port is passed on as absent; no default is filled in here. It is copied because
    // moving an optional integer gains nothing.
    return RcloneCredentialConfiguration::applyFTPConfiguration(std::move(remoteName), std::move(host), port,
                                                                std::move(user), std::move(password),
                                                                std::move(token));
}

QCoro::Task<void> RcloneAdapter::applySFTPConfiguration(QString remoteName, QString host, std::optional<qint64> port,
                                                        QString user, std::optional<QString> password,
                                                        std::optional<QString> keyFilePath, CancellationToken token)
{
    // Password and key file path are separate optionals, passed on as given even when both or
    // neither is set.
    return RcloneCredentialConfiguration::applySFTPConfiguration(std::move(remoteName), std::move(host), port,
                                                                 std::move(user), std::move(password),
                                                                 std::move(keyFilePath), std::move(token));
}

QCoro::Task<QString> RcloneAdapter::rclone(QStringList args, CancellationToken token)
{
    // Not a coroutine of this object: the run keeps its own copy of the label.
    return RcloneRunner::run(std::move(args), m_remoteID, std::move(token));
}

bool RcloneAdapter::remoteHasMinimalListingSetup(const QString &rcloneType, const QString &remoteName,
                                                 const QJsonObject &block)
{
    // Uses the same rule as readinessIn, so a caller testing a single block gets the verdict the
    // probe would reach for a listed remote with that block.
    return RemoteReadiness::remoteHasMinimalListingSetup(rcloneType, remoteName, block);
}

QString RcloneAdapter::jsonString(const QJsonValue &value)
{
    return RemoteReadiness::jsonString(value);
}

bool RcloneAdapter::jsonTruthy(const QJsonValue &value)
{
    return RemoteReadiness::jsonTruthy(value);
}

// Tells whether an "s3" block belongs to the given catalogue row. This is stricter than
// nativeOnboardingKindForRemote: a provider such as "Minio" matches neither variant here, while
// there it still gets the Amazon form.
bool RcloneAdapter::s3ConfigMatchesCatalogVariant(const QJsonObject &block, S3CatalogVariant variant)
{
    const QString provider = jsonString(block.value(QLatin1String("provider"))).trimmed();
    switch (variant) {
    case S3CatalogVariant::StandardAws:
        // Blank text counts as AWS, because trimming turns "  " into an empty string. The
        // comparison is case-sensitive, so "aws" does not match.
        return provider.isEmpty() || provider == QLatin1String("AWS");
    case S3CatalogVariant::CloudflareR2:
        return provider == QLatin1String("Cloudflare");
    }
    // Reached only for a value outside the enumerators, which matches no block.
    return false;
}

} // namespace mt
