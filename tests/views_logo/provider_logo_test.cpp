/*
 * Checks how a provider type becomes a picture. ProviderBundledIcons turns the type into candidate
 * paths, then finds and decodes a PNG; CloudProviderLogo paints it on a grey rounded tile, or
 * paints a symbol without a tile when there is no image. The lookup and tile tests build their own
 * icon folders in a temporary directory and read single pixels, while the catalogue test uses the
 * built-in artwork. The last test writes a sheet of logos to look at.
 */
#include "ProviderLogo/CloudProviderLogo.h"
#include "ProviderLogo/ProviderBundledIcons.h"

#include "support/QtPrinters.h"

#include "rclone/CloudServiceCatalog.h"
#include "rclone/RcloneAdapter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mt;

namespace {

// A PNG of one colour, so a test can tell which file was found.
void writePng(const QString &path, QColor color, QSize size = QSize(8, 8))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    // ASSERT returns only from this helper, so the calling test goes on after a failed save and
    // may report follow-up failures.
    ASSERT_TRUE(image.save(path, "png")) << path.toStdString();
}

QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    p.setColor(QPalette::WindowText, Qt::black);
    return p;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2A, 0x2A, 0x2A));
    p.setColor(QPalette::WindowText, Qt::white);
    return p;
}

QImage drawLogo(ProviderBundledIcons &icons, const QString &type, qreal edge, const QPalette &palette)
{
    QImage canvas(qRound(edge), qRound(edge), QImage::Format_ARGB32);
    // Starting from full transparency lets a test read alpha 0 as nothing painted here.
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    CloudProviderLogo::paint(p, QRectF(0, 0, edge, edge), edge, type, palette, icons);
    p.end();
    return canvas;
}

// Two resource folders below one temporary directory, which is deleted with this object; keep it
// alive for as long as the icons look files up.
struct Roots {
    QTemporaryDir dir;
    QString views() const { return dir.path() + "/views"; }
    QString app() const { return dir.path() + "/app"; }
    ProviderBundledIcons::Roots roots() const { return {views(), app()}; }
};

} // namespace

// Files are added from the lowest rank to the highest, so each new one must take over. A pngPath()
// that remembered its first answer would fail here.
TEST(ProviderBundledIcons, LooksInTheViewsResourcesFirstAndAtTheTopLevelFirst)
{
    // Each row adds one file; the file that wins must be the one of that row
    // or of an earlier, higher-ranked place that already exists.
    Roots r;
    writePng(r.app() + "/ProviderIcons/drive.png", Qt::red);
    ProviderBundledIcons icons(r.roots());
    EXPECT_EQ(icons.pngPath("drive"), r.app() + "/ProviderIcons/drive.png");
    writePng(r.app() + "/drive.png", Qt::green);
    EXPECT_EQ(icons.pngPath("drive"), r.app() + "/drive.png");
    writePng(r.views() + "/ProviderIcons/drive.png", Qt::blue);
    EXPECT_EQ(icons.pngPath("drive"), r.views() + "/ProviderIcons/drive.png");
    writePng(r.views() + "/drive.png", Qt::yellow);
    EXPECT_EQ(icons.pngPath("drive"), r.views() + "/drive.png");
    // This is the first decode of drive in the test. An earlier image() call would have cached
    // another colour, and yellow would not show up.
    EXPECT_EQ(icons.image("drive").pixelColor(0, 0), QColor(Qt::yellow));

    EXPECT_EQ(icons.candidatePaths("box"),
              (QStringList{r.views() + "/box.png", r.views() + "/ProviderIcons/box.png", r.app() + "/box.png",
                           r.app() + "/ProviderIcons/box.png"}));
    EXPECT_FALSE(icons.pngPath("box"));
}

TEST(ProviderBundledIcons, TheTypeIsUsedExactlyAsGiven)
{
    Roots r;
    writePng(r.views() + "/ProviderIcons/sftp.png", Qt::red);
    ProviderBundledIcons icons(r.roots());
    EXPECT_TRUE(icons.pngPath("sftp"));
    // sftp.png exists, so lower-casing or trimming the type on the way would make these lookups
    // succeed.
    EXPECT_FALSE(icons.pngPath("SFTP"));
    EXPECT_FALSE(icons.pngPath(" sftp"));
    EXPECT_TRUE(icons.image("SFTP").isNull());
}

