/*
 * Builds, reads, frees and compares property-list values held in one tagged variant. The factories
 * pick the variant alternative, and type(), the typed getters and operator== depend on that
 * choice, two of them through the alternative's index. Arrays and dictionaries sit behind shared
 * pointers, so copies of a value refer to the same container, and the getters for them return
 * pointers into it. Freeing and comparing keep their outstanding work in vectors instead of
 * calling themselves for each child.
 */
#include "cache/plist/PlistValue.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace mt {

namespace {

// 2^63, the first value a qint64 cannot hold; unsignedInteger() switches representation here.
constexpr quint64 kFirstBigUnsigned = quint64(1) << 63;

} // namespace

PlistValue::PlistValue(Storage storage)
    : m_storage(std::move(storage))
{
}

// The implicit destruction of m_storage would free a nested container through its children's
// destructors, one call level per tree level, so owned containers are detached first. Afterwards
// m_storage holds a scalar, a null pointer or a container that had other owners.
PlistValue::~PlistValue()
{
    releaseContainers();
}

void PlistValue::releaseContainers() noexcept
{
    // A container is freed here only when this value is its last owner. Its children are
    // first robbed of the containers they alone own, so the destructors that run when the
    // container goes away find nothing left to descend into: the walk is a loop, however
    // deep the tree is.
    std::vector<std::shared_ptr<Array>> arrays;
    std::vector<std::shared_ptr<Dict>> dicts;
    // Moves a container out of its slot onto a work stack when the slot is its sole owner, leaving
    // a null pointer behind. A container with further owners stays put, and its count drops when
    // the slot is destroyed. The null test covers slots already emptied by a move.
    auto take = [&](Storage& storage) {
        if (auto* a = std::get_if<std::shared_ptr<Array>>(&storage)) {
            if (*a && a->use_count() == 1)
                arrays.push_back(std::move(*a));
        } else if (auto* d = std::get_if<std::shared_ptr<Dict>>(&storage)) {
            if (*d && d->use_count() == 1)
                dicts.push_back(std::move(*d));
        }
    };
    take(m_storage);
    while (!arrays.empty() || !dicts.empty()) {
        if (!arrays.empty()) {
            // Moved to a local before the children are visited, because take() may push to the
            // same vector and reallocate it. For A holding B holding C, A's pass moves B to the
            // stack, then A is freed with an empty slot; B's pass does the same with C.
            std::shared_ptr<Array> array = std::move(arrays.back());
            arrays.pop_back();
            for (PlistValue& child : *array)
                take(child.m_storage);
        } else {
            std::shared_ptr<Dict> dict = std::move(dicts.back());
            dicts.pop_back();
            for (DictEntry& entry : *dict)
                take(entry.second.m_storage);
        }
    }
}

PlistValue PlistValue::boolean(bool value) { return PlistValue(Storage(value)); }
PlistValue PlistValue::integer(qint64 value) { return PlistValue(Storage(value)); }

PlistValue PlistValue::unsignedInteger(quint64 value)
{
    // Each integer gets exactly one representation: 2^63 - 1 is stored as qint64, 2^63 as
    // BigUnsigned. operator== relies on this, since it treats different alternatives as unequal.
    if (value < kFirstBigUnsigned)
        return PlistValue(Storage(qint64(value)));
    return PlistValue(Storage(BigUnsigned{value}));
}

PlistValue PlistValue::real(double value) { return PlistValue(Storage(value)); }
// The wrapper gives dates their own alternative, so a date and a real with the same number stay
// distinct in type(), toReal() and operator==.
PlistValue PlistValue::date(double secondsSince2001) { return PlistValue(Storage(DateSeconds{secondsSince2001})); }
PlistValue PlistValue::data(QByteArray bytes) { return PlistValue(Storage(std::move(bytes))); }
PlistValue PlistValue::string(QString text) { return PlistValue(Storage(std::move(text))); }

PlistValue PlistValue::array(Array elements)
{
    // Allocates even for an empty list, so asArray() returns a non-null pointer to an empty vector
    // and null still means "no array here".
    return PlistValue(Storage(std::make_shared<Array>(std::move(elements))));
}

PlistValue PlistValue::dict(Dict entries)
{
    return PlistValue(Storage(std::make_shared<Dict>(std::move(entries))));
}

PlistValue::Type PlistValue::type() const
{
    // The numbers are positions in the Storage variant, used again in operator==; reordering its
    // alternatives means changing both switches. Positions 1 and 2 are the signed and the big
    // unsigned form of one public type.
    switch (m_storage.index()) {
    case 0: return Type::Boolean;
    case 1:
    case 2: return Type::Integer;
    case 3: return Type::Real;
    case 4: return Type::Date;
    case 5: return Type::Data;
    case 6: return Type::String;
    case 7: return Type::Array;
    default: return Type::Dict;
    }
}

std::optional<bool> PlistValue::toBool() const
{
    if (const bool* b = std::get_if<bool>(&m_storage))
        return *b;
    return std::nullopt;
}

// A value from 2^63 up reports Type::Integer yet yields nothing here, so the type alone does not
// guarantee a result.
std::optional<qint64> PlistValue::toInt64() const
{
    if (const qint64* i = std::get_if<qint64>(&m_storage))
        return *i;
    return std::nullopt;
}

std::optional<quint64> PlistValue::toUInt64() const
{
    // Both integer forms must be tried: 5 is found as qint64, 2^63 as BigUnsigned, and -1 has no
    // unsigned value.
    if (const qint64* i = std::get_if<qint64>(&m_storage)) {
        if (*i >= 0)
            return quint64(*i);
        return std::nullopt;
    }
    if (const BigUnsigned* u = std::get_if<BigUnsigned>(&m_storage))
        return u->value;
    return std::nullopt;
}

