// Whose account a remote is, for the sidebar: an e-mail address or user name
// found in the remote's block of the configuration dump, in plain keys first
// (client_email, account, user, login, username), then in the OAuth token that
// rclone stores as JSON text under "token", including the claims of its
// identity or access token when that is a JSON Web Token.
//
//   std::optional<QString> label = mt::RemoteAccountLabel::pick(dump.value(name), name, type);
//   // "anna@example.org", or nothing: the caller shows the remote name instead
//
// A token's signature is never checked: the result only labels an account the
// user configured, and is shown as plain text.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace mt::RemoteAccountLabel {

// `block` absent: nothing. `remoteName` takes no part in the choice.
// `backendType` is the remote's canonical (trimmed) rclone type.
std::optional<QString> pick(const std::optional<QJsonObject> &block, const QString &remoteName,
                            const QString &backendType);

// The payload of a JSON Web Token (its second dot-separated piece, base64url
// with or without padding) when it is a JSON object.
std::optional<QJsonObject> decodeJWTPayload(const QString &token);
// The label a token's claims give: email, preferred_username, unique_name,
// upn, name, then a `sub` that contains "@".
std::optional<QString> labelFromJWTAccessToken(const QString &token);

} // namespace mt::RemoteAccountLabel
