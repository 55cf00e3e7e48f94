// The base of every account provider, cloud or local, and the one
// implementation of CloudStorageProvider. It holds the remote's identity and
// does everything a cloud account needs through the rclone program: the
// readiness probe, folder listings, the folder-by-folder scan, rclone's web
// configuration page. Subclasses change only what differs per service (the
// rclone type they report, extra listing flags, web links of items).
//
//   auto provider = mt::CloudServiceCatalog::adapter(name, type, std::nullopt, label, false);
//   if (co_await provider->isConfigured(token)) ...
//
// A plain RcloneAdapter reports its remote ID as its rclone type; the view
// model builds one only to serve rclone's web configuration page.
//
// Virtual operations are declared in the order of their slots: rcloneType,
// extraLsjsonFlags, useFastListForRecursiveScan, isConfigured, listDirectory,
// scan, webURL, totalOccupiedBytesForScanPath, startWebConfig, stopWebConfig,
// rclone. Identity, type, flags, webURL and totalOccupiedBytesForScanPath read
// only constant fields and may be called from any thread.
#pragma once

#include "provider/CloudStorageProvider.h"
#include "rclone/CloudServiceDefinition.h"
#include "rclone/RcloneConfig.h"
#include "rclone/RcloneWebConfigDaemon.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>


namespace mt {

class RcloneAdapter : public CloudStorageProvider {
public:
    // The port rclone's web configuration daemon uses until a free one is chosen.
    static constexpr int kDefaultRcPort = 5572;

    RcloneAdapter(QString remoteID, QString displayName);
    ~RcloneAdapter() override;
    RcloneAdapter(const RcloneAdapter &) = delete;
    RcloneAdapter &operator=(const RcloneAdapter &) = delete;

    QString remoteID() const final { return m_remoteID; }
    QString displayName() const final { return m_displayName; }

    // The remote's rclone backend type. The base class answers with remoteID().
    QString rcloneType() const override;
    // Options appended to every lsjson command line this provider builds.
    virtual QStringList extraLsjsonFlags() const;
    // Whether scan listings ask rclone for --fast-list. False throughout.
    virtual bool useFastListForRecursiveScan() const;

    // Ready when `rclone listremotes` lists the remote and its configuration
    // holds what its service needs (RemoteReadiness). A configuration dump that
    // cannot be read counts as ready. Throws the error of a failed listremotes
    // run unchanged, and CancellationError when `token` is cancelled. Like
    // every coroutine of the family, it copies what it needs before its first
    // wait, so the provider may go away while it runs.
    QCoro::Task<bool> isConfigured(CancellationToken token) override;
    // The answer isConfigured gives, from a configuration already read:
    // `listedRemotes` is what `rclone listremotes` printed, `dump` the
    // configuration dump (empty when it could not be read). Runs nothing, so
    // one read serves the probes of every account of the list.
    bool isConfiguredIn(const QString &listedRemotes, const RcloneConfigDump &dump) const;
    // One folder: `rclone lsjson <extraLsjsonFlags> -- <remoteID>:<path>` (the
    // path exactly as given), one new node per entry in rclone's order, each
    // with rclone's bare "Path" as its path, no children, no parent. Entries
    // whose names cannot be children ("", ".", "..", with "/") are left out.
    // Throws the run's errors, or scanFailed when the output is no listing
    // (see RcloneListingParser).
    QCoro::Task<std::vector<FileNodePtr>> listDirectory(QString path, CancellationToken token) override;
    // The folder-by-folder cloud scan (see CloudScanWalk). The coroutine keeps
    // copies of what it needs, so the provider may go away while it runs.
    QCoro::Task<FileNodePtr> scan(ScanRequest request, CancellationToken token) override;
    // No link in the base class.
    std::optional<QUrl> webURL(const FileNode &node) const override;
    // Absent in the base class.
    std::optional<int64_t> totalOccupiedBytesForScanPath(const QString &path) const override;

    // Starts rclone's web configuration daemon on the loopback interface and
    // returns the page's address (rclone's login form, carrying a fresh random
    // user and password); stopWebConfig stops it (nothing when none runs).
    // Throws rcloneNotInstalled or RcloneStartError.
    virtual QUrl startWebConfig();
    virtual void stopWebConfig();
    // stopWebConfig, then blocks until the daemon has ended or `timeout`
    // passed (see RcloneWebConfigDaemon::stopAndWait). Off the main thread.
    bool stopWebConfigAndWait(std::chrono::milliseconds timeout) { return m_webConfig.stopAndWait(timeout); }
    // The running daemon, for the in-app viewer's authentication challenge.
    const RcloneWebConfigDaemon &webConfigDaemon() const { return m_webConfig; }

    // One short rclone run with this remote as the error label; returns the
    // standard output as text.
    virtual QCoro::Task<QString> rclone(QStringList args, CancellationToken token);

    bool isRcloneFamily() const final { return true; }

    // The loopback port of the web configuration daemon, and whether one runs.
    int rcPort() const { return m_webConfig.port(); }
    bool isServingWebConfig() const { return m_webConfig.isRunning(); }

    // --- Native credential configuration (see RcloneCredentialConfiguration) ---

    static QCoro::Task<void> applyGCSConfiguration(QString remoteName, QString bucket,
                                                   std::optional<QString> projectNumber,
                                                   std::optional<QString> keyFilePath,
                                                   std::optional<QString> serviceAccountJSON,
                                                   CancellationToken token = {});
    static QCoro::Task<void> applyS3AwsConfiguration(QString remoteName, QString region, QString accessKeyId,
                                                     QString secretAccessKey, QString bucket,
                                                     CancellationToken token = {});
    static QCoro::Task<void> applyS3CloudflareR2Configuration(QString remoteName, QString accountId,
                                                              QString accessKeyId, QString secretAccessKey,
                                                              QString bucket, CancellationToken token = {});
    static QCoro::Task<void> applyAzureBlobAccountKeyConfiguration(QString remoteName, QString account,
                                                                   QString storageKey, QString container,
                                                                   CancellationToken token = {});
    static QCoro::Task<void> applyFTPConfiguration(QString remoteName, QString host, std::optional<qint64> port,
                                                   QString user, std::optional<QString> password,
                                                   CancellationToken token = {});
    static QCoro::Task<void> applySFTPConfiguration(QString remoteName, QString host, std::optional<qint64> port,
                                                    QString user, std::optional<QString> password,
                                                    std::optional<QString> keyFilePath,
                                                    CancellationToken token = {});

    // --- Class-level rules on configuration dump blocks ------------------------

    // The per-type readiness rules (see RemoteReadiness).
    static bool remoteHasMinimalListingSetup(const QString &rcloneType, const QString &remoteName,
                                             const QJsonObject &block);
    // A dump value as text: texts unchanged, numbers in plain decimal form,
    // Booleans "1"/"0", anything else "".
    static QString jsonString(const QJsonValue &value);
    static bool jsonTruthy(const QJsonValue &value);
    // Whether an S3 remote's block belongs to the catalogue row of `variant`:
    // its trimmed "provider" is empty or exactly "AWS" (StandardAws), or
    // exactly "Cloudflare" (CloudflareR2).
    static bool s3ConfigMatchesCatalogVariant(const QJsonObject &block, S3CatalogVariant variant);

private:
    const QString m_remoteID;
    const QString m_displayName;
    RcloneWebConfigDaemon m_webConfig;
};

} // namespace mt
