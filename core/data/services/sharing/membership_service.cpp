// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/membership_service.h"

#include "core/data/services/sharing/auth_service.h"
#include "core/data/services/sharing/device_id_service.h"
#include "core/utils/clock.h"
#include "core/utils/http_exchange.h"
#include "core/utils/key_value_store.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace qf {

// Keeps the signed-in user's list of teams in step with the backend and falls back to a stored
// copy when the backend gives no usable answer. init loads the stored choice and list; refresh
// then asks for a token, fetches the list and either replaces it and saves it, forgets it, or
// rereads the stored copy. Each of these paths ends in setList, which announces the change. The
// active team is worked out on demand from the list and the chosen id, so the two may disagree for
// a while without harm.
OrderedJson Membership::toJson() const
{
    return OrderedJson::object({{"orgId", orgId},
                                {"plan", plan},
                                {"role", role},
                                {"ownerEmail", ownerEmail ? OrderedJson(*ownerEmail) : OrderedJson()}});
}

// Only "orgId" can make a record invalid. A "plan", "role" or "ownerEmail" of the wrong type is
// treated as missing and leaves the member's initial value.
std::optional<Membership> Membership::fromJson(const OrderedJson &json)
{
    if (!json.isObject() || !json[u"orgId"].isString())
        return std::nullopt;
    Membership m;
    m.orgId = json[u"orgId"].toString();
    if (json[u"plan"].isString())
        m.plan = json[u"plan"].toString();
    if (json[u"role"].isString())
        m.role = json[u"role"].toString();
    if (json[u"ownerEmail"].isString())
        m.ownerEmail = json[u"ownerEmail"].toString();
    return m;
}

std::optional<QList<Membership>> Membership::listFromJson(const OrderedJson &json)
{
    if (!json.isArray())
        return std::nullopt;
    QList<Membership> out;
    for (const OrderedJson &item : json.toArray()) {
        // One bad record rejects the whole list, so refresh falls back to the cache instead of
        // showing and saving a list with teams left out.
        auto m = fromJson(item);
        if (!m)
            return std::nullopt;
        out.append(std::move(*m));
    }
    return out;
}

OrderedJson Membership::listToJson(const QList<Membership> &list)
{
    OrderedJson::Array items;
    for (const Membership &m : list)
        items.push_back(m.toJson());
    return OrderedJson(std::move(items));
}

