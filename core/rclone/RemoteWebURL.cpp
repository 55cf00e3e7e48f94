/*
 * Builds a web link by choosing a path or query layout for the service, escaping the parts taken
 * from the node, and passing the result through link(). That function adds the host from the table
 * and hands the text to strictURL, so a link comes out only when the whole text passes the check.
 * Builders may therefore insert IDs, or text that could not be encoded, as they stand: a bad
 * character costs the link and does not produce a wrong one. The functions share no changing
 * state.
 */
#include "rclone/RemoteWebURL.h"

#include <QStringList>

namespace mt::RemoteWebURL {

namespace {

// The public web address of each service: its web app, storage console,
// portal or site. The one place to change when a provider moves.
struct HostRow {
    const char *type;
    const char *host;
};
// The types are lower-case because hostFor compares exactly. A new service needs a row here and a
// branch in url(), since the table alone creates no link.
constexpr HostRow kHosts[] = {
    {"dropbox", "www.dropbox.com"},
    {"drive", "drive.google.com"},
    {"onedrive", "onedrive.live.com"},
    {"s3", "console.aws.amazon.com"},
    {"gcs", "console.cloud.google.com"},
    {"azureblob", "portal.azure.com"},
    {"box", "app.box.com"},
    {"mega", "mega.nz"},
    {"iclouddrive", "www.icloud.com"},
    {"protondrive", "drive.proton.me"},
    {"yandex", "disk.yandex.com"},
    {"jottacloud", "www.jottacloud.com"},
    {"sugarsync", "www.sugarsync.com"},
    {"hidrive", "hidrive.ionos.com"},
    {"opendrive", "www.opendrive.com"},
    {"koofr", "app.koofr.net"},
    {"putio", "app.put.io"},
};

// Only ASCII letters and digits pass, so an accented letter is escaped by the encoders and
// rejected by strictURL.
bool isUnreserved(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
           || c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelim(char16_t c)
{
    switch (c) {
    case u'!':
    case u'$':
    case u'&':
    case u'\'':
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u',':
    case u';':
    case u'=':
        return true;
    default:
        return false;
    }
}

bool isHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A high surrogate must be followed directly by a low one, and a low one may not stand alone.
// Encoding checks this first because a lone surrogate has no valid UTF-8 form.
bool validUtf16(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            // Steps over the low half of the pair, which would otherwise be taken for a lone one.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// Works on UTF-8 bytes, so one character can give several escapes: "é" becomes "%C3%A9". None of
// the callers' rules allows "%", so "100%" becomes "100%25", and text that is already encoded
// would be encoded twice.
template <typename Allowed>
std::optional<QString> percentEncoded(const QString &text, Allowed allowed)
{
    if (!validUtf16(text))
        return std::nullopt;
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size());
    const QByteArray utf8 = text.toUtf8();
    for (const char byte : utf8) {
        // Plain char may be signed; without the cast a byte such as 0xC3 could be negative and
        // give a wrong index into kHex.
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80 && allowed(char16_t(b))) {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[b >> 4]);
            out += QLatin1Char(kHex[b & 0xF]);
        }
    }
    return out;
}

// Drops slashes at both ends only: "//a//b/" becomes "a//b", and "/" becomes empty, which the
// builders take as the root of the remote.
QString trimmedPath(const FileNode &node)
{
    const QString path = node.path();
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && path[start] == u'/')
        ++start;
    while (end > start && path[end - 1] == u'/')
        --end;
    return path.mid(start, end - start);
}

// Falls back to the raw text only for a lone surrogate. strictURL rejects that character, so the
// fallback ends in no link.
QString pathOrRaw(const QString &text)
{
    return pathEncoded(text).value_or(text);
}

QString queryOrRaw(const QString &text)
{
    return queryEncoded(text).value_or(text);
}

// A bucket key as a query value: "/" and "?" stay readable (a query may hold
// them), while "&", "=", "#" and "+" are escaped - unescaped they would end
// the item, start a fragment or read as a blank.
QString queryItemOrRaw(const QString &text)
{
    const std::optional<QString> encoded = percentEncoded(text, [](char16_t c) {
        // These three are sub-delims and would pass the test below, so they must be refused first.
        if (c == u'&' || c == u'+' || c == u'=')
            return false;
        return isUnreserved(c) || isSubDelim(c) || c == u':' || c == u'@' || c == u'/' || c == u'?';
    });
    return encoded.value_or(text);
}

// Every builder ends here. A type missing from the table gives an empty host, which strictURL
// refuses. The rest must be empty or begin with "/", or it would run into the host name.
std::optional<QUrl> link(const char *type, const QString &rest)
{
    return strictURL(QStringLiteral("https://") + hostFor(QLatin1String(type)) + rest);
}

