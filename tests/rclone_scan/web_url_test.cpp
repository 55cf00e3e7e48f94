// Provider web links: every builder with its encodings, and the links that are none.
#include "rclone/DropboxAdapter.h"
#include "rclone/GenericRcloneAdapter.h"
#include "rclone/GoogleDriveAdapter.h"
#include "rclone/RemoteWebURL.h"
#include "tree/FileNode.h"

#include <gtest/gtest.h>

using namespace mt;

namespace {

// The name is whatever follows the last slash, so "mybucket" is its own name while "/" and
// "//Docs//2024/" give an empty one. The ID has two blank forms: nullopt means the node carries
// none, QString() means it carries an empty one, and the builders under test do not all treat
// these alike.
FileNodePtr node(const QString &path, bool dir, std::optional<QString> id = std::nullopt)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    return FileNode::create(name, path, dir, 0, {}, std::move(id), {}, {});
}

// Compares links in their percent-encoded form, which is plain ASCII and so passes through Latin-1
// unchanged. A decoded comparison would hide the difference between "%20" and a blank, which is
// what these tests are about.
QString text(const std::optional<QUrl> &url)
{
    return url ? QString::fromLatin1(url->toEncoded()) : QStringLiteral("<none>");
}

QString host(const char *type)
{
    return QStringLiteral("https://") + RemoteWebURL::hostFor(QLatin1String(type));
}

} // namespace

TEST(WebURL, EveryServiceHasAHostInTheTable)
{
    for (const char *type : {"dropbox", "drive", "onedrive", "s3", "gcs", "azureblob", "box", "mega", "iclouddrive",
                             "protondrive", "yandex", "jottacloud", "sugarsync", "hidrive", "opendrive", "koofr",
                             "putio"})
        EXPECT_FALSE(RemoteWebURL::hostFor(QLatin1String(type)).isEmpty()) << type;
    // An empty string is how the table says that a type has no web page; the sftp row of
    // RemoteTypes expects no link for the same type.
    EXPECT_TRUE(RemoteWebURL::hostFor(QStringLiteral("sftp")).isEmpty());
}

TEST(WebURL, Dropbox)
{
    DropboxAdapter dropbox(QStringLiteral("db"), QStringLiteral("Dropbox"));
    EXPECT_EQ(text(dropbox.webURL(*node("/Team Files/Q1 report.pdf", false))),
              host("dropbox") + "/home/Team%20Files/Q1%20report.pdf");
    // The root keeps the slash after "home", with nothing behind it.
    EXPECT_EQ(text(dropbox.webURL(*node("/", true))), host("dropbox") + "/home/");
    // The accented letter is two UTF-8 bytes, each escaped by itself. "&" is legal in a path and
    // stays, but a raw "#" would start the fragment and cut the name off.
    EXPECT_EQ(text(dropbox.webURL(*node(QString::fromUtf8("/caf\xc3\xa9 & co #1"), false))),
              host("dropbox") + "/home/caf%C3%A9%20&%20co%20%231");
}

TEST(WebURL, GoogleDrive)
{
    GoogleDriveAdapter drive(QStringLiteral("gd"), QStringLiteral("Drive"));
    // Only the ID and the folder flag shape a Drive link; the path does not appear in it.
    EXPECT_EQ(text(drive.webURL(*node("/Photos", true, QStringLiteral("abc")))), host("drive") + "/drive/folders/abc");
    EXPECT_EQ(text(drive.webURL(*node("/a.jpg", false, QStringLiteral("abc")))), host("drive") + "/file/d/abc/view");
    // Here the presence of the ID decides, not its content: nullopt gives no link, while an empty
    // ID still gives one with nothing between the slashes. OneDrive differs, see its rows in
    // RemoteTypes.
    EXPECT_EQ(text(drive.webURL(*node("/a.jpg", false))), "<none>");
    EXPECT_EQ(text(drive.webURL(*node("/a.jpg", false, QString()))), host("drive") + "/file/d//view");
    // The ID goes in as it is: one with a blank makes no valid link.
    EXPECT_EQ(text(drive.webURL(*node("/a.jpg", false, QStringLiteral("a b")))), "<none>");
}

