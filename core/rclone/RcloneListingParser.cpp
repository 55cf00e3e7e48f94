/*
 * Decodes the listing in one pass over the raw bytes, with a hand-written JSON reader that moves a
 * single cursor forward. For each array element the reader gathers the recognised values into
 * slots, then checks them and appends an entry. Two kinds of failure run side by side: a syntax
 * error is thrown and ends the pass at once, while a wrong or absent field is only noted and the
 * rest is still scanned for syntax. parse() turns either kind into an exception whose text carries
 * excerpts of the output; dropUnusableEntries() is a separate step to run on the entries
 * afterwards.
 */
#include "rclone/RcloneListingParser.h"

#include "errors/MarblethorneError.h"
#include "platform/Logging.h"

#include <cstring>
#include <limits>
#include <string>

namespace mt::RcloneListingParser {

namespace {

// A syntax error: the output is not JSON. Thrown inside the decoder only.
struct SyntaxError {
    // Points at a string literal, so it stays valid while the exception unwinds the decoder.
    const char *what;
    // Bytes from the start of the output to where the cursor stood when the error was raised.
    qsizetype offset;
};

enum class JsonType { String, Number, Boolean, Null, Array, Object };

// Words for the "found ..." half of a type mismatch; the article is part of the text because it is
// inserted into the sentence as it is.
const char *foundText(JsonType type)
{
    switch (type) {
    case JsonType::String:
        return "a string";
    case JsonType::Number:
        return "a number";
    case JsonType::Boolean:
        return "a Boolean";
    case JsonType::Null:
        return "null";
    case JsonType::Array:
        return "an array";
    case JsonType::Object:
        return "an object";
    }
    return "a value";
}

// A JSON number as far as an Int64 field cares.
struct NumberValue {
    // Stays false for fractions as well as for values out of range; `value` means something only
    // when this is true.
    bool fitsInt64 = false;
    int64_t value = 0;
    // The number exactly as written, kept so that the error can quote a value that no int64 can
    // hold.
    QString literal;
};

// One recognised key of an element, as found.
struct Slot {
    // Tells an absent key from one whose value is null: both leave `type` at Null, but they are
    // reported as different failures.
    bool present = false;
    JsonType type = JsonType::Null;
    QString text;        // String
    NumberValue number;  // Number
    bool boolean = false;
};

// Indexes both kFieldKeys and the slots of an element, so the enumerators and the key strings must
// stay in the same order, with kFieldCount last.
enum Field { kPath, kName, kSize, kModTime, kIsDir, kID, kMimeType, kFieldCount };
const char *const kFieldKeys[kFieldCount] = {"Path", "Name", "Size", "ModTime", "IsDir", "ID", "MimeType"};

// Compares whole strings, case included: "size" gives -1, and so does "Size" followed by an
// escaped NUL, because the length of the std::string counts too.
int fieldOf(const std::string &key)
{
    for (int f = 0; f < kFieldCount; ++f)
        if (key == kFieldKeys[f])
            return f;
    return -1;
}

// Single-use cursor over bytes it does not own: the QByteArray must outlive it, and run() moves
// the results out. Reading methods expect m_p on the first byte of their item and leave it just
// behind the last one.
class Decoder {
public:
    explicit Decoder(const QByteArray &bytes)
        : m_begin(bytes.constData()), m_p(bytes.constData()), m_end(bytes.constData() + bytes.size())
    {
    }

    std::variant<std::vector<RcloneEntry>, DecodeFailure> run()
    {
        // A syntax error returns from the catch block before m_failure is looked at, which is how
        // broken JSON near the end wins over a bad field noted earlier.
        try {
            skipSpace();
            if (m_p == m_end)
                fail("unexpected end of data");
            if (*m_p == '[') {
                readArray();
            } else {
                // The wrong kind of top-level value is still read to its end, so `{"a":` is
                // reported as invalid JSON and only a well-formed `{"a":1}` as a mismatch with
                // Array.
                const JsonType type = skipValue();
                noteFailure(typeMismatch(QStringLiteral("Array"), type, {}));
            }
            // Nothing but blanks may follow the array: `[]x` fails here with offset 2.
            skipSpace();
            if (m_p != m_end)
                fail("unexpected data after the end of the JSON value");
        } catch (const SyntaxError &error) {
            DecodeFailure failure;
            failure.kind = DecodeFailure::Kind::InvalidJson;
            failure.description = QStringLiteral("The given data was not valid JSON (%1 at byte %2).")
                                      .arg(QLatin1String(error.what))
                                      .arg(error.offset);
            return failure;
        }
        if (m_failure)
            return std::move(*m_failure);
        return std::move(m_entries);
    }

private:
    // Reports the current cursor position, so a caller that has already stepped past the offending
    // byte must step back first.
    [[noreturn]] void fail(const char *what) const { throw SyntaxError{what, qsizetype(m_p - m_begin)}; }