std::optional<double> PlistValue::toReal() const
{
    if (const double* d = std::get_if<double>(&m_storage))
        return *d;
    return std::nullopt;
}

std::optional<double> PlistValue::toDate() const
{
    if (const DateSeconds* d = std::get_if<DateSeconds>(&m_storage))
        return d->seconds;
    return std::nullopt;
}

std::optional<QByteArray> PlistValue::toData() const
{
    if (const QByteArray* d = std::get_if<QByteArray>(&m_storage))
        return *d;
    return std::nullopt;
}

std::optional<QString> PlistValue::toString() const
{
    if (const QString* s = std::get_if<QString>(&m_storage))
        return *s;
    return std::nullopt;
}

// Also null for an array value that has been moved from: it keeps its alternative, but its shared
// pointer is empty.
const PlistValue::Array* PlistValue::asArray() const
{
    if (const auto* a = std::get_if<std::shared_ptr<Array>>(&m_storage))
        return a->get();
    return nullptr;
}

const PlistValue::Dict* PlistValue::asDict() const
{
    if (const auto* d = std::get_if<std::shared_ptr<Dict>>(&m_storage))
        return d->get();
    return nullptr;
}

const PlistValue* PlistValue::value(QStringView key) const
{
    const Dict* dict = asDict();
    if (!dict)
        return nullptr;
    // A linear search in entry order, so the first match wins and the cost grows with the
    // dictionary. The result points into the shared container and lives as long as that does.
    for (const DictEntry& entry : *dict) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

namespace {

// Comparing bits makes each value equal to itself, NaN included, which the shared-container
// shortcut in operator== needs to agree with a full walk. NaNs with different payloads differ.
bool sameBits(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

} // namespace

bool operator==(const PlistValue& a, const PlistValue& b)
{
    using Array = PlistValue::Array;
    using Dict = PlistValue::Dict;
    // Pairs still to be compared. The first mismatch ends the walk, and an emptied list means
    // equality, so the order of visits does not affect the result. The pointers stay valid because
    // a and b keep their containers alive.
    std::vector<std::pair<const PlistValue*, const PlistValue*>> pending{{&a, &b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        // Integer 1 and real 1.0 are unequal here, as no numeric conversion takes place.
        if (x->m_storage.index() != y->m_storage.index())
            return false;
        switch (x->m_storage.index()) {
        case 0:
            if (std::get<bool>(x->m_storage) != std::get<bool>(y->m_storage))
                return false;
            break;
        case 1:
            if (std::get<qint64>(x->m_storage) != std::get<qint64>(y->m_storage))
                return false;
            break;
        case 2:
            if (std::get<PlistValue::BigUnsigned>(x->m_storage).value
                != std::get<PlistValue::BigUnsigned>(y->m_storage).value)
                return false;
            break;
        case 3:
            if (!sameBits(std::get<double>(x->m_storage), std::get<double>(y->m_storage)))
                return false;
            break;
        case 4:
            if (!sameBits(std::get<PlistValue::DateSeconds>(x->m_storage).seconds,
                          std::get<PlistValue::DateSeconds>(y->m_storage).seconds))
                return false;
            break;
        case 5:
            if (std::get<QByteArray>(x->m_storage) != std::get<QByteArray>(y->m_storage))
                return false;
            break;
        case 6:
            if (std::get<QString>(x->m_storage) != std::get<QString>(y->m_storage))
                return false;
            break;
        case 7: {
            const Array* xa = x->asArray();
            const Array* ya = y->asArray();
            // The same container on both sides needs no walk; two moved-from values, both null,
            // also match here. The next test then handles a single null before either pointer is
            // dereferenced.
            if (xa == ya)
                break;
            if (!xa || !ya || xa->size() != ya->size())
                return false;
            for (std::size_t i = 0; i < xa->size(); ++i)
                pending.emplace_back(&(*xa)[i], &(*ya)[i]);
            break;
        }
        default: {
            const Dict* xd = x->asDict();
            const Dict* yd = y->asDict();
            if (xd == yd)
                break;
            if (!xd || !yd || xd->size() != yd->size())
                return false;
            // Pair entries up by key, whatever their order.
            std::vector<const PlistValue::DictEntry*> xs, ys;
            // Pointers are sorted rather than entries, since the dictionaries are const and
            // possibly shared.
            xs.reserve(xd->size());
            ys.reserve(yd->size());
            for (const auto& e : *xd)
                xs.push_back(&e);
            for (const auto& e : *yd)
                ys.push_back(&e);
            auto byKey = [](const PlistValue::DictEntry* l, const PlistValue::DictEntry* r) {
                return l->first < r->first;
            };
            // Sorted, {b:1, a:2} and {a:2, b:1} both read a, b, giving the value pairs (2, 2) and
            // (1, 1). This relies on keys being unique within a dictionary, as std::sort leaves
            // the order of equal keys open.
            std::sort(xs.begin(), xs.end(), byKey);
            std::sort(ys.begin(), ys.end(), byKey);
            for (std::size_t i = 0; i < xs.size(); ++i) {
                // With equal sizes and sorted unique keys, any difference in the key sets shows up
                // at some position: {a, b} against {a, c} fails at index 1.
                if (xs[i]->first != ys[i]->first)
                    return false;
                pending.emplace_back(&xs[i]->second, &ys[i]->second);
            }
            break;
        }
        }
    }
    return true;
}

} // namespace mt
