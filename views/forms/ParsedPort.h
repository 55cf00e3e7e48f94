// The port number typed into the FTP and SFTP credential forms.
//
//   mt::parsedPort(" 2121 ");   // 2121
//   mt::parsedPort("+21");      // 21
//   mt::parsedPort("-5");       // -5 (the configuration writes only ports of at least 1)
//   mt::parsedPort("21a");      // nothing
//   mt::parsedPort("");         // nothing: the remote keeps the port it has
//
// The text, trimmed, must be a whole signed decimal number: at most one
// leading "+" or "-", then ASCII digits only, within the 64-bit range. There is
// no range check: which numbers reach the configuration is the configuration
// operation's decision.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace mt {

std::optional<qint64> parsedPort(const QString &portText);

} // namespace mt
