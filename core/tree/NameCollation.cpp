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

int compare(QStringView a, QStringView b)
{
    return collator().compare(a, b);
}

void stableSortByName(const std::vector<QString> &names, std::vector<uint32_t> &order)
{
    if (order.size() < 2)
        return;
    QCollator &c = collator();
    if (order.size() < kSortKeyThreshold) {
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return c.compare(names[a], names[b]) < 0;
        });
        return;
    }
    // One key per name in the run; `order` may not cover every name.
    std::vector<std::optional<QCollatorSortKey>> keys(names.size());
    for (uint32_t i : order)
        keys[i].emplace(c.sortKey(names[i]));
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return keys[a]->compare(*keys[b]) < 0;
    });
}

} // namespace mt::NameCollation