MembershipService::MembershipService(QString baseUrl, AuthService &auth, DeviceIdService &deviceIds,
                                     KeyValueStore &store, Clock &clock, QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_auth(auth), m_deviceIds(deviceIds), m_store(store),
      m_clock(clock)
{
}

MembershipService::~MembershipService() = default;

QCoro::Task<void> MembershipService::init()
{
    const QString active = m_store.getString(QString::fromLatin1(kActiveOrgKey)).value_or(QString());
    // An empty stored choice counts as no choice.
    m_activeOrgId = active.isEmpty() ? std::nullopt : std::optional<QString>(active);
    readCache();
    co_return;
}

std::optional<Membership> MembershipService::activeMembership() const
{
    if (m_memberships.isEmpty())
        return std::nullopt;
    // A chosen id that is not in the list is passed over but not erased, so the choice takes
    // effect again if that team reappears in a later list.
    if (m_activeOrgId) {
        for (const Membership &m : m_memberships) {
            if (m.orgId == *m_activeOrgId)
                return m;
        }
    }
    return m_memberships.first();
}

MembershipStatus MembershipService::status() const
{
    const auto active = activeMembership();
    if (!active)
        return {};
    return {active->orgId, active->role};
}

QCoro::Task<MembershipStatus> MembershipService::refresh()
{
    // The service may be destroyed while this coroutine is suspended. The pointer is therefore
    // tested after each co_await, before any member is touched.
    QPointer<MembershipService> self(this);
    if (!isConfigured() || !m_auth.isSignedIn()) {
        clearCache();
        setList({});
        co_return status();
    }
    auto renewal = m_auth.validIdToken();
    const std::optional<QString> token = co_await std::move(renewal);
    if (!self)
        co_return MembershipStatus{};
    // Still signed in but without a usable token: this is handled like an unreachable backend, so
    // the cached teams stay available.
    if (!token) {
        readCache();
        co_return status();
    }
    QNetworkRequest request(QUrl(m_baseUrl % QStringLiteral("/me/license")));
    request.setRawHeader("Authorization", token->toUtf8());
    request.setRawHeader("X-Device-Id", m_deviceIds.getOrCreate().toUtf8());
    auto exchange = httpExchange(m_nam, std::move(request), QByteArray("GET"), QByteArray(), m_clock, kRequestTimeoutMs,
                                 HttpLimits{kMaxAnswerBytes, kInactivityTimeoutMs});
    const HttpResult r = co_await std::move(exchange);
    if (!self)
        co_return MembershipStatus{};
    // The backend has answered and refused, so this must be handled before the general failure
    // path, which would bring the cached teams back.
    if (r.status == 401 || r.status == 403) {
        clearCache();
        setList({});
        co_return status();
    }
    // No value means failure and leads to the cache. An empty list is a successful answer, for
    // instance when "memberships" is null, and it overwrites the cache.
    std::optional<QList<Membership>> list;
    if (r.ok()) {
        const auto answer = r.body.isEmpty() ? std::optional<OrderedJson>(OrderedJson::object())
                                             : OrderedJson::parse(r.body);
        if (answer && answer->isObject()) {
            const OrderedJson &items = (*answer)[u"memberships"];
            list = items.isNull() ? std::optional<QList<Membership>>(QList<Membership>())
                                  : Membership::listFromJson(items);
        }
    }
    if (!list) {
        qDebug().noquote() << "Memberships unavailable:"
                           << (r.isTransportFailure() ? r.error : QStringLiteral("status %1").arg(r.status));
        // Replaces the list in memory too, so once the cached copy has expired a failed refresh
        // leaves no teams.
        readCache();
        co_return status();
    }
    // Must come before saveCache, which writes out m_memberships.
    setList(std::move(*list));
    saveCache();
    co_return status();
}

// The id is not checked against the list; activeMembership falls back to the first team if it is
// unknown.
QCoro::Task<void> MembershipService::setActiveOrg(QString orgId)
{
    m_activeOrgId = orgId;
    m_store.setString(QString::fromLatin1(kActiveOrgKey), orgId);
    Q_EMIT changed();
    co_return;
}

void MembershipService::readCache()
{
    QList<Membership> list;
    const auto text = m_store.getString(QString::fromLatin1(kMembershipsKey));
    const auto checked = m_store.getString(QString::fromLatin1(kCheckedAtKey));
    const QDateTime at = checked ? QDateTime::fromString(*checked, Qt::ISODateWithMs) : QDateTime();
    // The limit is inclusive: a list checked on 1 March at 12:00:00 UTC serves up to and including
    // 31 March at 12:00:00. A missing or unreadable time counts as expired.
    if (text && at.isValid() && m_clock.nowUtc() <= at.addSecs(kCacheLifetimeSec)) {
        if (const auto json = OrderedJson::parse(text->toUtf8())) {
            if (auto read = Membership::listFromJson(*json))
                list = std::move(*read);
        }
    }
    // Reached on every path, so a missing, expired or malformed cache empties the list and still
    // emits changed.
    setList(std::move(list));
}

// Works on the store alone; callers follow it with setList({}) to empty the list in memory.
void MembershipService::clearCache()
{
    m_store.remove(QString::fromLatin1(kMembershipsKey));
    m_store.remove(QString::fromLatin1(kCheckedAtKey));
    m_store.remove(QString::fromLatin1(kActiveOrgKey));
}

// Called only after a successful fetch. Reading the cache never renews the time, so repeated
// failures cannot stretch its lifetime.
void MembershipService::saveCache()
{
    m_store.setString(QString::fromLatin1(kMembershipsKey), Membership::listToJson(m_memberships).toJsonString());
    m_store.setString(QString::fromLatin1(kCheckedAtKey), m_clock.nowUtc().toString(Qt::ISODateWithMs));
}

// Emits changed even when the new list equals the old one, so receivers cannot take the signal as
// proof of a difference.
void MembershipService::setList(QList<Membership> list)
{
    m_memberships = std::move(list);
    Q_EMIT changed();
}

}  // namespace qf