TEST(ProviderBundledIcons, ATypeThatIsNoPlainNameNeverBecomesAPath)
{
    Roots r;
    // A file the path "../x" would reach from the views' ProviderIcons folder.
    writePng(r.views() + "/x.png", Qt::red);
    writePng(r.views() + "/ProviderIcons/ok_type-2.png", Qt::red);
    ProviderBundledIcons icons(r.roots());
    // The trailing newline is easy to miss, since $ in a regular expression can also match just
    // before a final one.
    for (const QString &type : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral(""),
                                QStringLiteral("x.png"), QStringLiteral("dr ive"), QStringLiteral("drive\n")}) {
        EXPECT_TRUE(icons.candidatePaths(type).isEmpty()) << type.toStdString();
        EXPECT_TRUE(icons.image(type).isNull()) << type.toStdString();
    }
    EXPECT_TRUE(icons.pngPath("ok_type-2"));
    // ... and it draws the cloud symbol, not a tile.
    const QImage logo = drawLogo(icons, "../x", 28, lightPalette());
    // At edge 28 the corner radius is 6.72. The centre of pixel (2, 2) lies about 5.97 from the
    // corner's centre, inside the radius, so a tile would have coloured it.
    EXPECT_EQ(qAlpha(logo.pixel(2, 2)), 0) << "no tile behind a fallback symbol";
}

TEST(ProviderBundledIcons, DecodedImagesAreCachedAndMissesAndBadFilesAreLookedUpAgain)
{
    Roots r;
    ProviderBundledIcons icons(r.roots());
    EXPECT_TRUE(icons.image("mega").isNull());
    EXPECT_EQ(icons.cachedCount(), 0);

    // A file that exists but is not a PNG: no image, nothing cached ...
    QDir().mkpath(r.views() + "/ProviderIcons");
    QFile bad(r.views() + "/ProviderIcons/mega.png");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The bytes begin with the PNG signature, so a look at the header is not enough to reject the
    // file; decoding has to fail.
    bad.write("\x89PNG\r\n\x1a\n not really");
    bad.close();
    EXPECT_TRUE(icons.image("mega").isNull());
    EXPECT_EQ(icons.cachedCount(), 0);
    EXPECT_EQ(qAlpha(drawLogo(icons, "mega", 28, lightPalette()).pixel(2, 2)), 0);

    // ... so a repaired file is found at the next drawing.
    writePng(r.views() + "/ProviderIcons/mega.png", Qt::green);
    EXPECT_EQ(icons.image("mega").pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(icons.cachedCount(), 1);

    // Once decoded, the file is not read again.
    writePng(r.views() + "/ProviderIcons/mega.png", Qt::blue);
    EXPECT_EQ(icons.image("mega").pixelColor(0, 0), QColor(Qt::green));
}

TEST(CloudProviderLogo, TileGeometryScalesWithTheEdge)
{
    // The radius is 0.24 of the edge and the padding 0.1 on each side: 18 gives 4.32, 1.8 and 18 -
    // 3.6 = 14.4; 28 gives 6.72, 2.8 and 22.4.
    const auto small = CloudProviderLogo::tileGeometry(18);
    EXPECT_DOUBLE_EQ(small.cornerRadius, 4.32);
    EXPECT_EQ(small.tile, QRectF(0, 0, 18, 18));
    EXPECT_DOUBLE_EQ(small.imageArea.left(), 1.8);
    EXPECT_DOUBLE_EQ(small.imageArea.width(), 14.4);
    const auto large = CloudProviderLogo::tileGeometry(28);
    EXPECT_DOUBLE_EQ(large.cornerRadius, 6.72);
    EXPECT_DOUBLE_EQ(large.imageArea.top(), 2.8);
    EXPECT_DOUBLE_EQ(large.imageArea.height(), 22.4);

    // A wide image keeps its shape and is centred in the padded square.
    const QRectF fitted = CloudProviderLogo::fittedImageRect(large.imageArea, QSizeF(200, 100));
    EXPECT_DOUBLE_EQ(fitted.width(), 22.4);
    EXPECT_DOUBLE_EQ(fitted.height(), 11.2);
    EXPECT_DOUBLE_EQ(fitted.center().y(), 14);
}

TEST(CloudProviderLogo, FallbackSymbolsByExactType)
{
    struct Case {
        const char *type;
        const char *symbol;
        qreal scale;
        bool secondary;
    };
    // Case counts, so SFTP and Local get the cloud. So does drive, because fallbackFor() gets the
    // type alone and is not told whether artwork exists.
    const Case cases[] = {
        {"local", "externaldrive.fill", 0.82, true}, {"sftp", "network", 0.85, false},
        {"ftp", "network", 0.85, false},             {"SFTP", "cloud.fill", 0.9, true},
        {"Local", "cloud.fill", 0.9, true},          {"drive", "cloud.fill", 0.9, true},
        {"", "cloud.fill", 0.9, true},
    };
    for (const Case &c : cases) {
        const auto f = CloudProviderLogo::fallbackFor(c.type);
        EXPECT_EQ(f.symbol, c.symbol) << c.type;
        EXPECT_DOUBLE_EQ(f.scale, c.scale) << c.type;
        EXPECT_EQ(f.secondary, c.secondary) << c.type;
    }
    // QColor's == also compares the colour model, so the colour has to be made from HSV; the same
    // shade as RGB would not be equal.
    EXPECT_EQ(CloudProviderLogo::fallbackFor("ftp").color, QColor::fromHsvF(0.45, 0.35, 0.85));
}

TEST(CloudProviderLogo, TheTileGreyFollowsTheAppearance)
{
    Roots r;
    // A fully transparent image leaves the tile's own grey visible: 0.98 * 255 = 249.9 rounds to
    // 250 in light, 0.94 * 255 = 239.7 to 240 in dark.
    writePng(r.views() + "/ProviderIcons/box.png", Qt::transparent, QSize(16, 16));
    ProviderBundledIcons icons(r.roots());
    // Just inside the tile's edge, clear of the rounded corner.
    EXPECT_EQ(drawLogo(icons, "box", 28, lightPalette()).pixelColor(14, 1).red(), qRound(0.98 * 255));
    EXPECT_EQ(drawLogo(icons, "box", 28, darkPalette()).pixelColor(14, 1).red(), qRound(0.94 * 255));
    EXPECT_EQ(qAlpha(drawLogo(icons, "box", 28, lightPalette()).pixel(0, 0)), 0) << "rounded corner";
}

TEST(CloudProviderLogo, EveryCatalogueTypeButLocalHasCommittedArtworkFromTheGenerator)
{
    QTemporaryDir out;
    ASSERT_EQ(QProcess::execute(MT_PROVIDER_ICON_GENERATOR, {out.path()}), 0);
    // Several services can share one type, as r2 does with s3, so a set keeps one entry for a
    // file.
    QSet<QString> types;
    for (const CloudServiceDefinition &row : CloudServiceCatalog::majorServices())
        types.insert(row.rcloneType);
    types.remove("local");
    for (const QString &type : types) {
        const QImage committed(QStringLiteral(MT_PROVIDER_ICONS_DIR "/") + type + ".png");
        const QImage generated(out.path() + "/" + type + ".png");
        ASSERT_FALSE(committed.isNull()) << type.toStdString();
        EXPECT_EQ(committed.size(), QSize(128, 128));
        // QImage equality also looks at the format, hence the conversion on both sides before the
        // pixels are compared.
        EXPECT_EQ(committed.convertToFormat(QImage::Format_ARGB32), generated.convertToFormat(QImage::Format_ARGB32))
            << type.toStdString() << ": run the generator again and commit its output";
        // Built into the views' resources.
        EXPECT_FALSE(ProviderBundledIcons::shared().image(type).isNull()) << type.toStdString();
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral(MT_PROVIDER_ICONS_DIR "/local.png")));
    EXPECT_TRUE(ProviderBundledIcons::shared().image("local").isNull());
    // With the loop above this makes the folder match the types exactly; artwork left from a
    // removed service would raise the count.
    EXPECT_EQ(QDir(MT_PROVIDER_ICONS_DIR).entryList({"*.png"}, QDir::Files).size(), types.size());
}

