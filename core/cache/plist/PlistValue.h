// PlistValue: a small property-list value tree (booleans, integers, reals, dates, data,
// strings, arrays, dictionaries) for small files, fixtures and tests.
//
// Large records such as the scan cache are not meant to go through this type: read them
// object by object with BinaryPlistReader and write them with BinaryPlistWriter's
// streaming calls, which never build one heap node per object.
//
//   PlistValue v = PlistValue::dict({{u"v"_s, PlistValue::integer(2)},
//                                    {u"nm"_s, PlistValue::array({PlistValue::string(u"a"_s)})}});
//   if (const PlistValue* names = v.value(u"nm")) { ... names->asArray() ... }
//
// Containers are shared, immutable and reference counted: copying a value is cheap and a
// container referenced from several places (which binary property lists allow) is held
// once. Destruction and comparison walk the tree with explicit stacks, so a deep value
// never exhausts the call stack.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace mt {

class PlistValue
{
public:
    enum class Type : quint8 { Boolean, Integer, Real, Date, Data, String, Array, Dict };

    using Array = std::vector<PlistValue>;
    using DictEntry = std::pair<QString, PlistValue>;
    // Entries in file (or insertion) order. Keys are meant to be unique; the writer refuses
    // a dictionary with two equal keys and the reader never produces one.
    using Dict = std::vector<DictEntry>;

    // The boolean false.
    PlistValue() = default;
    PlistValue(const PlistValue&) = default;
    PlistValue(PlistValue&&) noexcept = default;
    PlistValue& operator=(const PlistValue&) = default;
    PlistValue& operator=(PlistValue&&) noexcept = default;
    ~PlistValue();

    static PlistValue boolean(bool value);
    static PlistValue integer(qint64 value);
    // Any value up to 2^64 - 1; values below 2^63 are the same as integer(value).
    static PlistValue unsignedInteger(quint64 value);
    static PlistValue real(double value);
    // Seconds since 2001-01-01 00:00:00 UTC.
    static PlistValue date(double secondsSince2001);
    static PlistValue data(QByteArray bytes);
    static PlistValue string(QString text);
    static PlistValue array(Array elements);
    static PlistValue dict(Dict entries);

    Type type() const;

    std::optional<bool> toBool() const;
    // Present for integers in the signed 64-bit range.
    std::optional<qint64> toInt64() const;
    // Present for integers from 0 to 2^64 - 1.
    std::optional<quint64> toUInt64() const;
    std::optional<double> toReal() const;
    std::optional<double> toDate() const;
    std::optional<QByteArray> toData() const;
    std::optional<QString> toString() const;
    // Null when the value is not of that type. The pointer stays valid while a copy of this
    // value lives; equal pointers mean one shared container.
    const Array* asArray() const;
    const Dict* asDict() const;
    // The value stored under key in a dictionary, or null (also when this is no dictionary).
    const PlistValue* value(QStringView key) const;

    // Deep comparison. Reals and dates compare by their bits (so -0.0 differs from 0.0 and
    // a NaN equals itself: the values a file holds, not arithmetic). Dictionaries compare as
    // maps, whatever their entry order.
    friend bool operator==(const PlistValue& a, const PlistValue& b);
    friend bool operator!=(const PlistValue& a, const PlistValue& b) { return !(a == b); }

private:
    struct BigUnsigned { quint64 value; };   // integers from 2^63 to 2^64 - 1
    struct DateSeconds { double seconds; };
    using Storage = std::variant<bool, qint64, BigUnsigned, double, DateSeconds, QByteArray, QString,
                                 std::shared_ptr<Array>, std::shared_ptr<Dict>>;

    explicit PlistValue(Storage storage);
    // Frees the containers this value alone owns without recursing into them.
    void releaseContainers() noexcept;

    Storage m_storage{false};
};

} // namespace mt
