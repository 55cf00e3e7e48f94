// rclone's configuration question records, as printed on standard output by
// `config create`/`config update` in non-interactive mode, and the fixed rules
// by which the guided set-up answers each question without asking the user.
//
//   const RcloneConfigResponseJSON record = parseConfigResponse(output, remoteName);
//   if (record.option)
//       if (const auto answer = pickAnswer(*record.option)) ...   // nothing: no automatic answer
//
// Only the keys read here matter; every other key rclone prints is ignored.
// Keys match exactly, letter case included. A key that is missing or null
// takes its default; a key present with a value of another JSON type makes the
// whole record unreadable.
#pragma once

#include <QString>

#include <optional>

namespace mt::internal {

// One question ("Option").
struct RcloneConfigOptionJSON {
    QString name;                       // "Name", required
    QString type;                       // "Type", required (rclone's value type, e.g. "bool")
    std::optional<QString> defaultStr;  // "DefaultStr"
    QString help;                       // "Help", empty when missing
    bool required = false;              // "Required"
    std::optional<bool> exclusive;      // "Exclusive"
};

// One record.
struct RcloneConfigResponseJSON {
    std::optional<QString> state;                  // "State"
    std::optional<RcloneConfigOptionJSON> option;  // "Option"
    std::optional<QString> error;                  // "Error"
};

// The record printed as `text` (white space and line breaks around it
// ignored). Throws MarblethorneError::scanFailed(remoteName, "Invalid
// configuration data: " + what is wrong) when it is not one JSON object of
// that shape (empty output included).
RcloneConfigResponseJSON parseConfigResponse(const QString &text, const QString &remoteName);

// The automatic answer to a question, or nothing when there is none (the user
// must answer it in rclone's own configuration page).
std::optional<QString> pickAnswer(const RcloneConfigOptionJSON &option);

} // namespace mt::internal
