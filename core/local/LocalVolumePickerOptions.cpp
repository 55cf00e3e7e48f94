/*
 * Builds the list of volumes a user can pick for a scan, and maps a saved path back to one of its
 * entries. The work in `choicesFrom` goes through the lookups of a `SystemView`, so the same
 * filtering and ordering runs on the live machine or on a supplied mount table. Mounts pass from
 * the table through the runtime and duplicate filters, then get a path, capacity and title, and
 * are sorted last. Mount points and file system folders stay raw bytes while they are compared and
 * become text only for the entry itself.
 */
#include "local/LocalVolumePickerOptions.h"

#include "local/NativeFileName.h"
#include "tree/NameCollation.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>

#include <sys/statvfs.h>

namespace mt::LocalVolumePickerOptions {

namespace {

const QString kDataVolumePath = QStringLiteral("/System/Volumes/Data");

// With a null buffer `realpath` allocates the result itself, so it has to be freed here once the
// text has been made from it. Any failure of the call, not just a missing path, ends in the purely
// textual clean-up below.
QString realCanonicalPath(const QString &path)
{
    const QByteArray native = NativeFileName::toBytes(path);
    if (char *resolved = ::realpath(native.constData(), nullptr)) {
        QString out = NativeFileName::toText(QByteArrayView(resolved));
        std::free(resolved);
        return out;
    }
    // What does not exist keeps its path, tidied the way a resolved one would be.
    return QDir::cleanPath(path);
}

// Cleaning first drops a trailing slash, so "/media/usb/" gives "usb" and not an empty text. The
// root is returned as it is because its last section would be empty.
QString lastPathComponent(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/"))
        return clean;
    return clean.section(QLatin1Char('/'), -1);
}

// The labels of /dev/disk/by-label, by the device node they lead to. Names
// there write unusual bytes as \xHH.
std::map<QString, QString> labelsByDevice()
{
    std::map<QString, QString> labels;
    QDir dir(QStringLiteral("/dev/disk/by-label"));
    const QFileInfoList entries = dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : entries) {
        // Empty when the link leads nowhere; such a label has no device to be filed under.
        const QString target = info.canonicalFilePath();
        if (target.isEmpty())
            continue;
        const QByteArray raw = info.fileName().toUtf8();
        QByteArray label;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // Needs both hex digits to be present; "My\x20Disk" becomes "My Disk". Decoding goes
            // byte by byte and UTF-8 is read only at the end, so a character escaped as several
            // bytes comes together again. An escape that does not parse is kept literally.
            if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
                bool ok = false;
                const int v = raw.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) {
                    label.append(char(v));
                    i += 3;
                    continue;
                }
            }
            label.append(raw[i]);
        }
        // `emplace` keeps the first label when several links lead to the same device.
        labels.emplace(target, QString::fromUtf8(label));
    }
    return labels;
}

// The added slash keeps the match on whole path components: "/dev/shm" is inside "/dev",
// "/devices" is not.
bool isInside(const QByteArray &path, const char *folder)
{
    const QByteArray f(folder);
    return path == f || path.startsWith(f + '/');
}

// Folder `inner` of a file system lies within folder `outer` of the same one.
bool rootWithin(const QByteArray &inner, const QByteArray &outer)
{
    // The root needs its own case, since the prefix test below would look for "//" and match
    // nothing.
    if (outer == "/")
        return true;
    return inner == outer || inner.startsWith(outer + '/');
}

bool isRuntimeMount(const MountTable::Mount &m)
{
    if (MountTable::isPseudoFileSystem(m.fileSystemType))
        return true;
    if (isInside(m.mountPoint, "/proc") || isInside(m.mountPoint, "/sys") || isInside(m.mountPoint, "/dev"))
        return true;
    // Memory file systems are dropped only below these folders. A tmpfs mounted at "/mnt/ram"
    // stays in the list, and so does a disk mounted below "/run".
    const bool memory = m.fileSystemType == QLatin1String("tmpfs") || m.fileSystemType == QLatin1String("ramfs");
    return memory && (isInside(m.mountPoint, "/run") || isInside(m.mountPoint, "/var/run")
                      || isInside(m.mountPoint, "/var/lock"));
}

