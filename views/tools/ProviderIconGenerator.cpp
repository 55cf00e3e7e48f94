// Draws the provider logo images: one 128 x 128 PNG per rclone type, into the
// folder given on the command line (views/resources/ProviderIcons/ in the
// source tree):
//
//   build/views/tools/provider_icon_generator views/resources/ProviderIcons
//
// The marks are the project's own: plain geometric shapes in muted, distinct
// hues, so that services can be told apart in a list. They are deliberately
// nothing like any service's own logo, shape or colours. Only paths are drawn
// (no fonts), so the output is the same on every machine. "local" has no image:
// the window draws a drive symbol for it.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr int kEdge = 128;

using Mark = std::function<void(QPainter &, const QColor &)>;

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r)
{
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, w, h), r, r);
    return p;
}

QPainterPath circle(qreal cx, qreal cy, qreal r)
{
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

QPainterPath ring(qreal cx, qreal cy, qreal outer, qreal inner)
{
    return circle(cx, cy, outer).subtracted(circle(cx, cy, inner));
}

QPainterPath chevronUp(qreal cx, qreal tipY, qreal halfWidth, qreal height, qreal thickness)
{
    QPainterPath p;
    p.moveTo(cx, tipY);
    p.lineTo(cx + halfWidth, tipY + height);
    p.lineTo(cx + halfWidth - thickness, tipY + height);
    p.lineTo(cx, tipY + thickness * 1.2);
    p.lineTo(cx - halfWidth + thickness, tipY + height);
    p.lineTo(cx - halfWidth, tipY + height);
    p.closeSubpath();
    return p;
}

QPainterPath triangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath p;
    p.moveTo(a);
    p.lineTo(b);
    p.lineTo(c);
    p.closeSubpath();
    return p;
}

QColor lighter(const QColor &c)
{
    return c.lighter(145);
}

// Each mark fills roughly the middle 100 x 100 pixels.
const std::vector<std::pair<QString, std::pair<QColor, Mark>>> &marks()
{
    static const std::vector<std::pair<QString, std::pair<QColor, Mark>>> list = {
        {"drive", {QColor(0x7A, 0x5C, 0x7E), [](QPainter &p, const QColor &c) {
             // Three stacked bars, each shifted right: layers of files.
             p.fillPath(roundedRect(14, 22, 74, 20, 10), c);
             p.fillPath(roundedRect(27, 54, 74, 20, 10), lighter(c));
             p.fillPath(roundedRect(40, 86, 74, 20, 10), c);
         }}},
        {"dropbox", {QColor(0x6E, 0x7B, 0x4A), [](QPainter &p, const QColor &c) {
             // A square frame around a smaller filled square.
             p.fillPath(roundedRect(14, 14, 100, 100, 22).subtracted(roundedRect(28, 28, 72, 72, 12)), c);
             p.fillPath(roundedRect(44, 44, 40, 40, 8), lighter(c));
         }}},
        {"onedrive", {QColor(0x7D, 0x64, 0x50), [](QPainter &p, const QColor &c) {
             // Two overlapping discs, one solid, one outlined.
             p.fillPath(circle(48, 64, 34), c);
             p.fillPath(ring(82, 64, 34, 22).subtracted(circle(48, 64, 38)), lighter(c));
         }}},
        {"s3", {QColor(0x5B, 0x6E, 0x8C), [](QPainter &p, const QColor &c) {
             // A 2 x 2 grid of tiles, one of them lighter.
             p.fillPath(roundedRect(16, 16, 44, 44, 10), c);
             p.fillPath(roundedRect(68, 16, 44, 44, 10), lighter(c));
             p.fillPath(roundedRect(16, 68, 44, 44, 10), c);
             p.fillPath(roundedRect(68, 68, 44, 44, 10), c);
         }}},
        {"gcs", {QColor(0x8A, 0x7F, 0x5A), [](QPainter &p, const QColor &c) {
             // A ring around a centre dot.
             p.fillPath(ring(64, 64, 50, 36), c);
             p.fillPath(circle(64, 64, 18), lighter(c));
         }}},
        {"azureblob", {QColor(0x4E, 0x6B, 0x5A), [](QPainter &p, const QColor &c) {
             // Three upright pills of different heights.
             p.fillPath(roundedRect(18, 44, 24, 64, 12), c);
             p.fillPath(roundedRect(52, 18, 24, 90, 12), lighter(c));
             p.fillPath(roundedRect(86, 62, 24, 46, 12), c);
         }}},
        {"box", {QColor(0x7D, 0x74, 0x68), [](QPainter &p, const QColor &c) {
             // Two horizontal slabs with a gap, the lower one wider.
             p.fillPath(roundedRect(30, 22, 68, 36, 9), lighter(c));
             p.fillPath(roundedRect(16, 66, 96, 40, 9), c);
         }}},
        {"mega", {QColor(0x4F, 0x7C, 0x74), [](QPainter &p, const QColor &c) {
             // Two stacked upward chevrons.
             p.fillPath(chevronUp(64, 18, 48, 42, 18), c);
             p.fillPath(chevronUp(64, 62, 48, 42, 18), lighter(c));
         }}},
        {"sftp", {QColor(0x5A, 0x5F, 0x8F), [](QPainter &p, const QColor &c) {
             // Two stacked server slabs, each with an indicator dot.
             const QPainterPath top = roundedRect(16, 20, 96, 38, 10).subtracted(circle(94, 39, 7));
             const QPainterPath bottom = roundedRect(16, 70, 96, 38, 10).subtracted(circle(94, 89, 7));
             p.fillPath(top, c);
             p.fillPath(bottom, lighter(c));
         }}},
        {"ftp", {QColor(0x8C, 0x6A, 0x5E), [](QPainter &p, const QColor &c) {
             // An upward and a downward triangle side by side: transfer both ways.
             p.fillPath(triangle({38, 18}, {66, 66}, {10, 66}), c);
             p.fillPath(roundedRect(28, 60, 20, 50, 4), c);
             p.fillPath(triangle({90, 110}, {62, 62}, {118, 62}), lighter(c));
             p.fillPath(roundedRect(80, 18, 20, 50, 4), lighter(c));
         }}},
    };
    return list;
}

QImage draw(const QColor &color, const Mark &mark)
{
    QImage image(kEdge, kEdge, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    mark(p, color);
    p.end();
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: provider_icon_generator <output folder>\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        err << "cannot create " << out.path() << "\n";
        return 1;
    }
    for (const auto &[type, entry] : marks()) {
        const QString path = out.filePath(type + QStringLiteral(".png"));
        if (!draw(entry.first, entry.second).save(path, "png")) {
            err << "cannot write " << path << "\n";
            return 1;
        }
    }
    return EXIT_SUCCESS;
}
