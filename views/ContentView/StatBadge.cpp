/*
 * Stacks a bold figure over a small caption, both centred, and lets the figure change in place.
 * The two labels hold the only state: setValue() writes to one of them and the getters read the
 * texts back.
 */
#include "ContentView/StatBadge.h"

#include "ContentView/PaneStateFrame.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mt {

StatBadge::StatBadge(const QString &label, const QString &value, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    value_ = PaneStateFrame::plainLabel(value, TextStyle::Title2, Palette::Role::Primary, this);
    // Fixed-width digits: the figure does not shake while it counts up.
    value_->setFont(TextStyle::monospacedFont(TextStyle::Title2, QFont::Bold));
    label_ = PaneStateFrame::plainLabel(label, TextStyle::Caption2, Palette::Role::Secondary, this);
    column->addWidget(value_, 0, Qt::AlignHCenter);
    column->addWidget(label_, 0, Qt::AlignHCenter);
}

void StatBadge::setValue(const QString &value)
{
    // A new report often formats to the same text, such as "4.2 MB" twice, and then the label is
    // left alone.
    if (value_->text() != value)
        value_->setText(value);
}

QString StatBadge::value() const
{
    return value_->text();
}

QString StatBadge::label() const
{
    return label_->text();
}

} // namespace mt
