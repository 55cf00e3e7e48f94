/*
 * Converts file names between raw bytes and UTF-16 text so that any byte string comes back
 * unchanged. Decoding takes strictly valid UTF-8 sequences as characters and turns each other byte
 * into a lone low surrogate; encoding reverses both. This works only because the decoder refuses
 * UTF-8 that spells a surrogate, so an escape in decoded text can stand for nothing but a byte.
 * Strictness and the escape range must therefore change together.
 */
#include "local/NativeFileName.h"

#include <cstdint>

namespace mt::NativeFileName {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // byte b >= 0x80 becomes U+DC00 + b

// Length of the valid UTF-8 sequence starting at s[i] (1..4), or 0 when the
// byte there does not start one. Strict: no overlong forms, no surrogates,
// nothing above U+10FFFF.
int validSequenceLength(const unsigned char *s, qsizetype i, qsizetype n, char32_t &cp)
{
    const unsigned char b0 = s[i];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    // Checks the bound first, so a sequence cut off by the end of the name counts as invalid and
    // nothing past it is read.
    auto cont = [&](qsizetype k) { return k < n && (s[k] & 0xC0) == 0x80; };
    // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII, which would
    // come back as one byte instead of two.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(i + 1))
            return 0;
        cp = char32_t(b0 & 0x1F) << 6 | (s[i + 1] & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2))
            return 0;
        const unsigned char b1 = s[i + 1];
        if (b0 == 0xE0 && b1 < 0xA0)
            return 0; // overlong
        // Without this, ED B2 80 would decode to U+DC80, the escape for byte 0x80, and return as
        // that single byte.
        if (b0 == 0xED && b1 >= 0xA0)
            return 0; // UTF-16 surrogate
        cp = char32_t(b0 & 0x0F) << 12 | char32_t(b1 & 0x3F) << 6 | (s[i + 2] & 0x3F);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3))
            return 0;
        const unsigned char b1 = s[i + 1];
        if (b0 == 0xF0 && b1 < 0x90)
            return 0; // overlong
        if (b0 == 0xF4 && b1 >= 0x90)
            return 0; // above U+10FFFF
        cp = char32_t(b0 & 0x07) << 18 | char32_t(b1 & 0x3F) << 12 | char32_t(s[i + 2] & 0x3F) << 6
             | (s[i + 3] & 0x3F);
        return 4;
    }
    return 0;
}

void appendUtf8(char32_t cp, QByteArray &out)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

} // namespace

QString toText(QByteArrayView bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();

    // Nearly every name is plain ASCII.
    qsizetype i = 0;
    while (i < n && s[i] < 0x80)
        ++i;
    if (i == n)
        return QString::fromLatin1(bytes.data(), n);

    QString out;
    // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(n);
    out.append(QLatin1String(bytes.data(), i));
    while (i < n) {
        char32_t cp = 0;
        const int len = validSequenceLength(s, i, n, cp);
        if (len == 0) {
            // Only one byte is consumed, so the next gets its own chance to start a sequence: E2
            // 82 41 becomes U+DCE2, U+DC82 and "A".
            out.append(QChar(char16_t(kEscapeBase + s[i])));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += len;
    }
    return out;
}

void appendBytes(QStringView text, QByteArray &out)
{
    const qsizetype n = text.size();
    const char16_t *u = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        // Pairs must be tested before escapes, since the low half of a pair can lie in the escape
        // range: U+1F480 is D83D DC80, and its second unit is not byte 0x80.
        if (c < 0x80) {
            out.append(char(c));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            appendUtf8(QChar::surrogateToUcs4(c, u[i + 1]), out);
            // Skips the low half, which has already been written as part of the pair.
            ++i;
        } else if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
            out.append(char(c - kEscapeBase));
        } else if (QChar::isSurrogate(c)) {
            appendUtf8(0xFFFD, out);
        } else {
            appendUtf8(c, out);
        }
    }
}

QByteArray toBytes(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    appendBytes(text, out);
    return out;
}

} // namespace mt::NativeFileName