    // Exactly the four blanks JSON allows; other white space, such as a form feed, is left for the
    // caller to reject.
    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    // Skips blanks before the expected character but not after it.
    void expectChar(char c, const char *what)
    {
        skipSpace();
        if (m_p == m_end)
            fail("unexpected end of data");
        if (*m_p != c)
            fail(what);
        ++m_p;
    }

    // Keeps the first failure and ignores later ones. The entries gathered so far are freed, since
    // a failed decode returns none of them; from then on the pass only checks syntax.
    void noteFailure(DecodeFailure failure)
    {
        if (!m_failure) {
            m_failure = std::move(failure);
            m_entries.clear();
            m_entries.shrink_to_fit();
        }
    }

    // An empty path stands for the top-level value and is later printed as «root».
    static DecodeFailure typeMismatch(const QString &expected, JsonType found, QStringList path)
    {
        DecodeFailure f;
        f.kind = DecodeFailure::Kind::TypeMismatch;
        f.expectedType = expected;
        f.description = QStringLiteral("Expected to decode %1 but found %2 instead.")
                            .arg(expected, QLatin1String(foundText(found)));
        f.codingPath = std::move(path);
        return f;
    }

    // --- Arrays and elements -------------------------------------------------

    void readArray()
    {
        ++m_p; // '['
        skipSpace();
        // The empty array is handled before the loop because the loop demands a value: after a
        // comma, as in `[{},]`, the `]` reaches skipValue() and is refused.
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return;
        }
        for (qsizetype index = 0;; ++index) {
            skipSpace();
            if (m_p == m_end)
                fail("unexpected end of data");
            if (*m_p == '{') {
                readElement(index);
            } else {
                const JsonType type = skipValue();
                noteFailure(typeMismatch(QStringLiteral("RcloneEntry"), type, {indexStep(index)}));
            }
            skipSpace();
            if (m_p == m_end)
                fail("unexpected end of data");
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == ']') {
                ++m_p;
                return;
            }
            fail("expected ',' or ']' in an array");
        }
    }

    // Steps count from zero, so the first element is "Index 0".
    static QString indexStep(qsizetype index) { return QStringLiteral("Index ") + QString::number(index); }

