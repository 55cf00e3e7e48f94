#include "local/MimeTypeGuesser.h"

#include "local/internal/MimeGlobFile.h"

#include <QHash>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>

#include <bitset>
#include <mutex>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mt::MimeTypeGuesser {

namespace {

// Characters allowed at one end of a pattern: ASCII by bitmap, everything else
// allowed.
struct CharClass {
    std::bitset<128> ascii;
    bool any = true;

    bool allows(QChar c) const
    {
        if (any || c.unicode() >= 128)
            return true;
        return ascii.test(c.unicode());
    }
    void addCaseless(char16_t c)
    {
        any = false;
        if (c < 128) {
            ascii.set(c);
            ascii.set(QChar(c).toLower().unicode());
            ascii.set(QChar(c).toUpper().unicode());
        } else {
            any = true; // not worth modelling; the regular expression decides
        }
    }
};

bool isWildcard(QChar c)
{
    return c == u'*' || c == u'?' || c == u'[';
}

// A pattern with wildcards inside it (README*, *.so.[0-9]*, [0-9][0-9][0-9].vdr).
// The cheap tests on its first and last character and on its longest literal
// part rule out nearly every name before the regular expression runs.
// A text in ASCII lower case, when every character of it is ASCII. Most file
// names and pattern parts are, and for them a byte comparison gives what a
// case-insensitive comparison of the texts gives, at a fraction of the cost.
char asciiLowerChar(char16_t c)
{
    return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

std::optional<std::string> asciiLower(QStringView text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 128)
            return std::nullopt;
        out.push_back(asciiLowerChar(c));
    }
    return out;
}

struct ComplexPattern {
    QRegularExpression re;
    CharClass first;
    CharClass last;
    QString required;
    std::optional<std::string> requiredAscii; // `required` in ASCII lower case

    // `lower`: the name in ASCII lower case, when it is all ASCII.
    bool mayMatch(QStringView name, const std::string_view *lower) const
    {
        if (name.isEmpty() || !first.allows(name.front()) || !last.allows(name.back()))
            return false;
        if (required.isEmpty())
            return true;
        if (lower && requiredAscii)
            return lower->find(*requiredAscii) != std::string_view::npos;
        return name.contains(required, Qt::CaseInsensitive);
    }
};

// The characters a bracket expression "[...]" allows; `pos` is at '['.
// Returns false when the expression is not one this reader understands.
bool parseBracket(const QString &p, qsizetype pos, CharClass &out, qsizetype *end)
{
    qsizetype i = pos + 1;
    if (i < p.size() && (p[i] == u'!' || p[i] == u'^'))
        return false; // negated: allow everything
    CharClass cls;
    cls.any = false;
    while (i < p.size() && p[i] != u']') {
        const char16_t from = p[i].unicode();
        if (i + 2 < p.size() && p[i + 1] == u'-' && p[i + 2] != u']') {
            const char16_t to = p[i + 2].unicode();
            for (char16_t c = from; c <= to && c < 128; ++c)
                cls.addCaseless(c);
            if (to >= 128)
                cls.any = true;
            i += 3;
        } else {
            cls.addCaseless(from);
            ++i;
        }
    }
    if (i >= p.size())
        return false;
    out = cls;
    if (end)
        *end = i;
    return true;
}

ComplexPattern makeComplex(const QString &pattern)
{
    ComplexPattern c;
    c.re = QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                              QRegularExpression::CaseInsensitiveOption);
    c.re.optimize();
    // First character.
    if (!pattern.isEmpty()) {
        const QChar f = pattern.front();
        if (f == u'[')
            parseBracket(pattern, 0, c.first, nullptr);
        else if (!isWildcard(f))
            c.first.addCaseless(f.unicode());
    }
    // Last character.
    if (!pattern.isEmpty()) {
        const QChar l = pattern.back();
        if (l == u']') {
            const qsizetype open = pattern.lastIndexOf(u'[');
            qsizetype end = -1;
            if (open >= 0 && !parseBracket(pattern, open, c.last, &end))
                c.last = CharClass();
            if (end != pattern.size() - 1)
                c.last = CharClass();
        } else if (!isWildcard(l)) {
            c.last.addCaseless(l.unicode());
        }
    }
    // Longest run of literal characters outside brackets.
    QString run;
    bool inBracket = false;
    for (QChar ch : pattern) {
        if (inBracket) {
            inBracket = ch != u']';
            continue;
        }
        if (isWildcard(ch)) {
            inBracket = ch == u'[';
            if (run.size() > c.required.size())
                c.required = run;
            run.clear();
            continue;
        }
        run.append(ch);
    }
    if (run.size() > c.required.size())
        c.required = run;
    c.requiredAscii = asciiLower(c.required);
    return c;
}

