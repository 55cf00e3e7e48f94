/*
 * Turns the kernel's mount list into records that can be looked up by device number. Reading hands
 * the whole text to the parser, which cuts it into lines, splits each line at its blanks and only
 * then decodes the escapes, because a decoded blank would split a path in two. A line that fails a
 * check is dropped before its record is stored, so one odd line costs only itself. The text is
 * handled as views, while the stored records own their strings.
 */
#include "local/MountTable.h"

#include <QFile>

#include <sys/sysmacros.h>

namespace mt {

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes in paths as \ooo.
QByteArray unescape(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // Needs three octal digits after the backslash; anything else is copied as it stands. The
        // first digit stops at 3 so that the value fits a byte: \040 gives 0 * 64 + 4 * 8 + 0 =
        // 32, a blank.
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], d = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                out.append(char((a - '0') * 64 + (b - '0') * 8 + (d - '0')));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// The fields point into the caller's buffer, which must outlive them. Runs of blanks yield no
// empty fields.
std::vector<QByteArrayView> splitFields(QByteArrayView line)
{
    std::vector<QByteArrayView> fields;
    qsizetype start = -1;
    // Runs one step past the end so that the last field is closed too.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool blank = i == line.size() || line[i] == ' ';
        if (blank) {
            if (start >= 0)
                fields.push_back(line.sliced(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return fields;
}

bool parseInt(QByteArrayView text, int &out)
{
    bool ok = false;
    out = text.toByteArray().toInt(&ok);
    return ok;
}

} // namespace

MountTable MountTable::read()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

MountTable MountTable::parse(QByteArrayView text)
{
    MountTable table;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(pos, end - pos);
        pos = end + 1;

        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        const std::vector<QByteArrayView> f = splitFields(line);
        if (f.size() < 7)
            continue;
        Mount m;
        if (!parseInt(f[0], m.id) || !parseInt(f[1], m.parentId))
            continue;
        const qsizetype colon = f[2].indexOf(':');
        int major = 0, minor = 0;
        if (colon < 0 || !parseInt(f[2].first(colon), major) || !parseInt(f[2].sliced(colon + 1), minor))
            continue;
        // Packed with makedev so that it compares equal to the st_dev of a stat call.
        m.device = uint64_t(makedev(unsigned(major), unsigned(minor)));
        m.root = unescape(f[3]);
        m.mountPoint = unescape(f[4]);
        // The optional fields vary in number, so the "-" is searched for: with one of them it is
        // at index 7, with none at 6.
        size_t sep = 6;
        while (sep < f.size() && f[sep] != "-")
            ++sep;
        // Without a "-", or with nothing after it, there is no type to store.
        if (sep + 1 >= f.size())
            continue;
        m.fileSystemType = QString::fromUtf8(unescape(f[sep + 1]));
        if (sep + 2 < f.size())
            m.source = QString::fromUtf8(unescape(f[sep + 2]));
        table.m_mounts.push_back(std::move(m));
    }
    return table;
}

std::optional<QString> MountTable::fileSystemTypeOfDevice(uint64_t device) const
{
    // Several mounts can share a device number, as bind mounts do; the first one listed answers.
    for (const Mount &m : m_mounts) {
        if (m.device == device)
            return m.fileSystemType;
    }
    return std::nullopt;
}

bool MountTable::isPseudoFileSystem(QStringView type)
{
    static const char *const kPseudo[] = {
        "proc",   "sysfs",      "devtmpfs", "devpts", "cgroup",    "cgroup2",     "tracefs",
        "debugfs", "securityfs", "pstore",  "bpf",    "configfs",  "fusectl",     "mqueue",
        "hugetlbfs", "binfmt_misc", "autofs", "efivarfs", "nsfs",
    };
    // Whole names are compared, case included, so a longer name that merely starts with an entry
    // does not match.
    for (const char *p : kPseudo) {
        if (type == QLatin1String(p))
            return true;
    }
    return false;
}

} // namespace mt
