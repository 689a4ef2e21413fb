// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/vessel_data.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qf {

namespace detail {
struct VesselTrieNode;
struct VesselOrderNode;
}

// The AIS vessel table: MMSI → VesselData, iterated in insertion order (a new MMSI goes to the
// end, an updated one keeps its place). A persistent value: copying is O(1) and a change makes
// a new table that shares every untouched part with the old one, so a table once handed out
// never changes and a change costs a path of eleven small nodes
// whatever the table holds. Not thread-safe to build
// on two threads at once; finished tables may be read anywhere.
class VesselTable {
public:
    // MMSIs from 0 up to (not including) this are kept; others are not stored. AIS sends 30 bits.
    static constexpr qint64 kKeyLimit = qint64(1) << 44;

    VesselTable();

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool contains(qint64 mmsi) const { return value(mmsi) != nullptr; }
    // The stored record, or null. Valid as long as this table (or a copy of it) lives.
    const VesselData *value(qint64 mmsi) const;

    // The record stored for its MMSI: replaced in place, or appended when new.
    [[nodiscard]] VesselTable inserted(const VesselData &vessel) const;
    [[nodiscard]] VesselTable removed(qint64 mmsi) const;
    // Every record for which drop() is true removed; count receives how many.
    [[nodiscard]] VesselTable removedIf(const std::function<bool(const VesselData &)> &drop, int *count = nullptr) const;

    // In insertion order. Stop early by returning false.
    void forEach(const std::function<bool(const VesselData &)> &visit) const;
    QList<VesselData> values() const;
    QList<qint64> mmsis() const;

    // The same table (shared structure), not merely equal contents.
    bool isSameAs(const VesselTable &other) const { return m_byMmsi == other.m_byMmsi && m_bySeq == other.m_bySeq; }
    // Equal contents: the same MMSIs in the same order, each record equal field by field.
    friend bool operator==(const VesselTable &a, const VesselTable &b);

private:
    std::shared_ptr<const detail::VesselTrieNode> m_byMmsi;  // MMSI → (sequence number, record)
    std::shared_ptr<const detail::VesselOrderNode> m_bySeq;  // sequence number → MMSI
    std::uint64_t m_nextSeq = 0;
    qsizetype m_size = 0;
};

// Whether every field of two records agrees (VesselData's == compares MMSIs only).
bool sameVesselFields(const VesselData &a, const VesselData &b);

}  // namespace qf
