// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace qf {

// Records keyed by their `id`, kept in insertion order: a new id goes to the end, storing under
// an id already present replaces that entry in its place. Lookups are by hash; removal shifts
// the later entries, which suits tables of a few thousand records.
template <typename T>
class OrderedTable {
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    qsizetype size() const { return static_cast<qsizetype>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    bool contains(const QString &id) const { return m_index.contains(id); }

    // Null when absent. The pointer is valid until the table next changes.
    const T *find(const QString &id) const
    {
        const auto it = m_index.constFind(id);
        return it == m_index.constEnd() ? nullptr : &m_items[*it];
    }
    T *find(const QString &id)
    {
        const auto it = m_index.constFind(id);
        return it == m_index.constEnd() ? nullptr : &m_items[*it];
    }

    void upsert(T item)
    {
        if (T *existing = find(item.id)) {
            *existing = std::move(item);
            return;
        }
        m_index.insert(item.id, m_items.size());
        m_items.push_back(std::move(item));
    }

    bool remove(const QString &id)
    {
        const auto it = m_index.constFind(id);
        if (it == m_index.constEnd())
            return false;
        const std::size_t pos = *it;
        m_index.erase(it);
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(pos));
        for (std::size_t i = pos; i < m_items.size(); ++i)
            m_index[m_items[i].id] = i;
        return true;
    }

    void clear()
    {
        m_items.clear();
        m_index.clear();
    }

    QStringList ids() const
    {
        QStringList out;
        out.reserve(size());
        for (const T &item : m_items)
            out.append(item.id);
        return out;
    }

    const std::vector<T> &values() const { return m_items; }
    // For in-place edits that keep every id.
    std::vector<T> &mutableValues() { return m_items; }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

private:
    std::vector<T> m_items;
    QHash<QString, std::size_t> m_index;
};

}  // namespace qf
