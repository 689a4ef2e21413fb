// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/instruments/vessel_table.h"

#include <bit>
#include <vector>

namespace qf {

namespace detail {

// A 16-way radix trie over 44-bit keys, four key bits per level, children and values packed by
// a presence bitmap. Nodes are never changed once built: an update copies the path it walks,
// at most 16 pointers a level, so records are held by pointer and never copied with a node.
template <typename Self, typename V>
struct TrieNode {
    using Value = V;
    // Bit s is set when slot s, 0 to 15, is taken. The vector in use holds one element per set
    // bit, in slot order, so bitmap and vector must change together.
    std::uint64_t bitmap = 0;
    std::vector<std::shared_ptr<const Self>> kids;  // inner levels
    std::vector<V> values;                          // last level
};

// seq is the record's key in the order trie, which lets a removal by MMSI find the matching entry
// there.
struct VesselEntry {
    std::uint64_t seq = 0;
    std::shared_ptr<const VesselData> vessel;
};

struct VesselTrieNode : TrieNode<VesselTrieNode, VesselEntry> {};
struct VesselOrderNode : TrieNode<VesselOrderNode, qint64> {};

}  // namespace detail

namespace {

using detail::VesselEntry;
using MmsiNode = detail::VesselTrieNode;
using SeqNode = detail::VesselOrderNode;

constexpr int kBits = 4;
// Eleven levels of four bits cover the 44 bits below VesselTable::kKeyLimit. Higher bits would be
// ignored by slotOf, and two keys differing only there would collide; the three constants and the
// limit must change together.
constexpr int kLevels = 11;
constexpr int kLastShift = 0;

// Level 0 takes the top four bits (shift 40), level 10 the lowest (shift 0). Slot order is
// therefore key order, on which walk relies.
constexpr int shiftOf(int level) { return (kLevels - 1 - level) * kBits; }
// Key 0x123 goes through slot 0 on levels 0 to 7, then through slots 1, 2 and 3.
constexpr unsigned slotOf(std::uint64_t key, int level) { return unsigned((key >> shiftOf(level)) & 15u); }

template <typename N>
int position(const N &node, unsigned slot)
{
    // Counts the taken slots below this one. With slots 1, 4 and 9 taken the bitmap is 0x212; for
    // slot 9 the masked bits are 0x12, which gives index 2. For a free slot the result is where a
    // new element has to be inserted.
    return std::popcount(node.bitmap & ((std::uint64_t(1) << slot) - 1));
}

template <typename N>
const typename N::Value *find(const std::shared_ptr<const N> &root, std::uint64_t key)
{
    const N *node = root.get();
    for (int level = 0; node; ++level) {
        const unsigned slot = slotOf(key, level);
        if (!(node->bitmap & (std::uint64_t(1) << slot)))
            return nullptr;
        const int at = position(*node, slot);
        // The pointer leads into the node itself and holds as long as some table keeps that node.
        if (shiftOf(level) == kLastShift)
            return &node->values[size_t(at)];
        node = node->kids[size_t(at)].get();
    }
    return nullptr;
}

// The trie with key set to value; replaced reports whether the key was there before.
template <typename N>
std::shared_ptr<const N> assign(const N *node, int level, std::uint64_t key, const typename N::Value &value,
                                bool *replaced)
{
    // Copies the node's child pointers or entries, not the subtrees, which both tries then share.
    // A null node stands for a branch that does not exist yet and starts empty.
    auto copy = node ? std::make_shared<N>(*node) : std::make_shared<N>();
    const unsigned slot = slotOf(key, level);
    const std::uint64_t bit = std::uint64_t(1) << slot;
    const int at = position(*copy, slot);
    const bool present = copy->bitmap & bit;
    if (shiftOf(level) == kLastShift) {
        *replaced = present;
        if (present)
            copy->values[size_t(at)] = value;
        else
            copy->values.insert(copy->values.begin() + at, value);
    } else {
        const N *child = present ? copy->kids[size_t(at)].get() : nullptr;
        // Only the last level sets replaced; the levels above pass the pointer through.
        auto next = assign(child, level + 1, key, value, replaced);
        if (present)
            copy->kids[size_t(at)] = std::move(next);
        else
            copy->kids.insert(copy->kids.begin() + at, std::move(next));
    }
    copy->bitmap |= bit;
    return copy;
}

// The trie without key; null when nothing is left. The same node when the key is absent.
template <typename N>
std::shared_ptr<const N> erase(const std::shared_ptr<const N> &node, int level, std::uint64_t key, bool *erased)
{
    const unsigned slot = slotOf(key, level);
    const std::uint64_t bit = std::uint64_t(1) << slot;
    // erased is left as it was here, so the caller must hand it in as false.
    if (!node || !(node->bitmap & bit))
        return node;
    const int at = position(*node, slot);
    std::shared_ptr<const N> child;
    if (shiftOf(level) != kLastShift) {
        child = erase(node->kids[size_t(at)], level + 1, key, erased);
        // Nothing went below, so the old node is returned and no copy is made on the way up.
        if (!*erased)
            return node;
    }
    *erased = true;
    auto copy = std::make_shared<N>(*node);
    // A null child means that its subtree became empty. Its slot is dropped as well, so no empty
    // nodes remain, and removing the last key makes the root null.
    if (shiftOf(level) == kLastShift || !child) {
        copy->bitmap &= ~bit;
        if (shiftOf(level) == kLastShift)
            copy->values.erase(copy->values.begin() + at);
        else
            copy->kids.erase(copy->kids.begin() + at);
    } else {
        copy->kids[size_t(at)] = std::move(child);
    }
    if (copy->bitmap == 0)
        return nullptr;
    return copy;
}

// Visits values in ascending key order; false from visit stops the walk.
template <typename N, typename F>
bool walk(const N *node, int level, F &&visit)
{
    if (!node)
        return true;
    if (shiftOf(level) == kLastShift) {
        for (const auto &v : node->values)
            if (!visit(v))
                return false;
        return true;
    }
    for (const auto &kid : node->kids)
        if (!walk(kid.get(), level + 1, visit))
            return false;
    return true;
}

std::uint64_t keyOf(qint64 mmsi) { return std::uint64_t(mmsi); }
// Negative numbers must be kept out before keyOf, whose cast would turn them into huge keys.
bool inRange(qint64 mmsi) { return mmsi >= 0 && mmsi < VesselTable::kKeyLimit; }

}  // namespace

VesselTable::VesselTable() = default;

const VesselData *VesselTable::value(qint64 mmsi) const
{
    if (!inRange(mmsi))
        return nullptr;
    const VesselEntry *e = find(m_byMmsi, keyOf(mmsi));
    return e ? e->vessel.get() : nullptr;
}

VesselTable VesselTable::inserted(const VesselData &vessel) const
{
    if (!inRange(vessel.mmsi))
        return *this;
    VesselTable t = *this;
    const VesselEntry *old = find(m_byMmsi, keyOf(vessel.mmsi));
    // An update reuses the old number and so keeps its place; only a new MMSI takes a fresh one.
    // Inserting A, B and A again into an empty table leaves A at 0 and B at 1, with 2 as the next
    // number.
    const std::uint64_t seq = old ? old->seq : t.m_nextSeq++;
    bool replaced = false;
    t.m_byMmsi = assign(m_byMmsi.get(), 0, keyOf(vessel.mmsi),
                        VesselEntry{seq, std::make_shared<const VesselData>(vessel)}, &replaced);
    // An update changes neither the number nor the MMSI, so the order trie stays shared and the
    // size stays the same.
    if (!replaced) {
        bool unused = false;
        t.m_bySeq = assign(m_bySeq.get(), 0, seq, vessel.mmsi, &unused);
        ++t.m_size;
    }
    return t;
}

VesselTable VesselTable::removed(qint64 mmsi) const
{
    const VesselEntry *old = inRange(mmsi) ? find(m_byMmsi, keyOf(mmsi)) : nullptr;
    if (!old)
        return *this;
    VesselTable t = *this;
    bool erased = false;
    // old points into this table's MMSI trie. It stays valid because only t's roots are replaced.
    t.m_bySeq = erase(m_bySeq, 0, old->seq, &erased);
    // erase takes a true flag as news from the level below, so it is reset before the second trie.
    erased = false;
    t.m_byMmsi = erase(m_byMmsi, 0, keyOf(mmsi), &erased);
    // m_nextSeq is not lowered: a removed MMSI that comes back gets a new number and goes to the
    // end.
    --t.m_size;
    return t;
}

VesselTable VesselTable::removedIf(const std::function<bool(const VesselData &)> &drop, int *count) const
{
    QList<qint64> gone;
    // drop is asked in ascending MMSI order, not insertion order. The MMSIs are collected first
    // and then removed one by one; when none match, the result still shares both roots with this
    // table.
    walk(m_byMmsi.get(), 0, [&](const VesselEntry &e) {
        if (drop(*e.vessel))
            gone.append(e.vessel->mmsi);
        return true;
    });
    VesselTable t = *this;
    for (qint64 mmsi : std::as_const(gone))
        t = t.removed(mmsi);
    if (count)
        *count = int(gone.size());
    return t;
}

void VesselTable::forEach(const std::function<bool(const VesselData &)> &visit) const
{
    walk(m_bySeq.get(), 0, [&](qint64 mmsi) {
        const VesselEntry *e = find(m_byMmsi, keyOf(mmsi));
        // An MMSI without a record is passed over and the walk goes on.
        return !e || visit(*e->vessel);
    });
}

QList<VesselData> VesselTable::values() const
{
    QList<VesselData> out;
    out.reserve(m_size);
    forEach([&](const VesselData &v) {
        out.append(v);
        return true;
    });
    return out;
}

QList<qint64> VesselTable::mmsis() const
{
    QList<qint64> out;
    out.reserve(m_size);
    walk(m_bySeq.get(), 0, [&](qint64 mmsi) {
        out.append(mmsi);
        return true;
    });
    return out;
}

bool operator==(const VesselTable &a, const VesselTable &b)
{
    // Shared roots settle it without comparing records, so a table equals its copy even if a
    // record holds a NaN, which the field comparison would call different.
    if (a.isSameAs(b))
        return true;
    if (a.size() != b.size())
        return false;
    const QList<VesselData> x = a.values();
    const QList<VesselData> y = b.values();
    // The sizes agree, so x's index is valid for y too. Position counts: the same records inserted
    // in another order compare unequal.
    for (qsizetype i = 0; i < x.size(); ++i)
        if (x[i].mmsi != y[i].mmsi || !sameVesselFields(x[i], y[i]))
            return false;
    return true;
}

bool sameVesselFields(const VesselData &a, const VesselData &b)
{
    // Numbers are compared exactly, without a tolerance, and lastUpdated counts: the same report
    // stamped with a new time is a different record.
    return a.mmsi == b.mmsi && a.name == b.name && a.lat == b.lat && a.lon == b.lon && a.cog == b.cog
           && a.sog == b.sog && a.heading == b.heading && a.navStatus == b.navStatus && a.shipType == b.shipType
           && a.callSign == b.callSign && a.destination == b.destination && a.draught == b.draught
           && a.length == b.length && a.beam == b.beam && a.lastUpdated == b.lastUpdated && a.imo == b.imo
           && a.eta == b.eta && a.rateOfTurn == b.rateOfTurn;
}

}  // namespace qf
