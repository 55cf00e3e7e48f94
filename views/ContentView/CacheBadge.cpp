/*
 * Keeps two icon-and-caption pairs and a button in step with the last inputs given. The
 * constructor, setInputs and showEvent all end in sync, which works out everything shown from
 * inputs_ and the current time, so no other method sets a text, colour or visibility. The static
 * functions hold the thresholds and wording over plain values, and sync applies their results to
 * the widgets.
 */
#include "ContentView/CacheBadge.h"

#include "ContentView/PaneStateFrame.h"
#include "format/SizeFormatter.h"
#include "kit/ButtonStyle.h"
#include "kit/RelativeDateText.h"
#include "kit/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace mt {

namespace {

constexpr qreal kSymbolSize = 12;

} // namespace

CacheBadge::CacheBadge(Inputs inputs, std::function<void()> rescan, QWidget *parent)
    : QWidget(parent), inputs_(std::move(inputs)), rescanAction_(std::move(rescan))
{
    setObjectName(QStringLiteral("CacheBadge"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    sizeIcon_ = new SymbolView(QStringLiteral("externaldrive"), kSymbolSize, Palette::Role::Secondary, this);
    sizeLabel_ = PaneStateFrame::plainLabel(QString(), TextStyle::Caption, Palette::Role::Secondary, this);
    clockIcon_ = new SymbolView(QStringLiteral("clock"), kSymbolSize, Palette::Role::Secondary, this);
    cachedLabel_ = PaneStateFrame::plainLabel(QString(), TextStyle::Caption, Palette::Role::Secondary, this);
    rescan_ = makeButton(tr("Rescan"), ButtonStyle::Prominent, this, QStringLiteral("arrow.clockwise"),
                         ControlSize::Small);
    // The callback may be empty, and calling an empty std::function throws std::bad_function_call.
    connect(rescan_, &QPushButton::clicked, this, [this] {
        if (rescanAction_)
            rescanAction_();
    });
    // The casts give the braced list one element type, which the mixed pointer classes would not
    // deduce.
    for (QWidget *w : {static_cast<QWidget *>(sizeIcon_), static_cast<QWidget *>(sizeLabel_),
                       static_cast<QWidget *>(clockIcon_), static_cast<QWidget *>(cachedLabel_),
                       static_cast<QWidget *>(rescan_)})
        row->addWidget(w, 0, Qt::AlignVCenter);
    // The labels were made with empty text; this first pass gives them their text, colours and
    // visibility.
    sync();
}

bool CacheBadge::fallsShort(int64_t accountedBytes, std::optional<int64_t> occupiedBytes)
{
    // No occupied size, or one of zero or less, is never divided by.
    if (!occupiedBytes || *occupiedBytes < 1)
        return false;
    // Both sides become double first, as integer division would turn each partial share into 0.
    // The comparison is strict: 85 of 100 does not fall short, 84 of 100 does. A tree larger than
    // the occupied size gives a share above 1 and does not fall short either.
    return double(accountedBytes) / double(*occupiedBytes) < kShortfallShare;
}

QString CacheBadge::sizeText(int64_t accountedBytes, int64_t occupiedBytes)
{
    return formatBytes(accountedBytes) + QStringLiteral(" / ") + formatBytes(occupiedBytes);
}

QString CacheBadge::sizeToolTip(bool short_)
{
    return short_ ? tr("Scan accounts for less than 85% of reported occupied size — rescan to refresh.")
                  : tr("Scan accounts for most of the reported occupied size.");
}

QString CacheBadge::cachedText(const QDateTime &date, const QDateTime &now)
{
    const QString relative = relativeDateText(date, now);
    // Without a relative text the prefix is dropped too, because sync takes an empty result as the
    // sign to hide the clock and its label.
    return relative.isEmpty() ? QString() : tr("Cached ") + relative;
}

void CacheBadge::setInputs(Inputs inputs)
{
    inputs_ = std::move(inputs);
    sync();
}

void CacheBadge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The age is worked out when the badge comes on screen, not on a timer.
    sync();
}

void CacheBadge::sync()
{
    const bool short_ = fallsShort(inputs_.accountedBytes, inputs_.occupiedBytes);
    const Palette::Role role = short_ ? Palette::Role::Orange : Palette::Role::Secondary;

    // Only a missing occupied size hides the pair. A reported 0 is still shown, in the secondary
    // colour, since fallsShort returns false for it.
    const bool sizeShown = inputs_.occupiedBytes.has_value();
    sizeIcon_->setVisible(sizeShown);
    sizeLabel_->setVisible(sizeShown);
    if (sizeShown) {
        sizeIcon_->setRole(role);
        Palette::setForeground(sizeLabel_, role);
        sizeLabel_->setText(sizeText(inputs_.accountedBytes, *inputs_.occupiedBytes));
        sizeLabel_->setToolTip(sizeToolTip(short_));
    }

    // A missing date and a date without a relative text both end as an empty string here.
    const QString cached =
        inputs_.date ? cachedText(*inputs_.date, QDateTime::currentDateTimeUtc()) : QString();
    clockIcon_->setVisible(!cached.isEmpty());
    cachedLabel_->setVisible(!cached.isEmpty());
    cachedLabel_->setText(cached);

    rescanTint_ = short_ ? Palette::orange() : Palette::accent();
    applyButtonStyle(rescan_, ButtonStyle::Prominent, ControlSize::Small, rescanTint_);
    TextStyle::apply(rescan_, TextStyle::Caption);
}

} // namespace mt