    void readElement(qsizetype index)
    {
        // Fresh slots for each element, so a key missing here cannot inherit the value of the
        // element before.
        Slot fieldSlots[kFieldCount];
        ++m_p; // '{'
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
        } else {
            for (;;) {
                skipSpace();
                if (m_p == m_end)
                    fail("unexpected end of data");
                if (*m_p != '"')
                    fail("expected a key in an object");
                ++m_p;
                // readString() appends, so the reused buffer has to be emptied first.
                m_key.clear();
                readString(m_key);
                expectChar(':', "expected ':' after a key");
                skipSpace();
                const int field = fieldOf(m_key);
                // Once a failure is noted, values are no longer stored, only checked for syntax.
                // Unknown keys take the same route, whatever is nested in them.
                if (field >= 0 && !m_failure)
                    readSlot(fieldSlots[field]);
                else
                    skipValue();
                skipSpace();
                if (m_p == m_end)
                    fail("unexpected end of data");
                if (*m_p == ',') {
                    ++m_p;
                    continue;
                }
                if (*m_p == '}') {
                    ++m_p;
                    break;
                }
                fail("expected ',' or '}' in an object");
            }
        }
        // Fields are checked only after the closing brace: keys may come in any order, and the
        // failure reported must follow the fixed field order, not the order in the text.
        if (!m_failure)
            buildEntry(fieldSlots, index);
    }

    void readSlot(Slot &slot)
    {
        // Resets what an earlier occurrence of the same key left behind, so `"Size":5,"Size":null`
        // counts as null and not as 5.
        slot = Slot();
        slot.present = true;
        if (m_p == m_end)
            fail("unexpected end of data");
        switch (*m_p) {
        case '"': {
            ++m_p;
            m_text.clear();
            readString(m_text);
            slot.type = JsonType::String;
            slot.text = QString::fromUtf8(m_text.data(), qsizetype(m_text.size()));
            return;
        }
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            slot.type = JsonType::Number;
            slot.number = readNumber();
            return;
        default:
            slot.type = skipValue();
            // skipValue() returns only a type. For a Boolean exactly one scalar was read, so
            // m_lastBoolean is its value; after an array or object it could be left over from
            // inside and is not used.
            if (slot.type == JsonType::Boolean)
                slot.boolean = m_lastBoolean;
            return;
        }
    }

    // Turns the slots of one element into an entry, stopping at the first field that fails. The
    // entry is appended on the last line only, so a half-filled one cannot reach m_entries.
    void buildEntry(Slot (&fieldSlots)[kFieldCount], qsizetype index)
    {
        const QString at = indexStep(index);
        // The path names the element only, because the key does not exist; the two helpers below
        // add the key as a second step, giving "Index 3.Size".
        auto missingKey = [&](int field) {
            DecodeFailure f;
            f.kind = DecodeFailure::Kind::MissingKey;
            f.key = QLatin1String(kFieldKeys[field]);
            f.description = QStringLiteral("No value associated with key \"%1\".").arg(f.key);
            f.codingPath = {at};
            noteFailure(std::move(f));
        };
        auto missingValue = [&](int field, const QString &type) {
            DecodeFailure f;
            f.kind = DecodeFailure::Kind::MissingValue;
            f.expectedType = type;
            f.description = QStringLiteral("Expected %1 value but found null instead.").arg(type);
            f.codingPath = {at, QLatin1String(kFieldKeys[field])};
            noteFailure(std::move(f));
        };
        auto mismatch = [&](int field, const QString &type, JsonType found) {
            noteFailure(typeMismatch(type, found, {at, QLatin1String(kFieldKeys[field])}));
        };
        const QString kString = QStringLiteral("String");

        // Required text.
        auto requiredText = [&](int field, QString &out) {
            const Slot &s = fieldSlots[field];
            if (!s.present)
                return missingKey(field), false;
            if (s.type == JsonType::Null)
                return missingValue(field, kString), false;
            if (s.type != JsonType::String)
                return mismatch(field, kString, s.type), false;
            out = s.text;
            return true;
        };
        // Absent and null both leave `out` without a value and succeed; only a value of another
        // type is a failure.
        auto optionalText = [&](int field, std::optional<QString> &out) {
            const Slot &s = fieldSlots[field];
            if (!s.present || s.type == JsonType::Null)
                return true;
            if (s.type != JsonType::String)
                return mismatch(field, kString, s.type), false;
            out = s.text;
            return true;
        };

        RcloneEntry entry;
        if (!requiredText(kPath, entry.path) || !requiredText(kName, entry.name))
            return;

        {
            const Slot &s = fieldSlots[kSize];
            const QString kInt64 = QStringLiteral("Int64");
            if (!s.present)
                return missingKey(kSize);
            if (s.type == JsonType::Null)
                return missingValue(kSize, kInt64);
            if (s.type != JsonType::Number)
                return mismatch(kSize, kInt64, s.type);
            // Reached by 1.5 and by 9223372036854775808 alike; the text quotes the literal because
            // there is no int64 to print.
            if (!s.number.fitsInt64) {
                DecodeFailure f;
                f.kind = DecodeFailure::Kind::TypeMismatch;
                f.expectedType = kInt64;
                f.description = QStringLiteral("Parsed JSON number <%1> does not fit in Int64.").arg(s.number.literal);
                f.codingPath = {at, QStringLiteral("Size")};
                return noteFailure(std::move(f));
            }
            // The sign is not checked, so -1 is stored as it is.
            entry.rawSize = s.number.value;
        }

        if (!optionalText(kModTime, entry.modTime))
            return;

        {
            const Slot &s = fieldSlots[kIsDir];
            const QString kBool = QStringLiteral("Bool");
            if (!s.present)
                return missingKey(kIsDir);
            if (s.type == JsonType::Null)
                return missingValue(kIsDir, kBool);
            if (s.type != JsonType::Boolean)
                return mismatch(kIsDir, kBool, s.type);
            entry.isDir = s.boolean;
        }

        if (!optionalText(kID, entry.id) || !optionalText(kMimeType, entry.mimeType))
            return;
        m_entries.push_back(std::move(entry));
    }

    // --- Scalars -----------------------------------------------------------------

    // Reads the rest of a string (after the opening quote) into `out` as UTF-8.
    void readString(std::string &out)
    {
        for (;;) {
            // Copies plain ASCII in runs instead of byte by byte; a run ends at a quote, a
            // backslash, a control character or a non-ASCII byte, each handled below before the
            // next run starts.
            const char *run = m_p;
            while (m_p != m_end) {
                const unsigned char c = static_cast<unsigned char>(*m_p);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++m_p;
            }
            out.append(run, size_t(m_p - run));
            if (m_p == m_end)
                fail("unexpected end of data in a string");
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return;
            }
            if (c < 0x20)
                fail("control character in a string");
            if (c == '\\') {
                readEscape(out);
                continue;
            }
            readUtf8Sequence(out);
        }
    }

    void readUtf8Sequence(std::string &out)
    {
        const unsigned char lead = static_cast<unsigned char>(*m_p);
        int length;
        uint32_t min;
        uint32_t cp;
        // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 and above lie beyond U+10FFFF,
        // so they are refused along with stray continuation bytes. `min` is the smallest code
        // point that needs this many bytes. Example: E2 82 AC starts with cp = 2, then becomes
        // 0x82 and 0x20AC.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, min = 0x80, cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, min = 0x800, cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, min = 0x10000, cp = lead & 0x07;
        } else {
            fail("invalid UTF-8 in a string");
        }
        // Must come before the loop, which reads up to `length` bytes ahead; a character cut off
        // by the end of the output stops here.
        if (m_end - m_p < length)
            fail("unexpected end of data in a string");
        for (int i = 1; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(m_p[i]);
            if ((c & 0xC0) != 0x80)
                fail("invalid UTF-8 in a string");
            cp = (cp << 6) | (c & 0x3F);
        }
        // Catches what the lead byte cannot show: overlong forms (E0 80 80 gives 0, below 0x800),
        // surrogates encoded as UTF-8, and F4 sequences above U+10FFFF.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            fail("invalid UTF-8 in a string");
        out.append(m_p, size_t(length));
        m_p += length;
    }

    // Reads exactly four hex digits of either case and moves the cursor only when all are valid,
    // so an error points at the start of the group.
    uint32_t readHex4()
    {
        if (m_end - m_p < 4)
            fail("unexpected end of data in an escape");
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_p[i];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= uint32_t(c - 'A' + 10);
            else
                fail("invalid \\u escape");
        }
        m_p += 4;
        return v;
    }

    // Expects a valid code point that is not a surrogate; readEscape() joins or refuses surrogates
    // before calling it.
    static void appendUtf8(std::string &out, uint32_t cp)
    {
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }

    void readEscape(std::string &out)
    {
        ++m_p; // '\'
        if (m_p == m_end)
            fail("unexpected end of data in an escape");
        const char c = *m_p++;
        switch (c) {
        case '"':
            out.push_back('"');
            return;
        case '\\':
            out.push_back('\\');
            return;
        case '/':
            out.push_back('/');
            return;
        case 'b':
            out.push_back('\b');
            return;
        case 'f':
            out.push_back('\f');
            return;
        case 'n':
            out.push_back('\n');
            return;
        case 'r':
            out.push_back('\r');
            return;
        case 't':
            out.push_back('\t');
            return;
        case 'u': {
            uint32_t cp = readHex4();
            // A low surrogate is legal only as the second half of a pair, and that half is
            // consumed below, so one met here stands alone.
            if (cp >= 0xDC00 && cp <= 0xDFFF)
                fail("unpaired surrogate in a \\u escape");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                    fail("unpaired surrogate in a \\u escape");
                m_p += 2;
                const uint32_t low = readHex4();
                if (low < 0xDC00 || low > 0xDFFF)
                    fail("unpaired surrogate in a \\u escape");
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, cp);
            return;
        }
        default:
            // The letter was consumed when it was read; stepping back makes the reported offset
            // point at it.
            --m_p;
            fail("invalid escape in a string");
        }
    }

    // A number in JSON's grammar; whether its value is a whole number that
    // fits in int64, worked out exactly from its digits.
    NumberValue readNumber()
    {
        const char *start = m_p;
        bool negative = false;
        if (*m_p == '-') {
            negative = true;
            ++m_p;
        }
        auto isDigit = [&] { return m_p != m_end && *m_p >= '0' && *m_p <= '9'; };
        // Refuses a lone minus sign, and guarantees that the next line can read *m_p.
        if (!isDigit())
            fail("invalid number");
        std::string digits; // significant digits: integer part, then fraction
        // A zero integer part adds no digit, so 0.5 and .5 would look the same in `digits`; the
        // check above is what refuses the second form.
        if (*m_p == '0') {
            ++m_p;
            if (isDigit())
                fail("invalid number (leading zero)");
        } else {
            while (isDigit())
                digits.push_back(*m_p++);
        }
        // Power of ten that scales `digits` read as a whole number. Each fraction digit lowers it
        // by one: 1.2e1 gives "12" with -1 + 1 = 0, thus 12.
        int64_t exponent = 0;
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            if (!isDigit())
                fail("invalid number");
            while (isDigit()) {
                digits.push_back(*m_p++);
                --exponent;
            }
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            bool negativeExponent = false;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                negativeExponent = *m_p++ == '-';
            if (!isDigit())
                fail("invalid number");
            int64_t e = 0;
            while (isDigit()) {
                // Stops growing once it reaches a thousand million, so an endless exponent cannot
                // overflow int64; the remaining digits are still consumed.
                if (e < 1'000'000'000)
                    e = e * 10 + (*m_p - '0');
                ++m_p;
            }
            exponent += negativeExponent ? -e : e;
        }

        NumberValue n;
        n.literal = QString::fromLatin1(start, qsizetype(m_p - start));
        // Drop leading zeros ("0.5" keeps "5"); trailing zeros of a fraction
        // only move the exponent.
        size_t first = 0;
        while (first < digits.size() && digits[first] == '0')
            ++first;
        digits.erase(0, first);
        // 12.0 arrives as "120" with exponent -1 and becomes "12" with 0. 1.25 has no zero to
        // drop, keeps -2 and is refused below as a fraction.
        while (!digits.empty() && digits.back() == '0' && exponent < 0) {
            digits.pop_back();
            ++exponent;
        }
        // Zero in any spelling, such as -0, 0.00 or 0e999. It has to be settled before the
        // exponent test, which would refuse the last one.
        if (digits.empty()) {
            n.fitsInt64 = true;
            n.value = 0;
            return n;
        }
        if (exponent < 0 || exponent > 19 || digits.size() + size_t(exponent) > 19)
            return n; // a fraction, or more than 19 digits: not an Int64
        // The negative range reaches one further than the positive one, so -9223372036854775808
        // fits and 9223372036854775808 does not.
        const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                        : uint64_t(std::numeric_limits<int64_t>::max());
        // Cannot wrap: the test above leaves at most 19 digits, and the largest such number,
        // 9999999999999999999, is still below 2^64.
        uint64_t v = 0;
        for (char d : digits)
            v = v * 10 + uint64_t(d - '0');
        for (int64_t i = 0; i < exponent; ++i)
            v *= 10;
        if (v > limit)
            return n;
        n.fitsInt64 = true;
        // Negates while unsigned, because the magnitude 2^63 has no positive int64 to negate; the
        // conversion then yields the minimum value.
        n.value = negative ? int64_t(0 - v) : int64_t(v);
        return n;
    }

    void expectLiteral(const char *word)
    {
        const size_t len = std::strlen(word);
        // Output that ends inside the word, such as `tru`, is reported as cut off and not as a
        // wrong literal. The shorter length also keeps memcmp within the buffer.
        if (size_t(m_end - m_p) < len) {
            if (std::memcmp(m_p, word, size_t(m_end - m_p)) == 0)
                fail("unexpected end of data");
            fail("invalid literal");
        }
        if (std::memcmp(m_p, word, len) != 0)
            fail("invalid literal");
        m_p += len;
    }

    // Reads one scalar at m_p (not a container) and tells its type.
    JsonType skipScalar()
    {
        // Reads *m_p unchecked, so the caller must have ruled out the end of the data. A closing
        // bracket after a trailing comma ends up in the default branch and is refused.
        switch (*m_p) {
        case '"':
            ++m_p;
            m_scratch.clear();
            readString(m_scratch);
            return JsonType::String;
        case 't':
            expectLiteral("true");
            m_lastBoolean = true;
            return JsonType::Boolean;
        case 'f':
            expectLiteral("false");
            m_lastBoolean = false;
            return JsonType::Boolean;
        case 'n':
            expectLiteral("null");
            return JsonType::Null;
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9')) {
                readNumber();
                return JsonType::Number;
            }
            fail("unexpected character");
        }
    }

    // Reads (and checks) one value of any kind, nested containers included,
    // without recursion; returns the type of the outermost value.
    JsonType skipValue()
    {
        // Stands in for the call stack: one byte on the heap for each open container, so deep
        // nesting costs memory but cannot overflow the stack. In `{"a":[1,{}]}` it grows to `{[`,
        // the inner `{}` counts as a complete value without being pushed, and the two closing
        // brackets empty it again.
        std::vector<char> open; // '[' or '{' of the containers we are in
        JsonType outer = JsonType::Null;
        bool first = true;
        for (;;) {
            // A value is expected here.
            skipSpace();
            if (m_p == m_end)
                fail("unexpected end of data");
            JsonType type;
            bool opened = false;
            if (*m_p == '[' || *m_p == '{') {
                const char bracket = *m_p++;
                type = bracket == '[' ? JsonType::Array : JsonType::Object;
                skipSpace();
                const char close = bracket == '[' ? ']' : '}';
                if (m_p != m_end && *m_p == close) {
                    ++m_p; // empty container: a complete value
                } else {
                    open.push_back(bracket);
                    opened = true;
                    // In an object the key and colon are consumed up front, so that the top of the
                    // loop always finds a value next.
                    if (bracket == '{')
                        readKeyAndColon();
                }
            } else {
                type = skipScalar();
            }
            if (first) {
                outer = type;
                first = false;
            }
            if (opened)
                continue; // the container's first value is next

            // After a complete value: close containers or move to the next value.
            for (;;) {
                // The outermost value is complete. The cursor stays right behind it and the caller
                // deals with what follows.
                if (open.empty())
                    return outer;
                skipSpace();
                if (m_p == m_end)
                    fail("unexpected end of data");
                const char top = open.back();
                if (*m_p == ',') {
                    ++m_p;
                    if (top == '{')
                        readKeyAndColon();
                    // Leaves only the inner loop; the outer one then reads the value after the
                    // comma.
                    break;
                }
                if ((top == '[' && *m_p == ']') || (top == '{' && *m_p == '}')) {
                    ++m_p;
                    open.pop_back();
                    // Closing a container completes a value of its parent, so the same test runs
                    // again one level up.
                    continue;
                }
                fail(top == '[' ? "expected ',' or ']' in an array" : "expected ',' or '}' in an object");
            }
        }
    }

    void readKeyAndColon()
    {
        skipSpace();
        if (m_p == m_end)
            fail("unexpected end of data");
        if (*m_p != '"')
            fail("expected a key in an object");
        ++m_p;
        // The key is checked for valid string syntax and then dropped; within skipped values no
        // key matters.
        m_scratch.clear();
        readString(m_scratch);
        expectChar(':', "expected ':' after a key");
    }

    const char *m_begin;
    // Next byte to read; it may equal m_end, which must be tested before it is dereferenced.
    const char *m_p;
    const char *m_end;
    std::vector<RcloneEntry> m_entries;
    // The first failure of a field or type. While it is set, m_entries stays empty.
    std::optional<DecodeFailure> m_failure;
    std::string m_key;
    std::string m_text;
    std::string m_scratch;
    // Value of the last true or false that skipScalar() read, for readSlot() to pick up.
    bool m_lastBoolean = false;
};

