// Decoding of what `rclone lsjson` prints: one JSON array of items, each
// decoded into an RcloneEntry. The bytes come from outside (a provider's names,
// a process that may die half-way through printing), so the decoder accepts
// exactly JSON (RFC 8259, UTF-8) and nothing else, keeps 64-bit sizes exact and
// never recurses into nested values, however deep.
//
//   std::vector<mt::RcloneEntry> entries =
//       mt::RcloneListingParser::parse(output, QStringLiteral("gdrive:Photos"), QStringLiteral("gdrive"));
//   mt::RcloneListingParser::dropUnusableEntries(entries, QStringLiteral("gdrive:Photos"));
//
// Rules of one element: the keys "Path", "Name" (text), "Size" (a number with a
// whole value in the signed 64-bit range, so 12, 12.0 and 1.2e1 are all 12) and
// "IsDir" (true or false) are required; "ModTime", "ID" and "MimeType" (text)
// are optional, and a missing or null optional key gives no value. Keys are
// matched exactly; other keys are skipped; when a key appears twice the last
// value counts. Fields are checked in the order Path, Name, Size, ModTime,
// IsDir, ID, MimeType, elements in array order, and the first failure is the
// one reported - but only once the whole output has been read as JSON: broken
// JSON anywhere is reported as such, before any element's fault.
//
// A failure throws MarblethorneError::scanFailed(remoteID, text) with the text
//   Could not parse folder listing for <context>. <detail> (JSON length: <n>
//   bytes; starts: <first 200 bytes>; ends: <last 120 bytes>)
// on one line (line breaks in the excerpts become blanks; bytes that are not
// UTF-8 become U+FFFD). The detail is one of
//   Type mismatch (expected <Type>): <description> at path <coding path>
//   Missing value (expected <Type>): <description> at path <coding path>
//   Missing key "<key>": <description> at path <coding path>
//   Invalid or incomplete JSON (often truncated output): <description> at path «root»
// where <Type> is String, Int64, Bool, RcloneEntry (an element that is not an
// object) or Array (output that is not an array), and the coding path is
// "«root»" or steps joined by "." ("Index 3.Size"). A "Size" that is a number
// but not a whole value in range is a type mismatch as well: it is not an Int64.
#pragma once

#include "rclone/RcloneEntry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace mt::RcloneListingParser {

// Why the output could not be decoded (before it becomes the error text).
struct DecodeFailure {
    enum class Kind { TypeMismatch, MissingValue, MissingKey, InvalidJson };
    Kind kind = Kind::InvalidJson;
    QString expectedType;   // TypeMismatch, MissingValue
    QString key;            // MissingKey
    QString description;    // the decoder's own words, one sentence
    QStringList codingPath; // steps from the top: "Index 3", "Size"
};

// The output decoded, or why not. Zero bytes give an empty list.
std::variant<std::vector<RcloneEntry>, DecodeFailure> decode(const QByteArray &output);

// Decodes `output` of the listing of `listingContext` ("<remote>:<path>");
// throws MarblethorneError::scanFailed(remoteID, failureText(...)).
std::vector<RcloneEntry> parse(const QByteArray &output, const QString &listingContext, const QString &remoteID);

// The detail of a failure ("Type mismatch (expected Int64): ... at path Index 3.Size").
QString describeDecodingError(const DecodeFailure &failure);
// "«root»" for no steps, else the steps joined with ".".
QString codingPathDescription(const QStringList &codingPath);
// The whole underlying message of a failed listing, excerpts included.
QString failureText(const QByteArray &output, const QString &listingContext, const QString &detail);

// Removes the entries whose names cannot be children of the listed folder
// (RcloneEntry::hasUsableName) and logs one line for each. Returns how many
// went.
qsizetype dropUnusableEntries(std::vector<RcloneEntry> &entries, const QString &listingContext);

} // namespace mt::RcloneListingParser
