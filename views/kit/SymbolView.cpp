/*
 * Paints one symbol into a square of fixed side, centred in the widget. The setters store state
 * and schedule a repaint; paintEvent resolves the colour only then, so a role follows the current
 * palette.
 */
#include "kit/SymbolView.h"

#include "kit/SymbolIcons.h"

#include <QPainter>
#include <QtMath>

namespace mt {

SymbolView::SymbolView(QString symbol, qreal size, Palette::Role role, QWidget *parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), role_(role)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolView::setSymbol(const QString &symbol)
{
    if (symbol_ == symbol)
        return;
    symbol_ = symbol;
    update();
}

void SymbolView::setRole(Palette::Role role)
{
    role_ = role;
    // An invalid colour means none is set, so the role decides again after an earlier setColor.
    color_ = QColor();
    update();
}

void SymbolView::setColor(const QColor &color)
{
    color_ = color;
    update();
}

void SymbolView::setRotation(qreal degrees)
{
    rotation_ = degrees;
    update();
}

QSize SymbolView::sizeHint() const
{
    const int side = qCeil(size_);
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor c = color_.isValid() ? color_ : Palette::color(role_, palette());
    const QRectF box((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    if (rotation_ != 0) {
        // The painter rotates about its origin, so the box centre is moved there first and back
        // afterwards.
        p.translate(box.center());
        p.rotate(rotation_);
        p.translate(-box.center());
    }
    SymbolIcons::paint(p, box, symbol_, c);
}

} // namespace mt
