// Small parts the onboarding sheets and panes share: a label in a text style
// and a hierarchical colour, always plain text (outside text such as account
// names and rclone's messages must never be read as markup), optionally
// wrapping and centred; a divider line; a waiting view; a sheet header.
//
//   auto *title = mt::OnboardingWidgets::text(name + " isn't connected", mt::TextStyle::Title2, this);
//   auto *hint = mt::OnboardingWidgets::text(caption, mt::TextStyle::Callout, this, mt::Palette::Role::Secondary,
//                                          mt::OnboardingWidgets::Wraps | mt::OnboardingWidgets::Centred, 480);
//   layout->addWidget(mt::OnboardingWidgets::divider(this));
//
// Main thread only.
#pragma once

#include "kit/Palette.h"
#include "kit/TextStyle.h"

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>

class QWidget;

namespace mt::OnboardingWidgets {

enum Option {
    Wraps = 1,      // onto as many lines as it needs, never cut
    Centred = 2,    // lines centred
    Semibold = 4,   // the style's font, semibold
};

// `maximumWidth`: the label's widest extent in pixels (0: as wide as offered).
QLabel *text(const QString &text, TextStyle::Role style, QWidget *parent, Palette::Role role = Palette::Role::Primary,
             int options = 0, int maximumWidth = 0);

// A one-pixel horizontal line in the separator colour.
QFrame *divider(QWidget *parent);

// A spinner over a caption (secondary style, wrapping and centred within
// `maximumWidth`, 420 when 0), together centred in all the space offered.
QWidget *waitingView(const QString &caption, TextStyle::Role style, int spacing, int maximumWidth,
                     QWidget *parent);

// The header of a sheet: a headline title over a wrapping caption in the
// secondary style, then the sheet's buttons at the trailing edge, aligned
// with `buttonAlignment`. The buttons never become the dialog's default.
struct SheetHeader {
    QWidget *widget;
    QLabel *title;
    QLabel *subtitle;
};
SheetHeader sheetHeader(const QString &title, const QString &subtitle, int titleSpacing,
                        const QList<QPushButton *> &buttons, Qt::Alignment buttonAlignment, QWidget *parent);

} // namespace mt::OnboardingWidgets
