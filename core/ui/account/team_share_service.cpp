// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/account/team_share_service.h"

#include "core/data/services/sharing/auth_service.h"
#include "core/data/services/sharing/backend_api_client.h"
#include "core/data/services/sharing/device_id_service.h"
#include "core/data/services/sharing/membership_service.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"
#include "core/utils/clock.h"
#include "core/utils/key_value_store.h"

#include <QDebug>
#include <QHash>

#include <algorithm>

namespace qf {

namespace {

// Keeps the user's points and routes in step with the copies their team holds on the backend. The
// hooks set by bind() send a local change as soon as it is saved, moved or removed, and calls that
// fail wait in a stored outbox. sync() runs one pass at a time: flush the outbox, pull the team's
// items, then push what is still marked changed. Both directions share the link tables in m_metas,
// which tie a local id to a cloud id, and the dirty sets, which stop a pull from overwriting
// unconfirmed changes. Coroutines test self after a suspension before they touch members again.
const QLatin1String kTeamPoint("team:");
// The prefix of the local id is what marks a teammate's copy: cloud id "abc" becomes "team:abc" as
// a point and "teamroute:abc" as a route. A route id does not pass as a point id, because
// "teamroute:" does not start with "team:".
const QLatin1String kTeamRoute("teamroute:");

bool isTeammatesPoint(const QString &id) { return id.startsWith(kTeamPoint); }
bool isTeammatesRoute(const QString &id) { return id.startsWith(kTeamRoute); }

// Returns a pointer into the table, or null. Adding or erasing entries can invalidate it, so copy
// what is needed before a co_await, during which a hook may change the table.
ShareMeta *findMeta(ShareMetaTable &table, const QString &id)
{
    auto it = std::find_if(table.begin(), table.end(), [&](const auto &e) { return e.first == id; });
    return it == table.end() ? nullptr : &it->second;
}

// Unlinks the item and hands its link to the caller, who may still need the cloud id; an unknown
// id gives nullopt and leaves the table as it is.
std::optional<ShareMeta> takeMeta(ShareMetaTable &table, const QString &id)
{
    auto it = std::find_if(table.begin(), table.end(), [&](const auto &e) { return e.first == id; });
    if (it == table.end())
        return std::nullopt;
    ShareMeta m = std::move(it->second);
    table.erase(it);
    return m;
}

// Overwrites an existing entry in place, so a local id does not get a second link.
void putMeta(ShareMetaTable &table, const QString &id, ShareMeta meta)
{
    if (ShareMeta *existing = findMeta(table, id))
        *existing = std::move(meta);
    else
        table.emplace_back(id, std::move(meta));
}

// Gives the hooks a task to return once the service is gone, since their callers still expect one.
QCoro::Task<void> nothing() { co_return; }

// How a backend call ended: what it threw (a task cannot hold an exception_ptr as its value).
struct CallEnd {
    std::exception_ptr failure;  // null when it went through
};

// Turns an exception into a value, so that the caller can first check whether the service still
// exists and then decide what the failure means.
QCoro::Task<CallEnd> endOf(QCoro::Task<void> call)
{
    CallEnd end;
    try {
        co_await std::move(call);
    } catch (...) {
        end.failure = std::current_exception();
    }
    co_return end;
}

// 404 and 409 need no retry; anything else (no answer included) does.
std::optional<int> refusalStatus(const std::exception_ptr &e)
{
    // Rethrowing is how the stored exception's type is found. e must not be null, so callers test
    // the failure before they call this.
    try {
        std::rethrow_exception(e);
    } catch (const BackendApiException &b) {
        return b.statusCode;
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

TeamShareService::TeamShareService(BackendApiClient &backend, AuthService &auth, MembershipService &memberships,
                                   KeyValueStore &store, Clock &clock, QObject *parent)
    : QObject(parent), m_backend(backend), m_auth(auth), m_memberships(memberships), m_store(store), m_clock(clock)
{
}

TeamShareService::~TeamShareService() = default;

QCoro::Task<void> TeamShareService::bind(AnnotationViewModel &points, RouteViewModel &routes)
{
    m_points = &points;
    m_routes = &routes;
    // The hooks hold the service weakly, so the view models may outlive it: a hook that fires
    // later finds self null and returns nothing().
    QPointer<TeamShareService> self(this);
    // Plain lambdas hand back the service's own task: a coroutine lambda's captures would die
    // with the hook while its frame still runs.
    points.onAnnotationPersisted = [self](MapAnnotation p) {
        return self ? self->handleAnnotationPersisted(std::move(p)) : nothing();
    };
    points.onAnnotationRemoved = [self](QString id) {
        return self ? self->handleAnnotationRemoved(std::move(id)) : nothing();
    };
    points.onAnnotationRelocated = [self](QString oldId, MapAnnotation p) {
        return self ? self->handleAnnotationRelocated(std::move(oldId), std::move(p)) : nothing();
    };
    routes.onRoutePersisted = [self](MapRoute r) { return self ? self->handleRoutePersisted(std::move(r)) : nothing(); };
    routes.onRouteRemoved = [self](QString id) { return self ? self->handleRouteRemoved(std::move(id)) : nothing(); };
    ensureLoaded();
    co_return;
}

bool TeamShareService::canShare() const
{
    return m_backend.isConfigured() && m_auth.isSignedIn() && m_memberships.activeMembership().has_value();
}

std::optional<QString> TeamShareService::currentOrg() const
{
    return m_memberships.status().orgId;
}

QString TeamShareService::deviceId() const
{
    return m_memberships.deviceIds().getOrCreate();
}

// Reads links, outbox and last synced team from the store, once. The hooks and runPass() call it
// before they rely on that state, as saving tables that were not loaded would overwrite the stored
// ones.
void TeamShareService::ensureLoaded()
{
    if (m_loaded)
        return;
    const QDateTime now = m_clock.nowUtc();
    const QString metaKey = QString::fromLatin1(kMetaKey);
    if (const auto text = m_store.getString(metaKey)) {
        if (auto metas = ShareMetas::fromJsonText(text->toUtf8(), now)) {
            m_metas = std::move(*metas);
        } else {
            qDebug().noquote() << "Team sharing: unreadable links dropped";
            m_metas = {};
            // The unreadable value is removed too, so the next start does not meet it again.
            m_store.remove(metaKey);
        }
    } else if (m_store.contains(metaKey)) {
        // The key exists but gives no string, so the entry is of no use and is dropped.
        m_store.remove(metaKey);
    }
    const QString outboxKey = QString::fromLatin1(kOutboxKey);
    if (const auto text = m_store.getString(outboxKey)) {
        if (auto outbox = readOutbox(text->toUtf8(), now)) {
            m_outbox = std::move(*outbox);
            // Serials are handed out afresh on each load; they need to be unique within this run,
            // where flushOutbox() uses them to tell operations apart.
            for (OutboxOp &op : m_outbox)
                op.serial = m_nextSerial++;
        } else {
            qDebug().noquote() << "Team sharing: unreadable outbox dropped";
            m_outbox.clear();
            m_store.remove(outboxKey);
        }
    } else if (m_store.contains(outboxKey)) {
        m_store.remove(outboxKey);
    }
    const QString org = m_store.getString(QString::fromLatin1(kOrgKey)).value_or(QString());
    // A missing and an empty entry both mean that no team has been synced yet.
    m_syncedOrgId = org.isEmpty() ? std::nullopt : std::optional<QString>(org);
    m_loaded = true;
}

void TeamShareService::storeMetas()
{
    m_store.setString(QString::fromLatin1(kMetaKey), m_metas.toJsonText());
}

void TeamShareService::storeOutbox()
{
    m_store.setString(QString::fromLatin1(kOutboxKey), writeOutbox(m_outbox));
}

// The cloud id is generated here, not by the backend, so an item has its id before the first send
// and a retry addresses the same cloud item.
ShareMeta TeamShareService::newMeta() const
{
    return ShareMeta{DeviceIdService::newUuid(), currentOrg().value_or(QString()), m_clock.nowUtc(), m_auth.userId()};
}

// An existing link keeps its cloud id and time but moves to the current team: an item linked to
// team A becomes one of team B with the same cloud id. The owner is filled in only when unknown.
// The returned reference points into the table, so use it before the table changes, and the caller
// has to store the tables.
ShareMeta &TeamShareService::ensureMeta(ShareMetaTable &table, const QString &localId)
{
    if (ShareMeta *meta = findMeta(table, localId)) {
        meta->orgId = currentOrg().value_or(meta->orgId);
        if (!meta->ownerUserId)
            meta->ownerUserId = m_auth.userId();
        return *meta;
    }
    table.emplace_back(localId, newMeta());
    return table.back().second;
}

// Replaces an earlier operation of the same kind, item and team, so repeated failures do not pile
// up. The fresh serial matters while flushOutbox() is waiting: it may settle the older entry, but
// the one queued here has another number and stays.
void TeamShareService::enqueue(OutboxOp op)
{
    m_outbox.removeIf([&](const OutboxOp &o) {
        return o.kind == op.kind && o.cloudId == op.cloudId && o.orgId == op.orgId;
    });
    op.serial = m_nextSerial++;
    m_outbox.append(std::move(op));
    storeOutbox();
}

bool TeamShareService::isMine(const QString &localId, const ShareMeta &meta) const
{
    // A teammate's copy is theirs whatever the link says, also when the user's id is unknown.
    if (isTeammatesPoint(localId) || isTeammatesRoute(localId))
        return false;
    const auto user = m_auth.userId();
    // An unknown owner or an unknown user counts as the user's own; two known ids that differ make
    // it someone else's.
    return !meta.ownerUserId || !user || *meta.ownerUserId == *user;
}

// Names a route after its first and last titled points, skipping ids that are not found and blank
// titles: "Camp", " ", "Lake", "Peak" gives "Camp → Peak". A single title stands alone, and
// without one the result is "Route".
QString TeamShareService::routeTitle(const MapRoute &route, const AnnotationViewModel &points)
{
    QStringList titles;
    for (const QString &id : route.waypointIds) {
        const MapAnnotation *p = points.annotations().find(id);
        if (p && !p->title.trimmed().isEmpty())
            titles << p->title;
    }
    if (titles.isEmpty())
        return QStringLiteral("Route");
    if (titles.size() == 1)
        return titles.first();
    return titles.first() % QStringLiteral(" \u2192 ") % titles.last();
}

// Sends a point that already has a link; without a link or a team it does nothing, so callers run
// ensureMeta() or putMeta() first.
QCoro::Task<void> TeamShareService::pushAnnotation(QString localId, MapAnnotation point)
{
    const auto org = currentOrg();
    const ShareMeta *meta = findMeta(m_metas.annotations, localId);
    if (!org || !meta)
        co_return;
    // Copied because meta points into the link table, which hooks may change while the send is
    // suspended.
    const QString cloudId = meta->cloudId;
    const QDateTime time = meta->updatedAt;
    // The operation carries no title: flushOutbox() looks the point up by localId and sends it as
    // it is then.
    OutboxOp retry{OutboxKind::upsertAnnotation, cloudId, *org, time, localId, std::nullopt, std::nullopt};
    auto call = m_backend.upsertSharedAnnotation(cloudId, deviceId(), *org, point.title, time, point.lat(), point.lng());
    auto send = sendUpsert(std::move(call), std::move(retry));
    co_await std::move(send);
}

// Sends a route with its waypoints translated to cloud ids in the same order. A teammate's point
// counts too, as pull() has linked it.
QCoro::Task<void> TeamShareService::pushRoute(QString localId, MapRoute route)
{
    const auto org = currentOrg();
    const ShareMeta *meta = findMeta(m_metas.routes, localId);
    if (!org || !meta || !m_points)
        co_return;
    QStringList cloudIds;
    for (const QString &id : std::as_const(route.waypointIds)) {
        const ShareMeta *point = findMeta(m_metas.annotations, id);
        if (!point)
            co_return;  // stays marked changed until every point is linked
        cloudIds << point->cloudId;
    }
    const QString cloudId = meta->cloudId;
    const QDateTime time = meta->updatedAt;
    const QString title = routeTitle(route, *m_points);
    OutboxOp retry{OutboxKind::upsertRoute, cloudId, *org, time, localId, cloudIds, title};
    auto call = m_backend.upsertSharedRoute(deviceId(), *org, cloudId, title, time, cloudIds);
    auto send = sendUpsert(std::move(call), std::move(retry));
    co_await std::move(send);
}

// Shared end of both pushes. Success clears the dirty mark and drops queued upserts of the item; a
// failure other than 409 queues the retry and leaves the mark, so pull() goes on keeping the local
// version. retry.localId must be set, as both callers do.
QCoro::Task<void> TeamShareService::sendUpsert(QCoro::Task<void> call, OutboxOp retry)
{
    QPointer<TeamShareService> self(this);
    auto sending = endOf(std::move(call));
    const std::exception_ptr failure = (co_await std::move(sending)).failure;
    if (!self)
        co_return;
    // A 409 settles the matter like a success: the item is no longer marked changed, and a later
    // pull may take the backend's copy.
    if (!failure || refusalStatus(failure) == 409) {
        (retry.kind == OutboxKind::upsertRoute ? m_dirtyRouteIds : m_dirtyAnnotationIds).remove(*retry.localId);
        m_outbox.removeIf([&](const OutboxOp &o) { return o.kind == retry.kind && o.cloudId == retry.cloudId; });
        storeOutbox();
        co_return;
    }
    enqueue(std::move(retry));
}

// Links and sends the route's own points one after the other, so that pushRoute() finds a cloud id
// for each. A failed send does not stop the route, because the link exists by then. A teammate's
// point is skipped, as it is not the user's to send.
QCoro::Task<void> TeamShareService::ensureWaypointsShared(MapRoute route)
{
    QPointer<TeamShareService> self(this);
    for (const QString &id : std::as_const(route.waypointIds)) {
        // Tested on every turn, since the previous turn suspended and the service, the view model
        // or the team may be gone.
        if (!self || !m_points || !currentOrg())
            co_return;
        if (isTeammatesPoint(id))
            continue;
        const MapAnnotation *p = m_points->annotations().find(id);
        if (!p)
            continue;
        // Copied out, because p points into the view model's data and may not survive the
        // suspension below.
        const MapAnnotation point = *p;
        ensureMeta(m_metas.annotations, id).updatedAt = m_clock.nowUtc();
        m_dirtyAnnotationIds.insert(id);
        auto send = pushAnnotation(id, point);
        co_await std::move(send);
    }
}

QCoro::Task<void> TeamShareService::deleteRemote(bool route, QString cloudId, QString orgId)
{
    QPointer<TeamShareService> self(this);
    auto removal = endOf(route ? m_backend.deleteSharedRoute(deviceId(), orgId, cloudId)
                               : m_backend.deleteSharedAnnotation(cloudId, deviceId(), orgId));
    const std::exception_ptr failure = (co_await std::move(removal)).failure;
    if (!self)
        co_return;
    if (!failure) {
        // Queued upserts go as well as queued deletes: an upsert left behind would put the item
        // back on the next flush.
        m_outbox.removeIf([&](const OutboxOp &o) { return o.cloudId == cloudId && o.orgId == orgId; });
        storeOutbox();
        co_return;
    }
    if (refusalStatus(failure) == 404)
        co_return;
    enqueue(OutboxOp{route ? OutboxKind::deleteRoute : OutboxKind::deleteAnnotation, cloudId, orgId, m_clock.nowUtc(),
                     std::nullopt, std::nullopt, std::nullopt});
}

// Removes teammates' copies from the map and their links from the table; the user's own items and
// links stay.
QCoro::Task<void> TeamShareService::clearTeamArtifacts()
{
    QPointer<TeamShareService> self(this);
    bool removed = false;
    QStringList points;
    // The ids are collected first, because takeMeta() erases from the table that this loop walks
    // through.
    for (const auto &[id, meta] : m_metas.annotations) {
        if (isTeammatesPoint(id))
            points << id;
    }
    for (const QString &id : std::as_const(points)) {
        takeMeta(m_metas.annotations, id);
        removed = true;
        if (m_points) {
            auto removal = m_points->removeExternal(id);
            co_await std::move(removal);
        }
        if (!self)
            co_return;
    }
    QStringList routes;
    for (const auto &[id, meta] : m_metas.routes) {
        if (isTeammatesRoute(id))
            routes << id;
    }
    for (const QString &id : std::as_const(routes)) {
        takeMeta(m_metas.routes, id);
        removed = true;
        if (m_routes)
            m_routes->removeExternal(id);
    }
    // One save and one signal for the whole clean-up, and neither when nothing was removed.
    if (removed) {
        storeMetas();
        Q_EMIT changed();
    }
}

QCoro::Task<void> TeamShareService::flushOutbox()
{
    if (m_outbox.isEmpty() || !canShare())
        co_return;
    QPointer<TeamShareService> self(this);
    const QString device = deviceId();
    // Works through a copy, since hooks may add to or remove from m_outbox while a call is
    // suspended.
    const QList<OutboxOp> work = m_outbox;
    QSet<quint64> resolved;
    for (const OutboxOp &op : work) {
        if (!self)
            co_return;
        std::exception_ptr failure;
        try {
            switch (op.kind) {
            case OutboxKind::upsertAnnotation: {
                const MapAnnotation *p = op.localId && m_points ? m_points->annotations().find(*op.localId) : nullptr;
                if (!p) {
                    // The point no longer exists under this id, so there is nothing to send and
                    // the entry counts as done.
                    resolved.insert(op.serial);
                    continue;
                }
                const MapAnnotation point = *p;
                // Sends the point's present title and position with the current time, not the
                // state at the time it was queued.
                auto send = m_backend.upsertSharedAnnotation(op.cloudId, device, op.orgId, point.title, m_clock.nowUtc(),
                                                             point.lat(), point.lng());
                co_await std::move(send);
                if (self)
                    m_dirtyAnnotationIds.remove(*op.localId);
                break;
            }
            case OutboxKind::deleteAnnotation: {
                auto removal = m_backend.deleteSharedAnnotation(op.cloudId, device, op.orgId);
                co_await std::move(removal);
                break;
            }
            case OutboxKind::upsertRoute: {
                // A route needs at least two waypoints, the same limit that pull() applies; a
                // shorter entry is dropped unsent.
                if (!op.waypointCloudIds || op.waypointCloudIds->size() < 2) {
                    resolved.insert(op.serial);
                    continue;
                }
                auto send = m_backend.upsertSharedRoute(device, op.orgId, op.cloudId, op.title.value_or(QString()),
                                                        m_clock.nowUtc(), *op.waypointCloudIds);
                co_await std::move(send);
                if (self && op.localId)
                    m_dirtyRouteIds.remove(*op.localId);
                break;
            }
            case OutboxKind::deleteRoute: {
                auto removal = m_backend.deleteSharedRoute(device, op.orgId, op.cloudId);
                co_await std::move(removal);
                break;
            }
            }
        } catch (...) {
            // Caught per operation, so one failure does not keep the rest of the queue from being
            // tried.
            failure = std::current_exception();
        }
        const auto status = failure ? refusalStatus(failure) : std::nullopt;
        // Entries that failed in any other way are not marked resolved and wait for the next pass.
        if (!failure || status == 404 || status == 409)
            resolved.insert(op.serial);
    }
    if (!self)
        co_return;
    // The live outbox, not the copy: what the hooks queued meanwhile stays.
    m_outbox.removeIf([&](const OutboxOp &o) { return resolved.contains(o.serial); });
    storeOutbox();
}

// Lists local items whose cloud copy has disappeared from the team. With A, B, C and D linked to
// orgId, A seen, B dirty and an upsert of C queued, the result is D: B and C may be absent merely
// because they have not arrived yet. It returns ids instead of erasing, as the callers change the
// table themselves.
QStringList TeamShareService::goneElsewhere(const ShareMetaTable &table, const QString &orgId, const QSet<QString> &seen,
                                           const QSet<QString> &dirty, OutboxKind upsert) const
{
    QStringList gone;
    for (const auto &entry : table) {
        const ShareMeta &meta = entry.second;
        if (meta.orgId != orgId || seen.contains(meta.cloudId) || dirty.contains(entry.first))
            continue;
        const bool queued = std::any_of(m_outbox.cbegin(), m_outbox.cend(),
                                        [&](const OutboxOp &o) { return o.kind == upsert && o.cloudId == meta.cloudId; });
        if (!queued)
            gone << entry.first;
    }
    return gone;
}

QCoro::Task<void> TeamShareService::pull()
{
    const auto org = currentOrg();
    if (!m_points || !m_routes || !org)
        co_return;
    QPointer<TeamShareService> self(this);
    auto renewal = m_auth.validIdToken();
    co_await std::move(renewal);
    if (!self)
        co_return;
    auto fetch = m_backend.fetchShared(*org, deviceId());
    // An exception from here leaves pull() and ends the pass in sync(), before goneElsewhere()
    // could take unfetched items for deleted ones.
    const SharedArtifacts shared = co_await std::move(fetch);
    if (!self || !m_points || !m_routes)
        co_return;
    const auto user = m_auth.userId();

    QHash<QString, QString> pointIds;  // cloud id to local id
    for (const auto &[id, meta] : m_metas.annotations)
        pointIds.insert(meta.cloudId, id);
    QSet<QString> seen;
    for (const SharedAnnotationRemote &remote : shared.annotations) {
        seen.insert(remote.id);
        QString localId = pointIds.value(remote.id);
        if (localId.isEmpty()) {
            // An unlinked item of the same user, for instance from another device, gets the id
            // that belongs to its coordinates and so becomes an ordinary own point. Anyone else's
            // gets the team prefix.
            localId = remote.ownerUserId == user ? MapAnnotation::coordinateId(remote.lat, remote.lng)
                                                 : kTeamPoint % remote.id;
        }
        const ShareMeta *meta = findMeta(m_metas.annotations, localId);
        const bool exists = m_points->annotations().contains(localId);
        // An own change not yet confirmed is newer than any copy the backend holds.
        const bool keepLocal = exists && !isTeammatesPoint(localId) && m_dirtyAnnotationIds.contains(localId);
        // Equal times favour the backend: a link at 10:00 takes a remote copy of 10:00 or 10:01,
        // while a link at 10:05 keeps the local point. Without a local point or a link there is
        // nothing to compare, so the copy is taken.
        const bool take = !keepLocal && (!exists || !meta || remote.updatedAt >= meta->updatedAt);
        if (take) {
            // A point without a title shows its local id. GeoJsonPoint takes the longitude first.
            MapAnnotation pulled{localId, remote.title.isEmpty() ? localId : remote.title, GeoJsonPoint{remote.lng, remote.lat}};
            auto store = m_points->upsertExternal(std::move(pulled));
            co_await std::move(store);
            if (!self || !m_points || !m_routes)
                co_return;
        }
        ShareMeta linked{remote.id, *org, remote.updatedAt, remote.ownerUserId};
        // meta is still valid at this point: keepLocal rules out take, so there was no suspension
        // since the lookup. The later local time is kept, so that the push still carries it.
        if (keepLocal && meta)
            linked.updatedAt = meta->updatedAt;
        putMeta(m_metas.annotations, localId, std::move(linked));
        // Lets the route loop below resolve waypoints that arrived in this very pull.
        pointIds.insert(remote.id, localId);
    }
    const QStringList gonePoints = goneElsewhere(m_metas.annotations, *org, seen, m_dirtyAnnotationIds,
                                                 OutboxKind::upsertAnnotation);
    for (const QString &id : gonePoints) {
        // The link goes first, so the table no longer lists the point while its removal is
        // suspended.
        takeMeta(m_metas.annotations, id);
        auto removal = m_points->removeExternal(id);
        co_await std::move(removal);
        if (!self || !m_points || !m_routes)
            co_return;
    }

    QHash<QString, QString> routeIds;
    for (const auto &[id, meta] : m_metas.routes)
        routeIds.insert(meta.cloudId, id);
    QSet<QString> seenRoutes;
    for (const SharedRouteRemote &remote : shared.routes) {
        // Recorded before the waypoints are checked, so a route that is skipped below as
        // incomplete is not mistaken for a deleted one.
        seenRoutes.insert(remote.id);
        QStringList mapped;
        bool complete = true;
        for (const QString &cloudId : remote.waypointIds) {
            const QString local = pointIds.value(cloudId);
            if (local.isEmpty()) {
                complete = false;
                break;
            }
            mapped << local;
        }
        // Skips a route with a waypoint that has no local point, or with fewer than two; a local
        // version stays untouched.
        if (!complete || mapped.size() < 2)
            continue;
        QString localId = routeIds.value(remote.id);
        if (localId.isEmpty())
            localId = (remote.ownerUserId == user ? QStringLiteral("route-") : QString(kTeamRoute)) % remote.id;
        const ShareMeta *meta = findMeta(m_metas.routes, localId);
        const MapRoute *local = m_routes->routes().find(localId);
        const bool keepLocal = local && !isTeammatesRoute(localId) && m_dirtyRouteIds.contains(localId);
        // Differing waypoints are enough to take the remote route, even if its time is older than
        // the link's.
        const bool take = !keepLocal
                          && (!local || !meta || remote.updatedAt >= meta->updatedAt || local->waypointIds != mapped);
        if (take)
            m_routes->upsertExternal(MapRoute{localId, mapped});
        ShareMeta linked{remote.id, *org, remote.updatedAt, remote.ownerUserId};
        if (keepLocal && meta)
            linked.updatedAt = meta->updatedAt;
        putMeta(m_metas.routes, localId, std::move(linked));
        routeIds.insert(remote.id, localId);
    }
    const QStringList goneRoutes = goneElsewhere(m_metas.routes, *org, seenRoutes, m_dirtyRouteIds, OutboxKind::upsertRoute);
    for (const QString &id : goneRoutes) {
        takeMeta(m_metas.routes, id);
        m_routes->removeExternal(id);
    }
    storeMetas();
    Q_EMIT changed();
}

// Sends what is still marked changed, points before routes, because a route can be sent only when
// its points are linked.
QCoro::Task<void> TeamShareService::pushDirty()
{
    if (!m_points || !m_routes || !canShare())
        co_return;
    QPointer<TeamShareService> self(this);
    // A copy, because a successful push removes its id from the live set during the loop.
    const QSet<QString> points = m_dirtyAnnotationIds;
    for (const QString &id : points) {
        if (!self || !m_points)
            co_return;
        const MapAnnotation *p = m_points->annotations().find(id);
        // Marks for teammates' copies or for points that have vanished are cleared without a send.
        if (isTeammatesPoint(id) || !p) {
            m_dirtyAnnotationIds.remove(id);
            continue;
        }
        const MapAnnotation point = *p;
        // A linked point keeps the time of its last change, and that is the time sent; a new link
        // starts with the current time.
        ensureMeta(m_metas.annotations, id);
        auto send = pushAnnotation(id, point);
        co_await std::move(send);
    }
    const QSet<QString> routes = m_dirtyRouteIds;
    for (const QString &id : routes) {
        if (!self || !m_routes)
            co_return;
        const MapRoute *r = m_routes->routes().find(id);
        if (isTeammatesRoute(id) || !r) {
            m_dirtyRouteIds.remove(id);
            continue;
        }
        const MapRoute route = *r;
        auto points = ensureWaypointsShared(route);
        co_await std::move(points);
        if (!self)
            co_return;
        ensureMeta(m_metas.routes, id);
        auto send = pushRoute(id, route);
        co_await std::move(send);
    }
    if (self)
        storeMetas();
}

// A call during a running pass returns at once and is not made up for later. Exceptions stop here,
// so m_syncing is reset after a failed pass as well and the next one can run.
QCoro::Task<void> TeamShareService::sync()
{
    if (m_syncing || !m_points || !m_routes)
        co_return;
    QPointer<TeamShareService> self(this);
    m_syncing = true;
    try {
        co_await runPass();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Team sharing: sync pass ended:" << e.what();
    } catch (...) {
        qDebug().noquote() << "Team sharing: sync pass ended";
    }
    if (self)
        m_syncing = false;
}

QCoro::Task<void> TeamShareService::runPass()
{
    QPointer<TeamShareService> self(this);
    ensureLoaded();
    // Signed out or without a team, the pass just clears teammates' copies. Resetting m_seeded
    // makes the first pass that can share look through all own items again.
    if (!canShare()) {
        co_await clearTeamArtifacts();
        if (!self)
            co_return;
        m_seeded = false;
        m_dirtyAnnotationIds.clear();
        m_dirtyRouteIds.clear();
        co_return;
    }
    const auto org = currentOrg();
    // On a switch from team A to team B, A's copies leave the map and the seeding below marks own
    // items still linked to A for sending to B. The team is stored, so a switch is also noticed
    // after a restart.
    if (org != m_syncedOrgId) {
        co_await clearTeamArtifacts();
        if (!self)
            co_return;
        m_seeded = false;
        m_syncedOrgId = org;
        m_store.setString(QString::fromLatin1(kOrgKey), *org);
    }
    if (!m_seeded && m_points && m_routes) {
        // Only what is not yet linked to this team: marking linked items too would send a copy
        // that another device of the same user has deleted meanwhile back to the team.
        for (const MapAnnotation &p : m_points->annotations()) {
            const ShareMeta *meta = findMeta(m_metas.annotations, p.id);
            if (!isTeammatesPoint(p.id) && (!meta || meta->orgId != *org))
                m_dirtyAnnotationIds.insert(p.id);
        }
        for (const MapRoute &r : m_routes->routes()) {
            const ShareMeta *meta = findMeta(m_metas.routes, r.id);
            if (!isTeammatesRoute(r.id) && (!meta || meta->orgId != *org))
                m_dirtyRouteIds.insert(r.id);
        }
        m_seeded = true;
    }
    // The order matters: the flush delivers queued changes before pull() compares both sides, and
    // pull() links items the backend already knows before pushDirty() would give them new cloud
    // ids.
    co_await flushOutbox();
    if (!self)
        co_return;
    co_await pull();
    if (!self)
        co_return;
    co_await pushDirty();
}

// Sends nothing and keeps the cloud id, so the later upload updates the same cloud item instead of
// creating a second one.
void TeamShareService::markChangedWhileUnshared(ShareMetaTable &table, const QString &localId)
{
    ensureLoaded();
    ShareMeta *meta = findMeta(table, localId);
    if (!meta)
        return;  // unlinked items are sent by the first pass that can share
    // Unlinked from every team, so that the first pass that can share marks it changed.
    meta->orgId.clear();
    meta->updatedAt = m_clock.nowUtc();
    storeMetas();
}

QCoro::Task<void> TeamShareService::handleAnnotationPersisted(MapAnnotation point)
{
    if (isTeammatesPoint(point.id))
        co_return;
    if (!canShare()) {
        markChangedWhileUnshared(m_metas.annotations, point.id);
        co_return;
    }
    ensureLoaded();
    ensureMeta(m_metas.annotations, point.id).updatedAt = m_clock.nowUtc();
    // Marked and stored before the send: a pull that runs meanwhile then keeps the local version,
    // and the link outlives a restart.
    m_dirtyAnnotationIds.insert(point.id);
    storeMetas();
    // Copied first, because point is moved from in the call that also needs its id.
    const QString id = point.id;
    auto send = pushAnnotation(id, std::move(point));
    co_await std::move(send);
}

QCoro::Task<void> TeamShareService::handleRoutePersisted(MapRoute route)
{
    if (isTeammatesRoute(route.id))
        co_return;
    if (!canShare()) {
        markChangedWhileUnshared(m_metas.routes, route.id);
        co_return;
    }
    QPointer<TeamShareService> self(this);
    ensureLoaded();
    // route is passed as a copy, since it is needed again after the wait. The points go first so
    // that pushRoute() can translate them.
    auto points = ensureWaypointsShared(route);
    co_await std::move(points);
    if (!self || !currentOrg())
        co_return;
    ensureMeta(m_metas.routes, route.id).updatedAt = m_clock.nowUtc();
    m_dirtyRouteIds.insert(route.id);
    storeMetas();
    const QString id = route.id;
    auto send = pushRoute(id, std::move(route));
    co_await std::move(send);
}

QCoro::Task<void> TeamShareService::handleAnnotationRelocated(QString oldId, MapAnnotation point)
{
    if (isTeammatesPoint(oldId) || isTeammatesPoint(point.id))
        co_return;
    ensureLoaded();
    m_dirtyAnnotationIds.remove(oldId);
    // The link moves from the old local id to the new one with its cloud id, so the team sees the
    // same point at a new place, not a deletion and a new point.
    std::optional<ShareMeta> old = takeMeta(m_metas.annotations, oldId);
    if (!canShare()) {
        if (old)
            storeMetas();
        co_return;
    }
    ShareMeta meta = old ? *old : newMeta();
    meta.orgId = currentOrg().value_or(meta.orgId);
    meta.updatedAt = m_clock.nowUtc();
    if (!meta.ownerUserId)
        meta.ownerUserId = m_auth.userId();
    putMeta(m_metas.annotations, point.id, std::move(meta));
    m_dirtyAnnotationIds.insert(point.id);
    storeMetas();
    const QString id = point.id;
    auto send = pushAnnotation(id, std::move(point));
    co_await std::move(send);
}

QCoro::Task<void> TeamShareService::handleAnnotationRemoved(QString id)
{
    auto removal = handleRemoved(false, std::move(id));
    co_await std::move(removal);
}

QCoro::Task<void> TeamShareService::handleRouteRemoved(QString id)
{
    auto removal = handleRemoved(true, std::move(id));
    co_await std::move(removal);
}

// Clears the mark and the link before the first suspension, so that a pass running meanwhile does
// not send the item again. The copy in meta keeps the cloud id for the remote deletes.
QCoro::Task<void> TeamShareService::handleRemoved(bool route, QString id)
{
    ensureLoaded();
    (route ? m_dirtyRouteIds : m_dirtyAnnotationIds).remove(id);
    const std::optional<ShareMeta> meta = takeMeta(route ? m_metas.routes : m_metas.annotations, id);
    storeMetas();
    if (!meta || (route ? isTeammatesRoute(id) : isTeammatesPoint(id)))
        co_return;  // a teammate's copy comes back with the next pull
    QPointer<TeamShareService> self(this);
    auto renewal = m_auth.validIdToken();
    co_await std::move(renewal);
    if (!self || !isMine(id, *meta))
        co_return;
    // The item may also exist in teams the user shared it with earlier, as ensureMeta() keeps the
    // cloud id on a switch. A link to A and memberships B, A, C give the deletes A, B, C, without
    // a repeat.
    QStringList teams{meta->orgId};
    for (const Membership &m : m_memberships.memberships()) {
        if (!teams.contains(m.orgId))
            teams << m.orgId;
    }
    for (const QString &team : std::as_const(teams)) {
        auto removal = deleteRemote(route, meta->cloudId, team);
        co_await std::move(removal);
        if (!self)
            co_return;
    }
}

}  // namespace qf
