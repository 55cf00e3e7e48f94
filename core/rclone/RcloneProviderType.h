// The canonical form of a remote's stored rclone type: rclone types are
// compared as exact text, so a type written with surrounding blanks or line
// breaks in the configuration is compared (and repaired) in its trimmed form.
//
//   mt::RcloneProviderType::canonical(QStringLiteral(" drive \n"));   // "drive"
#pragma once

#include <QString>

namespace mt::RcloneProviderType {

// `fromConfigType` without white space and line breaks at either end; inner
// characters unchanged.
QString canonical(const QString &fromConfigType);

} // namespace mt::RcloneProviderType
