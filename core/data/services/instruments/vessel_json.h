// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>
#include <type_traits>

namespace qf {

struct VesselData;

// Appends ,"key":value members to a JSON object that the caller opened and will close.
// Numbers in the shortest form that reads back the same; absent optionals are left out.
class JsonMembers {
public:
    explicit JsonMembers(QByteArray &out) : m_out(out) {}

    void number(const char *key, double v);
    void integer(const char *key, qint64 v);
    void text(const char *key, QStringView v);
    // A text known to need no escaping.
    void raw(const char *key, QByteArrayView v);

    template <typename T>
    void optional(const char *key, const std::optional<T> &v)
    {
        if (!v)
            return;
        if constexpr (std::is_same_v<T, QString>)
            text(key, *v);
        else if constexpr (std::is_integral_v<T>)
            integer(key, *v);
        else
            number(key, *v);
    }

private:
    QByteArray &key(const char *name);
    QByteArray &m_out;
};

// Appends the vessel as one JSON object: {"kind":"ais", then the record's fields by name with
// absent ones left out, "eta" in ISO 8601 UTC, no "lastUpdated"}. The form the command-line
// tools print.
void appendVesselJson(QByteArray &out, const VesselData &vessel);

}  // namespace qf
