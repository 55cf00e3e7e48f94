/*
 * Paints each sidebar row straight from model roles, choosing the layout by the row's kind.
 * Geometry comes from the row rectangle and fixed sizes, with logoRect and spinnerRect usable both
 * by painting and by outside callers. The chevron angle and spinner phase are kept in the delegate
 * rather than the model, so whoever sets them must also ask the view to repaint.
 */
#include "ContentView/SidebarRowDelegate.h"

#include "ContentView/SidebarModel.h"
#include "ProviderLogo/CloudProviderLogo.h"
#include "kit/Palette.h"
#include "kit/Spinner.h"
#include "kit/SymbolIcons.h"
#include "kit/TextStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace mt {

namespace {

constexpr int kPadding = 8;
constexpr int kSpacing = 8;

} // namespace

SidebarRowDelegate::SidebarRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// The same size is given whatever the index, which a list with uniform item sizes relies on.
QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {180, kRowHeight};
}

QRectF SidebarRowDelegate::logoRect(const QRect &row)
{
    return QRectF(row.left() + kPadding, row.center().y() + 0.5 - kLogoSize / 2.0, kLogoSize, kLogoSize);
}

QRectF SidebarRowDelegate::spinnerRect(const QRect &row)
{
    // QRect::right() is the last pixel inside the row, so 1 is added to reach the edge. For a row
    // starting at 0 and 180 wide, the left side is 179 + 1 - 8 - 13.6 = 158.4.
    return QRectF(row.right() + 1 - kPadding - kSpinnerSize, row.center().y() + 0.5 - kSpinnerSize / 2,
                  kSpinnerSize, kSpinnerSize);
}

void SidebarRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = SidebarModel::RowKind(index.data(SidebarModel::KindRole).toInt());
    const QRect row = option.rect;
    const QPalette &pal = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    QColor textColor = Palette::primary(pal);
    if (selected) {
        // The highlight follows the list's focus like the desktop's own lists.
        const bool active = option.state & QStyle::State_HasFocus || option.state & QStyle::State_Active;
        QPainterPath bg;
        bg.addRoundedRect(QRectF(row).adjusted(4, 1, -4, -1), 5, 5);
        // An inactive selection gets the separator colour and keeps the normal text colour; the
        // highlighted text colour is used only on the accent fill.
        painter->fillPath(bg, active ? Palette::accent(pal) : Palette::separator(pal));
        if (active)
            textColor = pal.color(QPalette::HighlightedText);
    }

    switch (kind) {
    case SidebarModel::RowKind::SectionHeader: {
        painter->setFont(TextStyle::font(TextStyle::Subheadline, QFont::Bold));
        painter->setPen(Palette::secondary(pal));
        painter->drawText(row.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        break;
    }
    case SidebarModel::RowKind::MoreHeader: {
        const qreal chevron = TextStyle::pixelSize(TextStyle::Caption);
        const QRectF chevronBox(row.left() + kPadding, row.center().y() + 0.5 - chevron / 2, chevron, chevron);
        // The translations make the chevron turn about its own centre, and the inner save and
        // restore keep that rotation from the count and title drawn next.
        painter->save();
        painter->translate(chevronBox.center());
        painter->rotate(chevronAngle_);
        painter->translate(-chevronBox.center());
        SymbolIcons::paint(*painter, chevronBox, QStringLiteral("chevron.right"), Palette::secondary(pal));
        painter->restore();
        const QString count = QString::number(index.data(SidebarModel::MoreCountRole).toInt());
        painter->setFont(TextStyle::font(TextStyle::Caption));
        painter->setPen(Palette::secondary(pal));
        const QRect countRect = row.adjusted(0, 0, -kPadding, 0);
        painter->drawText(countRect, Qt::AlignRight | Qt::AlignVCenter, count);
        // Measured in the caption style the count is drawn with, and rounded up, so that the
        // title's rectangle ends about 4 pixels before it.
        const int countWidth = qCeil(TextStyle::width(TextStyle::Caption, count));
        painter->setFont(TextStyle::font(TextStyle::Body));
        painter->setPen(Palette::primary(pal));
        const QRect textRect(int(chevronBox.right()) + kSpacing, row.top(),
                             countRect.right() - countWidth - 4 - (int(chevronBox.right()) + kSpacing), row.height());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        break;
    }
    case SidebarModel::RowKind::Account: {
        const QRectF logo = logoRect(row);
        CloudProviderLogo::paint(*painter, logo, kLogoSize, index.data(SidebarModel::RcloneTypeRole).toString(), pal);
        const bool loading = index.data(SidebarModel::LoadingRole).toBool();
        const QRectF spin = spinnerRect(row);
        // The name ends at the padding, or 4 pixels before the spinner. In a 180 pixel row
        // starting at 0 it runs from 34 to 171, or to 154 while loading, and longer names are
        // elided to that width.
        int right = row.right() - kPadding;
        if (loading) {
            Spinner::paintFrame(*painter, spin, spinnerPhase_, textColor);
            right = int(spin.left()) - 4;
        }
        painter->setFont(TextStyle::font(TextStyle::Body));
        painter->setPen(textColor);
        const int left = int(logo.right()) + kSpacing;
        const QString name = TextStyle::metrics(TextStyle::Body)
                                 .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, right - left);
        painter->drawText(QRect(left, row.top(), right - left, row.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
        break;
    }
    }
    painter->restore();
}

} // namespace mt
