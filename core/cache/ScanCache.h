// ScanCache: the store that owns every account's cached scan tree on disk.
//
// Each tree lives under its cache stem in the cache folder: "<stem>.cache" (the
// current format) or an older "<stem>.json" (read and removed, never written),
// plus one text log "cache.log" with a line per save. The store keeps opaque
// bytes; it knows nothing of trees.
//
// Operations run one at a time on the store's own serial executor, so two file
// operations never overlap. Writes are ordered per stem: a write carries the
// sequence number taken when its snapshot was taken, and a write that is older
// than one already made, or older than a later clear of its stem, is dropped.
// That keeps a slow checkpoint from replacing the final tree, and a write that
// was in flight from bringing back a cache that a rescan or a removal cleared.
//
//   mt::ScanCache cache;                             // creates the folder when missing
//   const quint64 seq = cache.takeWriteSequence();   // when the snapshot is taken
//   ... encode off the main thread ...
//   co_await cache.write(bytes, stem, seq);
//   if (auto hit = co_await cache.loadData(stem)) show(hit->data, hit->date);
//
// The awaitable forms resume their caller on the main thread when they were
// called from it, otherwise on the global thread pool. The blocking forms
// (`...Blocking`) do the same work on the calling thread, serialised with
// everything else; never call them on the main thread of a running window.
//
// A stem that contains "/" or NUL, or is "." or "..", could name a file outside
// the cache folder: it is refused (nothing read, written or removed) with one
// line in the log.
#pragma once

#include "platform/CacheDirectory.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <optional>
#include <vector>

namespace mt {

// The bytes of one cache file and the file's modification date.
struct CachedData {
    QByteArray data;
    QDateTime date;
};

enum class CacheWriteResult {
    Written,     // the file was replaced and the save was logged
    Failed,      // the save failed ("Save failed: " in the log); an older file stays
    Superseded,  // dropped: a newer write or a later clear of the stem came first
    Refused,     // the stem is unsafe, or there is no cache folder at all
};

class ScanCache
{
public:
    // Cache files larger than this are not read (treated as unreadable).
    static constexpr qint64 kMaxCacheFileBytes = qint64(4) << 30;

    // `directory` is the cache folder; by default the user's ("Marblethorne" in the
    // cache directory). It is created with any missing parents; a failure is logged
    // to the diagnostics and later writes fail. An empty path (the system reports
    // no cache directory) gives a store that holds nothing and writes nowhere.
    explicit ScanCache(QString directory = cacheDirectoryPath());
    ~ScanCache();
    ScanCache(const ScanCache&) = delete;
    ScanCache& operator=(const ScanCache&) = delete;

    QString cacheDir() const { return m_cacheDir; }
    QString logPath() const { return m_logPath; }

    // The date given to data whose file attributes cannot be read: 0001-01-01 UTC.
    static QDateTime distantPast();
    // False for a stem that contains "/" or NUL, or is "." or "..".
    static bool isSafeStem(const QString& stem);

    // A new sequence number for a write, larger than every one taken before (and
    // than the numbers clears take). Take it when the snapshot is taken, on the
    // thread that reads the tree. Thread-safe and never blocks.
    quint64 takeWriteSequence();

    // Writes `data` to "<stem>.cache" atomically (a reader never sees half a file)
    // unless the write is superseded (see above). The older "<stem>.json" is left alone.
    QCoro::Task<CacheWriteResult> write(QByteArray data, QString stem, quint64 sequence);
    // The same with a sequence number taken now.
    QCoro::Task<CacheWriteResult> write(QByteArray data, QString stem);
    // "<stem>.cache", else "<stem>.json": the first that exists and reads whole
    // (and is at most kMaxCacheFileBytes long).
    QCoro::Task<std::optional<CachedData>> loadData(QString stem);
    // Removes "<stem>.cache" and "<stem>.json" (errors ignored, nothing logged) and
    // supersedes every write of the stem whose sequence was taken before this call.
    QCoro::Task<void> clear(QString stem);
    // The modification date of the first of "<stem>.cache" and "<stem>.json" that
    // exists; absent when neither does or that file's date cannot be read.
    QCoro::Task<std::optional<QDateTime>> cacheDate(QString stem);
    // Removes the ".cache" and ".json" files of every stem that belongs to
    // `remoteID`: the stem equals a remote ID or starts with it and "_", and among
    // `remoteID` and `otherRemoteIDs` (the other configured remotes) `remoteID` is
    // the longest that matches. So removing "gdrive" keeps the caches of
    // "gdrive_2". Pending writes of the removed stems are superseded.
    QCoro::Task<void> clearAllStems(QString remoteID, QStringList otherRemoteIDs = {});

    CacheWriteResult writeBlocking(const QByteArray& data, const QString& stem, quint64 sequence);
    std::optional<CachedData> loadDataBlocking(const QString& stem);
    void clearBlocking(const QString& stem);
    std::optional<QDateTime> cacheDateBlocking(const QString& stem);
    void clearAllStemsBlocking(const QString& remoteID, const QStringList& otherRemoteIDs = {});

    // True when `stem` belongs to `remoteID` given the other configured remote IDs
    // (the rule of clearAllStems).
    static bool stemBelongsTo(const QString& stem, const QString& remoteID,
                              const QStringList& otherRemoteIDs);

private:
    struct PrefixClear {
        quint64 sequence;
        QString remoteID;
        QStringList otherRemoteIDs;
    };

    QCoro::Task<CacheWriteResult> writeOnExecutor(QByteArray data, QString stem, quint64 sequence);
    QCoro::Task<void> clearOnExecutor(QString stem, quint64 sequence);
    QCoro::Task<void> clearAllOnExecutor(QString remoteID, QStringList others, quint64 sequence);

    // These expect m_mutex to be held.
    void clearLocked(const QString& stem, quint64 sequence);
    void clearAllLocked(const QString& remoteID, const QStringList& others, quint64 sequence);
    bool isSuperseded(const QString& stem, quint64 sequence) const;
    bool refuseStem(const QString& stem);
    void log(const QString& message);
    QString filePath(const QString& stem, const char* extension) const;

    const QString m_cacheDir;
    const QString m_logPath;
    std::atomic<quint64> m_nextSequence{1};

    QMutex m_mutex;
    QHash<QString, quint64> m_lastAttempt;   // newest write sequence that was carried out
    QHash<QString, quint64> m_lastClear;     // sequence of the newest clear of a stem
    std::vector<PrefixClear> m_prefixClears; // account removals, for writes still in flight

    // Declared last: destroyed first, after it has run everything queued on it.
    QThreadPool m_executor;
};

} // namespace mt
