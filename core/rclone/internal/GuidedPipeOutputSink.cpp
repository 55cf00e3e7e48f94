/*
 * Gathers the raw bytes of both streams under one lock and decodes them only in finish(), so
 * characters split between reads are whole again.
 */
#include "rclone/internal/GuidedPipeOutputSink.h"

#include <QStringDecoder>

namespace mt::internal {

QString decodeUtf8OrEmpty(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text;
}

void GuidedPipeOutputSink::appendStandardOutput(const QByteArray &bytes)
{
    std::lock_guard lock(m_lock);
    m_stdoutData += bytes;
}

void GuidedPipeOutputSink::appendStandardError(const QByteArray &bytes)
{
    std::lock_guard lock(m_lock);
    m_stderrData += bytes;
}

std::pair<QString, QString> GuidedPipeOutputSink::finish()
{
    std::lock_guard lock(m_lock);
    return {decodeUtf8OrEmpty(m_stdoutData), decodeUtf8OrEmpty(m_stderrData)};
}

} // namespace mt::internal
