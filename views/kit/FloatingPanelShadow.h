// The soft shadow under a floating panel (a banner over a list): a sibling
// widget just below the panel in the stacking order that draws a blurred
// rounded rectangle around the panel's geometry and follows it when it moves,
// grows, hides or is raised. It takes no mouse input, so what lies under the
// shadow stays clickable, and it draws from a cached image: the panel's own
// repaints (an animated bar inside it) cost no blur.
//
//   auto *shadow = new mt::FloatingPanelShadow(banner, {12, 8, QPointF(0, 2), 0.12});
//   shadow->setCornerRadius(10);   // the panel changed shape
//
// Made after the panel has its parent; deletes itself with the panel. Main
// thread only.
#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace mt {

class FloatingPanelShadow : public QWidget {
    Q_OBJECT

public:
    struct Style {
        qreal cornerRadius = 12;
        qreal blurRadius = 8;     // how far the shadow fades out beyond the panel
        QPointF offset{0, 2};
        qreal opacity = 0.12;     // of black
    };

    FloatingPanelShadow(QWidget *panel, Style style);

    void setCornerRadius(qreal radius);
    const Style &style() const { return style_; }

    // The shadow of a panel of `size`, its top-left `margin` pixels up and
    // left of the panel's (exposed for tests).
    static QImage render(QSize size, const Style &style, int margin, qreal devicePixelRatio);
    int margin() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<QWidget> panel_;
    Style style_;
    QImage cache_;
    QSize cacheSize_;
    qreal cacheRatio_ = 0;
};

} // namespace mt
