/*
 * Keeps standard output as bytes for finish(), but decodes standard error piece by piece, so that
 * each new piece can be searched together with all earlier ones until an address is found. One
 * lock guards the buffers, the decoder and the sent flag.
 */
#include "rclone/internal/OAuthContinueOutputSink.h"

#include "platform/Logging.h"
#include "rclone/RcloneGuidedSetup.h"
#include "rclone/internal/GuidedPipeOutputSink.h"

#include <QRegularExpression>

namespace mt::internal {

OAuthContinueOutputSink::OAuthContinueOutputSink(std::function<void(const QUrl &)> onOAuthURL)
    : m_onOAuthURL(std::move(onOAuthURL))
{
}

void OAuthContinueOutputSink::appendStandardOutput(const QByteArray &bytes)
{
    std::lock_guard lock(m_lock);
    m_outData += bytes;
}

std::optional<QUrl> OAuthContinueOutputSink::signInAddressIn(const QString &text)
{
    const QRegularExpressionMatch match = RcloneGuidedSetup::authURLRegex().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    if (match.capturedEnd() >= text.size())
        return std::nullopt;   // the address may go on in the next piece
    const QUrl url(match.captured(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void OAuthContinueOutputSink::appendStderrChunk(const QByteArray &bytes, bool childEnded)
{
    std::optional<QUrl> found;
    {
        std::lock_guard lock(m_lock);
        m_errBuffer += m_decoder.decode(bytes);
        if (!m_authURLSent && !childEnded) {
            found = signInAddressIn(m_errBuffer);
            // Set under the same lock as the search, so two pieces cannot both report an address.
            if (found)
                m_authURLSent = true;
        }
    }
    // The lock is free by now, so the callback may call finish() or authURLSent() without blocking
    // itself.
    if (!found || !m_onOAuthURL)
        return;
    try {
        m_onOAuthURL(*found);
    } catch (const std::exception &e) {
        // The child's reader must go on: the step still has to end normally.
        qCWarning(lcRclone, "sign-in address callback failed: %s", e.what());
    }
}

std::pair<QString, QString> OAuthContinueOutputSink::finish()
{
    std::lock_guard lock(m_lock);
    return {decodeUtf8OrEmpty(m_outData), m_errBuffer};
}

bool OAuthContinueOutputSink::authURLSent() const
{
    std::lock_guard lock(m_lock);
    return m_authURLSent;
}

} // namespace mt::internal
