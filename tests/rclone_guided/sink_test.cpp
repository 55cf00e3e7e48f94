// The output sinks of guided steps: where the sign-in address is recognised,
// that it is reported once and whole, and how the streams are decoded.
#include "rclone/RcloneGuidedSetup.h"
#include "rclone/internal/GuidedPipeOutputSink.h"
#include "rclone/internal/OAuthContinueOutputSink.h"

#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mt;
using namespace mt::internal;
using ::testing::ElementsAre;

namespace {

// Feeds the sinks hand-made chunks of output and checks which address they report and what text
// finish() returns. The address pattern is pinned first, then the static search is tried alone
// through a table of texts, and then whole sinks are driven with chunks cut at chosen bytes.
// Collector's callback captures the Collector by pointer, so it must stay in place and be declared
// before the sink that holds the callback.
struct Collector {
    QList<QUrl> urls;
    std::function<void(const QUrl &)> callback()
    {
        return [this](const QUrl &url) { urls << url; };
    }
};

// The closing line break matters: an address that stops where the read text stops is not reported
// yet, so without it a test would see nothing.
QByteArray rcloneNotice(const QByteArray &address)
{
    return "2026/12/19 03:32:49 NOTICE: If your browser doesn't open automatically go to the following link: " +
           address + "\n";
}

} // namespace

TEST(SignInAddressPattern, IsTheFixedPattern)
{
    EXPECT_EQ(RcloneGuidedSetup::authURLRegex().pattern(),
              QStringLiteral(R"(https?://(?:127\.0\.0\.1|localhost):\d+/auth\?[^\s\"']+)"));
    // The raw string keeps the backslash in front of the quote, and it counts towards the 55
    // characters. A pattern without it would match the same texts and still fail here.
    EXPECT_EQ(RcloneGuidedSetup::authURLRegex().pattern().size(), 55);
    EXPECT_TRUE(RcloneGuidedSetup::authURLRegex().isValid());
}

struct AddressCase {
    const char *text;
    const char *reported;   // nullptr: nothing
};

class SignInAddressRecognition : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SignInAddressRecognition, ReportsExactlyTheAddress)
{
    const AddressCase &c = GetParam();
    // The search is a static function without sink state, so a row depends on its own text alone.
    const std::optional<QUrl> url = OAuthContinueOutputSink::signInAddressIn(QString::fromUtf8(c.text));
    if (c.reported) {
        // Has to be an ASSERT, because the next check dereferences the optional.
        ASSERT_TRUE(url.has_value()) << c.text;
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromUtf8(c.reported));
    } else {
        // The streamed message is evaluated only when the check fails, which is when url holds a
        // value to dereference.
        EXPECT_FALSE(url.has_value()) << c.text << " gave " << url->toString().toStdString();
    }
}

// The refused rows, apart from the last, end in a line break, so they are refused for the address
// itself and not because the text stops there. For example, "/auth/?state=abc" fails since the
// question mark must directly follow "/auth".
INSTANTIATE_TEST_SUITE_P(
    Table, SignInAddressRecognition,
    ::testing::Values(
        AddressCase{"Please go to: http://127.0.0.1:53682/auth?state=abc\n", "http://127.0.0.1:53682/auth?state=abc"},
        AddressCase{"link: http://localhost:53682/auth?state=abc\n", "http://localhost:53682/auth?state=abc"},
        AddressCase{"link: https://127.0.0.1:8443/auth?state=abc \n", "https://127.0.0.1:8443/auth?state=abc"},
        // A quote ends the address, as white space does.
        AddressCase{"url=\"http://127.0.0.1:1/auth?x=1\" next", "http://127.0.0.1:1/auth?x=1"},
        AddressCase{"url='http://127.0.0.1:1/auth?x=1' next", "http://127.0.0.1:1/auth?x=1"},
        // Two addresses: the first.
        AddressCase{"http://127.0.0.1:1/auth?first\nhttp://127.0.0.1:2/auth?second\n",
                    "http://127.0.0.1:1/auth?first"},
        // Not a sign-in address.
        AddressCase{"go to http://example.com:53682/auth?state=abc\n", nullptr},
        AddressCase{"go to http://127.0.0.2:53682/auth?state=abc\n", nullptr},
        AddressCase{"go to http://127.0.0.1/auth?state=abc\n", nullptr},
        AddressCase{"go to http://127.0.0.1:53682/login?state=abc\n", nullptr},
        AddressCase{"go to http://127.0.0.1:53682/auth/?state=abc\n", nullptr},
        AddressCase{"go to http://127.0.0.1:53682/auth\n", nullptr},
        AddressCase{"go to ftp://127.0.0.1:53682/auth?state=abc\n", nullptr},
        // A match that is no URL (the port is out of range) is not reported.
        AddressCase{"go to http://127.0.0.1:99999999/auth?state=abc\n", nullptr},
        // A match at the very end of what has been read may still go on.
        AddressCase{"go to http://127.0.0.1:53682/auth?state=ab", nullptr}));

TEST(OAuthContinueOutputSink, ReportsTheAddressOnceWithoutTheBlankOrTheLineBreak)
{
    Collector collector;
    OAuthContinueOutputSink sink(collector.callback());
    sink.appendStderrChunk("Waiting for a browser, then http://127.0.0.1:53682/auth?state=abc\n");
    sink.appendStderrChunk("NOTICE: Log in and authorize rclone for access\n");
    // Carries a different state, so a sink that searched on after its first report would leave two
    // entries in the list.
    sink.appendStderrChunk("again http://127.0.0.1:53682/auth?state=other\n");
    EXPECT_THAT(collector.urls, ElementsAre(QUrl(QStringLiteral("http://127.0.0.1:53682/auth?state=abc"))));
    EXPECT_TRUE(sink.authURLSent());
}

