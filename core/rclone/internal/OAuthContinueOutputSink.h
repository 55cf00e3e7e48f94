// Collects the output of the browser sign-in step and watches its standard
// error for the address of rclone's loopback sign-in page, which rclone prints
// long before the step ends (it then waits for the browser).
//
//   auto sink = std::make_shared<OAuthContinueOutputSink>([](const QUrl &url) { open(url); });
//   sink->appendStderrChunk(bytes);          // as the pipe delivers them
//   auto [output, error] = sink->finish();   // after the child has ended
//
// Reporting rules:
//  - at most one address per step: the first match of
//    RcloneGuidedSetup::authURLRegex() in everything read so far that parses as
//    a URL;
//  - a match that reaches the end of what has been read so far may still go
//    on in the next piece, so it is reported only once a character that ends it
//    (white space or a quote) has arrived: a split read never yields a cut-off
//    address;
//  - bytes read after the child has exited are kept but not searched: nothing
//    answers at an address of a step that has ended;
//  - the callback runs on the thread that delivered the piece, after the
//    sink's lock has been released.
//
// Standard error is decoded as one UTF-8 stream across pieces, so a character
// split between two reads survives; invalid sequences become U+FFFD (a
// character cut off by the end of the stream is dropped). Standard
// output is decoded at the end as a whole (not valid UTF-8: the empty text).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace mt::internal {

class OAuthContinueOutputSink {
public:
    explicit OAuthContinueOutputSink(std::function<void(const QUrl &)> onOAuthURL);

    void appendStandardOutput(const QByteArray &bytes);
    // One piece of standard error. `childEnded`: read after the child exited.
    void appendStderrChunk(const QByteArray &bytes, bool childEnded = false);
    // (output text, error text).
    std::pair<QString, QString> finish();

    bool authURLSent() const;

    // The address the sink would report for this text, if any (pure rule).
    static std::optional<QUrl> signInAddressIn(const QString &text);

private:
    mutable std::mutex m_lock;
    QByteArray m_outData;
    QString m_errBuffer;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    bool m_authURLSent = false;
    std::function<void(const QUrl &)> m_onOAuthURL;
};

} // namespace mt::internal
