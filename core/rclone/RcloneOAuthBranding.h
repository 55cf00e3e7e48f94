// The one edit the system makes to the rclone configuration file itself:
// before a browser sign-in, and before rclone's web configuration page is
// opened for a remote, the two OAuth template keys "config_template" and
// "config_template_file" are removed from that remote's section.
//
//   const QUrl url = co_await mt::RcloneOAuthBranding::resolveRcloneConfigURL(token);
//   mt::RcloneOAuthBranding::stripOAuthTemplateKeys(url, QStringLiteral("gdrive"));
//
// The edit keeps everything else byte for byte (other sections, comments, line
// order, carriage returns), writes atomically (a temporary file replaces the
// old one, whose permissions, usually 0600, are kept) and leaves a file that
// needs no change untouched, modification time included. Nothing locks the
// file against a concurrent rclone write.
#pragma once

#include "platform/Cancellation.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace mt {

// The configuration file could not be read (also: not valid UTF-8), its folder
// not created, or the new text not written.
class RcloneConfigFileError : public std::exception {
public:
    explicit RcloneConfigFileError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

namespace RcloneOAuthBranding {

// The file URL of the configuration file, from `rclone config paths`. Throws
// the run's error, or scanFailed("connection", "Could not find rclone config
// file path.") when the output names no file.
QCoro::Task<QUrl> resolveRcloneConfigURL(CancellationToken token);

// Removes the two template keys from the first section headed exactly
// "[<remoteName>]". A missing file or section is no error. Throws
// RcloneConfigFileError.
void stripOAuthTemplateKeys(const QUrl &configURL, const QString &remoteName);

// Pure parts, for the operations above and for tests.
// The path after the first line starting with "Config file:", trimmed.
std::optional<QString> configFilePathFromPathsOutput(const QString &output);
// The file text without the template keys of `remoteName`'s section, or
// nothing when no line would be removed.
std::optional<QString> textWithoutTemplateKeys(const QString &text, const QString &remoteName);

} // namespace RcloneOAuthBranding
} // namespace mt
