// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QJsonValue>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace qf {

// A JSON value whose object members keep their insertion order. Written with the number text
// rule (doubles as formatNumber, integers as digits), as JavaScript's JSON.stringify lays out
// strings. QJsonObject sorts its keys and writes 12.0 as "12", which peers and goldens reject.
class OrderedJson {
public:
    using Array = std::vector<OrderedJson>;
    using Member = std::pair<QString, OrderedJson>;
    using Object = std::vector<Member>;

    OrderedJson() = default;  // null
    OrderedJson(std::nullptr_t) {}
    OrderedJson(bool b) : m_value(b) {}
    OrderedJson(int i) : m_value(static_cast<std::int64_t>(i)) {}
    OrderedJson(std::int64_t i) : m_value(i) {}
    OrderedJson(double d) : m_value(d) {}
    OrderedJson(const char *s) : m_value(QString::fromUtf8(s)) {}
    OrderedJson(const QString &s) : m_value(s) {}
    OrderedJson(Array a) : m_value(std::make_shared<Array>(std::move(a))) {}
    OrderedJson(Object o) : m_value(std::make_shared<Object>(std::move(o))) {}

    static OrderedJson object(std::initializer_list<Member> members = {}) { return Object(members); }
    static OrderedJson array(std::initializer_list<OrderedJson> items = {}) { return Array(items); }
    static OrderedJson fromStringList(const QStringList &list);

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isBool() const { return std::holds_alternative<bool>(m_value); }
    bool isInt() const { return std::holds_alternative<std::int64_t>(m_value); }
    bool isDouble() const { return std::holds_alternative<double>(m_value); }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return std::holds_alternative<QString>(m_value); }
    bool isArray() const { return std::holds_alternative<std::shared_ptr<Array>>(m_value); }
    bool isObject() const { return std::holds_alternative<std::shared_ptr<Object>>(m_value); }

    bool toBool(bool fallback = false) const;
    std::int64_t toInt(std::int64_t fallback = 0) const;
    double toDouble(double fallback = 0) const;
    QString toString(const QString &fallback = {}) const;
    const Array &toArray() const;
    const Object &toObject() const;

    // Object access; a missing member reads as null. insert() replaces an existing member in place.
    const OrderedJson &operator[](QStringView key) const;
    bool contains(QStringView key) const;
    OrderedJson &insert(const QString &key, OrderedJson value);
    // Array append.
    OrderedJson &append(OrderedJson value);
    qsizetype size() const;

    QByteArray toJson() const;
    QString toJsonString() const { return QString::fromUtf8(toJson()); }

    // Strict RFC 8259 parse (one value, white space around it). Integers that fit in 64 bits
    // stay integers; every other number is a double. Nesting deeper than 512 fails.
    static std::optional<OrderedJson> parse(QByteArrayView text, QString *error = nullptr);

    QJsonValue toQJsonValue() const;
    static OrderedJson fromQJsonValue(const QJsonValue &v);

    friend bool operator==(const OrderedJson &a, const OrderedJson &b);

private:
    void write(QByteArray &out) const;
    Array &mutableArray();
    Object &mutableObject();

    std::variant<std::monostate, bool, std::int64_t, double, QString, std::shared_ptr<Array>,
                 std::shared_ptr<Object>>
        m_value;
};

// Appends s as a JSON string literal (quotes included), escaping as JSON.stringify does.
void appendJsonString(QByteArray &out, QStringView s);

// Reads the member key of json into out (a QString or an optional one) when it is a string;
// a missing or null member leaves out as it was. False when it holds anything else.
template <typename Text>
bool readStringMember(const OrderedJson &json, QStringView key, Text &out)
{
    const OrderedJson &v = json[key];
    if (v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

}  // namespace qf
