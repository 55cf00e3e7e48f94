// LegacyCachedNode: the older cache format, "<stem>.json", one nested JSON object
// per node. Read only: nothing writes this format any more.
//
//   {"name": "docs", "path": "/docs", "isDirectory": true, "size": 42,
//    "modifiedDate": 700000000.5,          // optional, seconds since 2001-01-01 UTC
//    "providerID": "id1", "mimeType": "…",  // optional
//    "fractionOfParent": 0.25, "children": [ … objects of this same form … ]}
//
//   if (auto legacy = mt::LegacyCachedNode::fromJson(bytes))
//       mt::FileNodePtr root = legacy->toFileNode();   // then relink and sort
//
// Both steps walk the objects with explicit stacks, so nesting depth costs no
// call stack (the JSON parser itself refuses nesting beyond its own limit).
#pragma once

#include "tree/FileNode.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace mt {

class LegacyCachedNode
{
public:
    // The root object of a legacy file, once every object in it has the required
    // keys with the right types: "name" and "path" strings, "isDirectory" a
    // boolean, "size" a whole number in the signed 64-bit range,
    // "fractionOfParent" a number and "children" an array of such objects; the
    // optional "modifiedDate" a number and "providerID" and "mimeType" strings
    // (null counts as absent). Unknown keys are ignored.
    static std::optional<LegacyCachedNode> fromJson(const QByteArray& json);

    // The tree: nodes with the stored name, path, folder flag, size, date, provider
    // ID, MIME type and fractionOfParent, children in array order. Parent links
    // are not set and the children are not sorted.
    FileNodePtr toFileNode() const;

private:
    explicit LegacyCachedNode(QJsonObject root) : m_root(std::move(root)) {}
    QJsonObject m_root;
};

} // namespace mt