// An excerpt cut by byte count may split a multi-byte character; fromUtf8 then puts a replacement
// character there instead of failing.
QString excerpt(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    for (QChar &c : text)
        if (c == u'\n' || c == u'\r')
            c = u' ';
    return text;
}


} // namespace

std::variant<std::vector<RcloneEntry>, DecodeFailure> decode(const QByteArray &output)
{
    // Needed because the decoder itself refuses zero bytes as an unexpected end; output holding
    // only blanks still fails that way.
    if (output.isEmpty())
        return std::vector<RcloneEntry>{};
    return Decoder(output).run();
}

QString codingPathDescription(const QStringList &codingPath)
{
    if (codingPath.isEmpty())
        return QStringLiteral("«root»");
    return codingPath.join(QLatin1Char('.'));
}

QString describeDecodingError(const DecodeFailure &failure)
{
    const QString at = QStringLiteral(" at path ") + codingPathDescription(failure.codingPath);
    switch (failure.kind) {
    case DecodeFailure::Kind::TypeMismatch:
        return QStringLiteral("Type mismatch (expected ") + failure.expectedType + QStringLiteral("): ")
               + failure.description + at;
    case DecodeFailure::Kind::MissingValue:
        return QStringLiteral("Missing value (expected ") + failure.expectedType + QStringLiteral("): ")
               + failure.description + at;
    case DecodeFailure::Kind::MissingKey:
        return QStringLiteral("Missing key \"") + failure.key + QStringLiteral("\": ") + failure.description + at;
    // Carries no coding path, so it prints «root»; the place of the error is the byte offset
    // inside the description.
    case DecodeFailure::Kind::InvalidJson:
        return QStringLiteral("Invalid or incomplete JSON (often truncated output): ") + failure.description + at;
    }
    return failure.description;
}

