#include "ContentView/OnboardingWidgets.h"

#include "kit/SymbolIcons.h"

#include <QFrame>
#include <QLabel>

namespace mt::OnboardingWidgets {

QLabel *text(const QString &text, TextStyle::Role style, QWidget *parent, Palette::Role role, int options,
             int maximumWidth)
{
    auto *label = new QLabel(parent);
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
    if (maximumWidth > 0)
        label->setMaximumWidth(maximumWidth);
    label->setAlignment((options & Centred) ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeading | Qt::AlignTop);
    return label;
}

QLabel *symbol(const QString &key, int size, Palette::Role role, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    label->setPixmap(SymbolIcons::pixmap(key, size, Palette::color(role), ratio));
    label->setFixedSize(size, size);
    // Decorative: no accessible name; tests find it by its object name.
    label->setObjectName(QStringLiteral("symbol:") + key);
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, Palette::separator(p));
    line->setPalette(p);
    return line;
}

} // namespace mt::OnboardingWidgets
