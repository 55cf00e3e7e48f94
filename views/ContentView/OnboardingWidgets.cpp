/*
 * Builds the small pieces that the setup views share: styled labels, a divider, a waiting view and
 * a sheet header. The waiting view and the header make their labels through text, so a change
 * there reaches both. Nothing is kept between calls; the widgets belong to the parent passed in.
 */
#include "ContentView/OnboardingWidgets.h"

#include "kit/Spinner.h"
#include "kit/WrappingLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mt::OnboardingWidgets {

namespace {

// A waiting caption's widest line where the caller sets none.
constexpr int kWaitingCaptionWidth = 420;

} // namespace

QLabel *text(const QString &text, TextStyle::Role style, QWidget *parent, Palette::Role role, int options,
             int maximumWidth)
{
    // A wrapping label with a width limit must also keep its height where a
    // layout centres it: the kit's WrappingLabel does.
    QLabel *label = ((options & Wraps) && maximumWidth > 0) ? new WrappingLabel(text, maximumWidth, parent)
                                                            : new QLabel(parent);
    // Account names and captions are shown literally: a name containing "<b>" keeps those
    // characters instead of turning bold.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (options & Semibold)
        TextStyle::apply(label, style, QFont::DemiBold);
    else
        TextStyle::apply(label, style);
    Palette::setForeground(label, role);
    if (options & Wraps) {
        label->setWordWrap(true);
        // Wrapping text takes the height its lines need and is never cut.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    // Zero or less means no limit; a positive limit also holds for labels that do not wrap.
    if (maximumWidth > 0)
        label->setMaximumWidth(maximumWidth);
    // Leading, unlike left, follows the layout direction, so the text starts on the right in
    // right-to-left languages.
    label->setAlignment((options & Centred) ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeading | Qt::AlignTop);
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    // A plain frame line is drawn in the WindowText colour, so the separator colour has to replace
    // that role.
    p.setColor(QPalette::WindowText, Palette::separator(p));
    line->setPalette(p);
    return line;
}

QWidget *waitingView(const QString &caption, TextStyle::Role style, int spacing, int maximumWidth, QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *column = new QVBoxLayout(view);
    column->setSpacing(spacing);
    column->addStretch(1);
    column->addWidget(new Spinner(Spinner::Regular, view), 0, Qt::AlignHCenter);
    // The width passed on is positive either way, so the caption gets the wrapping label that
    // keeps its height when centred.
    column->addWidget(text(caption, style, view, Palette::Role::Secondary, Wraps | Centred,
                           maximumWidth > 0 ? maximumWidth : kWaitingCaptionWidth),
                      0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

SheetHeader sheetHeader(const QString &title, const QString &subtitle, int titleSpacing,
                        const QList<QPushButton *> &buttons, Qt::Alignment buttonAlignment, QWidget *parent)
{
    SheetHeader header;
    header.widget = new QWidget(parent);
    auto *row = new QHBoxLayout(header.widget);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(titleSpacing);
    header.title = text(title, TextStyle::Headline, header.widget);
    header.subtitle = text(subtitle, TextStyle::Caption, header.widget, Palette::Role::Secondary, Wraps);
    titles->addWidget(header.title);
    titles->addWidget(header.subtitle);
    // The titles take the spare width, and the buttons keep their natural size at the end of the
    // row.
    row->addLayout(titles, 1);
    for (QPushButton *button : buttons) {
        // The header takes the buttons over, so they are deleted together with it.
        button->setParent(header.widget);
        // In a dialog push buttons are auto-default, and Return pressed in a field could trigger
        // one of them.
        button->setAutoDefault(false);
        row->addWidget(button, 0, buttonAlignment);
    }
    return header;
}

} // namespace mt::OnboardingWidgets
