// Decoding of lsjson output: entries, exact 64-bit sizes, and the exact failure
// texts for output that is not a listing.
#include "errors/MarblethorneError.h"
#include "rclone/RcloneListingParser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

using namespace mt;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Returns the detail text of the error that parse throws for these bytes. The kind and the remote
// are checked here, so a caller only has to match the text. If parse returns normally, the test is
// marked as failed and the empty result goes back to the caller, whose own text check then runs
// against it. An exception of another type is not caught and fails the test in the framework.
QString failureOf(const QByteArray &bytes, const QString &context = QStringLiteral("gdrive:/Photos"))
{
    try {
        RcloneListingParser::parse(bytes, context, QStringLiteral("gdrive"));
    } catch (const MarblethorneError &e) {
        EXPECT_EQ(e.kind(), MarblethorneError::Kind::ScanFailed);
        EXPECT_EQ(e.remote(), QStringLiteral("gdrive"));
        return e.detail();
    }
    // ADD_FAILURE records the failure without returning. The ASSERT and FAIL macros would not
    // compile here, because they need a function that returns void.
    ADD_FAILURE() << "no failure for " << bytes.toStdString();
    return {};
}

// Wraps the inside of one JSON object, given without its braces, as a listing with that single
// element. Error paths for it therefore start at "Index 0".
QByteArray element(const char *fields)
{
    return QByteArray("[{") + fields + "}]";
}

} // namespace

TEST(ListingParser, EmptyOutputAndEmptyArrayGiveNoEntries)
{
    // Zero bytes count as an empty listing, not as broken JSON. A lone newline is different:
    // InvalidJsonCases expects that to fail.
    EXPECT_TRUE(RcloneListingParser::parse({}, QStringLiteral("r:"), QStringLiteral("r")).empty());
    EXPECT_TRUE(RcloneListingParser::parse("[\n]\n", QStringLiteral("r:"), QStringLiteral("r")).empty());
}

TEST(ListingParser, DecodesRcloneOutputExactly)
{
    // What rclone 1.60 prints: one element a line, "&" as \u0026, folders -1.
    const QByteArray out =
        "[\n"
        "{\"Path\":\"A \\u0026 B\",\"Name\":\"A \\u0026 B\",\"Size\":-1,\"MimeType\":\"inode/directory\","
        "\"ModTime\":\"2026-12-19T01:01:48.429096285Z\",\"IsDir\":true,\"ID\":\"f1\"},\n"
        "{\"Path\":\"caf\xc3\xa9 \\ud83d\\ude00.txt\",\"Name\":\"caf\xc3\xa9 \\ud83d\\ude00.txt\","
        "\"Size\":9223372036854775807,\"ModTime\":\"2026-01-02T03:04:05Z\",\"IsDir\":false,\"Extra\":[1,{\"x\":[]}]}\n"
        "]\n";
    const auto entries = RcloneListingParser::parse(out, QStringLiteral("r:"), QStringLiteral("r"));
    // ASSERT stops the test here on a wrong count. With EXPECT, the indexing below could read past
    // the end of the vector.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, QStringLiteral("A & B"));
    EXPECT_EQ(entries[0].rawSize, -1);
    EXPECT_TRUE(entries[0].isDir);
    EXPECT_EQ(entries[0].id, QStringLiteral("f1"));
    EXPECT_EQ(entries[0].mimeType, QStringLiteral("inode/directory"));
    EXPECT_EQ(entries[1].name, QString::fromUtf8("café \xF0\x9F\x98\x80.txt"));
    // The largest int64 shows that the number never passes through a double, which would round it
    // up to 2^63 and out of range.
    EXPECT_EQ(entries[1].rawSize, std::numeric_limits<int64_t>::max());
    // This element has no ID and no MimeType key, and it carries an unknown "Extra" key with
    // nested values. The former read as no value and the latter is skipped.
    EXPECT_EQ(entries[1].id, std::nullopt);
    EXPECT_EQ(entries[1].mimeType, std::nullopt);
    EXPECT_EQ(entries[1].modTime, QStringLiteral("2026-01-02T03:04:05Z"));
}

