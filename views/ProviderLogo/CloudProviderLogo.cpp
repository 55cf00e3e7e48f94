/*
 * Paints a square logo for an rclone type: an image on a rounded tile when the icon store has one,
 * otherwise a tinted symbol. The widget and outside painters share the static paint(), while
 * geometry and symbol choice are functions of their arguments alone. The widget keeps just the
 * type and the edge length, and setProvider() changes the type and asks for a repaint.
 */
#include "ProviderLogo/CloudProviderLogo.h"

#include "ProviderLogo/ProviderBundledIcons.h"
#include "kit/Palette.h"
#include "kit/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace mt {

CloudProviderLogo::TileGeometry CloudProviderLogo::tileGeometry(qreal size)
{
    // For size 28 the padding is 2.8, the corner radius 6.72 and the image area a 22.4 square at
    // (2.8, 2.8).
    const qreal pad = 0.1 * size;
    return {QRectF(0, 0, size, size), 0.24 * size, QRectF(pad, pad, size - 2 * pad, size - 2 * pad)};
}

QRectF CloudProviderLogo::fittedImageRect(const QRectF &area, QSizeF imageSize)
{
    // An image with a zero or negative side has no aspect ratio to keep and gets an empty
    // rectangle.
    if (imageSize.isEmpty())
        return {};
    // A 200 x 100 image in a 20 x 20 area at the origin becomes 20 x 10 and starts at y = 5.
    const QSizeF fitted = imageSize.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2,
                  fitted.width(), fitted.height());
}

// The comparison is exact, so "SFTP" gets the cloud. Where secondary is true the colour stays
// invalid, and paint() reads it only when secondary is false.
CloudProviderLogo::Fallback CloudProviderLogo::fallbackFor(const QString &rcloneType)
{
    if (rcloneType == QLatin1String("local"))
        return {QStringLiteral("externaldrive.fill"), 0.82, true, {}};
    if (rcloneType == QLatin1String("sftp") || rcloneType == QLatin1String("ftp"))
        return {QStringLiteral("network"), 0.85, false, QColor::fromHsvF(0.45, 0.35, 0.85, 1.0)};
    return {QStringLiteral("cloud.fill"), 0.9, true, {}};
}

void CloudProviderLogo::paint(QPainter &painter, const QRectF &rect, qreal size, const QString &rcloneType,
                              const QPalette &palette, ProviderBundledIcons &icons)
{
    // The logo is centred but not fitted: size 18 in a 100 x 30 rect at the origin starts at (41,
    // 6), and a size larger than the rect paints past its edges.
    const QPointF origin(rect.center().x() - size / 2, rect.center().y() - size / 2);
    const QImage image = icons.image(rcloneType);
    // Paired with restore() at the end, so the render hints do not leak into what the caller's
    // painter draws next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image.isNull()) {
        const TileGeometry g = tileGeometry(size);
        const qreal white = Palette::isDark(palette) ? 0.94 : 0.98;
        QPainterPath tile;
        tile.addRoundedRect(g.tile.translated(origin), g.cornerRadius, g.cornerRadius);
        painter.fillPath(tile, QColor::fromRgbF(white, white, white, 1.0));
        painter.drawImage(fittedImageRect(g.imageArea.translated(origin), image.size()), image);
    } else {
        const Fallback f = fallbackFor(rcloneType);
        // For "network" at size 20 the side is 17, which leaves a margin of 1.5 on each edge.
        const qreal side = f.scale * size;
        const QRectF box(origin.x() + (size - side) / 2, origin.y() + (size - side) / 2, side, side);
        SymbolIcons::paint(painter, box, f.symbol, f.secondary ? Palette::secondary(palette) : f.color);
    }
    painter.restore();
}

void CloudProviderLogo::paint(QPainter &painter, const QRectF &rect, qreal size, const QString &rcloneType,
                              const QPalette &palette)
{
    paint(painter, rect, size, rcloneType, palette, ProviderBundledIcons::shared());
}

CloudProviderLogo::CloudProviderLogo(std::shared_ptr<CloudStorageProvider> provider, qreal size, QWidget *parent)
    : QWidget(parent), size_(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setProvider(std::move(provider));
}

// A null provider leaves an empty type, which has no image and paints as the cloud symbol.
void CloudProviderLogo::setProvider(std::shared_ptr<CloudStorageProvider> provider)
{
    // Only the type is kept: the logo never needs the provider again.
    rcloneType_ = provider ? provider->rcloneType() : QString();
    update();
}

QSize CloudProviderLogo::sizeHint() const
{
    // Rounded up so that a fractional edge still fits: 18.5 asks for 19.
    const int side = qCeil(size_);
    return {side, side};
}

void CloudProviderLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), size_, rcloneType_, palette());
}

} // namespace mt
