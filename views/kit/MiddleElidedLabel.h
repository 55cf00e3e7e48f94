// One line of outside text (a path, a name) that loses its middle, not its
// end, when it does not fit: "photos/2024/…/IMG_2211.HEIC". Always plain text:
// markup in a file name is shown as its characters, and line breaks as
// spaces. The full text is the accessible name.
//
//   auto *stage = new mt::MiddleElidedLabel(mt::TextStyle::Caption, mt::Palette::Role::Tertiary, this);
//   stage->setMaximumTextWidth(480);   // never wider, even when there is room
//   stage->setText(progress.stage.path);
//   stage->shownText();                // what is drawn at the current width
//
// Main thread only.
#pragma once

#include "kit/Palette.h"
#include "kit/TextStyle.h"

#include <QString>
#include <QWidget>

namespace mt {

class MiddleElidedLabel : public QWidget {
    Q_OBJECT

public:
    MiddleElidedLabel(TextStyle::Role style, Palette::Role role, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return text_; }

    // The widest the text is drawn (its size hint never asks for more); none
    // by default.
    void setMaximumTextWidth(int pixels);

    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString oneLine() const;

    QString text_;
    Palette::Role role_;
    int maximumTextWidth_ = QWIDGETSIZE_MAX;
};

} // namespace mt
