// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/map_annotation.h"

#include <QStringList>

#include <vector>

namespace qf {

class KeyValueStore;

// The store of marked points: one key per point (its id), the point's JSON object as text.
// Holds no state of its own; the key-value store is the truth. Writes are durable when they
// return, so operations issued one after another on a key apply in that order.
class AnnotationService {
public:
    explicit AnnotationService(KeyValueStore &store) : m_store(store) {}

    // False when the store refused the write (a full or broken disk).
    bool save(const MapAnnotation &point);
    // Stores every point in one write: all of them, or none when false.
    bool saveAll(const std::vector<MapAnnotation> &points);
    bool deleteAnnotation(const QString &id);
    // Removes the keys in one write; gives the ids whose removal failed (all or none).
    QStringList deleteAll(const QStringList &ids);

    // Every stored point in the store's key order. A record under a point key that cannot be
    // read is skipped with a log line and left in the store, so one bad record neither hides
    // the others nor is lost.
    std::vector<MapAnnotation> loadAll() const;

    // A key names a point when it begins with "team:" or when the text before its first comma,
    // trimmed, is a decimal number. The store also holds every other setting of the system.
    static bool isAnnotationKey(const QString &key);

private:
    KeyValueStore &m_store;
};

}  // namespace qf
