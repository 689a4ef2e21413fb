// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/ordered_json.h"

#include "core/utils/number_text.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <cmath>

namespace qf {

namespace {

// A JSON value that keeps its members in order, with a parser, a writer and conversions to and
// from Qt's JSON types. Parsing is recursive descent over the bytes, and writing recurses over the
// tree into one buffer. Arrays and objects sit behind shared pointers and are cloned before a
// write when they are shared. Reads of the wrong type return a fallback or one of the static empty
// values, so a lookup does not fail.
const OrderedJson &nullJson()
{
    static const OrderedJson n;
    return n;
}

const OrderedJson::Array &emptyArray()
{
    static const OrderedJson::Array a;
    return a;
}

const OrderedJson::Object &emptyObject()
{
    static const OrderedJson::Object o;
    return o;
}

// Each reader starts at m_pos and leaves it after what it consumed, or records a failure and
// returns none. The text is only viewed, not copied, so its bytes must outlive the parser.
class Parser {
public:
    explicit Parser(QByteArrayView t) : m_text(t) {}

    // Exactly one value may stand in the text, with white space around it. For "12 x" the position
    // after the number and the blank is 3, which gives "trailing characters at offset 3". error is
    // written only on failure.
    std::optional<OrderedJson> run(QString *error)
    {
        skipWs();
        auto v = value(0);
        skipWs();
        if (v && m_pos != m_text.size())
            fail("trailing characters");
        if (!m_error.isEmpty()) {
            if (error)
                *error = QStringLiteral("%1 at offset %2").arg(m_error).arg(m_pos);
            return std::nullopt;
        }
        return v;
    }

private:
    // The first reason is kept, as it lies nearest to the cause.
    void fail(const char *why)
    {
        if (m_error.isEmpty())
            m_error = QString::fromLatin1(why);
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end this gives a zero byte, which matches nothing in the grammar, so callers can
    // compare without a bounds check of their own.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    // Steps over c when it comes next.
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    void skipWs()
    {
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_pos;
        }
    }
    // What follows the word is not looked at: "truex" reads as true here, and the leftover x fails
    // in the caller.
    bool literal(const char *word)
    {
        const qsizetype n = qstrlen(word);
        if (m_text.size() - m_pos < n || m_text.sliced(m_pos, n) != QByteArrayView(word, n)) {
            fail("invalid literal");
            return false;
        }
        m_pos += n;
        return true;
    }

    std::optional<OrderedJson> value(int depth)
    {
        // Each level of nesting uses stack, so the depth is bounded. The outermost value has depth
        // 0.
        if (depth > 512) {
            fail("nesting too deep");
            return std::nullopt;
        }
        switch (peek()) {
        case '{': return object(depth);
        case '[': return array(depth);
        case '"': {
            auto s = string();
            if (!s)
                return std::nullopt;
            return OrderedJson(*s);
        }
        case 't': if (literal("true")) return OrderedJson(true); return std::nullopt;
        case 'f': if (literal("false")) return OrderedJson(false); return std::nullopt;
        case 'n': if (literal("null")) return OrderedJson(nullptr); return std::nullopt;
        // Whatever starts no other kind of value goes to number(), including the end of the text;
        // it reports "unexpected character" if no number begins there.
        default: return number();
        }
    }

