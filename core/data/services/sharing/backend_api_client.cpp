// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/backend_api_client.h"

#include "core/data/services/sharing/auth_service.h"
#include "core/data/services/sharing/cloud_errors.h"
#include "core/utils/build_settings.h"
#include "core/utils/clock.h"
#include "core/utils/http_exchange.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace qf {

namespace {

using backend::pathSegment;

// Turns typed sharing operations into HTTP requests and the backend's JSON answers back into
// results. An operation builds a path from escaped ids, adds a body or device header where it
// needs one, and hands all of it to send(), which fetches the token, makes the request and turns
// failures into exceptions. Writes and deletions of single items pass through sendSharedItem() on
// the way. The operations are coroutines that take their arguments by value, since they may still
// run when the caller's variables are gone. The client may be gone too, so after a suspension
// members are touched only behind a QPointer check.
QList<QPair<QByteArray, QByteArray>> deviceHeader(const QString &deviceId)
{
    return {{QByteArrayLiteral("X-Device-Id"), deviceId.toUtf8()}};
}

QString sharedPath(const QString &orgId) { return QStringLiteral("/orgs/") % pathSegment(orgId) % QStringLiteral("/shared"); }

// Header names ignore case, so "content-type" answers a search for "Content-Type". The first match
// wins; with no match the result is empty, which readAnswer() treats as UTF-8.
QByteArray headerValue(const HttpResult &r, const QByteArray &name)
{
    for (const auto &h : r.headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

}  // namespace

BackendApiClient::BackendApiClient(AuthService &auth, Clock &clock, QString baseUrl, QObject *parent)
    : QObject(parent), m_auth(auth), m_clock(clock), m_baseUrl(std::move(baseUrl))
{
}

BackendApiClient::~BackendApiClient() = default;

QString BackendApiClient::configuredBaseUrl()
{
    return QString::fromUtf8(build::kBackendBaseUrl);
}

QCoro::Task<SharedArtifacts> BackendApiClient::fetchShared(QString orgId, QString deviceId)
{
    QPointer<BackendApiClient> self(this);
    QByteArray verb("GET");
    QString path = sharedPath(orgId);
    std::optional<OrderedJson> noBody;
    Headers headers = deviceHeader(deviceId);
    const OrderedJson answer = co_await send(std::move(verb), std::move(path), std::move(noBody), std::move(headers));
    // If the client was destroyed during the request, m_clock can no longer be reached through it,
    // so the system clock is used. The time only fills in for items whose own updated_at is
    // missing or unreadable.
    const QDateTime readTime = self ? m_clock.nowUtc() : QDateTime::currentDateTimeUtc();
    QString error;
    // A 2xx answer with an empty body arrives here as an empty object and gives two empty lists,
    // not an error.
    auto shared = SharedArtifacts::fromJson(answer, readTime, &error);
    if (!shared)
        throw CloudAnswerError(QStringLiteral("Unreadable shared items: ") % error);
    co_return std::move(*shared);
}

// The ids come as cloudId, deviceId, orgId here but as deviceId, orgId, cloudId in
// upsertSharedRoute(). All are QString, so the compiler accepts a swapped call.
QCoro::Task<void> BackendApiClient::upsertSharedAnnotation(QString cloudId, QString deviceId, QString orgId, QString title,
                                                           QDateTime updatedAt, double lat, double lng)
{
    std::optional<OrderedJson> body = OrderedJson::object(
        {{"title", title}, {"lng", lng}, {"lat", lat}, {"updatedAt", backend::cloudTimeText(updatedAt)}});
    co_await sendSharedItem(QByteArray("PUT"), orgId, QStringLiteral("/annotations/"), cloudId, deviceId, std::move(body));
}

QCoro::Task<void> BackendApiClient::upsertSharedRoute(QString deviceId, QString orgId, QString cloudId, QString title,
                                                      QDateTime updatedAt, QStringList waypointIds)
{
    std::optional<OrderedJson> body = OrderedJson::object({{"title", title},
                                                           {"waypointIds", OrderedJson::fromStringList(waypointIds)},
                                                           {"updatedAt", backend::cloudTimeText(updatedAt)}});
    co_await sendSharedItem(QByteArray("PUT"), orgId, QStringLiteral("/routes/"), cloudId, deviceId, std::move(body));
}

QCoro::Task<void> BackendApiClient::deleteSharedAnnotation(QString cloudId, QString deviceId, QString orgId)
{
    // Without a body, send() transmits an empty payload and sets no Content-Type.
    co_await sendSharedItem(QByteArray("DELETE"), orgId, QStringLiteral("/annotations/"), cloudId, deviceId, std::nullopt);
}

QCoro::Task<void> BackendApiClient::deleteSharedRoute(QString deviceId, QString orgId, QString cloudId)
{
    co_await sendSharedItem(QByteArray("DELETE"), orgId, QStringLiteral("/routes/"), cloudId, deviceId, std::nullopt);
}

QCoro::Task<void> BackendApiClient::sendSharedItem(QByteArray verb, QString orgId, QString collection, QString cloudId,
                                                   QString deviceId, std::optional<OrderedJson> body)
{
    // The collection brings its own slashes and goes in unescaped, while both ids are escaped:
    // "t1", "/routes/" and "r/7" give "/orgs/t1/shared/routes/r%2F7". An id of "." or ".." throws
    // here, before a token is asked for.
    QString path = sharedPath(orgId) % collection % pathSegment(cloudId);
    Headers headers = deviceHeader(deviceId);
    // The answer object is dropped, but send() has still parsed it: a 2xx answer whose body is not
    // a JSON object fails the write.
    co_await send(std::move(verb), std::move(path), std::move(body), std::move(headers));
}

QCoro::Task<QString> BackendApiClient::createInvite(QString orgId)
{
    QByteArray verb("POST");
    QString path = QStringLiteral("/orgs/") % pathSegment(orgId) % QStringLiteral("/invites");
    std::optional<OrderedJson> noBody;
    Headers noHeaders;
    const OrderedJson answer = co_await send(std::move(verb), std::move(path), std::move(noBody), std::move(noHeaders));
    // An empty 2xx body also ends here, because it reads as an object without members.
    if (!answer[u"code"].isString())
        throw CloudAnswerError(QStringLiteral("Invite answer without a text \"code\""));
    co_return answer[u"code"].toString();
}

QCoro::Task<QString> BackendApiClient::redeemInvite(QString code, QString deviceId)
{
    QByteArray verb("POST");
    QString path = QStringLiteral("/invites/") % pathSegment(code) % QStringLiteral("/redeem");
    std::optional<OrderedJson> noBody;
    // Redeeming names the device; createInvite() sends no device header.
    Headers headers = deviceHeader(deviceId);
    const OrderedJson answer = co_await send(std::move(verb), std::move(path), std::move(noBody), std::move(headers));
    if (!answer[u"orgId"].isString())
        throw CloudAnswerError(QStringLiteral("Redeem answer without a text \"orgId\""));
    co_return answer[u"orgId"].toString();
}

QCoro::Task<OrderedJson> BackendApiClient::send(QByteArray method, QString path, std::optional<OrderedJson> body,
                                                Headers extra)
{
    // Taken before the first suspension, because the client can be deleted while the token is
    // awaited. The check must come before m_baseUrl, m_nam and m_clock are used below.
    QPointer<BackendApiClient> self(this);
    const std::optional<QString> token = co_await m_auth.validIdToken();
    if (!self)
        throw CloudTransportError(QStringLiteral("Backend client closed"), false);
    // Raised locally with the status a refusing backend would give, so callers handle both cases
    // in one place.
    if (!token)
        throw BackendApiException(401, QStringLiteral("Not signed in"));
    QNetworkRequest request(QUrl(m_baseUrl % path));
    request.setRawHeader("Authorization", token->toUtf8());
    if (body)
        request.setRawHeader("Content-Type", "application/json");
    // setRawHeader() replaces a header of the same name, so an extra header would win over the two
    // set above.
    for (const auto &h : std::as_const(extra))
        request.setRawHeader(h.first, h.second);
    QByteArray payload = body ? body->toJson() : QByteArray();
    const HttpResult r = co_await httpExchange(m_nam, std::move(request), std::move(method), std::move(payload), m_clock,
                                               kRequestTimeoutMs, HttpLimits{kMaxAnswerBytes, kInactivityTimeoutMs});
    // Must precede readAnswer(), which would otherwise judge a status and body that never came.
    // The timedOut flag lets callers tell a time-out from other connection failures.
    if (r.isTransportFailure())
        throw CloudTransportError(QStringLiteral("Backend: ") % r.error, r.timedOut);
    co_return backend::readAnswer(r.status, r.body, headerValue(r, "Content-Type"));
}

}  // namespace qf