// An empty ID counts as none, so that callers use their fallback or give no link.
std::optional<QString> presentID(const FileNode &node)
{
    std::optional<QString> id = node.providerID();
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

// Bucket and key: the trimmed path split at its first "/".
struct BucketKey {
    QString bucket;
    std::optional<QString> key;
};

// "photos/2024/a.jpg" gives the bucket "photos" and the key "2024/a.jpg"; "photos" alone gives no
// key. The input must already be trimmed: then neither the bucket nor a present key is empty,
// provided the path is not.
BucketKey splitBucket(const QString &trimmed)
{
    const qsizetype slash = trimmed.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {trimmed, std::nullopt};
    return {trimmed.left(slash), trimmed.mid(slash + 1)};
}

// A folder's prefix needs the slash: "2024" would also match keys under "2024-old/", while "2024/"
// does not.
QString withTrailingSlash(const QString &key)
{
    return key.endsWith(QLatin1Char('/')) ? key : key + QLatin1Char('/');
}

std::optional<QUrl> s3(const FileNode &node)
{
    const QString trimmed = trimmedPath(node);
    if (trimmed.isEmpty())
        return link("s3", QStringLiteral("/s3/buckets"));
    const BucketKey bk = splitBucket(trimmed);
    // Assembled from parts: the bucket and the query values are escaped here.
    QString rest = (node.isDirectory() ? QStringLiteral("/s3/buckets/") : QStringLiteral("/s3/object/"))
                   + pathOrRaw(bk.bucket);
    // The folder "photos/2024" gives "/s3/buckets/photos?prefix=2024/&tab=objects", and the file
    // "photos/2024/a.jpg" gives "/s3/object/photos?prefix=2024/a.jpg".
    if (bk.key) {
        if (node.isDirectory())
            rest += QStringLiteral("?prefix=") + queryItemOrRaw(withTrailingSlash(*bk.key))
                    + QStringLiteral("&tab=objects");
        else
            rest += QStringLiteral("?prefix=") + queryItemOrRaw(*bk.key);
    }
    return link("s3", rest);
}

std::optional<QUrl> gcs(const FileNode &node)
{
    const QString trimmed = trimmedPath(node);
    if (trimmed.isEmpty())
        return link("gcs", QStringLiteral("/storage/browser"));
    const BucketKey bk = splitBucket(trimmed);
    // Without a key the folder flag does not matter. The bucket goes in unescaped, here and below,
    // and is left to strictURL.
    if (!bk.key)
        return link("gcs", QStringLiteral("/storage/browser/") + bk.bucket);
    if (node.isDirectory())
        return link("gcs", QStringLiteral("/storage/browser/") + bk.bucket + QStringLiteral("?prefix=")
                               + queryItemOrRaw(withTrailingSlash(*bk.key)));
    // A file's key stands in the path, not in a query, so pathOrRaw also escapes "?", which would
    // otherwise end the path.
    return link("gcs", QStringLiteral("/storage/browser/_details/") + bk.bucket + QLatin1Char('/')
                           + pathOrRaw(*bk.key));
}

std::optional<QUrl> idOrFallback(const char *type, const FileNode &node, const QString &fallback)
{
    // The ID is not escaped. One that strictURL refuses gives no link at all, not the fallback,
    // which serves only nodes without an ID.
    if (const std::optional<QString> id = presentID(node))
        return link(type, (node.isDirectory() ? QStringLiteral("/folder/") : QStringLiteral("/file/")) + *id);
    return link(type, fallback);
}

std::optional<QUrl> yandex(const FileNode &node)
{
    const QString trimmed = trimmedPath(node);
    if (trimmed.isEmpty())
        return link("yandex", QString());
    QStringList parts;
    // Splitting drops empty components, so "a//b" becomes "a/b"; filesPath below keeps such inner
    // slashes.
    for (const QString &component : trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts << pathOrRaw(component);
    return link("yandex", QStringLiteral("/client/disk/") + parts.join(QLatin1Char('/')));
}

std::optional<QUrl> filesPath(const char *type, const FileNode &node, const QString &whenEmpty)
{
    const QString trimmed = trimmedPath(node);
    if (trimmed.isEmpty())
        return link(type, whenEmpty);
    return link(type, QStringLiteral("/files/") + pathOrRaw(trimmed));
}

} // namespace

QString hostFor(const QString &rcloneType)
{
    for (const HostRow &row : kHosts)
        if (rcloneType == QLatin1String(row.type))
            return QLatin1String(row.host);
    return {};
}

std::optional<QString> pathEncoded(const QString &text)
{
    return percentEncoded(text, [](char16_t c) {
        return isUnreserved(c) || isSubDelim(c) || c == u':' || c == u'@' || c == u'/';
    });
}

std::optional<QString> queryEncoded(const QString &text)
{
    // A value "a=b/c" becomes "a%3Db%2Fc", so it stays one query value.
    return percentEncoded(text, [](char16_t c) {
        if (c == u'&' || c == u'+' || c == u'=')
            return false;
        return isUnreserved(c) || isSubDelim(c) || c == u':' || c == u'@';
    });
}

// Checks the text by hand before QUrl sees it. The host part takes no "@", "%" or brackets, so
// user information, escaped hosts and bracketed IPv6 addresses are refused.
std::optional<QUrl> strictURL(const QString &text)
{
    static const QString kScheme = QStringLiteral("https://");
    if (!text.startsWith(kScheme))
        return std::nullopt;
    qsizetype i = kScheme.size();
    const qsizetype hostStart = i;
    while (i < text.size() && text[i] != u'/' && text[i] != u'?' && text[i] != u'#') {
        const char16_t c = text[i].unicode();
        if (!isUnreserved(c) && !isSubDelim(c) && c != u':')
            return std::nullopt;
        ++i;
    }
    if (i == hostStart)
        return std::nullopt;
    // path, then "?" query, then "#" fragment: pchar plus "/" (and "?" after
    // the path), %XX escapes, one "#" at most.
    bool inFragment = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'%') {
            // Both digits must lie inside the text: for "%4" at the very end, i + 2 equals the
            // size and the text is refused.
            if (i + 2 >= text.size() || !isHex(text[i + 1].unicode()) || !isHex(text[i + 2].unicode()))
                return std::nullopt;
            i += 2;
            continue;
        }
        if (c == u'#') {
            if (inFragment)
                return std::nullopt;
            inFragment = true;
            continue;
        }
        if (isUnreserved(c) || isSubDelim(c) || c == u':' || c == u'@' || c == u'/' || c == u'?')
            continue;
        return std::nullopt;
    }
    // The scan has let only ASCII through, so toLatin1 loses nothing. Strict mode keeps QUrl from
    // repairing the text.
    QUrl url = QUrl::fromEncoded(text.toLatin1(), QUrl::StrictMode);
    // Catches what the scan lets pass, such as a port that is not a number.
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> dropbox(const FileNode &node)
{
    const std::optional<QString> encoded = pathEncoded(trimmedPath(node));
    // The raw path stands in only when encoding failed, and strictURL then refuses it.
    return link("dropbox", QStringLiteral("/home/") + (encoded ? *encoded : node.path()));
}