    std::optional<OrderedJson> object(int depth)
    {
        ++m_pos;
        OrderedJson::Object members;
        QHash<QString, std::size_t> index;
        skipWs();
        if (take('}'))
            return OrderedJson(std::move(members));
        for (;;) {
            skipWs();
            // This also rejects a trailing comma: after {"a":1, the next character must be a
            // quote, not a brace.
            if (peek() != '"') {
                fail("expected a member name");
                return std::nullopt;
            }
            auto key = string();
            if (!key)
                return std::nullopt;
            skipWs();
            if (!take(':')) {
                fail("expected ':'");
                return std::nullopt;
            }
            skipWs();
            auto v = value(depth + 1);
            if (!v)
                return std::nullopt;
            // A later duplicate replaces the earlier value in place, as JSON.parse keeps the
            // last one; the index keeps large objects linear to read.
            const auto found = index.constFind(*key);
            // {"a":1,"b":2,"a":3} gives a = 3, then b = 2: the member keeps its first place.
            if (found != index.constEnd()) {
                members[*found].second = std::move(*v);
            } else {
                // The index must copy the key before the next line moves it away. It stores a
                // position, which stays right when members grows, as a pointer might not.
                index.insert(*key, members.size());
                members.emplace_back(std::move(*key), std::move(*v));
            }
            skipWs();
            if (take(','))
                continue;
            if (take('}'))
                return OrderedJson(std::move(members));
            fail("expected ',' or '}'");
            return std::nullopt;
        }
    }

    std::optional<OrderedJson> array(int depth)
    {
        ++m_pos;
        OrderedJson::Array items;
        skipWs();
        if (take(']'))
            return OrderedJson(std::move(items));
        for (;;) {
            skipWs();
            // After a comma a value must follow, so [1,] fails here on the closing bracket.
            auto v = value(depth + 1);
            if (!v)
                return std::nullopt;
            items.push_back(std::move(*v));
            skipWs();
            if (take(','))
                continue;
            if (take(']'))
                return OrderedJson(std::move(items));
            fail("expected ',' or ']'");
            return std::nullopt;
        }
    }

    int hex4()
    {
        if (m_text.size() - m_pos < 4) {
            fail("short \\u escape");
            return -1;
        }
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else {
                fail("bad \\u escape");
                return -1;
            }
        }
        return v;
    }

    std::optional<QString> string()
    {
        ++m_pos;
        QByteArray utf8;
        QString out;
        auto flush = [&] {
            if (!utf8.isEmpty()) {
                out += QString::fromUtf8(utf8);
                utf8.clear();
            }
        };
        while (!atEnd()) {
            const char c = m_text[m_pos++];
            if (c == '"') {
                flush();
                return out;
            }
            // Without the cast, bytes from 0x80 up would be negative where char is signed and
            // would count as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("control character in string");
                return std::nullopt;
            }
            if (c != '\\') {
                utf8.append(c);
                continue;
            }
            // A backslash as the last byte leaves the loop and is reported as an unterminated
            // string.
            if (atEnd())
                break;
            const char e = m_text[m_pos++];
            switch (e) {
            case '"': utf8.append('"'); break;
            case '\\': utf8.append('\\'); break;
            case '/': utf8.append('/'); break;
            case 'b': utf8.append('\b'); break;
            case 'f': utf8.append('\f'); break;
            case 'n': utf8.append('\n'); break;
            case 'r': utf8.append('\r'); break;
            case 't': utf8.append('\t'); break;
            case 'u': {
                const int cu = hex4();
                if (cu < 0)
                    return std::nullopt;
                flush();
                out += QChar(static_cast<char16_t>(cu));
                break;
            }
            default: fail("bad escape"); return std::nullopt;
            }
        }
        fail("unterminated string");
        return std::nullopt;
    }

    // Steps over one digit or more; a failure when none comes.
    bool digits()
    {
        if (!(peek() >= '0' && peek() <= '9')) {
            fail("bad number");
            return false;
        }
        while (peek() >= '0' && peek() <= '9') ++m_pos;
        return true;
    }

