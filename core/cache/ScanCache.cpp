/*
 * Reads, writes and removes cache files so that only one operation touches them at a time and old
 * data can't overwrite newer data. An awaitable form notes its caller's thread, hops to the single
 * worker, does the work there and hops back; a blocking form does the same work in place. Both
 * paths take m_mutex, which also guards the records of past writes and clears. Sequence numbers,
 * not arrival order, decide whether a write still counts: it is compared with those records under
 * the same lock that covers the file work.
 */
#include "cache/ScanCache.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTimeZone>

namespace mt {

namespace {

// Resumes a coroutine where it came from: the main thread when it started there,
// else a worker of the global pool (never the store's own executor, which the
// caller's following work would otherwise hold up).
struct ReturnToCaller {
    bool toMainThread;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        // Once the handle is posted, the coroutine may already be running on another thread and
        // this object, which lives in its frame, may be gone. So nothing here touches a member
        // after the post.
        if (toMainThread)
            postToMainThread([h] { h.resume(); });
        else
            postToThreadPool([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
ReturnToCaller returnToCaller(bool toMainThread) { return {toMainThread}; }

// An unreadable date gives nullopt and the caller decides: loadDataBlocking puts distantPast in
// its place, cacheDateBlocking passes the absence on.
std::optional<QDateTime> modificationDate(const QString& path)
{
    const QFileInfo info(path);
    const QDateTime date = info.lastModified();
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

// With the ID "gdrive", the stems "gdrive" and "gdrive_2" match and "gdrive2" does not. The size
// test comes first so that at() stays within the stem.
bool stemMatches(const QString& stem, const QString& remoteID)
{
    if (stem == remoteID)
        return true;
    return stem.size() > remoteID.size() && stem.startsWith(remoteID)
           && stem.at(remoteID.size()) == QLatin1Char('_');
}

// A stem as it can stand in a one-line log message.
QString printableStem(const QString& stem)
{
    QString out = stem;
    out.replace(QChar(u'\0'), QStringLiteral("\\0"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return out;
}

} // namespace

// m_logPath is built from m_cacheDir because `directory` has been moved from by then. This needs
// m_cacheDir to stay declared before m_logPath.
ScanCache::ScanCache(QString directory)
    : m_cacheDir(std::move(directory)),
      m_logPath(m_cacheDir.isEmpty() ? QString() : m_cacheDir + QStringLiteral("/cache.log"))
{
    // One worker thread: operations queued on it run one at a time, in order.
    m_executor.setMaxThreadCount(1);
    if (m_cacheDir.isEmpty()) {
        qCWarning(lcScan) << "No user cache directory; scan trees will not be cached";
        return;
    }
    if (!QDir().mkpath(m_cacheDir))
        qCWarning(lcScan) << "Could not create the cache folder" << m_cacheDir;
}

ScanCache::~ScanCache()
{
    // Everything already queued still runs, against a store that is still whole.
    m_executor.waitForDone();
}

QDateTime ScanCache::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

// Only the whole stem is compared with "." and "..", so "a..b" passes.
bool ScanCache::isSafeStem(const QString& stem)
{
    return !stem.contains(QLatin1Char('/')) && !stem.contains(QChar(u'\0'))
           && stem != QLatin1String(".") && stem != QLatin1String("..");
}

bool ScanCache::stemBelongsTo(const QString& stem, const QString& remoteID,
                              const QStringList& otherRemoteIDs)
{
    if (!stemMatches(stem, remoteID))
        return false;
    for (const QString& other : otherRemoteIDs) {
        // Only longer IDs can take the stem away, so it does no harm if remoteID itself is in the
        // list. With "gdrive" and the other ID "gdrive_2", the stem "gdrive_2_x" matches both and
        // goes to "gdrive_2", while "gdrive_x" stays with "gdrive".
        if (other.size() > remoteID.size() && stemMatches(stem, other))
            return false;
    }
    return true;
}

// The first number is 1, which leaves 0 free to mean "nothing recorded" in isSuperseded. Relaxed
// order is enough: the atomic add alone makes the numbers unique and growing, and no other data is
// published through the counter.
quint64 ScanCache::takeWriteSequence()
{
    return m_nextSequence.fetch_add(1, std::memory_order_relaxed);
}

// ---- awaitable forms ------------------------------------------------------------

QCoro::Task<CacheWriteResult> ScanCache::write(QByteArray data, QString stem, quint64 sequence)
{
    return writeOnExecutor(std::move(data), std::move(stem), sequence);
}

QCoro::Task<CacheWriteResult> ScanCache::write(QByteArray data, QString stem)
{
    return writeOnExecutor(std::move(data), std::move(stem), takeWriteSequence());
}

QCoro::Task<void> ScanCache::clear(QString stem)
{
    // The number is taken at the call, so every write whose snapshot came before
    // the call is superseded, however late it reaches the executor.
    return clearOnExecutor(std::move(stem), takeWriteSequence());
}

QCoro::Task<void> ScanCache::clearAllStems(QString remoteID, QStringList otherRemoteIDs)
{
    return clearAllOnExecutor(std::move(remoteID), std::move(otherRemoteIDs), takeWriteSequence());
}

// The parameters are taken by value because the coroutine outlives the call; they must live in its
// frame across the thread hops.
QCoro::Task<CacheWriteResult> ScanCache::writeOnExecutor(QByteArray data, QString stem,
                                                        quint64 sequence)
{
    // This has to be read before the first co_await, since after it the code runs on the worker.
    const bool fromMain = isMainThread();
    co_await resumeOnThreadPool(&m_executor);
    const CacheWriteResult result = writeBlocking(data, stem, sequence);
    data = QByteArray();   // free the bytes before handing back
    // After this hop the coroutine uses only its own frame and not the store, so it can still
    // finish once the store is gone.
    co_await returnToCaller(fromMain);
    co_return result;
}

QCoro::Task<std::optional<CachedData>> ScanCache::loadData(QString stem)
{
    const bool fromMain = isMainThread();
    co_await resumeOnThreadPool(&m_executor);
    std::optional<CachedData> result = loadDataBlocking(stem);
    co_await returnToCaller(fromMain);
    co_return result;
}

QCoro::Task<void> ScanCache::clearOnExecutor(QString stem, quint64 sequence)
{
    const bool fromMain = isMainThread();
    co_await resumeOnThreadPool(&m_executor);
    {
        // The block ends the lock before the hop back. Held across it, the mutex would be unlocked
        // on a different thread from the one that locked it, which QMutex does not allow.
        QMutexLocker lock(&m_mutex);
        clearLocked(stem, sequence);
    }
    co_await returnToCaller(fromMain);
}

QCoro::Task<std::optional<QDateTime>> ScanCache::cacheDate(QString stem)
{
    const bool fromMain = isMainThread();
    co_await resumeOnThreadPool(&m_executor);
    std::optional<QDateTime> result = cacheDateBlocking(stem);
    co_await returnToCaller(fromMain);
    co_return result;
}

QCoro::Task<void> ScanCache::clearAllOnExecutor(QString remoteID, QStringList others,
                                                quint64 sequence)
{
    const bool fromMain = isMainThread();
    co_await resumeOnThreadPool(&m_executor);
    {
        QMutexLocker lock(&m_mutex);
        clearAllLocked(remoteID, others, sequence);
    }
    co_await returnToCaller(fromMain);
}

// ---- blocking forms ---------------------------------------------------------------

CacheWriteResult ScanCache::writeBlocking(const QByteArray& data, const QString& stem,
                                          quint64 sequence)
{
    QMutexLocker lock(&m_mutex);
    if (refuseStem(stem))
        return CacheWriteResult::Refused;
    if (m_cacheDir.isEmpty())
        return CacheWriteResult::Refused;
    // The check and the insert below happen under one lock, so no other write or clear can slip in
    // between.
    if (isSuperseded(stem, sequence)) {
        qCDebug(lcScan) << "Dropped an outdated cache write for" << stem;
        return CacheWriteResult::Superseded;
    }
    // Also a failed attempt counts: an older snapshot must not land after a newer
    // one that could not be saved.
    m_lastAttempt.insert(stem, sequence);

    const QString fileName = stem + QStringLiteral(".cache");
    QSaveFile file(m_cacheDir + QLatin1Char('/') + fileName);
    bool ok = file.open(QIODevice::WriteOnly);
    // Empty data skips the write and still commits, which leaves an empty file.
    if (ok && !data.isEmpty())
        ok = file.write(data) == data.size();
    if (ok)
        ok = file.commit();
    if (!ok) {
        const QString error = file.errorString();
        file.cancelWriting();
        log(QStringLiteral("Save failed: ") + error);
        return CacheWriteResult::Failed;
    }
    log(QStringLiteral("Saved %1 bytes \u2192 %2").arg(data.size()).arg(fileName));
    return CacheWriteResult::Written;
}

// Every failure on one file moves on to the next extension, so an unreadable ".cache" falls back
// to the ".json" beside it.
std::optional<CachedData> ScanCache::loadDataBlocking(const QString& stem)
{
    QMutexLocker lock(&m_mutex);
    if (refuseStem(stem) || m_cacheDir.isEmpty())
        return std::nullopt;
    for (const char* extension : {".cache", ".json"}) {
        const QString path = filePath(stem, extension);
        if (!QFileInfo::exists(path))
            continue;
        const QDateTime date = modificationDate(path).value_or(distantPast());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // No cache this program writes comes near this; a larger file is damaged
        // or not ours, and reading it whole could exhaust memory.
        if (file.size() > kMaxCacheFileBytes) {
            qCWarning(lcScan) << "Ignored an oversized cache file" << path << file.size() << "bytes";
            continue;
        }
        QByteArray data;
        try {
            data = file.readAll();
        } catch (const std::bad_alloc&) {
            qCWarning(lcScan) << "Out of memory reading the cache file" << path;
            continue;
        }
        // readAll returns whatever it got and reports no failure itself, so the file's error state
        // is the only sign that the data was cut short.
        if (file.error() != QFileDevice::NoError) {
            qCWarning(lcScan) << "Could not read the cache file" << path << file.errorString();
            continue;
        }
        return CachedData{std::move(data), date};
    }
    return std::nullopt;
}

void ScanCache::clearBlocking(const QString& stem)
{
    // Taken before waiting for the lock: a write that drew its number earlier is dropped even if
    // it gets the lock after this clear.
    const quint64 sequence = takeWriteSequence();
    QMutexLocker lock(&m_mutex);
    clearLocked(stem, sequence);
}

std::optional<QDateTime> ScanCache::cacheDateBlocking(const QString& stem)
{
    QMutexLocker lock(&m_mutex);
    if (refuseStem(stem) || m_cacheDir.isEmpty())
        return std::nullopt;
    for (const char* extension : {".cache", ".json"}) {
        const QString path = filePath(stem, extension);
        if (QFileInfo::exists(path))
            return modificationDate(path);   // no fallback to the older file
    }
    return std::nullopt;
}

void ScanCache::clearAllStemsBlocking(const QString& remoteID, const QStringList& otherRemoteIDs)
{
    const quint64 sequence = takeWriteSequence();
    QMutexLocker lock(&m_mutex);
    clearAllLocked(remoteID, otherRemoteIDs, sequence);
}

// ---- under the lock ---------------------------------------------------------------

void ScanCache::clearLocked(const QString& stem, quint64 sequence)
{
    if (refuseStem(stem))
        return;
    // A stem not seen before starts at 0. Clears can reach the lock out of order, and the maximum
    // keeps the newest: 9 followed by 7 leaves 9.
    quint64& last = m_lastClear[stem];
    last = std::max(last, sequence);
    if (m_cacheDir.isEmpty())
        return;
    // A missing file is the usual case here; nothing to report.
    QFile::remove(filePath(stem, ".cache"));
    // Both files must go, or the next load would fall back to the older tree.
    QFile::remove(filePath(stem, ".json"));
}

void ScanCache::clearAllLocked(const QString& remoteID, const QStringList& others,
                               quint64 sequence)
{
    if (refuseStem(remoteID))
        return;
    // Kept as a rule, not as a list of stems, because a write still in flight may be for a stem
    // that has no file yet and so would not show up in the folder listing.
    m_prefixClears.push_back(PrefixClear{sequence, remoteID, others});
    if (m_cacheDir.isEmpty())
        return;
    const QDir dir(m_cacheDir);
    if (!dir.exists())
        return;
    // Without Hidden, a file whose stem starts with a dot, such as ".x.cache", would be missed on
    // Unix.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        QString stem;
        // The suffix is cut by its length, so "gdrive_2.cache" gives "gdrive_2". The log,
        // "cache.log", has neither suffix and is passed over.
        if (name.endsWith(QLatin1String(".cache")))
            stem = name.chopped(6);
        else if (name.endsWith(QLatin1String(".json")))
            stem = name.chopped(5);
        else
            continue;
        if (!stemBelongsTo(stem, remoteID, others))
            continue;
        if (!QFile::remove(m_cacheDir + QLatin1Char('/') + name))
            qCWarning(lcScan) << "Could not remove the cache file" << name;
    }
}

// The comparisons are strict: after an attempt numbered 5, write 4 is dropped while 5 and 6 go
// ahead.
bool ScanCache::isSuperseded(const QString& stem, quint64 sequence) const
{
    if (m_lastAttempt.value(stem, 0) > sequence || m_lastClear.value(stem, 0) > sequence)
        return true;
    for (const PrefixClear& clear : m_prefixClears) {
        // Ownership is judged by the other remotes given at the time of that removal. A removal
        // numbered 9 stops write 8 but not write 10, so an account added again under the same ID
        // can be cached.
        if (clear.sequence > sequence && stemBelongsTo(stem, clear.remoteID, clear.otherRemoteIDs))
            return true;
    }
    return false;
}

// True tells the caller to stop. It can append to the log file, so the lock is needed here too.
bool ScanCache::refuseStem(const QString& stem)
{
    if (isSafeStem(stem))
        return false;
    log(QStringLiteral("Refused unsafe cache stem \"%1\"").arg(printableStem(stem)));
    return true;
}

// Does not check the stem; the callers pass it through refuseStem first.
QString ScanCache::filePath(const QString& stem, const char* extension) const
{
    return m_cacheDir + QLatin1Char('/') + stem + QLatin1String(extension);
}

// A failure here goes to the diagnostics only and does not change the result of the operation
// being logged.
void ScanCache::log(const QString& message)
{
    if (m_logPath.isEmpty()) {
        qCWarning(lcScan).noquote() << "cache:" << message;
        return;
    }
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
    // Converted first so that the size compared below counts bytes: the arrow in the "Saved"
    // message is one character but three bytes in UTF-8.
    const QByteArray line =
        (QStringLiteral("[") + stamp + QStringLiteral("] ") + message + QStringLiteral("\n")).toUtf8();
    // Append mode creates the file on the first line and adds at the end after that.
    QFile file(m_logPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size())
        qCWarning(lcScan) << "Could not write the cache log:" << file.errorString();
}

} // namespace mt
