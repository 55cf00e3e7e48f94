/*
 * Stacks two centred plain-text labels between equal stretches, which keep the pair in the
 * vertical middle. The labels hold the only copy of the texts, so the getters read them back from
 * there.
 */
#include "kit/StandInView.h"

#include "kit/Palette.h"
#include "kit/TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mt {

StandInView::StandInView(const QString &name, const QString &detail, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    // Creates both members through their addresses, so this must run before the lines below use
    // name_ and detail_.
    for (QLabel **label : {&name_, &detail_}) {
        *label = new QLabel(this);
        (*label)->setTextFormat(Qt::PlainText);
        (*label)->setAlignment(Qt::AlignCenter);
        (*label)->setWordWrap(true);
        layout->addWidget(*label);
    }
    layout->addStretch(1);
    TextStyle::apply(name_, TextStyle::Headline);
    TextStyle::apply(detail_, TextStyle::Body);
    Palette::setForeground(detail_, Palette::Role::Secondary);
    name_->setText(name);
    detail_->setText(detail);
    // Lets findChild() locate the view by its name.
    setObjectName(name);
}

void StandInView::setDetail(const QString &detail)
{
    detail_->setText(detail);
}

QString StandInView::name() const
{
    return name_->text();
}

QString StandInView::detail() const
{
    return detail_->text();
}

} // namespace mt
