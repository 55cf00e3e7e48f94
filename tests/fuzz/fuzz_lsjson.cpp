// libFuzzer target for the lsjson listing decoder: arbitrary bytes either decode
// to entries or fail with the listing error text, never crash or hang; every
// decoded entry's time text goes through the time reader and its name through
// the name rule.
#include "errors/MarblethorneError.h"
#include "rclone/RcloneListingParser.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace mt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        std::vector<RcloneEntry> entries =
            RcloneListingParser::parse(bytes, QStringLiteral("fuzz:dir"), QStringLiteral("fuzz"));
        if (size == 0 && !entries.empty())
            std::abort();
        for (const RcloneEntry &e : entries) {
            (void)e.modifiedDate();
            if (e.nodeSize() < 0)
                std::abort();
        }
        const size_t before = entries.size();
        const qsizetype dropped = RcloneListingParser::dropUnusableEntries(entries, QStringLiteral("fuzz:dir"));
        if (size_t(dropped) + entries.size() != before)
            std::abort();
        for (const RcloneEntry &e : entries)
            if (!e.hasUsableName())
                std::abort();
    } catch (const MarblethorneError &e) {
        if (e.kind() != MarblethorneError::Kind::ScanFailed
            || !e.detail().startsWith(QStringLiteral("Could not parse folder listing for fuzz:dir. ")))
            std::abort();
        // The excerpts are on one line, whatever the input held.
        if (e.detail().contains(QLatin1Char('\n')) || e.detail().contains(QLatin1Char('\r')))
            std::abort();
    }
    // The time reader on the raw bytes as text as well.
    (void)RcloneEntry::parseModTime(QString::fromUtf8(bytes.left(64)));
    return 0;
}