    // The grammar is checked here by hand, and the conversion then runs over exactly the accepted
    // bytes. After a leading 0 no further digit is taken, so 01 leaves the 1 behind for the caller
    // to reject.
    std::optional<OrderedJson> number()
    {
        const qsizetype start = m_pos;
        bool isInteger = true;
        take('-');
        if (peek() >= '1' && peek() <= '9') {
            digits();
        } else if (!take('0')) {
            fail("unexpected character");
            return std::nullopt;
        }
        if (take('.')) {
            isInteger = false;
            if (!digits())
                return std::nullopt;
        }
        if (take('e') || take('E')) {
            isInteger = false;
            if (!take('+'))
                take('-');
            if (!digits())
                return std::nullopt;
        }
        const char *b = m_text.data() + start;
        const char *e = m_text.data() + m_pos;
        // Numbers without fraction or exponent stay exact as 64-bit integers. One too large, such
        // as 9223372036854775808, falls through and becomes a double.
        if (isInteger) {
            std::int64_t i = 0;
            const auto r = std::from_chars(b, e, i);
            if (r.ec == std::errc() && r.ptr == e)
                return OrderedJson(i);
        }
        double d = 0;
        const auto r = std::from_chars(b, e, d);
        if (r.ptr != e || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
            fail("bad number");
            return std::nullopt;
        }
        // from_chars leaves d unchanged in this case, so strtod supplies the value. It needs text
        // that ends in a zero, hence the copy into a string.
        if (r.ec == std::errc::result_out_of_range) {
            // Overflow reads as infinity in JavaScript; underflow as zero.
            d = std::strtod(std::string(b, e).c_str(), nullptr);
        }
        return OrderedJson(d);
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
    QString m_error;
};

}  // namespace

// Appends s with its quotes, walking over UTF-16 units. Each continue in the switch moves on to
// the next unit, so only units without a short escape reach the tests below.
void appendJsonString(QByteArray &out, QStringView s)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        switch (c) {
        case '"': out.append("\\\""); continue;
        case '\\': out.append("\\\\"); continue;
        case '\b': out.append("\\b"); continue;
        case '\f': out.append("\\f"); continue;
        case '\n': out.append("\\n"); continue;
        case '\r': out.append("\\r"); continue;
        case '\t': out.append("\\t"); continue;
        default: break;
        }
        if (c < 0x20) {
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        } else if (c < 0x80) {
            out.append(static_cast<char>(c));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
            // Both halves are converted in one step, since neither has a UTF-8 form alone; the low
            // half is then skipped.
            out.append(s.mid(i, 2).toUtf8());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate has no UTF-8 form; JSON.stringify escapes it.
            out.append("\\u");
            out.append(hex[(c >> 12) & 0xF]);
            out.append(hex[(c >> 8) & 0xF]);
            out.append(hex[(c >> 4) & 0xF]);
            out.append(hex[c & 0xF]);
        } else {
            out.append(QString(s[i]).toUtf8());
        }
    }
    out.append('"');
}

OrderedJson OrderedJson::fromStringList(const QStringList &list)
{
    Array a;
    a.reserve(static_cast<size_t>(list.size()));
    for (const auto &s : list)
        a.emplace_back(s);
    return OrderedJson(std::move(a));
}

bool OrderedJson::toBool(bool fallback) const
{
    return isBool() ? std::get<bool>(m_value) : fallback;
}

// Doubles are cut towards zero: 2.9 gives 2 and -2.9 gives -2. The bounds lie just inside the
// 64-bit range of about 9.22e18, because casting a double beyond that range is undefined. NaN, the
// infinities and larger values give the fallback.
std::int64_t OrderedJson::toInt(std::int64_t fallback) const
{
    if (isInt())
        return std::get<std::int64_t>(m_value);
    if (isDouble()) {
        const double d = std::get<double>(m_value);
        if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18)
            return static_cast<std::int64_t>(d);
    }
    return fallback;
}

// Integers beyond 2^53 may be rounded on the way to a double.
double OrderedJson::toDouble(double fallback) const
{
    if (isDouble())
        return std::get<double>(m_value);
    if (isInt())
        return static_cast<double>(std::get<std::int64_t>(m_value));
    return fallback;
}

QString OrderedJson::toString(const QString &fallback) const
{
    return isString() ? std::get<QString>(m_value) : fallback;
}

