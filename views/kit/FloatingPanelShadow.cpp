/*
 * Draws a soft shadow in a separate widget that sits directly beneath the panel as its sibling. An
 * event filter on the panel calls follow(), which copies its geometry, visibility and stacking.
 * The image is made lazily in paintEvent(): render() fills the panel's rounded shape, blurs its
 * alpha and colours it black. It is kept until the panel's size, the pixel ratio or the corner
 * radius changes, so moving the panel costs no new blur.
 */
#include "kit/FloatingPanelShadow.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mt {

namespace {

// One pass of a running-sum box blur over the rows (or columns) of an 8-bit
// alpha image: linear in the pixel count whatever the radius.
void boxBlur(QImage &image, int radius, bool horizontal)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int window = 2 * radius + 1;
    // The results are written back into the image, so the sums have to read from an untouched copy
    // of the line.
    std::vector<uchar> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar & {
            return horizontal ? image.scanLine(l)[i] : image.scanLine(i)[l];
        };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        int sum = 0;
        // Pixels beyond the edges count as empty.
        for (int i = 0; i <= std::min(radius, length - 1); ++i)
            sum += line[size_t(i)];
        for (int i = 0; i < length; ++i) {
            // The sum is at most 255 times the window, so the quotient fits a byte; the division
            // rounds down.
            at(i) = uchar(sum / window);
            const int enter = i + radius + 1;
            const int leave = i - radius;
            if (enter < length)
                sum += line[size_t(enter)];
            if (leave >= 0)
                sum -= line[size_t(leave)];
        }
    }
}

} // namespace

// The panel should already be in its final parent, because the shadow joins that parent here and
// doesn't follow a later change of parent.
FloatingPanelShadow::FloatingPanelShadow(QWidget *panel, Style style)
    : QWidget(panel->parentWidget()), panel_(panel), style_(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    panel->installEventFilter(this);
    // As a sibling, the shadow isn't deleted along with the panel, so it has to schedule its own
    // deletion.
    connect(panel, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

// A blur of 12 with an offset of (0, 4) gives 12 + 4 + 2 = 18. Both follow() and paintEvent() use
// this value, which keeps the widget's geometry and the image aligned.
int FloatingPanelShadow::margin() const
{
    // Three box passes spread about three radii; the offset moves the shadow
    // further out on one side.
    return int(std::ceil(style_.blurRadius + std::max(std::abs(style_.offset.x()), std::abs(style_.offset.y())))) + 2;
}

void FloatingPanelShadow::setCornerRadius(qreal radius)
{
    if (style_.cornerRadius == radius)
        return;
    style_.cornerRadius = radius;
    // The radius isn't among the values paintEvent() compares, so the image has to be dropped by
    // hand. The margin doesn't depend on it, so the geometry stays.
    cache_ = QImage();
    update();
}

// Size and margin are in logical pixels, the image in device pixels: a 200 by 100 panel with
// margin 18 at ratio 2 gives 472 by 272.
QImage FloatingPanelShadow::render(QSize size, const Style &style, int margin, qreal ratio)
{
    const QSize full = (QSizeF(size + QSize(2 * margin, 2 * margin)) * ratio).toSize();
    QImage alpha(full, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin) + style.offset, QSizeF(size)), style.cornerRadius,
                            style.cornerRadius);
        p.fillPath(path, QColor(0, 0, 0, 255));
    }
    // The blur is split over three passes: 12 at ratio 2 is 24 device pixels, so each pass uses
    // radius 8. The minimum of 1 keeps a slight softening even for a blur of zero.
    const int radius = std::max(1, int(std::lround(style.blurRadius * ratio / 3)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, radius, true);
        boxBlur(alpha, radius, false);
    }
    QImage shadow(full, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&shadow);
        // A new image has undefined pixels; this mode overwrites them instead of blending with
        // them.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(shadow.rect(), QColor(0, 0, 0, int(std::lround(255 * std::clamp(style.opacity, 0.0, 1.0)))));
        // Keeps the black where the blurred panel covers, in proportion.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, alpha);
    }
    // Set last, so the painting above works in device pixels while paintEvent() draws the result
    // at its logical size.
    shadow.setDevicePixelRatio(ratio);
    return shadow;
}

bool FloatingPanelShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == panel_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FloatingPanelShadow::follow()
{
    if (!panel_)
        return;
    const int m = margin();
    setGeometry(panel_->geometry().adjusted(-m, -m, m, m));
    // Asks whether the panel would show once its parent does, so a shadow set up before the window
    // opens appears together with it.
    setVisible(panel_->isVisibleTo(parentWidget()));
    stackUnder(panel_);
}

void FloatingPanelShadow::paintEvent(QPaintEvent *)
{
    if (!panel_)
        return;
    const QSize panelSize = panel_->size();
    const qreal ratio = devicePixelRatioF();
    if (cache_.isNull() || cacheSize_ != panelSize || cacheRatio_ != ratio) {
        cache_ = render(panelSize, style_, margin(), ratio);
        cacheSize_ = panelSize;
        cacheRatio_ = ratio;
    }
    QPainter p(this);
    p.drawImage(0, 0, cache_);
}

} // namespace mt
