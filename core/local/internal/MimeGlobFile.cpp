#include "local/internal/MimeGlobFile.h"

#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace mt::MimeGlobFile {

namespace {

bool isAllDigits(QByteArrayView s)
{
    if (s.isEmpty())
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A field that reads as a flags list ("cs", "cs,foo", or empty): lower-case
// ASCII words separated by commas.
bool looksLikeFlags(QByteArrayView s)
{
    for (char c : s) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ',' || c == '-' || c == '_'))
            return false;
    }
    return true;
}

void addLine(QByteArrayView line, QSet<QString> &patterns)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty() || line.front() == '#')
        return;
    const qsizetype c1 = line.indexOf(':');
    if (c1 < 0 || !isAllDigits(line.first(c1)))
        return;
    const qsizetype c2 = line.indexOf(':', c1 + 1);
    if (c2 < 0)
        return;
    const QByteArrayView type = line.sliced(c1 + 1, c2 - c1 - 1);
    if (type.isEmpty() || !type.contains('/'))
        return;
    const QByteArrayView rest = line.sliced(c2 + 1);

    // Today's files have at most one field after the pattern (the flags), and
    // later versions may add more; a pattern could in theory hold ':' itself.
    // The pattern is therefore its first field, and - when some later field
    // cannot be a flags list - also everything up to the last such field.
    const auto add = [&patterns](QByteArrayView glob) {
        if (glob.isEmpty() || glob == "__NOGLOBS__") // "__NOGLOBS__" removes patterns, names none
            return;
        patterns.insert(QString::fromUtf8(glob));
    };
    qsizetype fieldStart = 0;
    qsizetype lastNonFlagsEnd = -1;
    bool first = true;
    while (fieldStart <= rest.size()) {
        qsizetype end = rest.indexOf(':', fieldStart);
        if (end < 0)
            end = rest.size();
        const QByteArrayView field = rest.sliced(fieldStart, end - fieldStart);
        if (first)
            add(field);
        else if (!looksLikeFlags(field))
            lastNonFlagsEnd = end;
        first = false;
        fieldStart = end + 1;
    }
    if (lastNonFlagsEnd >= 0)
        add(rest.first(lastNonFlagsEnd));
}

} // namespace

void addPatterns(QByteArrayView globs2Text, QSet<QString> &patterns)
{
    qsizetype start = 0;
    while (start < globs2Text.size()) {
        qsizetype end = globs2Text.indexOf('\n', start);
        if (end < 0)
            end = globs2Text.size();
        addLine(globs2Text.sliced(start, end - start), patterns);
        start = end + 1;
    }
}

QStringList databaseDirectories()
{
    return QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                     QStandardPaths::LocateDirectory);
}

std::optional<QSet<QString>> patternsOfDirectories(const QStringList &mimeDirectories)
{
    // Without a compiled cache the database reads a directory's XML sources,
    // which may be newer than its globs2 (or have none).
    const bool cachesUsed = qEnvironmentVariableIsEmpty("QT_NO_MIME_CACHE");
    bool freedesktopFound = false;
    bool anyRead = false;
    QSet<QString> patterns;
    for (const QString &dir : mimeDirectories) {
        if (QFileInfo::exists(dir + QLatin1String("/packages/freedesktop.org.xml")))
            freedesktopFound = true;
        const bool hasSources =
            !QDir(dir + QLatin1String("/packages"))
                 .entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot)
                 .isEmpty();
        const bool hasCache = QFileInfo::exists(dir + QLatin1String("/mime.cache"));
        if (!hasCache && !hasSources)
            continue; // the database finds no types here either
        if (!hasCache || !cachesUsed) {
            qCDebug(lcScan) << "The MIME database reads the XML sources in" << dir
                            << "; asking it for every type's patterns";
            return std::nullopt;
        }
        QFile file(dir + QLatin1String("/globs2"));
        QByteArray text;
        if (file.open(QIODevice::ReadOnly))
            text = file.readAll();
        if (!file.isOpen() || file.error() != QFileDevice::NoError) {
            // A cache without its globs2 beside it is odd but harmless; a globs2
            // that is there and cannot be read is worth a word.
            if (file.exists())
                qCWarning(lcScan) << "Could not read the MIME patterns file" << file.fileName()
                                  << file.errorString() << "; asking the database for every type's patterns";
            else
                qCDebug(lcScan) << "No MIME patterns file beside" << dir + QLatin1String("/mime.cache")
                                << "; asking the database for every type's patterns";
            return std::nullopt;
        }
        addPatterns(text, patterns);
        anyRead = true;
    }
    if (!freedesktopFound || !anyRead) {
        qCDebug(lcScan) << "No shared-mime-info database in" << mimeDirectories
                        << "; asking the MIME database for every type's patterns";
        return std::nullopt;
    }
    return patterns;
}

} // namespace mt::MimeGlobFile