TEST(WebURL, RemoteTypes)
{
    // One row per link. In the id column {} is the same as nullopt, whereas QString() is an ID
    // that is present but empty.
    struct Case {
        const char *type;
        QString path;
        bool dir;
        std::optional<QString> id;
        QString expected; // after the host; "<none>" for no link
    };
    // For s3 and gcs the first path segment is the bucket and the rest the prefix.
    // "mybucket/photos/2024" as a folder gives bucket "mybucket" and prefix "photos/2024/": a
    // folder prefix ends in exactly one slash, so "photos/" gets no second one. Box and Mega fall
    // back to a general page without a usable ID, but OneDrive gives none.
    const Case cases[] = {
        {"onedrive", "/a", false, QStringLiteral("A1!x&y=z+w/v?"), "/?id=A1!x%26y%3Dz%2Bw%2Fv%3F"},
        {"onedrive", "/a", false, std::nullopt, "<none>"},
        {"onedrive", "/a", false, QString(), "<none>"},
        {"s3", "/", true, {}, "/s3/buckets"},
        {"s3", "mybucket", true, {}, "/s3/buckets/mybucket"},
        {"s3", "mybucket/photos/2024", true, {}, "/s3/buckets/mybucket?prefix=photos/2024/&tab=objects"},
        {"s3", "mybucket/photos/", true, {}, "/s3/buckets/mybucket?prefix=photos/&tab=objects"},
        {"s3", "mybucket/a.txt", false, {}, "/s3/object/mybucket?prefix=a.txt"},
        {"s3", "mybucket/a b&c=d+e#f.txt", false, {}, "/s3/object/mybucket?prefix=a%20b%26c%3Dd%2Be%23f.txt"},
        {"gcs", "/", true, {}, "/storage/browser"},
        {"gcs", "mybucket", true, {}, "/storage/browser/mybucket"},
        {"gcs", "mybucket", false, {}, "/storage/browser/mybucket"},
        {"gcs", "mybucket/dir", true, {}, "/storage/browser/mybucket?prefix=dir/"},
        {"gcs", "mybucket/dir/a b.txt", false, {}, "/storage/browser/_details/mybucket/dir/a%20b.txt"},
        {"azureblob", "c/x", false, {},
         "/#view/HubsExtension/BrowseResource/resourceType/Microsoft.Storage%2FStorageAccount"},
        {"box", "/d", true, QStringLiteral("123"), "/folder/123"},
        {"box", "/f", false, QStringLiteral("456"), "/file/456"},
        {"box", "/f", false, std::nullopt, "/login"},
        {"mega", "/d", true, QStringLiteral("h1"), "/folder/h1"},
        {"mega", "/f", false, QString(), "/fm"},
        {"iclouddrive", "/x", false, {}, "/iclouddrive"},
        {"protondrive", "/x", false, {}, ""},
        {"yandex", "/", true, {}, ""},
        {"yandex", "//Docs//2024/", true, {}, "/client/disk/Docs/2024"},
        {"yandex", "/A b/c%d", false, {}, "/client/disk/A%20b/c%25d"},
        {"jottacloud", "/", true, {}, "/"},
        {"jottacloud", "/a b/c", false, {}, "/files/a%20b/c"},
        {"sugarsync", "/x", false, {}, "/"},
        {"hidrive", "/x", false, {}, "/"},
        {"opendrive", "/", true, {}, "/files"},
        {"opendrive", "/a", true, {}, "/files/a"},
        {"koofr", "/", true, {}, "/"},
        {"koofr", "/a", true, {}, "/files/a"},
        {"putio", "/", true, {}, "/files"},
        {"putio", "/a", true, {}, "/files/a"},
        {"sftp", "/a", false, {}, "<none>"},
        {"ftp", "/a", false, {}, "<none>"},
        {"seafile", "/a", false, {}, "<none>"},
        {"storj", "/a", false, {}, "<none>"},
        {"nosuchtype", "/a", false, {}, "<none>"},
    };
    for (const Case &c : cases) {
        const QString got = text(RemoteWebURL::url(QLatin1String(c.type), *node(c.path, c.dir, c.id)));
        // An expected "" stands for the bare host, which is not the same link as "/". The marker
        // is kept apart because a host in front of it could never match.
        const QString want = c.expected == QLatin1String("<none>") ? c.expected : host(c.type) + c.expected;
        EXPECT_EQ(got, want) << c.type << " " << c.path.toStdString();
    }
}

TEST(WebURL, TypeIsComparedLowerCased)
{
    GenericRcloneAdapter lower(QStringLiteral("a"), QStringLiteral("onedrive"), QStringLiteral("A"));
    GenericRcloneAdapter mixed(QStringLiteral("b"), QStringLiteral("OneDrive"), QStringLiteral("B"));
    const FileNodePtr n = node("/x", false, QStringLiteral("ID1"));
    // Without this check two missing links would compare equal and the next line would pass for
    // nothing.
    ASSERT_TRUE(lower.webURL(*n).has_value());
    EXPECT_EQ(lower.webURL(*n), mixed.webURL(*n));
    GenericRcloneAdapter nas(QStringLiteral("nas"), QStringLiteral("sftp"), QStringLiteral("NAS"));
    // The same node, ID included, gave a link above, so it is the type alone that leads to none
    // here.
    EXPECT_EQ(nas.webURL(*n), std::nullopt);
}

TEST(WebURL, BucketsAndIdsThatBreakTheLinkGiveNone)
{
    // The blank is in the bucket. One in the object part is escaped instead, as the
    // "mybucket/dir/a b.txt" row of RemoteTypes shows.
    EXPECT_EQ(text(RemoteWebURL::url(QStringLiteral("gcs"), *node("my bucket/x", false))), "<none>");
    EXPECT_EQ(text(RemoteWebURL::url(QStringLiteral("box"), *node("/x", false, QStringLiteral("1#2#3")))), "<none>");
    EXPECT_EQ(text(RemoteWebURL::url(QStringLiteral("mega"), *node("/x", false, QStringLiteral("[x]")))), "<none>");
}

TEST(WebURL, Encodings)
{
    // The slash stays as the separator, while "?", "#" and "%" are escaped because raw they would
    // start a query, a fragment or an escape.
    EXPECT_EQ(RemoteWebURL::pathEncoded(QStringLiteral("a/b c?#%")), QStringLiteral("a/b%20c%3F%23%25"));
    EXPECT_EQ(RemoteWebURL::pathEncoded(QStringLiteral("!$&'()*+,;=:@-._~")), QStringLiteral("!$&'()*+,;=:@-._~"));
    // Unlike pathEncoded() this escapes the slash and also "&", "+" and "=", which have a meaning
    // of their own inside a query.
    EXPECT_EQ(RemoteWebURL::queryEncoded(QStringLiteral("a/b&c+d=e?f#g h")),
              QStringLiteral("a%2Fb%26c%2Bd%3De%3Ff%23g%20h"));
    // Half of a surrogate pair has no UTF-8 form, so there are no bytes to escape and the result
    // is nullopt, not a replacement character.
    EXPECT_EQ(RemoteWebURL::pathEncoded(QString(QChar(0xD800))), std::nullopt);
}
