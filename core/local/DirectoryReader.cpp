#include "local/DirectoryReader.h"

#include "local/ChunkedWork.h"
#include "local/LocalNameOrder.h"
#include "local/MimeTypeGuesser.h"
#include "local/NativeFileName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace mt {

namespace {

// One open descriptor, closed when it goes out of scope.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

[[noreturn]] void throwErrno(int error, const char *what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// Big enough that a folder of a few thousand entries is read in one call.
constexpr size_t kDirentBufferSize = 128 * 1024;

char *direntBuffer()
{
    thread_local std::unique_ptr<char[]> buffer(new char[kDirentBufferSize]);
    return buffer.get();
}

struct RawName {
    uint32_t offset; // into the name bytes
    uint32_t length;
};

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Names skipped in every folder: the metadata files two desktop systems leave
// behind. Exact, case-sensitive whole names.
bool isSkippedName(const char *name, size_t length)
{
    return (length == 9 && std::memcmp(name, ".DS_Store", 9) == 0)
           || (length == 9 && std::memcmp(name, "Thumbs.db", 9) == 0);
}

// Reads every name of the open folder into `bytes` / `names`, with or without
// the two metadata file names.
void listNames(int fd, bool skipMetadataFiles, std::vector<char> &bytes, std::vector<RawName> &names)
{
    char *buffer = direntBuffer();
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer, kDirentBufferSize);
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, "getdents64");
        }
        for (ssize_t off = 0; off < n;) {
            const auto *d = reinterpret_cast<const struct dirent64 *>(buffer + off);
            off += d->d_reclen;
            if (isDotOrDotDot(d->d_name))
                continue;
            const size_t len = std::strlen(d->d_name);
            if (skipMetadataFiles && isSkippedName(d->d_name, len))
                continue;
            names.push_back({uint32_t(bytes.size()), uint32_t(len)});
            bytes.insert(bytes.end(), d->d_name, d->d_name + len + 1); // with its NUL
        }
    }
}

constexpr unsigned kStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
constexpr unsigned kStatMask = STATX_TYPE | STATX_MTIME | STATX_BLOCKS;

uint64_t deviceOf(const struct statx &sx)
{
    return uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor));
}

int64_t allocatedBytes(const struct statx &sx)
{
    if (!(sx.stx_mask & STATX_BLOCKS))
        return 0;
    const uint64_t blocks = sx.stx_blocks;
    if (blocks > uint64_t(INT64_MAX / 512))
        return INT64_MAX;
    return int64_t(blocks * 512);
}

std::optional<QDateTime> modificationDate(const struct statx &sx)
{
    if (!(sx.stx_mask & STATX_MTIME))
        return std::nullopt;
    const int64_t ms = int64_t(sx.stx_mtime.tv_sec) * 1000 + int64_t(sx.stx_mtime.tv_nsec) / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QByteArray childPath(const QByteArray &folder, const char *name, size_t length)
{
    QByteArray path;
    path.reserve(folder.size() + 1 + qsizetype(length));
    path.append(folder);
    if (!path.endsWith('/'))
        path.append('/');
    path.append(name, qsizetype(length));
    return path;
}

} // namespace

PosixDirectoryReader::PosixDirectoryReader(PackagePolicy packagePolicy)
    : m_packagePolicy(std::move(packagePolicy))
{
}

