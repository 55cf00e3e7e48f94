#include "tree/NameCollation.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <optional>

namespace mt::NameCollation {

namespace {

// Below this many names a sort compares strings directly; from it on it
// computes each name's sort key once, which pays off as soon as every name takes
// part in several comparisons.
constexpr size_t kSortKeyThreshold = 12;

struct ThreadCollator {
    std::optional<QCollator> collator;
    QLocale locale;
};

} // namespace

QCollator &collator()
{
    thread_local ThreadCollator state;
    const QLocale current;
    if (!state.collator || state.locale != current) {
        state.collator.emplace(current);
        state.collator->setNumericMode(true);
        state.collator->setCaseSensitivity(Qt::CaseInsensitive);
        state.locale = current;
    }
    return *state.collator;
}

int compareCodePoints(QStringView a, QStringView b)
{
    // UTF-16 puts U+E000..U+FFFF after the surrogates that encode everything
    // above U+FFFF; moving the surrogates up past them gives code point order.
    auto key = [](char16_t u) -> uint32_t {
        if (u >= 0xD800 && u <= 0xDFFF)
            return uint32_t(u) + 0x2000;
        if (u >= 0xE000)
            return uint32_t(u) - 0x800;
        return u;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return key(x) < key(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int compare(QStringView a, QStringView b)
{
    const int collated = collator().compare(a, b);
    return collated != 0 ? collated : compareCodePoints(a, b);
}

void stableSortByName(const std::vector<QString> &names, std::vector<uint32_t> &order)
{
    if (order.size() < 2)
        return;
    QCollator &c = collator();
    if (order.size() < kSortKeyThreshold) {
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const int collated = c.compare(names[a], names[b]);
            return (collated != 0 ? collated : compareCodePoints(names[a], names[b])) < 0;
        });
        return;
    }
    // One key per name in the run; `order` may not cover every name.
    std::vector<std::optional<QCollatorSortKey>> keys(names.size());
    for (uint32_t i : order)
        keys[i].emplace(c.sortKey(names[i]));
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int collated = keys[a]->compare(*keys[b]);
        return (collated != 0 ? collated : compareCodePoints(names[a], names[b])) < 0;
    });
}

} // namespace mt::NameCollation