TEST(CloudProviderLogo, AWidgetDrawsTheLogoOfItsProvidersType)
{
    auto r2 = CloudServiceCatalog::adapter("r2", "s3", QStringLiteral("Cloudflare R2"), std::nullopt, true);
    CloudProviderLogo logo(std::static_pointer_cast<CloudStorageProvider>(r2), 28);
    EXPECT_EQ(logo.rcloneType(), "s3");
    EXPECT_EQ(logo.sizeHint(), QSize(28, 28));
    logo.resize(28, 28);
    const QImage shown = logo.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QImage expected(28, 28, QImage::Format_ARGB32);
    // grab() includes the widget's background, so the expected image starts from the window colour
    // rather than from transparency.
    expected.fill(logo.palette().color(QPalette::Window));
    QPainter p(&expected);
    CloudProviderLogo::paint(p, QRectF(0, 0, 28, 28), 28, "s3", logo.palette());
    p.end();
    EXPECT_TRUE(shown == expected);
}

// Not a check: every logo at the sidebar's and the catalogue's size, light and dark.
TEST(CloudProviderLogo, ContactSheetIsWritten)
{
    QStringList types;
    for (const CloudServiceDefinition &row : CloudServiceCatalog::majorServices())
        if (!types.contains(row.rcloneType))
            types << row.rcloneType;
    types << "alias" << "../x";
    const int cell = 40;
    QImage sheet(cell * int(types.size()), cell * 4, QImage::Format_ARGB32);
    QPainter p(&sheet);
    const QPalette palettes[] = {lightPalette(), darkPalette()};
    // Rows go light 18, light 28, dark 18, dark 28: row 2 gives palette 2 / 2 = 1 and, being even,
    // size 18. The new image has undefined pixels until these fills cover it.
    for (int row = 0; row < 4; ++row) {
        const QPalette &pal = palettes[row / 2];
        p.fillRect(QRect(0, row * cell, sheet.width(), cell), pal.color(QPalette::Window));
        const qreal size = row % 2 ? 28 : 18;
        for (int i = 0; i < types.size(); ++i)
            CloudProviderLogo::paint(p, QRectF(i * cell, row * cell, cell, cell), size, types[i], pal);
    }
    p.end();
    QDir().mkpath(MT_SCREENS_DIR);
    EXPECT_TRUE(sheet.save(QStringLiteral(MT_SCREENS_DIR "/provider_logos.png")));
}
