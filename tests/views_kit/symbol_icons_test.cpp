/*
 * Checks symbol artwork that is looked up by a string key, tinted with a colour, and delivered as
 * a pixmap, as an icon or painted through a QPainter. The tests render symbols into images and
 * judge them by their pixels, mostly by alpha. The list of used symbols must equal the keys the
 * library reports, so a symbol added on one side has to be added on the other.
 */
#include "kit/SymbolIcons.h"

#include "support/QtPrinters.h"
#include "support/MessageCapture.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace mt;

namespace {

// Every symbol the tree browser, the onboarding views and the window draw.
const QStringList kUsedSymbols = {
    "archivebox", "arrow.clockwise", "arrow.triangle.2.circlepath", "arrow.up.right.square",
    "checkmark.circle.fill", "chevron.down.circle", "chevron.down.circle.fill", "chevron.right",
    "chevron.up.circle.fill", "clock", "cloud.fill", "cloud.slash.fill", "doc", "doc.fill",
    "doc.on.clipboard", "doc.richtext", "doc.text", "exclamationmark.triangle.fill", "externaldrive",
    "externaldrive.fill", "folder", "folder.fill", "line.3.horizontal", "lock.shield", "music.note",
    "network", "number", "person.badge.key", "photo", "plus.circle", "rectangle.on.rectangle",
    "safari", "tablecells", "trash", "video", "xmark", "xmark.circle.fill",
};

// Counts pixels that are more than half opaque, which leaves out faint antialiased edges. The
// comparison adds 0 or 1 for each pixel.
int opaquePixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}

} // namespace

TEST(SymbolIcons, EverySymbolTheViewsUseHasArtwork)
{
    for (const QString &key : kUsedSymbols) {
        EXPECT_TRUE(SymbolIcons::contains(key)) << key.toStdString();
        const QImage image = SymbolIcons::pixmap(key, 32, Qt::black).toImage();
        // Drawn, and neither empty nor a filled square.
        const int covered = opaquePixels(image);
        // Of 1024 pixels, the integer divisions give limits of 51 and 921, so between 52 and 920
        // must be opaque.
        EXPECT_GT(covered, 32 * 32 / 20) << key.toStdString();
        EXPECT_LT(covered, 32 * 32 * 9 / 10) << key.toStdString();
    }
    // Compares both ways: a key missing from either side fails. keys() is expected in sorted
    // order, so a sorted copy of the list is used.
    EXPECT_EQ(SymbolIcons::keys(), [] {
        QStringList sorted = kUsedSymbols;
        sorted.sort();
        return sorted;
    }());
}

TEST(SymbolIcons, ArtworkIsTintedWithTheGivenColourAndItsOpacity)
{
    QColor tint(0xFF, 0x95, 0x00);
    tint.setAlphaF(0.5);
    const QImage image = SymbolIcons::pixmap("cloud.fill", 24, tint).toImage().convertToFormat(QImage::Format_ARGB32);
    // This point must lie inside the cloud and the corner (0, 0) outside it, so a change to the
    // shape can break the test without any fault in the tinting.
    const QRgb centre = image.pixel(12, 15);
    EXPECT_EQ(qRed(centre), 0xFF);
    EXPECT_EQ(qGreen(centre), 0x95);
    EXPECT_EQ(qBlue(centre), 0x00);
    // Half of 255 is 127.5, so rounding may land on either side of it.
    EXPECT_NEAR(qAlpha(centre), 128, 2);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST(SymbolIcons, HighResolutionScreensGetMorePixelsForTheSameSize)
{
    const QPixmap pm = SymbolIcons::pixmap("folder.fill", 16, Qt::black, 2.0);
    // 16 × 2.0 gives 32 real pixels, while the stored ratio keeps the layout size at 16.
    EXPECT_EQ(pm.width(), 32);
    EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), 2.0);
    EXPECT_EQ(pm.deviceIndependentSize().toSize(), QSize(16, 16));
}

TEST(SymbolIcons, AnUnknownKeyDrawsNothingAndIsReportedOnce)
{
    test::MessageCapture log("MarblethorneTessivaneAppExec.App", QString());
    EXPECT_FALSE(SymbolIcons::contains("no.such.symbol"));
    EXPECT_TRUE(SymbolIcons::pixmap("no.such.symbol", 16, Qt::black).isNull());
    EXPECT_TRUE(SymbolIcons::pixmap("no.such.symbol", 20, Qt::black).isNull());
    QImage canvas(20, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    SymbolIcons::paint(p, QRectF(0, 0, 20, 20), "no.such.symbol", Qt::black);
    p.end();
    EXPECT_EQ(opaquePixels(canvas), 0);
    // Two pixmap sizes and one paint() asked for the missing key, yet one message is logged: it is
    // reported per key, not per size or per call. The icon() request below comes after this count.
    EXPECT_EQ(log.captured().size(), 1);
    EXPECT_TRUE(SymbolIcons::icon("no.such.symbol", Qt::black).isNull());
}

TEST(SymbolIcons, IconsDrawAtTheSizeAskedAndFadeWhenDisabled)
{
    const QIcon icon = SymbolIcons::icon("trash", Qt::black);
    const QImage normal = icon.pixmap(QSize(20, 20)).toImage();
    const QImage disabled = icon.pixmap(QSize(20, 20), QIcon::Disabled).toImage();
    EXPECT_EQ(normal.size(), QSize(20, 20));
    // Comparing the strongest alpha of each image makes the check independent of where the lines
    // of the symbol run. The disabled limit of 110 is less than half of full opacity.
    int maxNormal = 0, maxDisabled = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            maxNormal = qMax(maxNormal, qAlpha(normal.pixel(x, y)));
            maxDisabled = qMax(maxDisabled, qAlpha(disabled.pixel(x, y)));
        }
    EXPECT_GT(maxNormal, 200);
    EXPECT_LT(maxDisabled, 110);
}

// Not a check: a sheet of every symbol, for people to look at.
TEST(SymbolIcons, ContactSheetIsWritten)
{
    const QStringList keys = SymbolIcons::keys();
    const int cell = 40, columns = 10;
    // Adding columns - 1 rounds the row count up: 37 keys give (37 + 9) / 10 = 4 rows, so the
    // sheet is 400 by 160 pixels.
    QImage sheet(columns * cell, ((int(keys.size()) + columns - 1) / columns) * cell, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    // Each symbol is 28 pixels wide with a margin of 6 on both sides, which fills the cell of 40.
    // Index 12 falls in column 2 of row 1 and is drawn at (86, 46).
    for (int i = 0; i < keys.size(); ++i)
        SymbolIcons::paint(p, QRectF((i % columns) * cell + 6, (i / columns) * cell + 6, 28, 28), keys[i],
                           QColor(0x33, 0x33, 0x33));
    p.end();
    // save() does not create directories, so the folder has to exist first.
    QDir().mkpath(MT_SCREENS_DIR);
    EXPECT_TRUE(sheet.save(QStringLiteral(MT_SCREENS_DIR "/kit_symbols.png")));
}