std::optional<QString> trimmedNonEmpty(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

SystemView realSystem()
{
    SystemView view;
    view.mounts = []() -> std::optional<MountTable> {
        MountTable t = MountTable::read();
        if (t.isEmpty())
            return std::nullopt;
        return t;
    };
    view.capacity = capacityStatsPublic;
    // Held by shared pointers so that copies of the lookup share one table. It is read at the
    // first label query and then kept as long as the view's lookup lives; a new view reads it
    // afresh.
    auto labels = std::make_shared<std::map<QString, QString>>();
    auto loaded = std::make_shared<bool>(false);
    view.volumeLabel = [labels, loaded](const MountTable::Mount &m) -> std::optional<QString> {
        if (!*loaded) {
            *labels = labelsByDevice();
            *loaded = true;
        }
        // A source that is not a path, such as "tmpfs", has no device node to look up.
        if (!m.source.startsWith(QLatin1Char('/')))
            return std::nullopt;
        const QString device = QFileInfo(m.source).canonicalFilePath();
        const auto it = labels->find(device.isEmpty() ? m.source : device);
        if (it == labels->end())
            return std::nullopt;
        return it->second;
    };
    view.canonicalPath = realCanonicalPath;
    return view;
}

QString trimZeros(QString number, QChar decimalPoint)
{
    // Without a decimal point the zeros are significant: "100" must not shrink to "1". With one,
    // "1.50" becomes "1.5" and "2.00" becomes "2".
    if (!number.contains(decimalPoint))
        return number;
    while (number.endsWith(QLatin1Char('0')))
        number.chop(1);
    if (number.endsWith(decimalPoint))
        number.chop(1);
    return number;
}

} // namespace

std::optional<QString> Choice::capacitySummary() const
{
    if (!totalBytes || *totalBytes < 1)
        return std::nullopt;
    const QString total = formatCapacity(*totalBytes);
    if (!freeBytes || *freeBytes < 0)
        return total + QStringLiteral(" total");
    // Derived from the available figure, so blocks reserved for the system count as used. Clamped
    // at zero in case more is reported free than the total.
    const int64_t used = std::max<int64_t>(0, *totalBytes - *freeBytes);
    return total + QStringLiteral(" total \u00b7 ") + formatCapacity(used) + QStringLiteral(" used \u00b7 ")
           + formatCapacity(*freeBytes) + QStringLiteral(" free");
}

CapacityStats capacityStatsPublic(const QString &path)
{
    struct statvfs st;
    const QByteArray native = NativeFileName::toBytes(path);
    if (::statvfs(native.constData(), &st) != 0)
        return {};
    auto bytes = [&](uint64_t blocks) -> int64_t {
        // `statvfs` counts blocks in fragment units; the block size stands in when no fragment
        // size is given.
        const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
        // Checked by division before multiplying, so a huge count saturates at the largest value
        // and does not wrap to a negative one.
        if (unit && blocks > uint64_t(INT64_MAX) / unit)
            return INT64_MAX;
        return int64_t(blocks * unit);
    };
    return {bytes(st.f_blocks), bytes(st.f_bavail)};
}

std::vector<Choice> macOSChoices()
{
    return choicesFrom(realSystem());
}

SystemView systemView()
{
    return realSystem();
}

std::vector<Choice> choicesFrom(const SystemView &system)
{
    std::vector<Choice> choices;
    const CapacityStats rootStats = system.capacity(QStringLiteral("/"));
    // Added before the mount table is asked for, so the list has this entry even when no table can
    // be read.
    choices.push_back({QStringLiteral("scan:/"), QStringLiteral("Entire startup disk"), QStringLiteral("(/)"),
                       QStringLiteral("/"), rootStats.total, rootStats.free});

    const std::optional<MountTable> table = system.mounts();
    if (!table)
        return choices;
    const auto &mounts = table->mounts();

    // A mount point covered by a later mount shows only the later one.
    std::map<QByteArray, size_t> lastAtMountPoint;
    for (size_t i = 0; i < mounts.size(); ++i)
        lastAtMountPoint[mounts[i].mountPoint] = i;

    // What each device already shows, as the file system folders of listed mounts.
    std::vector<std::pair<uint64_t, QByteArray>> shown;
    // Only an equal or narrower folder of a device counts as shown. After a mount of folder "/",
    // one of "/anna" on the same device is left out; in the opposite order both are listed.
    auto alreadyShown = [&](const MountTable::Mount &m) {
        for (const auto &[device, root] : shown) {
            if (device == m.device && rootWithin(m.root, root))
                return true;
        }
        return false;
    };
    // Seeds the record with the startup disk, so bind mounts of its folders are skipped. If "/"
    // shows folder "/@", a mount of "/@home" on that device is still listed, as it is not below
    // "/@".
    if (auto it = lastAtMountPoint.find("/"); it != lastAtMountPoint.end())
        shown.emplace_back(mounts[it->second].device, mounts[it->second].root);

    for (size_t i = 0; i < mounts.size(); ++i) {
        const MountTable::Mount &m = mounts[i];
        if (lastAtMountPoint[m.mountPoint] != i || isRuntimeMount(m))
            continue;
        const QString path = system.canonicalPath(NativeFileName::toText(m.mountPoint));
        if (path == QLatin1String("/") || alreadyShown(m))
            continue;
        // Recorded only for mounts that are listed; a skipped one must not hide a later mount.
        shown.emplace_back(m.device, m.root);
        const CapacityStats stats = system.capacity(path);
        // This lookup may be left unset; the other three are called unconditionally and must be
        // set.
        const std::optional<QString> label = system.volumeLabel ? system.volumeLabel(m) : std::nullopt;
        choices.push_back({QStringLiteral("scan:") + path, preferredVolumeTitle(path, label, std::nullopt),
                           QLatin1Char('(') + normalizeScanPath(path) + QLatin1Char(')'), path, stats.total,
                           stats.free});
    }
    return sortedChoices(std::move(choices));
}