TEST(ListingParser, SizesAreWholeInt64Values)
{
    struct Case {
        const char *size;
        std::optional<int64_t> value; // none: a type mismatch
    };
    // What counts is the value, not the spelling. 1.2e1 is 1.2 * 10 = 12 and 1200e-2 is 1200 / 100
    // = 12, so both pass, while 1.5 keeps a fraction and fails. 9223372036854775808 is one above
    // the int64 maximum, and 1e19 is above it too. The exponent 999999999999 does not even fit in
    // 32 bits and still has to end in the ordinary mismatch error.
    const Case cases[] = {
        {"0", 0},
        {"-0", 0},
        {"12", 12},
        {"12.0", 12},
        {"1.2e1", 12},
        {"1200e-2", 12},
        {"9007199254740993", 9007199254740993LL}, // not representable as a double
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"1.5", std::nullopt},
        {"1e19", std::nullopt},
        {"1e999999999999", std::nullopt},
        {"0.0000e5", 0},
    };
    for (const Case &c : cases) {
        const QByteArray out = QByteArray("[{\"Path\":\"a\",\"Name\":\"a\",\"Size\":") + c.size + ",\"IsDir\":false}]";
        if (c.value) {
            const auto entries = RcloneListingParser::parse(out, QStringLiteral("r:"), QStringLiteral("r"));
            ASSERT_EQ(entries.size(), 1u) << c.size;
            EXPECT_EQ(entries[0].rawSize, *c.value) << c.size;
        } else {
            // The error quotes the number as it was spelled in the input, for example <1e19>, so
            // the expected text is built from the same string.
            EXPECT_THAT(failureOf(out).toStdString(),
                        HasSubstr("Type mismatch (expected Int64): Parsed JSON number <" + std::string(c.size)
                                  + "> does not fit in Int64. at path Index 0.Size"))
                << c.size;
        }
    }
}

TEST(ListingParser, OptionalKeysMissingOrNullGiveNoValue)
{
    // An explicit null in an optional key means the same as leaving the key out. In a required key
    // it is an error, as the null Size in DetailOfEachKindOfFailure shows.
    const auto entries = RcloneListingParser::parse(
        element("\"Path\":\"a\",\"Name\":\"a\",\"Size\":1,\"IsDir\":false,\"ModTime\":null,\"ID\":null"),
        QStringLiteral("r:"), QStringLiteral("r"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].modTime, std::nullopt);
    EXPECT_EQ(entries[0].id, std::nullopt);
}

TEST(ListingParser, LastOfTwoEqualKeysCounts)
{
    const auto entries = RcloneListingParser::parse(
        element("\"Path\":\"a\",\"Name\":\"a\",\"Size\":1,\"Size\":2,\"IsDir\":false"), QStringLiteral("r:"),
        QStringLiteral("r"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].rawSize, 2);
}

