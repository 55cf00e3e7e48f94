/*
 * Turns a symbol key into tinted pixels. Both icon() and paint() end in pixmap(), which takes the
 * parsed SVG from renderer(), has render() rasterise and tint it, and keeps the result in
 * QPixmapCache. Parsed documents stay for the whole process, while finished pixmaps may be evicted
 * and are then drawn again. The renderer table is a static without a lock, so calls must stay on
 * one thread.
 */
#include "kit/SymbolIcons.h"

#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>
#include <QtMath>

#include <memory>

namespace mt::SymbolIcons {

namespace {

const QString kFolder = QStringLiteral(":/symbols/");

QSvgRenderer *renderer(const QString &key)
{
    // One parsed document per key for the life of the process: there are a
    // few dozen symbols, each drawn often.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto it = renderers.find(key);
    if (it == renderers.end()) {
        std::shared_ptr<QSvgRenderer> r;
        const QString file = kFolder + key + QStringLiteral(".svg");
        if (QFile::exists(file)) {
            r = std::make_shared<QSvgRenderer>(file);
            if (!r->isValid())
                r.reset();
        }
        if (!r) {
            static QSet<QString> reported;
            if (!reported.contains(key)) {
                reported.insert(key);
                qCWarning(lcApp) << "no symbol artwork for" << key;
            }
        }
        // A failed lookup is stored as null too, so later calls neither touch the file again nor
        // log. The table owns the renderers and entries are never removed, which keeps the
        // returned pointer valid.
        it = renderers.insert(key, r);
    }
    return it->get();
}

QImage render(QSvgRenderer *r, QSize pixels, const QColor &tint)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and any leftover alpha would be tinted as if it were
    // artwork.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    r->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // The artwork is black on transparent: keep its coverage, take the colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn multiplies the tint by the alpha already there: a half-covered edge pixel under a
    // tint of alpha 0.5 ends at 0.25. Colours in the SVG have no effect.
    p.fillRect(image.rect(), tint);
    p.end();
    return image;
}

// Holds only key and tint and draws through the namespace functions, so copies are cheap and share
// the cached pixmaps.
class TintedSymbolEngine final : public QIconEngine {
public:
    TintedSymbolEngine(QString key, QColor tint) : key_(std::move(key)), tint_(tint) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor c = tint_;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() / 3);
        // Qualified because the member paint() hides the namespace function of that name.
        SymbolIcons::paint(*painter, rect, key_, c);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        QColor c = tint_;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() / 3);
        return SymbolIcons::pixmap(key_, qMin(size.width(), size.height()), c, scale);
    }

    QIconEngine *clone() const override { return new TintedSymbolEngine(key_, tint_); }
    QString key() const override { return QStringLiteral("mt.symbol"); }
    bool isNull() override { return !contains(key_); }

private:
    QString key_;
    QColor tint_;
};

} // namespace

bool contains(const QString &key)
{
    // Tests only that the file exists; nothing is parsed or logged.
    return QFile::exists(kFolder + key + QStringLiteral(".svg"));
}

QStringList keys()
{
    QStringList out;
    const QStringList files = QDir(kFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    for (const QString &f : files)
        out << f.chopped(4);
    // Sorted again because the suffix affected the order: "folder.fill.svg" comes before
    // "folder.svg", but "folder" before "folder.fill".
    out.sort();
    return out;
}

QPixmap pixmap(const QString &key, int size, const QColor &tint, qreal devicePixelRatio)
{
    if (size <= 0)
        return {};
    QSvgRenderer *r = renderer(key);
    if (!r)
        return {};
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    // The key holds device pixels, not the ratio: size 16 at ratio 2 and size 32 at ratio 1 share
    // one entry. The tint's alpha is part of it, so a disabled icon gets its own.
    const QString cacheKey = QStringLiteral("mt.symbol/%1/%2/%3").arg(key).arg(pixels).arg(tint.rgba(), 8, 16);
    QPixmap pm;
    if (!QPixmapCache::find(cacheKey, &pm)) {
        pm = QPixmap::fromImage(render(r, QSize(pixels, pixels), tint));
        QPixmapCache::insert(cacheKey, pm);
    }
    // Set after the lookup, since the shared entry may have been stored for another ratio. The
    // pixmap detaches here, leaving the cached one unchanged.
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

void paint(QPainter &painter, const QRectF &rect, const QString &key, const QColor &tint)
{
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so that a fractional side is scaled down, not up: 13.5 is rendered at 14 and
    // drawn into 13.5.
    const QPixmap pm = pixmap(key, qCeil(side), tint, dpr);
    if (pm.isNull())
        return;
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pm, QRectF(pm.rect()));
    painter.restore();
}

QIcon icon(const QString &key, const QColor &tint)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new TintedSymbolEngine(key, tint));
}

} // namespace mt::SymbolIcons
