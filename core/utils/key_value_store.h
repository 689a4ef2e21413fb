// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>

namespace qf {

// The platform key-value store: typed values under exact keys (spaces, commas, "/" and "\"
// are kept as they are). A write returns only once it is durable. A value read as another type
// than it was stored as gives no value (and a log line), never a crash; callers then fall back
// to their defaults.
class KeyValueStore {
public:
    using Value = std::variant<bool, std::int64_t, double, QString, QStringList>;

    virtual ~KeyValueStore();

    virtual std::optional<Value> value(const QString &key) const = 0;
    virtual bool setValue(const QString &key, const Value &value) = 0;
    virtual bool remove(const QString &key) = 0;
    // In the order the keys were first written.
    virtual QStringList keys() const = 0;

    // One change of a batch: the key's new value, or none to remove the key.
    struct Change {
        QString key;
        std::optional<Value> value;
    };
    // Applies every change in order, or none of them, as one durable write: thousands of keys
    // cost one sync, not one each. True for an empty batch.
    virtual bool applyBatch(const QList<Change> &changes) = 0;

    bool contains(const QString &key) const { return value(key).has_value(); }

    std::optional<bool> getBool(const QString &key) const;
    std::optional<std::int64_t> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;  // an int reads as a double
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    bool setBool(const QString &key, bool v) { return setValue(key, Value(v)); }
    bool setInt(const QString &key, std::int64_t v) { return setValue(key, Value(v)); }
    bool setDouble(const QString &key, double v) { return setValue(key, Value(v)); }
    bool setString(const QString &key, const QString &v) { return setValue(key, Value(v)); }
    bool setStringList(const QString &key, const QStringList &v) { return setValue(key, Value(v)); }
};

// In memory, for tests and as the fallback when no store file can be opened.
class MemoryKeyValueStore final : public KeyValueStore {
public:
    std::optional<Value> value(const QString &key) const override;
    bool setValue(const QString &key, const Value &value) override;
    bool remove(const QString &key) override;
    QStringList keys() const override;
    bool applyBatch(const QList<Change> &changes) override;

    // Makes every later write fail, to test callers' handling of a full or broken disk.
    void setFailWrites(bool fail) { m_failWrites = fail; }

private:
    QHash<QString, Value> m_values;
    QStringList m_order;
    bool m_failWrites = false;
};

}  // namespace qf
