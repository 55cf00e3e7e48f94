// A widget that shows one symbol at a fixed size in a colour role (or a fixed
// colour), redrawn sharp at any screen scale and recoloured when the palette
// changes.
//
//   auto *icon = new mt::SymbolView("cloud.fill", 64, mt::Palette::Role::Secondary, this);
//   auto *warning = new mt::SymbolView("exclamationmark.triangle.fill", 48, mt::Palette::Role::Orange, this);
//   icon->symbol();   // "cloud.fill" (tests compare keys, not pixels)
#pragma once

#include "kit/Palette.h"

#include <QString>
#include <QWidget>

namespace mt {

class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(QString symbol, qreal size, Palette::Role role, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    const QString &symbol() const { return symbol_; }
    Palette::Role role() const { return role_; }
    void setRole(Palette::Role role);
    // A colour of its own instead of the role's (for a hue the palette has not).
    void setColor(const QColor &color);
    // Turns the drawing by `degrees` clockwise about its centre.
    void setRotation(qreal degrees);
    qreal rotation() const { return rotation_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbol_;
    qreal size_;
    Palette::Role role_;
    QColor color_;
    qreal rotation_ = 0;
};

} // namespace mt
