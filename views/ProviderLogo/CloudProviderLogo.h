// The square logo of an account or a catalogue service, drawn from nothing but
// its rclone type: the type's PNG on a light rounded tile, or, without one, a
// symbol (a drive for "local", a network globe for "sftp" and "ftp", a cloud
// for everything else).
//
//   auto *logo = new mt::CloudProviderLogo(provider, 28, this);          // a widget
//   mt::CloudProviderLogo::paint(painter, rowRect, "drive", palette());  // in a delegate
//   auto g = mt::CloudProviderLogo::tileGeometry(18);   // g.cornerRadius == 4.32
//
// The tile's grey follows the appearance each time it is drawn (0.94 white
// in a dark window, 0.98 in a light one). Main thread only (painting).
#pragma once

#include "provider/CloudStorageProvider.h"

#include <QPalette>
#include <QRectF>
#include <QWidget>

#include <memory>

namespace mt {

class ProviderBundledIcons;

class CloudProviderLogo : public QWidget {
    Q_OBJECT

public:
    // Where the parts of a tile of edge `size` go, in a square at the origin.
    struct TileGeometry {
        QRectF tile;          // the rounded tile: size x size
        qreal cornerRadius;   // 0.24 x size
        QRectF imageArea;     // the tile less 0.1 x size on each edge
    };
    static TileGeometry tileGeometry(qreal size);

    // The image's rectangle inside `imageArea`: scaled to fit, aspect kept, centred.
    static QRectF fittedImageRect(const QRectF &imageArea, QSizeF imageSize);

    // The symbol drawn when a type has no image.
    struct Fallback {
        QString symbol;   // "externaldrive.fill", "network" or "cloud.fill"
        qreal scale;      // of the edge: 0.82, 0.85 or 0.9
        bool secondary;   // drawn in the secondary text colour, else in `color`
        QColor color;
    };
    static Fallback fallbackFor(const QString &rcloneType);

    // Draws the logo of `rcloneType` centred in `rect` at edge `size`.
    static void paint(QPainter &painter, const QRectF &rect, qreal size, const QString &rcloneType,
                      const QPalette &palette, ProviderBundledIcons &icons);
    static void paint(QPainter &painter, const QRectF &rect, qreal size, const QString &rcloneType,
                      const QPalette &palette);

    CloudProviderLogo(std::shared_ptr<CloudStorageProvider> provider, qreal size, QWidget *parent = nullptr);

    void setProvider(std::shared_ptr<CloudStorageProvider> provider);
    QString rcloneType() const { return rcloneType_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString rcloneType_;
    qreal size_;
};

} // namespace mt
