// Draws the sidebar's rows from the model's roles: the section title, the
// account rows (logo, name on one line, a small spinner while the account
// loads) and the More header (turning chevron, "More", the count). Every row
// has the same height, so the list can lay rows out without asking each one.
//
//   auto *delegate = new mt::SidebarRowDelegate(list);
//   list->setItemDelegate(delegate);
//   delegate->setChevronAngle(90);     // the More header's chevron points down
//   delegate->setSpinnerPhase(phase);  // the view's timer turns the spinners
#pragma once

#include <QStyledItemDelegate>

namespace mt {

class SidebarRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 28;
    static constexpr int kLogoSize = 18;
    static constexpr qreal kSpinnerSize = 16 * 0.85;

    explicit SidebarRowDelegate(QObject *parent = nullptr);

    void setChevronAngle(qreal degrees) { chevronAngle_ = degrees; }
    qreal chevronAngle() const { return chevronAngle_; }
    void setSpinnerPhase(int phase) { spinnerPhase_ = phase; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where an account row puts its parts (tests and hit checks).
    static QRectF logoRect(const QRect &row);
    static QRectF spinnerRect(const QRect &row);

private:
    qreal chevronAngle_ = 0;
    int spinnerPhase_ = 0;
};

} // namespace mt
