/*
 * Compares a property-list value with JSON text that describes what it should hold, and reports
 * the first difference with its path. The text is first parsed into a tree of nodes owned by the
 * parser; then both trees are walked together, pair by pair, from a list of pending work. Neither
 * parsing nor walking recurses, so deep nesting uses heap memory. The comparison is strict:
 * integers and reals are distinct, reals must agree bit for bit, and dictionary keys must come in
 * the same order. Objects with the single key "$data" or "$date" stand for the two types JSON
 * lacks.
 */
#include "JsonTwin.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <vector>

namespace mt::test {

namespace {

struct Json
{
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    // Stays text until the comparison, because its spelling decides whether an integer or a real
    // is expected.
    QByteArray number;   // the number's text as written
    QString text;
    // Plain pointers into the parser's arena; a node does not own its children.
    std::vector<const Json*> elements;
    // A list and not a map, so the written order and repeated keys survive for the comparison by
    // position.
    std::vector<std::pair<QString, const Json*>> members;
};

// Containers being filled are kept on an explicit stack, so nesting depth costs no call
// stack.
class Parser
{
public:
    explicit Parser(const QByteArray& in) : m_in(in) {}

    // Nodes live in the parser (a flat arena, so freeing them is a loop too).
    const Json* document(QString& error)
    {
        // A null result comes with m_error set, so the test of m_error below covers failures
        // inside value() as well as trailing text.
        const Json* v = value();
        skipSpace();
        if (v && m_at != m_in.size())
            fail("trailing text");
        if (!m_error.isEmpty()) {
            error = m_error;
            return nullptr;
        }
        return v;
    }

private:
    void fail(const char* what)
    {
        // Only the first failure is kept, with the offset reached at that moment. A later call
        // cannot replace it.
        if (m_error.isEmpty())
            m_error = QStringLiteral("JSON %1 at byte %2").arg(QLatin1StringView(what)).arg(m_at);
    }
    void skipSpace()
    {
        while (m_at < m_in.size() && (m_in[m_at] == ' ' || m_in[m_at] == '\n' || m_in[m_at] == '\r' || m_in[m_at] == '\t'))
            ++m_at;
    }
    bool take(char c)
    {
        // Whitespace stays consumed even when c is not found, so a failed take() can be followed
        // by another one for a different character.
        skipSpace();
        if (m_at < m_in.size() && m_in[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool word(const char* w)
    {
        const QByteArray ww(w);
        // A plain prefix match without a check of what follows: for "trueX" it consumes "true",
        // and the X then fails as trailing text or as a missing separator. Near the end mid()
        // returns fewer bytes, which do not match.
        if (m_in.mid(m_at, ww.size()) == ww) {
            m_at += ww.size();
            return true;
        }
        return false;
    }
    bool memberKey(QString& key)
    {
        skipSpace();
        if (!string(key))
            return false;
        if (!take(':')) {
            fail("expected ':'");
            return false;
        }
        return true;
    }

    struct Open
    {
        Json* node;
        QString key;   // objects: the key of the member being read
    };

    Json* value()
    {
        // The innermost open container is at the back. For [1,{"a":2}] the array is pushed, 1 is
        // added to it, the object is pushed with key "a", 2 completes the object, and the object
        // is then handed to the array, which closes in turn.
        std::vector<Open> open;
        while (true) {
            // Read one value; a container that is not empty is opened instead.
            skipSpace();
            if (m_at >= m_in.size()) {
                fail("unexpected end");
                return nullptr;
            }
            Json* v = &m_nodes.emplace_back();
            const char c = m_in[m_at];
            if (c == '{' || c == '[') {
                ++m_at;
                v->kind = c == '{' ? Json::Kind::Object : Json::Kind::Array;
                // An empty container is already finished, so it skips the stack and is handed to
                // its parent below like a scalar.
                if (!take(c == '{' ? '}' : ']')) {
                    Open o{v, QString()};
                    if (c == '{' && !memberKey(o.key))
                        return nullptr;
                    open.push_back(std::move(o));
                    continue;
                }
            } else if (!scalar(*v)) {
                return nullptr;
            }
            // Hand the finished value to its container; close containers that end here.
            while (true) {
                // With nothing open, the finished value is the root.
                if (open.empty())
                    return v;
                Open& top = open.back();
                const bool isObject = top.node->kind == Json::Kind::Object;
                // Moving the key out leaves the field empty for the next member, which matters
                // because string() appends to what it is given.
                if (isObject)
                    top.node->members.emplace_back(std::move(top.key), v);
                else
                    top.node->elements.push_back(v);
                // A comma must be followed by another item. After "[1," a ']' reaches scalar() and
                // fails as an unexpected character; after a comma in an object, memberKey() fails
                // on '}'.
                if (take(',')) {
                    if (isObject && !memberKey(top.key))
                        return nullptr;
                    break;
                }
                if (!take(isObject ? '}' : ']')) {
                    fail(isObject ? "expected '}'" : "expected ']'");
                    return nullptr;
                }
                // The closed container becomes the finished value for the next round. Its node is
                // read before pop_back(), which ends the life of the entry that top refers to.
                v = top.node;
                open.pop_back();
            }
        }
    }

    bool scalar(Json& v)
    {
        // Reading this byte needs no bounds check because value() has already ruled out the end of
        // the input.
        if (m_in[m_at] == '"') {
            v.kind = Json::Kind::String;
            return string(v.text);
        }
        if (word("true") || word("false")) {
            v.kind = Json::Kind::Bool;
            // Both words end in 'e'; the letter before it tells them apart, 'u' in "true" and 's'
            // in "false".
            v.boolean = m_in[m_at - 1] == 'e' && m_in[m_at - 2] == 'u';
            return true;
        }
        // The node's kind is Null from the start, so nothing has to be set.
        if (word("null"))
            return true;
        // Has to precede the scan below, which would take the '-' of "-Infinity" as a number by
        // itself and leave the rest behind.
        for (const char* special : {"Infinity", "-Infinity", "NaN"}) {
            if (word(special)) {
                // strtod reads these spellings too.
                v.kind = Json::Kind::Number;
                v.number = special;
                return true;
            }
        }
        const qsizetype start = m_at;
        // Gathers a run of number characters without checking their order. The conversion is left
        // to compareNode().
        while (m_at < m_in.size() && QByteArrayView("+-0123456789.eE").contains(m_in[m_at]))
            ++m_at;
        if (m_at == start) {
            fail("unexpected character");
            return false;
        }
        v.kind = Json::Kind::Number;
        v.number = m_in.mid(start, m_at - start);
        return true;
    }

    bool hex4(char16_t& out)
    {
        if (m_at + 4 > m_in.size()) {
            fail("short \\u escape");
            return false;
        }
        bool ok = false;
        out = char16_t(m_in.mid(m_at, 4).toUShort(&ok, 16));
        m_at += 4;
        if (!ok)
            fail("bad \\u escape");
        return ok;
    }

    // Keeps \u escapes as the UTF-16 units they name, unpaired surrogates included.
    bool string(QString& out)
    {
        if (m_at >= m_in.size() || m_in[m_at] != '"') {
            fail("expected string");
            return false;
        }
        ++m_at;
        // Raw bytes are collected and decoded as a run, because decoding them singly would break
        // characters of several bytes, such as the two bytes C3 A9 of "é".
        QByteArray utf8Run;
        auto flush = [&] {
            out += QString::fromUtf8(utf8Run);
            utf8Run.clear();
        };
        while (m_at < m_in.size()) {
            const char c = m_in[m_at++];
            if (c == '"') {
                flush();
                return true;
            }
            if (c != '\\') {
                utf8Run.append(c);
                continue;
            }
            if (m_at >= m_in.size())
                break;
            const char e = m_in[m_at++];
            // Text before the escape must be appended first, or it would end up behind the escaped
            // character.
            flush();
            switch (e) {
            case '"': out += u'"'; break;
            case '\\': out += u'\\'; break;
            case '/': out += u'/'; break;
            case 'b': out += u'\b'; break;
            case 'f': out += u'\f'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'u': {
                char16_t unit = 0;
                if (!hex4(unit))
                    return false;
                out += QChar(unit);
                break;
            }
            default:
                fail("bad escape");
                return false;
            }
        }
        fail("unterminated string");
        return false;
    }

    // A reference, so the byte array must outlive the parser.
    const QByteArray& m_in;
    qsizetype m_at = 0;
    QString m_error;
    // A deque keeps its elements in place when it grows at the end; the pointers between nodes
    // depend on that, and a vector would break them. The tree is valid only as long as the parser
    // exists.
    std::deque<Json> m_nodes;
};

bool isIntegerText(const QByteArray& t)
{
    // 'N' and 'I' exclude NaN and the infinities. "1.0" and "1e3" count as reals, "1" as an
    // integer.
    return !t.contains('.') && !t.contains('e') && !t.contains('E') && !t.contains('N') && !t.contains('I');
}

::testing::AssertionResult mismatch(const QString& path, const QString& what)
{
    return ::testing::AssertionFailure() << "at " << (path.isEmpty() ? "top" : path).toStdString() << ": "
                                         << what.toStdString();
}

QString typeName(PlistValue::Type t)
{
    switch (t) {
    case PlistValue::Type::Boolean: return QStringLiteral("boolean");
    case PlistValue::Type::Integer: return QStringLiteral("integer");
    case PlistValue::Type::Real: return QStringLiteral("real");
    case PlistValue::Type::Date: return QStringLiteral("date");
    case PlistValue::Type::Data: return QStringLiteral("data");
    case PlistValue::Type::String: return QStringLiteral("string");
    case PlistValue::Type::Array: return QStringLiteral("array");
    case PlistValue::Type::Dict: return QStringLiteral("dict");
    }
    return {};
}

double parseReal(const QByteArray& text)
{
    return std::strtod(text.constData(), nullptr);
}

struct Pending
{
    const PlistValue* value;
    const Json* json;
    // Grows by ".key" or "[index]" per level: the second element under key "a" of the top
    // dictionary is ".a[1]". It is empty for the root, which mismatch() prints as "top".
    QString path;
};

// Checks one node; its children go onto `pending`.
::testing::AssertionResult compareNode(const PlistValue& v, const Json& j, const QString& path,
                                       std::vector<Pending>& pending)
{
    // Called ahead of the typed accessors below, whose results are dereferenced and so need a
    // value of the right type.
    auto expectType = [&](PlistValue::Type t) {
        return v.type() == t ? ::testing::AssertionSuccess()
                             : mismatch(path, QStringLiteral("expected %1, got %2").arg(typeName(t), typeName(v.type())));
    };
    switch (j.kind) {
    case Json::Kind::Null:
        return mismatch(path, QStringLiteral("JSON null has no property-list counterpart"));
    case Json::Kind::Bool:
        if (auto r = expectType(PlistValue::Type::Boolean); !r)
            return r;
        if (*v.toBool() != j.boolean)
            return mismatch(path, QStringLiteral("boolean differs"));
        return ::testing::AssertionSuccess();
    case Json::Kind::String:
        if (auto r = expectType(PlistValue::Type::String); !r)
            return r;
        if (*v.toString() != j.text)
            return mismatch(path, QStringLiteral("string \"%1\" != \"%2\"").arg(*v.toString(), j.text));
        return ::testing::AssertionSuccess();
    case Json::Kind::Number: {
        if (isIntegerText(j.number)) {
            if (auto r = expectType(PlistValue::Type::Integer); !r)
                return r;
            bool ok = false;
            // Negative numbers are read as signed and the others as unsigned, so the accepted
            // range runs from -2^63 to 2^64-1. 18446744073709551615 would not fit the signed
            // conversion.
            if (j.number.startsWith('-')) {
                const qint64 expected = j.number.toLongLong(&ok);
                if (!ok)
                    return mismatch(path, QStringLiteral("JSON integer out of range"));
                if (v.toInt64() != expected)
                    return mismatch(path, QStringLiteral("integer differs from %1").arg(QString::fromLatin1(j.number)));
            } else {
                const quint64 expected = j.number.toULongLong(&ok);
                if (!ok)
                    return mismatch(path, QStringLiteral("JSON integer out of range"));
                if (v.toUInt64() != expected)
                    return mismatch(path, QStringLiteral("integer differs from %1").arg(QString::fromLatin1(j.number)));
            }
            return ::testing::AssertionSuccess();
        }
        if (auto r = expectType(PlistValue::Type::Real); !r)
            return r;
        // Comparing bits tells 0.0 from -0.0 and lets a NaN match an identical NaN, which == would
        // reject.
        if (std::bit_cast<quint64>(*v.toReal()) != std::bit_cast<quint64>(parseReal(j.number)))
            return mismatch(path, QStringLiteral("real %1 != %2").arg(*v.toReal(), 0, 'g', 17).arg(QString::fromLatin1(j.number)));
        return ::testing::AssertionSuccess();
    }
    case Json::Kind::Array: {
        if (auto r = expectType(PlistValue::Type::Array); !r)
            return r;
        const PlistValue::Array& a = *v.asArray();
        // Equal sizes are required before the loop, which uses one index for both lists.
        if (a.size() != j.elements.size())
            return mismatch(path, QStringLiteral("array of %1, expected %2").arg(a.size()).arg(j.elements.size()));
        // Pushed backwards because the work list is taken from its end: element 0 is then checked
        // first, with all its descendants, and the reported difference is the earliest one in
        // document order.
        for (std::size_t i = a.size(); i-- > 0;)
            pending.push_back({&a[i], j.elements[i], path + QStringLiteral("[%1]").arg(i)});
        return ::testing::AssertionSuccess();
    }
    case Json::Kind::Object: {
        // Applies only when "$data" is the sole member; with a second member the object is
        // compared as an ordinary dictionary.
        if (j.members.size() == 1 && j.members[0].first == u"$data") {
            if (auto r = expectType(PlistValue::Type::Data); !r)
                return r;
            const QByteArray expected = QByteArray::fromBase64(j.members[0].second->text.toLatin1());
            if (*v.toData() != expected)
                return mismatch(path, QStringLiteral("data differs"));
            return ::testing::AssertionSuccess();
        }
        if (j.members.size() == 1 && j.members[0].first == u"$date") {
            if (auto r = expectType(PlistValue::Type::Date); !r)
                return r;
            // Uses the number's text directly, so a date may be written as 0 or as 0.0, unlike a
            // real.
            if (std::bit_cast<quint64>(*v.toDate()) != std::bit_cast<quint64>(parseReal(j.members[0].second->number)))
                return mismatch(path, QStringLiteral("date differs"));
            return ::testing::AssertionSuccess();
        }
        if (auto r = expectType(PlistValue::Type::Dict); !r)
            return r;
        const PlistValue::Dict& d = *v.asDict();
        if (d.size() != j.members.size())
            return mismatch(path, QStringLiteral("dict of %1 entries, expected %2").arg(d.size()).arg(j.members.size()));
        // All keys are compared before any value is queued, so a wrong or misplaced key is
        // reported ahead of differences inside the values.
        for (std::size_t i = 0; i < d.size(); ++i) {
            if (d[i].first != j.members[i].first)
                return mismatch(path, QStringLiteral("key #%1 is \"%2\", expected \"%3\"").arg(i).arg(d[i].first, j.members[i].first));
        }
        for (std::size_t i = d.size(); i-- > 0;)
            pending.push_back({&d[i].second, j.members[i].second, path + u'.' + d[i].first});
        return ::testing::AssertionSuccess();
    }
    }
    return mismatch(path, QStringLiteral("unknown JSON kind"));
}

} // namespace

::testing::AssertionResult matchesJsonTwin(const PlistValue& value, const QByteArray& json)
{
    QString error;
    // Must stay alive through the walk below, since root and its descendants are stored in it.
    Parser parser(json);
    const Json* root = parser.document(error);
    if (!root)
        return ::testing::AssertionFailure() << error.toStdString();
    std::vector<Pending> pending{{&value, root, QString()}};
    while (!pending.empty()) {
        // Taken out of the list before the comparison, which may push children and so move the
        // vector's storage.
        const Pending p = std::move(pending.back());
        pending.pop_back();
        if (auto r = compareNode(*p.value, *p.json, p.path, pending); !r)
            return r;
    }
    return ::testing::AssertionSuccess();
}

} // namespace mt::test
