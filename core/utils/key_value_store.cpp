// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/key_value_store.h"

#include <QDebug>

namespace qf {

// Typed reads on top of the untyped value lookup, and a store that lives in memory. The getters
// share one template that unwraps the variant only when it holds exactly the wanted type. The
// memory store keeps values in a hash and the order of first writes in a separate list; both must
// change together, or the key listing no longer matches the values.
KeyValueStore::~KeyValueStore() = default;

namespace {

// A missing key gives none silently, a value of another type gives none with a log line; the
// caller sees no difference.
template <typename T>
std::optional<T> typed(const KeyValueStore &store, const QString &key, const char *typeName)
{
    const auto v = store.value(key);
    if (!v)
        return std::nullopt;
    if (const T *p = std::get_if<T>(&*v))
        return *p;
    qDebug().noquote() << "key-value store: value of" << key << "is not a" << typeName
                       << "- using the default";
    return std::nullopt;
}

}  // namespace

std::optional<bool> KeyValueStore::getBool(const QString &key) const
{
    return typed<bool>(*this, key, "bool");
}

std::optional<std::int64_t> KeyValueStore::getInt(const QString &key) const
{
    return typed<std::int64_t>(*this, key, "int");
}

std::optional<double> KeyValueStore::getDouble(const QString &key) const
{
    // Integers are widened here because the template would reject them: a stored 3 reads as 3.0.
    // The reverse does not hold for getInt.
    const auto v = value(key);
    if (v) {
        if (const auto *i = std::get_if<std::int64_t>(&*v))
            return static_cast<double>(*i);
    }
    return typed<double>(*this, key, "double");
}

std::optional<QString> KeyValueStore::getString(const QString &key) const
{
    return typed<QString>(*this, key, "text");
}

std::optional<QStringList> KeyValueStore::getStringList(const QString &key) const
{
    return typed<QStringList>(*this, key, "list of text");
}

std::optional<KeyValueStore::Value> MemoryKeyValueStore::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

bool MemoryKeyValueStore::setValue(const QString &key, const Value &value)
{
    if (m_failWrites)
        return false;
    // Overwriting keeps a key's place, while removing and writing it again moves it to the end.
    if (!m_values.contains(key))
        m_order.append(key);
    m_values.insert(key, value);
    return true;
}

bool MemoryKeyValueStore::remove(const QString &key)
{
    if (m_failWrites)
        return false;
    if (m_values.remove(key))
        m_order.removeOne(key);
    return true;
}

QStringList MemoryKeyValueStore::keys() const { return m_order; }

bool MemoryKeyValueStore::applyBatch(const QList<Change> &changes)
{
    // Checked before the first change; nothing in the loop alters the flag, so the batch cannot
    // stop halfway.
    if (m_failWrites)
        return false;
    for (const Change &change : changes) {
        if (change.value)
            setValue(change.key, *change.value);
        else
            remove(change.key);
    }
    return true;
}

}  // namespace qf
