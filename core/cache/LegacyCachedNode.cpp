/*
 * Turns the bytes of a JSON cache into a checked object, and that object into a tree of nodes.
 * fromJson visits every object and gives up on the whole input at the first bad one, so a
 * LegacyCachedNode exists only for data that passed. toFileNode relies on that: it walks the same
 * objects again and reads their keys without a second check. A new required key therefore has to
 * be tested in isValidNode before makeNode may use it.
 */
#include "cache/LegacyCachedNode.h"

#include "cache/CacheSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>

#include <cmath>
#include <utility>
#include <vector>

namespace mt {

namespace {

// A JSON number that is a whole number in the signed 64-bit range. The parser
// keeps integers exact; a number written with a fraction or exponent counts when
// its value is whole (5.0 is 5).
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    // Taking the integer from the variant avoids rounding: 9007199254740993 stays exact here,
    // while as a double it would become 9007199254740992.
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double d = value.toDouble();
    // The upper bound is excluded because 2^63 is one more than the largest qint64, while -2^63
    // itself fits; converting a double outside that range is undefined. 2.5 fails because trunc
    // gives 2.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0
        || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
}

// An optional key: absent or null is fine, anything else must have the type.
bool optionalIs(const QJsonObject& object, QLatin1StringView key, QJsonValue::Type type)
{
    const QJsonValue value = object.value(key);
    return value.isUndefined() || value.isNull() || value.type() == type;
}

// Judges one object alone. That "children" is an array is settled here, but its entries are left
// to the loop in fromJson. A file needs the key too, if only with an empty array.
bool isValidNode(const QJsonObject& o)
{
    return o.value(QLatin1StringView("name")).isString()
           && o.value(QLatin1StringView("path")).isString()
           && o.value(QLatin1StringView("isDirectory")).isBool()
           && wholeNumber(o.value(QLatin1StringView("size"))).has_value()
           && o.value(QLatin1StringView("fractionOfParent")).isDouble()
           && o.value(QLatin1StringView("children")).isArray()
           && optionalIs(o, QLatin1StringView("modifiedDate"), QJsonValue::Double)
           && optionalIs(o, QLatin1StringView("providerID"), QJsonValue::String)
           && optionalIs(o, QLatin1StringView("mimeType"), QJsonValue::String);
}

// Absent and null both give nullopt, while an empty string is kept as a present, empty text.
std::optional<QString> optionalText(const QJsonObject& o, QLatin1StringView key)
{
    const QJsonValue value = o.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Expects an object that passed isValidNode: the size is dereferenced without a test. The node
// starts with no children; toFileNode appends them.
FileNodePtr makeNode(const QJsonObject& o)
{
    std::optional<QDateTime> date;
    const QJsonValue modified = o.value(QLatin1StringView("modifiedDate"));
    if (modified.isDouble())
        date = dateFromReferenceSeconds(modified.toDouble());
    FileNodePtr node = FileNode::create(o.value(QLatin1StringView("name")).toString(),
                                        o.value(QLatin1StringView("path")).toString(),
                                        o.value(QLatin1StringView("isDirectory")).toBool(),
                                        *wholeNumber(o.value(QLatin1StringView("size"))), date,
                                        optionalText(o, QLatin1StringView("providerID")),
                                        optionalText(o, QLatin1StringView("mimeType")), {});
    node->setFractionOfParent(o.value(QLatin1StringView("fractionOfParent")).toDouble());
    return node;
}

} // namespace

std::optional<LegacyCachedNode> LegacyCachedNode::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject root = document.object();

    std::vector<QJsonObject> stack{root};
    while (!stack.empty()) {
        // The object is moved out first because pop_back destroys the stack's last element.
        const QJsonObject object = std::move(stack.back());
        stack.pop_back();
        if (!isValidNode(object))
            return std::nullopt;
        const QJsonArray children = object.value(QLatin1StringView("children")).toArray();
        for (const QJsonValue& child : children) {
            if (!child.isObject())
                return std::nullopt;
            stack.push_back(child.toObject());
        }
    }
    return LegacyCachedNode(std::move(root));
}

FileNodePtr LegacyCachedNode::toFileNode() const
{
    FileNodePtr root = makeNode(m_root);
    // Each node's children are made and appended in array order when the node is
    // taken off the stack; their own children wait on the stack.
    std::vector<std::pair<QJsonObject, FileNode*>> stack{{m_root, root.get()}};
    while (!stack.empty()) {
        // The stack's pointers don't own their nodes. Each node is held by its parent and the root
        // by the local variable, so the pointers stay valid throughout the walk.
        auto [object, node] = std::move(stack.back());
        stack.pop_back();
        const QJsonArray children = object.value(QLatin1StringView("children")).toArray();
        for (const QJsonValue& value : children) {
            QJsonObject child = value.toObject();
            FileNodePtr childNode = makeNode(child);
            // Taken before the move below, which hands childNode over to the parent.
            FileNode* raw = childNode.get();
            node->appendChild(std::move(childNode));
            stack.emplace_back(std::move(child), raw);
        }
    }
    return root;
}

} // namespace mt
