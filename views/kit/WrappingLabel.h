// A plain-text label that wraps within a width limit and asks for exactly the
// height its wrapped text needs, also where a layout centres it (a centred
// item gets its size hint, and QLabel's own hint guesses a width of its own
// and can cut wrapped text off).
//
//   auto *message = new mt::WrappingLabel(info.message, 420, this);   // at most 420 wide
//   column->addWidget(message, 0, Qt::AlignHCenter);
#pragma once

#include <QLabel>

namespace mt {

class WrappingLabel : public QLabel {
    Q_OBJECT

public:
    WrappingLabel(const QString &text, int maximumTextWidth, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;

private:
    int maximumTextWidth_;
};

} // namespace mt
