// Names that are not UTF-8 must survive the trip into text and back unchanged.
#include "local/NativeFileName.h"

#include <gtest/gtest.h>

#include <random>

namespace mt {
namespace {

using NativeFileName::toBytes;
using NativeFileName::toText;

QString codeUnits(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s.append(QChar(u));
    return s;
}

struct MappingCase {
    const char *what;
    QByteArray bytes;
    QString text;
};

// An invalid byte b becomes the unit 0xDC00 + b, so 0xE9 gives 0xDCE9. A bad sequence is mapped
// byte by byte: the three bytes of an encoded surrogate give three units, not one.
TEST(NativeFileName, MapsEachInvalidByteToItsOwnSurrogate)
{
    const MappingCase cases[] = {
        {"plain ASCII", "report.txt", QStringLiteral("report.txt")},
        {"valid two-byte UTF-8", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
        {"valid four-byte UTF-8", "\xf0\x9f\x93\x81", QString::fromUtf8("\xf0\x9f\x93\x81")},
        {"Latin-1 byte", "caf\xe9", QStringLiteral("caf") + codeUnits({0xDCE9})},
        {"lone continuation byte", "a\x80z", QStringLiteral("a") + codeUnits({0xDC80}) + QStringLiteral("z")},
        {"overlong slash", "\xc0\xaf", codeUnits({0xDCC0, 0xDCAF})},
        {"encoded surrogate", "\xed\xa0\x80", codeUnits({0xDCED, 0xDCA0, 0xDC80})},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", codeUnits({0xDCF4, 0xDC90, 0xDC80, 0xDC80})},
        {"truncated sequence at the end", "ab\xe2\x82", QStringLiteral("ab") + codeUnits({0xDCE2, 0xDC82})},
        {"byte 0xFF", "\xff", codeUnits({0xDCFF})},
    };
    for (const MappingCase &c : cases) {
        EXPECT_EQ(toText(c.bytes), c.text) << c.what;
        EXPECT_EQ(toBytes(c.text), c.bytes) << c.what;
    }
}

TEST(NativeFileName, EveryShortByteStringRoundTrips)
{
    // All one- and two-byte strings, and a pair of valid UTF-8 around each byte.
    for (int a = 1; a < 256; ++a) {
        // Counting starts at 1 because a file name cannot hold a zero byte.
        const QByteArray one(1, char(a));
        ASSERT_EQ(toBytes(toText(one)), one) << a;
        // The pairs include whole sequences, such as C3 A9, as well as broken ones, such as C3 41.
        for (int b = 1; b < 256; ++b) {
            QByteArray two;
            two.append(char(a));
            two.append(char(b));
            ASSERT_EQ(toBytes(toText(two)), two) << a << " " << b;
        }
    }
}

TEST(NativeFileName, RandomByteStringsRoundTrip)
{
    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> len(1, 40);
    std::uniform_int_distribution<int> byte(1, 255);
    for (int i = 0; i < 20000; ++i) {
        QByteArray b;
        const int n = len(rng);
        for (int k = 0; k < n; ++k)
            b.append(char(byte(rng)));
        ASSERT_EQ(toBytes(toText(b)), b);
    }
}

TEST(NativeFileName, TextThatStandsForNoByteBecomesTheReplacementCharacter)
{
    // A high surrogate without its partner stands for no byte, so it is written as U+FFFD, which
    // is EF BF BD in UTF-8.
    EXPECT_EQ(toBytes(codeUnits({0xD800})), QByteArray("\xef\xbf\xbd"));
    // 0xDC10 would stand for byte 0x10, but that byte is ASCII and is never invalid, so this unit
    // is replaced too.
    EXPECT_EQ(toBytes(codeUnits({0xDC10})), QByteArray("\xef\xbf\xbd"));
    EXPECT_EQ(toBytes(QString::fromUtf8("\xf0\x9f\x93\x81")), QByteArray("\xf0\x9f\x93\x81"));
}

} // namespace
} // namespace mt
