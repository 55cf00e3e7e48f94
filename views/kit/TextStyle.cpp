#include "kit/TextStyle.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QWidget>

#include <memory>

namespace mt::TextStyle {

namespace {

// The preferred family when it is installed, else the system's font of that
// kind. Asks for the one family only: listing every installed family would
// cost several milliseconds at start.
QString installedOr(const QString &preferred, QFontDatabase::SystemFont fallback)
{
    if (QFontInfo(QFont(preferred)).family() == preferred)
        return preferred;
    return QFontDatabase::systemFont(fallback).family();
}

QString sansFamily()
{
    static const QString family = installedOr(QStringLiteral("DejaVu Sans"), QFontDatabase::GeneralFont);
    return family;
}

QString monoFamily()
{
    static const QString family = installedOr(QStringLiteral("DejaVu Sans Mono"), QFontDatabase::FixedFont);
    return family;
}

QFont::Weight defaultWeight(Role role)
{
    return role == Headline ? QFont::Bold : QFont::Normal;
}

} // namespace

int pixelSize(Role role)
{
    switch (role) {
    case Body: return 13;
    case Callout: return 12;
    case Subheadline: return 11;
    case Headline: return 13;
    case Title3: return 15;
    case Title2: return 17;
    case Caption: return 10;
    case Caption2: return 10;
    case SystemSmall: return 11;
    case SystemRegular: return 13;
    }
    return 13;
}

QFont fontOfSize(qreal pixels, QFont::Weight weight)
{
    QFont f(sansFamily());
    // QFont takes whole pixels only; sizes computed from a layout (0.82 x 18)
    // are rounded, never truncated to a smaller glyph.
    f.setPixelSize(qMax(1, qRound(pixels)));
    f.setWeight(weight);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

QFont font(Role role, std::optional<QFont::Weight> weight)
{
    return fontOfSize(pixelSize(role), weight.value_or(defaultWeight(role)));
}

QFont monospacedFont(Role role, QFont::Weight weight)
{
    QFont f(monoFamily());
    f.setPixelSize(pixelSize(role));
    f.setWeight(weight);
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    return f;
}

const QFontMetricsF &metrics(Role role, std::optional<QFont::Weight> weight)
{
    static QHash<int, std::shared_ptr<QFontMetricsF>> cache;
    const QFont::Weight w = weight.value_or(defaultWeight(role));
    const int key = int(role) * 10000 + int(w);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, std::make_shared<QFontMetricsF>(font(role, w)));
    return **it;
}

qreal width(Role role, const QString &text, std::optional<QFont::Weight> weight)
{
    return metrics(role, weight).horizontalAdvance(text);
}

void apply(QWidget *widget, Role role, std::optional<QFont::Weight> weight)
{
    widget->setFont(font(role, weight));
}

} // namespace mt::TextStyle
