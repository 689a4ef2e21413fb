// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/map_annotation.h"
#include "core/data/models/map_route.h"
#include "core/data/services/sharing/team_share_state.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace qf {

class AnnotationViewModel;
class AuthService;
class BackendApiClient;
class Clock;
class KeyValueStore;
class MembershipService;
class RouteViewModel;

// Mirrors the user's own marked points and routes into the active team's shared collection and
// the teammates' shared items into the local tables ("team:<cloud id>", "teamroute:<cloud id>").
//
// Two paths run side by side: the view models' hooks send each change of an own item at once, a
// failed send waiting in the persisted outbox; a sync pass flushes the outbox, pulls the team's
// whole collection and sends every own item still marked changed. Teammates' items are never
// sent nor deleted on the backend. Everything runs on the main loop; passes do not overlap, the
// hooks run whenever the user changes something. Emits changed() after every pull and after
// teammates' items were removed.
class TeamShareService final : public QObject {
    Q_OBJECT
public:
    static constexpr const char kMetaKey[] = "team_share_meta_v1";
    static constexpr const char kOutboxKey[] = "team_share_outbox_v1";
    static constexpr const char kOrgKey[] = "team_share_org_v1";

    TeamShareService(BackendApiClient &backend, AuthService &auth, MembershipService &memberships,
                     KeyValueStore &store, Clock &clock, QObject *parent = nullptr);
    ~TeamShareService() override;

    // Installs the five hooks on the view models and loads the stored state.
    QCoro::Task<void> bind(AnnotationViewModel &points, RouteViewModel &routes);
    // A backend, a signed-in user and a team.
    bool canShare() const;
    // Flush, pull, send what changed. Returns at once while a pass runs; never throws.
    QCoro::Task<void> sync();

    QCoro::Task<void> handleAnnotationPersisted(MapAnnotation point);
    QCoro::Task<void> handleAnnotationRelocated(QString oldId, MapAnnotation point);
    QCoro::Task<void> handleAnnotationRemoved(QString id);
    QCoro::Task<void> handleRoutePersisted(MapRoute route);
    QCoro::Task<void> handleRouteRemoved(QString id);

    // For tests and diagnostics.
    const QList<OutboxOp> &outbox() const { return m_outbox; }
    const ShareMetas &metas() const { return m_metas; }
    bool isSyncing() const { return m_syncing; }

    static QString routeTitle(const MapRoute &route, const AnnotationViewModel &points);

Q_SIGNALS:
    void changed();

private:
    void ensureLoaded();
    void storeMetas();
    void storeOutbox();
    std::optional<QString> currentOrg() const;
    QString deviceId() const;
    // The item's link, made with a new cloud id when it has none, addressed to the current team.
    ShareMeta &ensureMeta(ShareMetaTable &table, const QString &localId);
    ShareMeta newMeta() const;
    void enqueue(OutboxOp op);
    // A linked own item changed while nothing can be shared.
    void markChangedWhileUnshared(ShareMetaTable &table, const QString &localId);
    bool isMine(const QString &localId, const ShareMeta &meta) const;

    QCoro::Task<void> pushAnnotation(QString localId, MapAnnotation point);
    QCoro::Task<void> pushRoute(QString localId, MapRoute route);
    // Awaits an upsert; done or already held (409), the item is settled, otherwise retry is queued.
    QCoro::Task<void> sendUpsert(QCoro::Task<void> call, OutboxOp retry);
    QCoro::Task<void> ensureWaypointsShared(MapRoute route);
    QCoro::Task<void> deleteRemote(bool route, QString cloudId, QString orgId);
    QCoro::Task<void> handleRemoved(bool route, QString id);
    // Linked items of the team that the pull did not see and that no change of ours is waiting for.
    QStringList goneElsewhere(const ShareMetaTable &table, const QString &orgId, const QSet<QString> &seen,
                              const QSet<QString> &dirty, OutboxKind upsert) const;
    QCoro::Task<void> clearTeamArtifacts();
    QCoro::Task<void> flushOutbox();
    QCoro::Task<void> pull();
    QCoro::Task<void> pushDirty();
    QCoro::Task<void> runPass();

    BackendApiClient &m_backend;
    AuthService &m_auth;
    MembershipService &m_memberships;
    KeyValueStore &m_store;
    Clock &m_clock;
    QPointer<AnnotationViewModel> m_points;
    QPointer<RouteViewModel> m_routes;

    ShareMetas m_metas;
    QList<OutboxOp> m_outbox;
    quint64 m_nextSerial = 1;
    QSet<QString> m_dirtyAnnotationIds;
    QSet<QString> m_dirtyRouteIds;
    bool m_syncing = false;
    bool m_loaded = false;
    bool m_seeded = false;
    std::optional<QString> m_syncedOrgId;
};

}  // namespace qf
