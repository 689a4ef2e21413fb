// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/team_share_state.h"

#include "core/data/services/sharing/backend_records.h"

namespace qf {

namespace {

// Converts share links and the queue of waiting operations to JSON text and back. Reading is
// strict: ShareMetas::fromJsonText goes through tableFromJson to ShareMeta::fromJson, readOutbox
// through OutboxOp::fromJson, and one misfit entry makes the whole result none, so callers never
// get a partial table or queue. Times are the exception: an unreadable one is replaced by the time
// the caller passes in. Nothing is shared between calls.
QDateTime readTime(const OrderedJson &v, const QDateTime &fallback)
{
    if (!v.isString())
        return fallback;
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    // Stored offsets are converted: 10:00+02:00 becomes 08:00 UTC. A text without an offset is
    // taken as local time.
    return t.isValid() ? t.toUTC() : fallback;
}

OrderedJson tableToJson(const ShareMetaTable &table)
{
    OrderedJson::Object o;
    o.reserve(table.size());
    for (const auto &[id, meta] : table)
        o.emplace_back(id, meta.toJson());
    return OrderedJson(std::move(o));
}

std::optional<ShareMetaTable> tableFromJson(const OrderedJson &json, const QDateTime &now)
{
    // A null section gives an empty table, while any other value that is not an object is a
    // misfit.
    if (json.isNull())
        return ShareMetaTable{};
    if (!json.isObject())
        return std::nullopt;
    ShareMetaTable out;
    for (const auto &member : json.toObject()) {
        const QString &id = member.first;
        auto meta = ShareMeta::fromJson(member.second, now);
        if (!meta)
            return std::nullopt;
        // A repeated key keeps its first place and its last value, as an object read elsewhere.
        auto it = std::find_if(out.begin(), out.end(), [&](const auto &e) { return e.first == id; });
        if (it != out.end())
            it->second = std::move(*meta);
        else
            out.emplace_back(id, std::move(*meta));
    }
    return out;
}

// Used in both directions, by kindName and by OutboxOp::fromJson. A new kind needs a row here:
// without one its name cannot be read back, and readOutbox would then give none for the whole
// queue.
const std::pair<OutboxKind, const char *> kKinds[] = {
    {OutboxKind::upsertAnnotation, "upsertAnnotation"},
    {OutboxKind::deleteAnnotation, "deleteAnnotation"},
    {OutboxKind::upsertRoute, "upsertRoute"},
    {OutboxKind::deleteRoute, "deleteRoute"},
};

}  // namespace

OrderedJson ShareMeta::toJson() const
{
    OrderedJson o = OrderedJson::object(
        {{"cloudId", cloudId}, {"orgId", orgId}, {"updatedAt", backend::cloudTimeText(updatedAt)}});
    // Left out instead of written as null, because fromJson rejects a null owner.
    if (ownerUserId)
        o.insert(QStringLiteral("ownerUserId"), *ownerUserId);
    return o;
}

std::optional<ShareMeta> ShareMeta::fromJson(const OrderedJson &json, const QDateTime &now)
{
    if (!json.isObject() || !json[u"cloudId"].isString() || !json[u"orgId"].isString())
        return std::nullopt;
    const OrderedJson &owner = json[u"ownerUserId"];
    // contains() separates an absent owner, which is fine, from one that is present but not a
    // text, which is a misfit.
    if (json.contains(u"ownerUserId") && !owner.isString())
        return std::nullopt;
    ShareMeta m;
    m.cloudId = json[u"cloudId"].toString();
    m.orgId = json[u"orgId"].toString();
    m.updatedAt = readTime(json[u"updatedAt"], now);
    if (owner.isString())
        m.ownerUserId = owner.toString();
    return m;
}

QString ShareMetas::toJsonText() const
{
    return OrderedJson::object({{"annotations", tableToJson(annotations)}, {"routes", tableToJson(routes)}})
        .toJsonString();
}

std::optional<ShareMetas> ShareMetas::fromJsonText(QByteArrayView text, const QDateTime &readTime)
{
    const auto json = OrderedJson::parse(text);
    if (!json || !json->isObject())
        return std::nullopt;
    // Both sections are read with the same fallback time, so all their unreadable times end up
    // equal.
    auto points = tableFromJson((*json)[u"annotations"], readTime);
    auto routes = tableFromJson((*json)[u"routes"], readTime);
    if (!points || !routes)
        return std::nullopt;
    return ShareMetas{std::move(*points), std::move(*routes)};
}

QString OutboxOp::kindName(OutboxKind kind)
{
    for (const auto &[k, name] : kKinds) {
        if (k == kind)
            return QString::fromLatin1(name);
    }
    // Reached only for a kind without a row in kKinds.
    return {};
}

OrderedJson OutboxOp::toJson() const
{
    OrderedJson o = OrderedJson::object({{"kind", kindName(kind)},
                                         {"cloudId", cloudId},
                                         {"orgId", orgId},
                                         {"updatedAt", backend::cloudTimeText(updatedAt)}});
    // Optional fields are written only when set, so that none is still none after a round trip.
    if (localId)
        o.insert(QStringLiteral("localId"), *localId);
    if (waypointCloudIds)
        o.insert(QStringLiteral("waypointCloudIds"), OrderedJson::fromStringList(*waypointCloudIds));
    if (title)
        o.insert(QStringLiteral("title"), *title);
    return o;
}

std::optional<OutboxOp> OutboxOp::fromJson(const OrderedJson &json, const QDateTime &now)
{
    if (!json.isObject() || !json[u"kind"].isString() || !json[u"cloudId"].isString() || !json[u"orgId"].isString())
        return std::nullopt;
    OutboxOp op;
    const QString kind = json[u"kind"].toString();
    bool known = false;
    // The names differ, so at most one row matches; without a match the operation is refused
    // instead of keeping the default kind.
    for (const auto &[k, name] : kKinds) {
        if (kind == QLatin1String(name)) {
            op.kind = k;
            known = true;
        }
    }
    if (!known)
        return std::nullopt;
    op.cloudId = json[u"cloudId"].toString();
    op.orgId = json[u"orgId"].toString();
    op.updatedAt = readTime(json[u"updatedAt"], now);
    // A false result for either text refuses the whole operation.
    if (!readStringMember(json, u"localId", op.localId) || !readStringMember(json, u"title", op.title))
        return std::nullopt;
    const OrderedJson &ids = json[u"waypointCloudIds"];
    // Here null counts as absent, unlike the owner in ShareMeta. An empty array gives an empty
    // list, which stays distinct from none.
    if (!ids.isNull()) {
        if (!ids.isArray())
            return std::nullopt;
        QStringList list;
        for (const OrderedJson &id : ids.toArray()) {
            if (!id.isString())
                return std::nullopt;
            list << id.toString();
        }
        op.waypointCloudIds = std::move(list);
    }
    return op;
}

// An empty array gives an empty queue, while none means the text could not be read; callers must
// keep the two apart. serial is not restored, so each operation read has 0.
std::optional<QList<OutboxOp>> readOutbox(QByteArrayView text, const QDateTime &readTime)
{
    const auto json = OrderedJson::parse(text);
    if (!json || !json->isArray())
        return std::nullopt;
    QList<OutboxOp> out;
    for (const OrderedJson &item : json->toArray()) {
        auto op = OutboxOp::fromJson(item, readTime);
        if (!op)
            return std::nullopt;
        out.append(std::move(*op));
    }
    return out;
}

// An empty queue is written as an empty array, which readOutbox accepts.
QString writeOutbox(const QList<OutboxOp> &outbox)
{
    OrderedJson::Array items;
    for (const OutboxOp &op : outbox)
        items.push_back(op.toJson());
    return OrderedJson(std::move(items)).toJsonString();
}

}  // namespace qf