std::optional<QString> choiceIDMatchingSavedPath(const QString &savedPath, const std::vector<Choice> &choices)
{
    const QString normalized = normalizeScanPath(savedPath);
    if (choices.empty())
        return std::nullopt;
    // The textual comparison comes first, so an exact match returns without touching the file
    // system.
    for (const Choice &c : choices) {
        if (normalizeScanPath(c.scanPath) == normalized)
            return c.id;
    }
    // Catches links and trailing slashes: "/mnt/usb/" differs from "/mnt/usb" as normalised text
    // but resolves to the same path. This resolves paths on the real machine, whatever view the
    // choices came from.
    const QString canonical = realCanonicalPath(normalized);
    for (const Choice &c : choices) {
        if (realCanonicalPath(normalizeScanPath(c.scanPath)) == canonical)
            return c.id;
    }
    return choices.front().id;
}

QString normalizeScanPath(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("/"))
        return QStringLiteral("/");
    if (trimmed.startsWith(QLatin1Char('/')))
        return trimmed;
    return QLatin1Char('/') + trimmed;
}

QString preferredVolumeTitle(const QString &path, const std::optional<QString> &localizedName,
                             const std::optional<QString> &volumeName)
{
    // The fixed title wins over any label. Otherwise the first name that is not blank is used,
    // then the last path component.
    if (path == kDataVolumePath)
        return QStringLiteral("Macintosh HD \u2013 Data (users & apps)");
    if (auto name = trimmedNonEmpty(localizedName))
        return *name;
    if (auto name = trimmedNonEmpty(volumeName))
        return *name;
    return lastPathComponent(path);
}

std::vector<Choice> sortedChoices(std::vector<Choice> choices)
{
    auto group = [](const Choice &c) {
        if (c.scanPath == QLatin1String("/"))
            return 0;
        if (c.scanPath == kDataVolumePath)
            return 1;
        return 2;
    };
    std::stable_sort(choices.begin(), choices.end(), [&](const Choice &a, const Choice &b) {
        const int ga = group(a), gb = group(b);
        if (ga != gb)
            return ga < gb;
        // Entries within either fixed group compare as equal, so the stable sort keeps their
        // incoming order.
        if (ga < 2)
            return false;
        return NameCollation::compare(a.scanPath, b.scanPath) < 0;
    });
    return choices;
}

QString formatCapacity(int64_t bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    // Negative counts also end here and are written with their sign.
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" bytes");

    static const char *const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    const QLocale locale;
    double value = double(bytes) / 1000.0;
    int unit = 0;
    for (;;) {
        const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
        const double scale = decimals == 0 ? 1.0 : decimals == 1 ? 10.0 : 100.0;
        const double rounded = std::round(value * scale) / scale;
        // The unit is chosen on the rounded value, so "1000 KB" is never written. 999500 bytes is
        // 999.5 KB, which rounds to 1000; the unrounded value moves on as 0.9995 MB, rounds to 1.0
        // and is written "1 MB". The last unit has no successor and ends the loop.
        if (rounded >= 1000.0 && unit + 1 < int(std::size(kUnits))) {
            value /= 1000.0;
            ++unit;
            continue;
        }
        QString number = locale.toString(rounded, 'f', decimals);
        number.remove(locale.groupSeparator());
        return trimZeros(number, locale.decimalPoint().front()) + QLatin1Char(' ')
               + QLatin1String(kUnits[unit]);
    }
}

} // namespace mt::LocalVolumePickerOptions