TEST(ListingParser, DetailOfEachKindOfFailure)
{
    // The output is a QByteArray because element() returns a temporary that the case has to own.
    // The detail is always a literal, so a plain pointer is enough.
    struct Case {
        QByteArray output;
        const char *detail;
    };
    const Case cases[] = {
        {element("\"Path\":\"a\",\"Name\":\"a\",\"Size\":\"12\",\"IsDir\":false"),
         "Type mismatch (expected Int64): Expected to decode Int64 but found a string instead. at path Index 0.Size"},
        {element("\"Path\":\"a\",\"Name\":\"a\",\"Size\":1,\"IsDir\":1"),
         "Type mismatch (expected Bool): Expected to decode Bool but found a number instead. at path Index 0.IsDir"},
        {element("\"Path\":\"a\",\"Name\":7,\"Size\":1,\"IsDir\":false"),
         "Type mismatch (expected String): Expected to decode String but found a number instead. at path Index 0.Name"},
        {element("\"Path\":\"a\",\"Name\":\"a\",\"Size\":1,\"IsDir\":false,\"ModTime\":[]"),
         "Type mismatch (expected String): Expected to decode String but found an array instead. at path Index 0.ModTime"},
        {element("\"Path\":\"a\",\"Name\":\"a\",\"Size\":null,\"IsDir\":false"),
         "Missing value (expected Int64): Expected Int64 value but found null instead. at path Index 0.Size"},
        {element("\"Name\":\"a\",\"Size\":1,\"IsDir\":false"),
         "Missing key \"Path\": No value associated with key \"Path\". at path Index 0"},
        {"[{\"Path\":\"a\",\"Name\":\"a\",\"Size\":1,\"IsDir\":false},5]",
         "Type mismatch (expected RcloneEntry): Expected to decode RcloneEntry but found a number instead. at path Index 1"},
        {"{\"Path\":\"a\"}",
         "Type mismatch (expected Array): Expected to decode Array but found an object instead. at path «root»"},
        // The first failing field in declaration order wins, then the first element.
        {"[{\"Path\":\"a\",\"Name\":\"a\",\"Size\":1,\"IsDir\":false},{\"Size\":\"x\",\"IsDir\":false}]",
         "Missing key \"Path\": No value associated with key \"Path\". at path Index 1"},
    };
    // The leading ". " and the trailing " (JSON length: " pin both ends of the detail, so extra
    // words before or after it would fail the match.
    for (const Case &c : cases)
        EXPECT_THAT(failureOf(c.output).toStdString(), HasSubstr(std::string(". ") + c.detail + " (JSON length: "))
            << c.output.toStdString();
}

// The first element would already fail to decode, and the input then stops inside the second.
// Syntax errors anywhere in the output must win, because a truncated listing is the more useful
// thing to report.
TEST(ListingParser, BrokenJsonAnywhereIsReportedBeforeAnElementsFault)
{
    // The element fault comes first, the cut comes later: still "invalid JSON".
    const QString detail = failureOf("[{\"Size\":\"x\"},{\"Path\":\"b\"");
    EXPECT_THAT(detail.toStdString(), HasSubstr("Invalid or incomplete JSON (often truncated output): "));
    // A syntax error belongs to the whole output, so its path is the root and not "Index 0".
    EXPECT_THAT(detail.toStdString(), HasSubstr(" at path «root» (JSON length: "));
}

TEST(ListingParser, InvalidJsonCases)
{
    // Besides cut or misspelled JSON, these cover a trailing comma, two top-level values,
    // whitespace alone, a leading zero, a raw control character, an unknown escape and a lone high
    // surrogate. The byte cases are an invalid byte, an overlong encoding (C0 80) and a surrogate
    // encoded directly (ED A0 80).
    const QByteArray cases[] = {
        "not json",       "[",         "[{\"Path\":\"a\"",  "[1,]",       "[] []",      "\n",
        "[\"\xff\"]",     "[\"a\x01\"]", "[\"\\ud800\"]",    "[\"\\x\"]",  "[01]",       "[tru]",
        "[{\"a\" 1}]",    "[{1:2}]",   "[\"\xc0\x80\"]",     "[\"\xed\xa0\x80\"]",
    };
    // Only the shared start of the message is checked, since the reason in brackets differs from
    // case to case.
    for (const QByteArray &c : cases)
        EXPECT_THAT(failureOf(c).toStdString(),
                    HasSubstr("Invalid or incomplete JSON (often truncated output): The given data was not valid JSON ("))
            << c.toStdString();
}

TEST(ListingParser, WholeTextForEightWordBytes)
{
    // Input shorter than the excerpt limits appears whole in both excerpts, so "not json" is shown
    // twice.
    EXPECT_EQ(failureOf("not json", QStringLiteral("gdrive:/Photos")).toStdString(),
              "Could not parse folder listing for gdrive:/Photos. Invalid or incomplete JSON (often "
              "truncated output): The given data was not valid JSON (invalid literal at byte 0). "
              "at path «root» (JSON length: 8 bytes; starts: not json; ends: not json)");
}