// The reference points into storage this value holds, so it must not be kept across a change to
// the value or its destruction.
const OrderedJson::Array &OrderedJson::toArray() const
{
    return isArray() ? *std::get<std::shared_ptr<Array>>(m_value) : emptyArray();
}

const OrderedJson::Object &OrderedJson::toObject() const
{
    return isObject() ? *std::get<std::shared_ptr<Object>>(m_value) : emptyObject();
}

// A linear search. A missing key, or a value that is no object, gives the shared null, so lookups
// can be chained without checks in between. A member that is null looks the same; contains() tells
// the two apart.
const OrderedJson &OrderedJson::operator[](QStringView key) const
{
    for (const auto &m : toObject()) {
        if (m.first == key)
            return m.second;
    }
    return nullJson();
}

bool OrderedJson::contains(QStringView key) const
{
    for (const auto &m : toObject()) {
        if (m.first == key)
            return true;
    }
    return false;
}

// Every change to an array goes through here. A value of another type is dropped and replaced by
// an empty array. Storage shared with another value is cloned first, so that value does not see
// the change. The clone is shallow: nested arrays and objects stay shared until they are written
// themselves.
OrderedJson::Array &OrderedJson::mutableArray()
{
    if (!isArray())
        m_value = std::make_shared<Array>();
    auto &p = std::get<std::shared_ptr<Array>>(m_value);
    if (p.use_count() > 1)
        p = std::make_shared<Array>(*p);
    return *p;
}

// The same rules for objects: another type is replaced by an empty object, and shared members are
// cloned before the caller changes them.
OrderedJson::Object &OrderedJson::mutableObject()
{
    if (!isObject())
        m_value = std::make_shared<Object>();
    auto &p = std::get<std::shared_ptr<Object>>(m_value);
    if (p.use_count() > 1)
        p = std::make_shared<Object>(*p);
    return *p;
}

// Replacing a value keeps the member's place, and a new key goes to the end. Each call scans the
// members, so building an object of n members this way takes about n²/2 comparisons.
OrderedJson &OrderedJson::insert(const QString &key, OrderedJson value)
{
    // The value was taken by copy before this call. An object inserted into itself therefore
    // counts as shared and is cloned here, which prevents a cycle.
    auto &o = mutableObject();
    for (auto &m : o) {
        if (m.first == key) {
            m.second = std::move(value);
            return *this;
        }
    }
    o.emplace_back(key, std::move(value));
    return *this;
}

OrderedJson &OrderedJson::append(OrderedJson value)
{
    mutableArray().push_back(std::move(value));
    return *this;
}

// Counts elements or members; scalars give 0, and so do strings, whatever their length.
qsizetype OrderedJson::size() const
{
    if (isArray())
        return static_cast<qsizetype>(toArray().size());
    if (isObject())
        return static_cast<qsizetype>(toObject().size());
    return 0;
}

void OrderedJson::write(QByteArray &out) const
{
    if (isNull()) {
        out.append("null");
    } else if (isBool()) {
        out.append(std::get<bool>(m_value) ? "true" : "false");
    } else if (isInt()) {
        out.append(QByteArray::number(static_cast<qlonglong>(std::get<std::int64_t>(m_value))));
    } else if (isDouble()) {
        // A whole double keeps its ".0", so 32.0 is written as "32.0" and parses back as a double,
        // while the integer 32 is written as "32".
        const double d = std::get<double>(m_value);
        // JSON has no NaN or infinity; JSON.stringify writes null.
        out.append(std::isfinite(d) ? formatNumberUtf8(d) : QByteArrayLiteral("null"));
    } else if (isString()) {
        appendJsonString(out, std::get<QString>(m_value));
    } else if (isArray()) {
        out.append('[');
        bool first = true;
        for (const auto &v : toArray()) {
            if (!first)
                out.append(',');
            first = false;
            v.write(out);
        }
        out.append(']');
    } else {
        out.append('{');
        bool first = true;
        for (const auto &m : toObject()) {
            if (!first)
                out.append(',');
            first = false;
            appendJsonString(out, m.first);
            out.append(':');
            m.second.write(out);
        }
        out.append('}');
    }
}