std::optional<QUrl> googleDrive(const FileNode &node)
{
    const std::optional<QString> id = node.providerID();
    if (!id)
        return std::nullopt;
    if (node.isDirectory())
        return link("drive", QStringLiteral("/drive/folders/") + *id);
    return link("drive", QStringLiteral("/file/d/") + *id + QStringLiteral("/view"));
}

std::optional<QUrl> url(const QString &rcloneType, const FileNode &node)
{
    const QString type = rcloneType.toLower();
    if (type == QLatin1String("onedrive")) {
        const std::optional<QString> id = presentID(node);
        if (!id)
            return std::nullopt;
        return link("onedrive", QStringLiteral("/?id=") + queryOrRaw(*id));
    }
    if (type == QLatin1String("s3"))
        return s3(node);
    if (type == QLatin1String("gcs"))
        return gcs(node);
    // The node plays no part in this address. Its "%2F" is already an escape and must not go
    // through an encoder, which would turn it into "%252F".
    if (type == QLatin1String("azureblob"))
        return link("azureblob",
                    QStringLiteral("/#view/HubsExtension/BrowseResource/resourceType/Microsoft.Storage%2FStorageAccount"));
    if (type == QLatin1String("box"))
        return idOrFallback("box", node, QStringLiteral("/login"));
    if (type == QLatin1String("mega"))
        return idOrFallback("mega", node, QStringLiteral("/fm"));
    if (type == QLatin1String("iclouddrive"))
        return link("iclouddrive", QStringLiteral("/iclouddrive"));
    // The empty rest leaves the bare host, which strictURL accepts.
    if (type == QLatin1String("protondrive"))
        return link("protondrive", QString());
    if (type == QLatin1String("yandex"))
        return yandex(node);
    if (type == QLatin1String("jottacloud"))
        return filesPath("jottacloud", node, QStringLiteral("/"));
    if (type == QLatin1String("sugarsync"))
        return link("sugarsync", QStringLiteral("/"));
    if (type == QLatin1String("hidrive"))
        return link("hidrive", QStringLiteral("/"));
    if (type == QLatin1String("opendrive"))
        return filesPath("opendrive", node, QStringLiteral("/files"));
    if (type == QLatin1String("koofr"))
        return filesPath("koofr", node, QStringLiteral("/"));
    if (type == QLatin1String("putio"))
        return filesPath("putio", node, QStringLiteral("/files"));
    // Dropbox and drive also arrive here: their links come from dropbox() and googleDrive(), not
    // from this function.
    return std::nullopt;
}

} // namespace mt::RemoteWebURL