TEST(ListingParser, FiveByteElementWithoutPath)
{
    // The newline counts towards the 5 bytes but is shown as a space in both excerpts.
    EXPECT_EQ(failureOf("[{}\n]", QStringLiteral("gdrive:/Photos")).toStdString(),
              "Could not parse folder listing for gdrive:/Photos. Missing key \"Path\": No value "
              "associated with key \"Path\". at path Index 0 (JSON length: 5 bytes; starts: [{} ]; "
              "ends: [{} ])");
}

TEST(ListingParser, ExcerptsOfACutOutputAreItsHeadAndTailOnOneLine)
{
    // Each element takes 49 bytes with its line break, so six of them end at 1 + 6 * 49 = 295. The
    // seventh takes the size to 344, and the cut at 300 leaves only its first five bytes, which
    // makes the JSON incomplete.
    QByteArray out = "[";
    while (out.size() < 300)
        out += "{\"Path\":\"a\",\"Name\":\"a\",\"Size\":1,\"IsDir\":false},\r\n";
    out.truncate(300);
    const QString text = failureOf(out);
    // The head is 200 bytes and the tail 120. Together they exceed the 300 bytes of input, so they
    // overlap by 20 and each must be taken on its own. The input is ASCII, so neither cut can
    // split a character.
    QString head = QString::fromUtf8(out.first(200));
    QString tail = QString::fromUtf8(out.last(120));
    // CR and LF are replaced one for one, so each CRLF becomes two spaces, not one.
    head.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    tail.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    EXPECT_THAT(text.toStdString(),
                HasSubstr("(JSON length: 300 bytes; starts: " + head.toStdString() + "; ends: " + tail.toStdString() + ")"));
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
}

TEST(ListingParser, ExcerptsReplaceBytesThatAreNotUtf8)
{
    const QString text = failureOf("\xff\xfe junk");
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character.
    EXPECT_THAT(text.toStdString(), HasSubstr("starts: \xEF\xBF\xBD"));
}

TEST(ListingParser, DeepNestingInAnIgnoredKeyNeedsNoRecursion)
{
    // The brackets balance, so the JSON is valid and has to be read to its end even though the key
    // "X" is ignored. A parser that used a stack frame for each level could overflow the stack
    // here.
    QByteArray deep(200000, '[');
    deep += QByteArray(200000, ']');
    const QByteArray out = "[{\"Path\":\"a\",\"Name\":\"a\",\"Size\":1,\"IsDir\":false,\"X\":" + deep + "}]";
    EXPECT_EQ(RcloneListingParser::parse(out, QStringLiteral("r:"), QStringLiteral("r")).size(), 1u);
}

TEST(ListingParser, UnusableNamesAreDropped)
{
    std::vector<RcloneEntry> entries;
    // The explicit length 5 keeps the NUL and the "x" after it in the name. Without it, the string
    // would end at "nul" and be an ordinary usable name.
    for (const QString &name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                                QStringView(u"nul\0x", 5).toString(), QStringLiteral("ok"), QStringLiteral("..."),
                                QStringLiteral(" ")}) {
        RcloneEntry e;
        e.name = name;
        entries.push_back(e);
    }
    // The vector is edited in place and the number of dropped entries is returned. Five go: the
    // empty name, ".", "..", the one with a slash and the one with a NUL. The rest keep their
    // order.
    EXPECT_EQ(RcloneListingParser::dropUnusableEntries(entries, QStringLiteral("r:")), 5);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, QStringLiteral("ok"));
    EXPECT_EQ(entries[1].name, QStringLiteral("..."));
    EXPECT_EQ(entries[2].name, QStringLiteral(" "));
}