// What the database says about names ending in one plain extension.
struct ExtensionAnswer {
    QString mime;            // empty: no type
    bool askPerName = false; // "x.<ext>" itself meets another pattern
};

struct Index {
    QMimeDatabase db;
    // The extensions of the patterns "*.<ext>" (plain characters), lower-cased.
    // Some of these patterns are case-sensitive ("*.C" is C++, "*.c" is C), so
    // each spelling of an extension is asked of the database on its own.
    QSet<QString> extensions;
    // The database's answer per exact spelling, filled as names come.
    mutable std::mutex answersMutex;
    mutable QHash<QString, ExtensionAnswer> answers;
    // Patterns without wildcards (Makefile, CMakeLists.txt), lower-cased.
    QSet<QString> literalNames;
    // Those of them that are all ASCII, for looking up ASCII names without
    // making a lower-cased copy.
    struct ViewHash {
        using is_transparent = void;
        size_t operator()(std::string_view v) const noexcept { return std::hash<std::string_view>()(v); }
    };
    std::unordered_set<std::string, ViewHash, std::equal_to<>> literalAscii;
    std::bitset<128> literalFirst; // lower-cased first characters of those
    bool literalNonAscii = false;
    // Patterns "*<literal>" that are not a plain extension (*.tar.gz, *.C, *~),
    // lower-cased literal parts, by their last character.
    std::vector<QString> tails[129]; // 128: last character beyond ASCII
    // Each tail in ASCII lower case, when it is all ASCII (same positions).
    std::vector<std::optional<std::string>> tailsAscii[129];
    std::vector<ComplexPattern> complex;

    Index();
    void addPattern(const QString &glob);
    bool otherPatternMayMatch(QStringView name) const;
    std::optional<QString> ask(QStringView name) const;
    // What names ending in ".<ext>" (this exact spelling) are, when no other
    // pattern is involved.
    ExtensionAnswer answerForExtension(QStringView ext) const;
};

bool isPlainExtension(QStringView ext)
{
    if (ext.isEmpty())
        return false;
    for (QChar c : ext) {
        if (isWildcard(c) || c == u'.' || c == u']')
            return false;
    }
    return true;
}

Index::Index()
{
    // The glob files hold the database's patterns without making it load every
    // type's details (a tenth of a second, during which every scan worker would
    // wait here). Where they cannot be trusted to hold all of them, the types
    // themselves are asked.
    if (const std::optional<QSet<QString>> fromFiles =
            MimeGlobFile::patternsOfDirectories(MimeGlobFile::databaseDirectories())) {
        for (const QString &glob : *fromFiles)
            addPattern(glob);
        return;
    }
    for (const QMimeType &type : db.allMimeTypes()) {
        for (const QString &glob : type.globPatterns())
            addPattern(glob);
    }
}

void Index::addPattern(const QString &glob)
{
    if (glob.isEmpty())
        return;
    if (glob.startsWith(QLatin1String("*.")) && isPlainExtension(QStringView(glob).sliced(2))) {
        extensions.insert(glob.sliced(2).toLower());
        return;
    }
    bool wild = false;
    for (qsizetype i = 0; i < glob.size(); ++i) {
        if (isWildcard(glob[i]) && !(i == 0 && glob[i] == u'*')) {
            wild = true;
            break;
        }
    }
    if (!wild && glob.startsWith(u'*')) {
        const QString tail = glob.sliced(1).toLower();
        if (tail.isEmpty())
            return;
        const char16_t last = tail.back().unicode();
        tails[last < 128 ? last : 128].push_back(tail);
        tailsAscii[last < 128 ? last : 128].push_back(asciiLower(tail));
    } else if (!wild) {
        const QString lower = glob.toLower();
        literalNames.insert(lower);
        if (std::optional<std::string> ascii = asciiLower(lower))
            literalAscii.insert(std::move(*ascii));
        if (lower.front().unicode() < 128)
            literalFirst.set(lower.front().unicode());
        else
            literalNonAscii = true;
    } else {
        complex.push_back(makeComplex(glob));
    }
}

ExtensionAnswer Index::answerForExtension(QStringView ext) const
{
    const QString key = ext.toString();
    {
        std::lock_guard lock(answersMutex);
        if (auto it = answers.constFind(key); it != answers.constEnd())
            return *it;
    }
    ExtensionAnswer answer;
    if (extensions.contains(key.toLower())) {
        const QString probe = QLatin1String("x.") + key;
        if (otherPatternMayMatch(probe)) {
            answer.askPerName = true;
        } else {
            const QMimeType t = db.mimeTypeForFile(probe, QMimeDatabase::MatchExtension);
            if (t.isValid() && !t.isDefault())
                answer.mime = t.name();
        }
    }
    std::lock_guard lock(answersMutex);
    answers.insert(key, answer);
    return answer;
}

