// Collects the standard output and standard error of one plain guided step
// (one configuration question answered, or the token check) while the child
// runs, and hands both back as text when it has ended.
//
//   auto sink = std::make_shared<GuidedPipeOutputSink>();
//   handlers.standardOutput = [sink](const QByteArray &b) { sink->appendStandardOutput(b); };
//   ...
//   auto [output, error] = sink->finish();
//
// Each stream is decoded as UTF-8 as a whole; a stream that is not valid UTF-8
// gives the empty text (a question record that cannot be read then fails as
// such, instead of being read with replacement characters).
#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <utility>

namespace mt::internal {

class GuidedPipeOutputSink {
public:
    void appendStandardOutput(const QByteArray &bytes);
    void appendStandardError(const QByteArray &bytes);
    // (output text, error text).
    std::pair<QString, QString> finish();

private:
    std::mutex m_lock;
    QByteArray m_stdoutData;
    QByteArray m_stderrData;
};

// `bytes` as UTF-8, or the empty text when they are not valid UTF-8.
QString decodeUtf8OrEmpty(const QByteArray &bytes);

} // namespace mt::internal
