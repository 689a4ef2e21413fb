// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace qf {

class AuthService;
class Clock;
class DeviceIdService;
class KeyValueStore;

// One team the signed-in user belongs to, in the form of the backend's answer and of the cache.
struct Membership {
    QString orgId;  // the team in every backend path and realtime channel
    QString plan;   // the team's label in the switcher
    QString role = QStringLiteral("member");
    std::optional<QString> ownerEmail;

    bool isOwner() const { return role == QLatin1String("owner"); }

    // {"orgId", "plan", "role", "ownerEmail"} in this order, "ownerEmail" null when none.
    OrderedJson toJson() const;
    // "orgId" must be text; "plan" defaults to "", "role" to "member"; other members are ignored.
    static std::optional<Membership> fromJson(const OrderedJson &json);
    // An array of valid records; anything else gives none.
    static std::optional<QList<Membership>> listFromJson(const OrderedJson &json);
    static OrderedJson listToJson(const QList<Membership> &list);

    friend bool operator==(const Membership &, const Membership &) = default;
};

// The active membership's team and role; both none when the user belongs to no team.
struct MembershipStatus {
    std::optional<QString> orgId;
    std::optional<QString> role;
    bool isOwner() const { return role == QStringLiteral("owner"); }
};

// The teams of the signed-in user, the chosen team, and a cached copy of the list that serves
// for 30 days while the backend cannot be reached. Everything runs on the main loop; overlapping
// refreshes each replace the list, the last to finish winning.
class MembershipService final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRequestTimeoutMs = 30000;
    static constexpr qint64 kMaxAnswerBytes = 1 << 20;
    static constexpr qint64 kInactivityTimeoutMs = 10000;
    static constexpr qint64 kCacheLifetimeSec = 2592000;  // 30 days

    static constexpr const char kMembershipsKey[] = "license_memberships";
    static constexpr const char kCheckedAtKey[] = "license_checked_at";
    static constexpr const char kActiveOrgKey[] = "license_active_org";

    MembershipService(QString baseUrl, AuthService &auth, DeviceIdService &deviceIds, KeyValueStore &store,
                      Clock &clock, QObject *parent = nullptr);
    ~MembershipService() override;

    // The stored choice and the cached list.
    QCoro::Task<void> init();

    bool isConfigured() const { return !m_baseUrl.trimmed().isEmpty(); }
    const QList<Membership> &memberships() const { return m_memberships; }
    std::optional<QString> activeOrgId() const { return m_activeOrgId; }
    // The chosen team while it is in the list, else the first one; none with an empty list.
    std::optional<Membership> activeMembership() const;
    MembershipStatus status() const;
    DeviceIdService &deviceIds() const { return m_deviceIds; }

    // Fetches the list: 401/403 and signed out forget it (cache and choice included), any other
    // failure falls back to the cache. Never throws.
    QCoro::Task<MembershipStatus> refresh();
    QCoro::Task<void> setActiveOrg(QString orgId);

Q_SIGNALS:
    void changed();

private:
    void readCache();
    void clearCache();
    void saveCache();
    void setList(QList<Membership> list);

    const QString m_baseUrl;
    AuthService &m_auth;
    DeviceIdService &m_deviceIds;
    KeyValueStore &m_store;
    Clock &m_clock;
    QNetworkAccessManager m_nam;
    QList<Membership> m_memberships;
    std::optional<QString> m_activeOrgId;
};

}  // namespace qf