// Joined with + and not with arg(), so a percent sign in a file name is not taken for a
// placeholder. Sizes are clamped because first() and last() require a length within the array; the
// excerpts overlap for short output, and 50 bytes appear in full twice.
QString failureText(const QByteArray &output, const QString &listingContext, const QString &detail)
{
    const qsizetype n = output.size();
    return QStringLiteral("Could not parse folder listing for ") + listingContext + QStringLiteral(". ") + detail
           + QStringLiteral(" (JSON length: ") + QString::number(n) + QStringLiteral(" bytes; starts: ")
           + excerpt(output.first(std::min<qsizetype>(n, 200))) + QStringLiteral("; ends: ")
           + excerpt(output.last(std::min<qsizetype>(n, 120))) + QStringLiteral(")");
}

// The one place where a decoding failure becomes an exception; callers that want the failure as
// data use decode() instead.
std::vector<RcloneEntry> parse(const QByteArray &output, const QString &listingContext, const QString &remoteID)
{
    auto result = decode(output);
    if (auto *failure = std::get_if<DecodeFailure>(&result))
        throw MarblethorneError::scanFailed(remoteID,
                                            failureText(output, listingContext, describeDecodingError(*failure)));
    return std::move(std::get<std::vector<RcloneEntry>>(result));
}

// Works in place and keeps the order of the remaining entries. Names and paths come from the
// remote, so they go through loggableText() before they are logged.
qsizetype dropUnusableEntries(std::vector<RcloneEntry> &entries, const QString &listingContext)
{
    const auto removed = std::erase_if(entries, [&](const RcloneEntry &e) {
        if (e.hasUsableName())
            return false;
        qCWarning(lcRclone, "lsjson skipped an entry with an unusable name path=%s name=\"%s\" entryPath=\"%s\"",
                  qUtf8Printable(loggableText(listingContext)), qUtf8Printable(loggableText(e.name)), qUtf8Printable(loggableText(e.path)));
        return true;
    });
    return qsizetype(removed);
}

} // namespace mt::RcloneListingParser