namespace {

// What examining one listed name gave.
enum class Examined : uint8_t { Entry, Gone, Failed };

Examined examine(int fd, const char *name, uint32_t length, const QByteArray &folderPath,
                 const PackagePolicy &packagePolicy, DirEntry &e, int &error)
{
    struct statx sx;
    if (::statx(fd, name, kStatFlags, kStatMask, &sx) != 0) {
        if (errno == ENOENT)
            return Examined::Gone; // gone since the listing: not part of the folder any more
        error = errno;
        return Examined::Failed;
    }
    e.name = NativeFileName::toText(QByteArrayView(name, length));
    e.modifiedDate = modificationDate(sx);
    const mode_t type = sx.stx_mode & S_IFMT;
    if (type == S_IFLNK) {
        e.isSymlink = true;
        struct statx target;
        if (::statx(fd, name, AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_TYPE, &target) == 0
            && S_ISDIR(target.stx_mode)) {
            e.isDirectory = true;
            e.device = deviceOf(target);
        } else {
            e.size = allocatedBytes(sx);
        }
    } else if (type == S_IFDIR) {
        e.isDirectory = true;
        e.device = deviceOf(sx);
        if (packagePolicy)
            e.isPackage = packagePolicy(childPath(folderPath, name, length));
    } else {
        e.size = allocatedBytes(sx);
        if (type == S_IFREG)
            e.mimeType = MimeTypeGuesser::forFileName(e.name);
    }
    return Examined::Entry;
}

// From this many entries on, other threads help examine a folder (a folder of a
// million files, read by one thread, would be slow enough on a cold disk to
// miss the walk's time limit).
constexpr size_t kParallelEntries = 4096;

// The entries in name order (stable).
std::vector<DirEntry> sortedByName(std::vector<DirEntry> entries)
{
    std::vector<QString> names;
    names.reserve(entries.size());
    for (const DirEntry &e : entries)
        names.push_back(e.name);
    std::vector<uint32_t> order(entries.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    LocalNameOrder::stableSortByName(names, order);
    bool inOrder = true;
    for (uint32_t i = 0; i < order.size() && inOrder; ++i)
        inOrder = order[i] == i;
    if (inOrder)
        return entries;
    std::vector<DirEntry> result;
    result.reserve(entries.size());
    for (uint32_t i : order)
        result.push_back(std::move(entries[i]));
    return result;
}

} // namespace

void PosixDirectoryReader::setHelpers(HelperRunner runner, int count)
{
    m_helpers = std::move(runner);
    m_helperCount = count;
}

std::vector<DirEntry> PosixDirectoryReader::readEntries(const QByteArray &folderPath)
{
    UniqueFd fd(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        throwErrno(errno, "open");

    thread_local std::vector<char> bytes;
    thread_local std::vector<RawName> names;
    bytes.clear();
    names.clear();
    listNames(fd.get(), true, bytes, names);
    if (m_afterListing)
        m_afterListing(folderPath);

    const size_t n = names.size();
    if (!m_helpers || m_helperCount <= 0 || n < kParallelEntries) {
        // The common case, on this thread alone.
        std::vector<DirEntry> entries;
        entries.reserve(n);
        for (const RawName &raw : names) {
            DirEntry e;
            int error = 0;
            switch (examine(fd.get(), bytes.data() + raw.offset, raw.length, folderPath, m_packagePolicy, e, error)) {
            case Examined::Entry:
                entries.push_back(std::move(e));
                break;
            case Examined::Gone:
                break;
            case Examined::Failed:
                throwErrno(error, "statx");
            }
        }
        return sortedByName(std::move(entries));
    }

    // A big folder: its names are examined, and then sorted, in chunks on
    // several threads, and the sorted chunks are merged.
    std::vector<DirEntry> entries(n);
    std::vector<Examined> results(n, Examined::Gone);
    std::vector<int> errors(n, 0);
    const size_t chunkSize = std::max<size_t>(1024, n / (4 * size_t(m_helperCount)));
    const size_t chunks = (n + chunkSize - 1) / chunkSize;
    std::vector<std::vector<uint32_t>> runs(chunks);
    const int dir = fd.get();
    // Plain pointers: the name buffers are this thread's own (thread_local), and
    // a helper naming them would see its own, empty ones.
    const RawName *rawNames = names.data();
    const char *nameBytes = bytes.data();
    ChunkedWork::run(chunks, m_helperCount, m_helpers, [&](size_t c) {
        const size_t from = c * chunkSize;
        const size_t to = std::min(n, from + chunkSize);
        for (size_t i = from; i < to; ++i) {
            const RawName &raw = rawNames[i];
            results[i] = examine(dir, nameBytes + raw.offset, raw.length, folderPath, m_packagePolicy, entries[i],
                                 errors[i]);
        }
        std::vector<uint32_t> kept;
        for (size_t i = from; i < to; ++i)
            if (results[i] == Examined::Entry)
                kept.push_back(uint32_t(i));
        std::vector<QString> chunkNames;
        chunkNames.reserve(kept.size());
        for (uint32_t i : kept)
            chunkNames.push_back(entries[i].name);
        std::vector<uint32_t> order(kept.size());
        for (uint32_t k = 0; k < order.size(); ++k)
            order[k] = k;
        LocalNameOrder::stableSortByName(chunkNames, order);
        runs[c].reserve(order.size());
        for (uint32_t k : order)
            runs[c].push_back(kept[k]);
    });
    for (size_t i = 0; i < n; ++i) {
        if (results[i] == Examined::Failed)
            throwErrno(errors[i], "statx"); // the first failing entry in the listing's order
    }
    std::vector<QString> allNames(n);
    for (size_t i = 0; i < n; ++i)
        if (results[i] == Examined::Entry)
            allNames[i] = entries[i].name;
    const std::vector<uint32_t> order =
        LocalNameOrder::mergeSortedRuns(allNames, std::move(runs), m_helpers, m_helperCount);
    std::vector<DirEntry> result;
    result.reserve(order.size());
    for (uint32_t i : order)
        result.push_back(std::move(entries[i]));
    return result;
}

int64_t PosixDirectoryReader::packageTotalSize(const QByteArray &packagePath)
{
    int64_t total = 0;
    std::vector<QByteArray> pending{packagePath};
    std::vector<char> bytes;
    std::vector<RawName> names;
    bool first = true;
    while (!pending.empty()) {
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        // The package itself may be reached through a link; nothing below it is.
        UniqueFd fd(::open(folder.constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (first ? 0 : O_NOFOLLOW)));
        first = false;
        if (!fd)
            continue;
        bytes.clear();
        names.clear();
        try {
            listNames(fd.get(), false, bytes, names);
        } catch (const std::system_error &) {
            // What was listed before the failure still counts.
        }
        for (const RawName &raw : names) {
            const char *name = bytes.data() + raw.offset;
            if (name[0] == '.')
                continue; // hidden, with everything below it
            struct statx sx;
            if (::statx(fd.get(), name, kStatFlags, kStatMask, &sx) != 0)
                continue;
            const mode_t type = sx.stx_mode & S_IFMT;
            if (type == S_IFREG) {
                const int64_t add = allocatedBytes(sx);
                total = add > INT64_MAX - total ? INT64_MAX : total + add;
            } else if (type == S_IFDIR) {
                pending.push_back(childPath(folder, name, raw.length));
            }
        }
    }
    return total;
}

} // namespace mt
