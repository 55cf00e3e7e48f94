// JsonTwin: compares a PlistValue with the JSON text Python's plistlib gives for the same
// property list (the fixtures' NAME.json files, and what the interoperability test prints).
//
// QJsonDocument cannot serve here: its values pass through double, and the fixtures hold
// integers up to 2^64 - 1. So this is a tiny JSON parser that keeps every number's text
// and compares integers exactly and reals bit for bit. Conventions of the twins:
// {"$data": "<base64>"} is data, {"$date": <seconds since 2001>} is a date, and objects
// keep the key order of the property list.
//
//   EXPECT_TRUE(matchesJsonTwin(value, jsonText));
#pragma once

#include "cache/plist/PlistValue.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace mt::test {

::testing::AssertionResult matchesJsonTwin(const PlistValue& value, const QByteArray& json);

} // namespace mt::test
