// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/annotation_service.h"

#include "core/utils/key_value_store.h"

#include <QDebug>
#include <QRegularExpression>

namespace qf {

// Keeps marked points in the shared key-value store as JSON text under their ids and reads them
// back. Single changes are written directly, while bulk ones are gathered into a list for one
// applyBatch call. Because the store holds other settings too, loadAll lets isAnnotationKey choose
// the keys before it reads any value.
bool AnnotationService::save(const MapAnnotation &point)
{
    return m_store.setString(point.id, point.toJsonText());
}

bool AnnotationService::deleteAnnotation(const QString &id) { return m_store.remove(id); }

bool AnnotationService::saveAll(const std::vector<MapAnnotation> &points)
{
    QList<KeyValueStore::Change> changes;
    changes.reserve(qsizetype(points.size()));
    for (const MapAnnotation &point : points)
        changes.append({point.id, KeyValueStore::Value(point.toJsonText())});
    return m_store.applyBatch(changes);
}

QStringList AnnotationService::deleteAll(const QStringList &ids)
{
    QList<KeyValueStore::Change> changes;
    changes.reserve(ids.size());
    // A change without a value stands for the removal of its key.
    for (const QString &id : ids)
        changes.append({id, std::nullopt});
    return m_store.applyBatch(changes) ? QStringList() : ids;
}

bool AnnotationService::isAnnotationKey(const QString &key)
{
    if (key.startsWith(QLatin1String("team:")))
        return true;
    // Ids made by coordinateId, such as "12.346, -70.250", have a decimal number before the comma.
    // What follows the comma is not examined, so "12, abc" passes as well.
    const qsizetype comma = key.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
    return decimal.match(key.left(comma).trimmed()).hasMatch();
}

std::vector<MapAnnotation> AnnotationService::loadAll() const
{
    std::vector<MapAnnotation> points;
    for (const QString &key : m_store.keys()) {
        if (!isAnnotationKey(key))
            continue;
        // A key that gives no value is passed over without a log line, unlike a record that cannot
        // be read.
        const auto value = m_store.value(key);
        if (!value)
            continue;
        // get_if gives null when the value holds another type, where std::get would throw.
        const QString *text = std::get_if<QString>(&*value);
        QString why;
        std::optional<MapAnnotation> point;
        if (!text) {
            why = QStringLiteral("the value is not a text");
        } else if (const auto json = OrderedJson::parse(text->toUtf8(), &why)) {
            // The id comes from the key, since the stored object does not contain it. The reason
            // text is shared by all three steps, so the log line names the one that failed.
            point = MapAnnotation::fromJson(key, *json, &why);
        }
        if (!point) {
            qWarning().noquote() << "marked points: stored point" << key << "cannot be read ("
                                 << why << "); skipped";
            continue;
        }
        points.push_back(std::move(*point));
    }
    return points;
}

}  // namespace qf