bool Index::otherPatternMayMatch(QStringView name) const
{
    if (name.isEmpty())
        return false;
    // Every name of a scan comes here, so an all-ASCII name (nearly all of
    // them) is lower-cased once, on the stack, and compared byte-wise with the
    // patterns' ASCII parts; the rest goes through Qt's case folding.
    constexpr qsizetype kShortName = 256;
    char buffer[kShortName];
    bool ascii = name.size() <= kShortName;
    for (qsizetype i = 0; ascii && i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        ascii = c < 128;
        buffer[i] = asciiLowerChar(c);
    }
    const std::string_view lowerView = ascii ? std::string_view(buffer, size_t(name.size())) : std::string_view();
    const std::string_view *lower = ascii ? &lowerView : nullptr;

    const char16_t first = name.front().toLower().unicode();
    if (first < 128 ? literalFirst.test(first) : literalNonAscii) {
        if (lower ? literalAscii.find(*lower) != literalAscii.end()
                  : literalNames.contains(name.toString().toLower()))
            return true;
    }
    const char16_t last = name.back().toLower().unicode();
    const size_t bucket = last < 128 ? last : 128;
    const std::vector<QString> &bucketTails = tails[bucket];
    for (size_t i = 0; i < bucketTails.size(); ++i) {
        const std::optional<std::string> &tailAscii = tailsAscii[bucket][i];
        if (lower && tailAscii ? lower->ends_with(*tailAscii) : name.endsWith(bucketTails[i], Qt::CaseInsensitive))
            return true;
    }
    for (const ComplexPattern &c : complex) {
        if (c.mayMatch(name, lower) && c.re.match(name).hasMatch())
            return true;
    }
    return false;
}

std::optional<QString> Index::ask(QStringView name) const
{
    const QMimeType t = db.mimeTypeForFile(name.toString(), QMimeDatabase::MatchExtension);
    if (!t.isValid() || t.isDefault())
        return std::nullopt;
    return t.name();
}

const Index &index()
{
    static const Index *const instance = new Index; // lives for the process
    return *instance;
}

// An extension of up to 16 ASCII characters, as a hash key.
struct PackedExtension {
    uint64_t a = 0;
    uint64_t b = 0;
    bool operator==(const PackedExtension &) const = default;
};
struct PackedHash {
    size_t operator()(const PackedExtension &k) const noexcept
    {
        return size_t(k.a * 0x9E3779B97F4A7C15ull ^ (k.b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full);
    }
};

bool pack(QStringView ext, PackedExtension &out)
{
    if (ext.size() > 16)
        return false;
    char bytes[16] = {};
    for (qsizetype i = 0; i < ext.size(); ++i) {
        const char16_t c = ext[i].unicode();
        if (c >= 128 || c == 0)
            return false;
        bytes[i] = char(c);
    }
    std::memcpy(&out.a, bytes, 8);
    std::memcpy(&out.b, bytes + 8, 8);
    return true;
}

} // namespace

std::optional<QString> forFileName(QStringView name)
{
    const Index &idx = index();
    if (idx.otherPatternMayMatch(name))
        return idx.ask(name);

    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot + 1 == name.size())
        return std::nullopt;
    const QStringView ext = name.sliced(dot + 1);

    // Each thread keeps its own copies of the answers, so that the nodes of
    // different threads do not all count references on one shared text.
    struct Cached {
        QString mime;
        bool askPerName = false;
    };
    thread_local std::unordered_map<PackedExtension, Cached, PackedHash> cache;
    PackedExtension key;
    if (!pack(ext, key)) {
        const ExtensionAnswer answer = idx.answerForExtension(ext);
        if (answer.askPerName)
            return idx.ask(name);
        if (answer.mime.isEmpty())
            return std::nullopt;
        return answer.mime;
    }
    auto it = cache.find(key);
    if (it == cache.end()) {
        const ExtensionAnswer answer = idx.answerForExtension(ext);
        Cached entry;
        entry.askPerName = answer.askPerName;
        if (!answer.mime.isEmpty())
            entry.mime = QString(answer.mime.constData(), answer.mime.size()); // own copy
        it = cache.emplace(key, std::move(entry)).first;
    }
    if (it->second.askPerName)
        return idx.ask(name);
    if (it->second.mime.isEmpty())
        return std::nullopt;
    return it->second.mime;
}

} // namespace mt::MimeTypeGuesser