TEST(OAuthContinueOutputSink, AnAddressSplitBetweenTwoReadsIsReportedWhole)
{
    Collector collector;
    OAuthContinueOutputSink sink(collector.callback());
    const QByteArray line = rcloneNotice("http://127.0.0.1:53682/auth?state=3Ga9ryodOgO6hO7qsHGaNg");
    // "state=" has six characters, so the cut falls after two characters of the value and the
    // first read ends in "state=3G". That already matches the pattern, and reporting it would hand
    // out a truncated address.
    const qsizetype cut = line.indexOf("state=") + 8;
    sink.appendStderrChunk(line.left(cut));
    EXPECT_TRUE(collector.urls.isEmpty());
    sink.appendStderrChunk(line.mid(cut));
    EXPECT_THAT(collector.urls,
                ElementsAre(QUrl(QStringLiteral("http://127.0.0.1:53682/auth?state=3Ga9ryodOgO6hO7qsHGaNg"))));
}

TEST(OAuthContinueOutputSink, TheErrorStreamIsDecodedAcrossReads)
{
    Collector collector;
    OAuthContinueOutputSink sink(collector.callback());
    const QByteArray text = QStringLiteral("Fehler: Zugriff verweigert – bitte öffnen: ").toUtf8() +
                            "http://127.0.0.1:5/auth?s=1\n";
    // Split inside the three bytes of the dash and inside the two of "ö".
    const qsizetype dash = text.indexOf("\xe2\x80\x93");
    const qsizetype umlaut = text.indexOf("\xc3\xb6");
    // The first chunk ends after e2, the second runs from 80 93 up to c3, and the third starts
    // with b6. Decoding each chunk by itself would damage both characters.
    sink.appendStderrChunk(text.left(dash + 1));
    sink.appendStderrChunk(text.mid(dash + 1, umlaut + 1 - (dash + 1)));
    sink.appendStderrChunk(text.mid(umlaut + 1));
    const auto [output, error] = sink.finish();
    EXPECT_EQ(error, QString::fromUtf8(text));
    EXPECT_EQ(collector.urls.size(), 1);
}

TEST(OAuthContinueOutputSink, WhatArrivesAfterTheChildEndedIsKeptButNotSearched)
{
    Collector collector;
    OAuthContinueOutputSink sink(collector.callback());
    sink.appendStderrChunk("starting\n");
    // The notice holds a complete address and its line break, so only the childEnded flag can keep
    // it from being reported.
    sink.appendStderrChunk(rcloneNotice("http://127.0.0.1:53682/auth?state=late"), /*childEnded=*/true);
    const auto [output, error] = sink.finish();
    EXPECT_TRUE(collector.urls.isEmpty());
    EXPECT_FALSE(sink.authURLSent());
    EXPECT_TRUE(error.contains(QLatin1String("state=late")));
}

TEST(OAuthContinueOutputSink, AnUnparsableFirstMatchIsNotReported)
{
    Collector collector;
    OAuthContinueOutputSink sink(collector.callback());
    sink.appendStderrChunk("http://127.0.0.1:99999999/auth?state=a\n");
    // A further read must not change the result. authURLSent() stands for an address handed to the
    // callback, not for a match of the pattern.
    sink.appendStderrChunk("more\n");
    EXPECT_TRUE(collector.urls.isEmpty());
    EXPECT_FALSE(sink.authURLSent());
}

TEST(OAuthContinueOutputSink, OutputThatIsNotUtf8GivesTheEmptyText)
{
    // No text in this test holds an address, so an empty callback is enough.
    OAuthContinueOutputSink valid({});
    valid.appendStandardOutput("{\"State\":");
    valid.appendStandardOutput("\"\"}\n");
    EXPECT_EQ(valid.finish().first, QStringLiteral("{\"State\":\"\"}\n"));

    OAuthContinueOutputSink invalid({});
    // The byte ff occurs in no valid UTF-8. It costs the whole text, including the good bytes
    // around it, so the caller gets an empty string instead of JSON with a replaced character.
    invalid.appendStandardOutput("{\"State\":\"\xff\"}");
    EXPECT_EQ(invalid.finish().first, QString());
}

TEST(GuidedPipeOutputSink, DecodesEachStreamAsAWhole)
{
    GuidedPipeOutputSink sink;
    const QByteArray text = QStringLiteral("Größe ✓\n").toUtf8();
    sink.appendStandardOutput(text.left(3));   // inside "ö"
    sink.appendStandardOutput(text.mid(3));
    // A lone line break shows that the streams are kept apart and that nothing is trimmed.
    sink.appendStandardError("\n");
    const auto [output, error] = sink.finish();
    EXPECT_EQ(output, QStringLiteral("Größe ✓\n"));
    EXPECT_EQ(error, QStringLiteral("\n"));

    GuidedPipeOutputSink broken;
    // c3 opens a two-byte character that never gets its second byte. An unfinished character at
    // the end of the stream counts as invalid too, and the readable "ok " is dropped with it.
    broken.appendStandardOutput("ok \xc3");
    broken.appendStandardError("bad \xfe\n");
    const auto [brokenOutput, brokenError] = broken.finish();
    EXPECT_EQ(brokenOutput, QString());
    EXPECT_EQ(brokenError, QString());
}