QByteArray OrderedJson::toJson() const
{
    QByteArray out;
    write(out);
    return out;
}

std::optional<OrderedJson> OrderedJson::parse(QByteArrayView text, QString *error)
{
    return Parser(text).run(error);
}

// QJsonObject sorts its keys, so the order of the members is lost in this direction.
QJsonValue OrderedJson::toQJsonValue() const
{
    if (isBool()) return QJsonValue(std::get<bool>(m_value));
    if (isInt()) return QJsonValue(static_cast<qint64>(std::get<std::int64_t>(m_value)));
    if (isDouble()) return QJsonValue(std::get<double>(m_value));
    if (isString()) return QJsonValue(std::get<QString>(m_value));
    if (isArray()) {
        QJsonArray a;
        for (const auto &v : toArray())
            a.append(v.toQJsonValue());
        return a;
    }
    if (isObject()) {
        QJsonObject o;
        for (const auto &m : toObject())
            o.insert(m.first, m.second.toQJsonValue());
        return o;
    }
    return QJsonValue(QJsonValue::Null);
}

OrderedJson OrderedJson::fromQJsonValue(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return OrderedJson(v.toBool());
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Qt reports one type for all numbers, so whole values are turned back into integers: 5.0
        // becomes 5, while 5.5 stays a double. The bound lies just below 2^53, up to which a
        // double holds each whole number exactly. NaN fails the first comparison.
        if (d == std::floor(d) && std::abs(d) < 9.0e15 && v.toInteger() == static_cast<qint64>(d))
            return OrderedJson(static_cast<std::int64_t>(d));
        return OrderedJson(d);
    }
    case QJsonValue::String: return OrderedJson(v.toString());
    case QJsonValue::Array: {
        Array a;
        for (const auto &x : v.toArray())
            a.push_back(fromQJsonValue(x));
        return OrderedJson(std::move(a));
    }
    case QJsonValue::Object: {
        Object o;
        const auto obj = v.toObject();
        // Members arrive in Qt's key order, and that becomes their order here.
        for (auto it = obj.begin(); it != obj.end(); ++it)
            o.emplace_back(it.key(), fromQJsonValue(it.value()));
        return OrderedJson(std::move(o));
    }
    // Null and undefined both become null.
    default: return OrderedJson();
    }
}

// Numbers compare by value, so 1 equals 1.0. Two integers are compared as integers, because as
// doubles 9007199254740992 and 9007199254740993 would be equal.
bool operator==(const OrderedJson &a, const OrderedJson &b)
{
    if (a.isNumber() && b.isNumber()) {
        if (a.isInt() && b.isInt())
            return a.toInt() == b.toInt();
        return a.toDouble() == b.toDouble();
    }
    // From here on both sides hold the same type, so testing a alone is enough.
    if (a.m_value.index() != b.m_value.index())
        return false;
    if (a.isArray()) {
        const auto &x = a.toArray();
        const auto &y = b.toArray();
        // The sizes must be compared first: this form of std::equal reads as many elements from y
        // as x has.
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
    }
    if (a.isObject()) {
        const auto &x = a.toObject();
        const auto &y = b.toObject();
        if (x.size() != y.size())
            return false;
        // Order counts: {"a":1,"b":2} does not equal {"b":2,"a":1}.
        for (size_t i = 0; i < x.size(); ++i) {
            if (x[i].first != y[i].first || !(x[i].second == y[i].second))
                return false;
        }
        return true;
    }
    if (a.isString())
        return a.toString() == b.toString();
    if (a.isBool())
        return a.toBool() == b.toBool();
    return true;  // both null
}

}  // namespace qf
