// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/team-fakes/team_fakes.h"

#include "core/data/services/sharing/device_id_service.h"
#include "core/utils/clock.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace qf::fakes {

namespace {

// Plays three services in one object: a user pool and a sharing backend over hand-parsed HTTP, and
// an event service over WebSocket. The user pool signs people up and mints id tokens; the backend
// and the event service both resolve those tokens with userFromToken against the same m_users,
// then check membership in m_teams. Backend changes reach subscribed sockets through publish().
// Requests that break the expected form are recorded by report() and mostly still answered, so a
// caller can inspect violations separately from results. State lives in memory, and listen() must
// succeed before clients can connect.
constexpr qsizetype kMaxRequestBytes = 4 << 20;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    default: return "Status";
    }
}

TeamFakes::Answer json(int status, const OrderedJson &body)
{
    return {status, body.toJson(), "application/json"};
}

TeamFakes::Answer message(int status, const QString &text)
{
    return json(status, OrderedJson::object({{"message", text}}));
}

// Converts to UTC first, so the text ends in Z and has milliseconds, like
// 2024-05-01T10:00:00.000Z.
QString timeText(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Lists the member names in the order of the object, which is what checkOrder compares. Anything
// but an object gives an empty list.
QStringList keysOf(const OrderedJson &o)
{
    QStringList out;
    if (o.isObject()) {
        for (const auto &m : o.toObject())
            out << m.first;
    }
    return out;
}

QString randomCode(int length, const char *alphabet)
{
    const int n = int(qstrlen(alphabet));
    QString out;
    // bounded(n) yields 0 to n - 1, so the terminating null of the alphabet is not picked.
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(n)]);
    return out;
}

}  // namespace

// Names match in any letter case and the first match wins. A missing header and an empty one both
// give an empty array; hasHeader tells them apart.
QByteArray TeamFakes::Http::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool TeamFakes::Http::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

TeamFakes::TeamFakes(Options options, Clock &clock, QObject *parent)
    : QObject(parent), m_options(options), m_clock(clock),
      m_realtime(std::make_unique<QWebSocketServer>(QStringLiteral("team-fakes"), QWebSocketServer::NonSecureMode))
{
    // A client offers this name along with a second entry that carries its token; this is the one
    // the handshake may select.
    m_realtime->setSupportedSubprotocols({QStringLiteral("aws-appsync-event-ws")});
    // Both HTTP servers share one handler, and the flag decides whether handleIdentity or
    // handleBackend answers.
    connect(&m_identity, &QTcpServer::newConnection, this, [this] { onHttpConnection(&m_identity, true); });
    connect(&m_backend, &QTcpServer::newConnection, this, [this] { onHttpConnection(&m_backend, false); });
    connect(m_realtime.get(), &QWebSocketServer::newConnection, this, &TeamFakes::onRealtimeConnection);
    // The timer comes from the injected clock, so keep-alives follow the same time as token
    // expiry. It is started in listen().
    m_keepAlive = m_clock.createTimer();
    connect(m_keepAlive.get(), &ClockTimer::timeout, this, [this] {
        if (m_silent)
            return;
        for (QWebSocket *s : std::as_const(m_sockets))
            s->sendTextMessage(QStringLiteral("{\"type\":\"ka\"}"));
    });
}

TeamFakes::~TeamFakes()
{
    for (QWebSocket *s : std::as_const(m_sockets)) {
        // abort() can emit disconnected, whose handler removes the socket from m_sockets and would
        // change the list during this loop. Cutting the connections to this object first prevents
        // that.
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

// Opens the three ports in turn and stops at the first failure, with the service named in m_error.
// Port 0 lets the system choose; the port getters then return the real number.
bool TeamFakes::listen(quint16 identityPort, quint16 backendPort, quint16 realtimePort)
{
    if (!m_identity.listen(QHostAddress::LocalHost, identityPort)) {
        m_error = QStringLiteral("identity: ") + m_identity.errorString();
        return false;
    }
    if (!m_backend.listen(QHostAddress::LocalHost, backendPort)) {
        m_error = QStringLiteral("backend: ") + m_backend.errorString();
        return false;
    }
    if (!m_realtime->listen(QHostAddress::LocalHost, realtimePort)) {
        m_error = QStringLiteral("realtime: ") + m_realtime->errorString();
        return false;
    }
    // A period of 0 leaves the timer stopped, so no keep-alives are sent.
    if (m_options.keepAliveMs > 0)
        m_keepAlive->start(m_options.keepAliveMs);
    return true;
}

quint16 TeamFakes::identityPort() const { return m_identity.serverPort(); }
quint16 TeamFakes::backendPort() const { return m_backend.serverPort(); }
quint16 TeamFakes::realtimePort() const { return m_realtime->serverPort(); }
QString TeamFakes::identityUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(identityPort()); }
// Unlike identityUrl() this has no trailing slash, so a path appended to it must begin with one.
QString TeamFakes::backendUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(backendPort()); }
QString TeamFakes::realtimeHost() const { return QStringLiteral("127.0.0.1:%1").arg(realtimePort()); }

// Keeps the text for later inspection and also signals it at once. It does not stop the request
// being handled.
void TeamFakes::report(const QString &what)
{
    m_violations << what;
    Q_EMIT violation(what);
}

// Forgets what was recorded about traffic, but keeps users, teams, sessions and tokens, so a new
// phase can be checked without signing in again.
void TeamFakes::clearRequests()
{
    m_backendRequests.clear();
    m_identityOps.clear();
    m_violations.clear();
}

// One request per connection, answered with "Connection: close".
void TeamFakes::onHttpConnection(QTcpServer *server, bool identity)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        // While m_down is set, new connections are cut without an answer, as if the service had
        // failed. Requests on sockets accepted earlier are still handled.
        if (m_down) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A request may arrive in several pieces. The buffer is shared with the lambda so that it
        // outlives this call and collects them across readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, identity] {
            buffer->append(socket->readAll());
            if (buffer->size() > kMaxRequestBytes) {
                socket->abort();
                return;
            }
            // Until the blank line has arrived the headers are incomplete, so the handler waits
            // for more data.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes below.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            Http r;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            const qsizetype length = r.header("Content-Length").toLongLong();
            // The body begins 4 bytes after end, behind the blank line. With end = 120 and a
            // Content-Length of 30, handling waits until 154 bytes are there. Without that header
            // the length is 0 and the request is complete at once.
            if (buffer->size() < end + 4 + length)
                return;
            r.body = buffer->mid(end + 4, length);
            // Removes the readyRead connection so that later bytes cannot trigger a second answer.
            // The deleteLater connection has the socket itself as receiver and stays, so the
            // socket is still freed.
            socket->disconnect(this);
            Answer a;
            if (identity) {
                a = handleIdentity(r);
            } else {
                m_backendRequests.append(r);
                // The interceptor can replace the answer or, with passThrough, let the real
                // handler run and only add its delay. A replaced request does not reach
                // handleBackend, so it changes no state and publishes nothing.
                std::optional<Answer> forced = m_interceptor ? m_interceptor(r) : std::nullopt;
                int delay = forced ? forced->delayMs : 0;
                a = forced && !forced->passThrough ? *forced : handleBackend(r);
                a.delayMs = delay;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reasonPhrase(a.status) + "\r\n";
            if (!a.body.isEmpty())
                out += "Content-Type: " + a.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
            // The client may hang up before a delayed answer is due. The guard then turns null and
            // nothing is written to a deleted socket.
            QPointer<QTcpSocket> guard(socket);
            const auto send = [guard, out] {
                if (!guard)
                    return;
                guard->write(out);
                guard->disconnectFromHost();
            };
            if (a.delayMs > 0)
                QTimer::singleShot(a.delayMs, socket, send);
            else
                send();
            // Emitted once the request is handled, without waiting for a delayed answer to be
            // sent.
            if (!identity)
                Q_EMIT backendRequest();
        });
    }
}

// ---- identity user pool ----------------------------------------------------------------

TeamFakes::Answer TeamFakes::identityError(const QString &type, const QString &text) const
{
    Answer a = json(400, OrderedJson::object({{"__type", type}, {"message", text}}));
    a.contentType = "application/x-amz-json-1.1";
    return a;
}

// Finds or creates the account, so addTeam and addMember can call it for the same address again
// without changing its id. The reference points into m_users and should not be kept while more
// users are added.
TeamFakes::User &TeamFakes::signUp(const QString &email)
{
    auto it = m_users.find(email);
    if (it == m_users.end())
        it = m_users.insert(email, User{DeviceIdService::newUuid(), email});
    return *it;
}

QString TeamFakes::userIdOf(const QString &email) const
{
    return m_users.value(email).sub;
}

// Builds the three dot-separated parts of a JWT in unpadded base64url. The expiry is the clock's
// current second plus the configured lifetime: at 1000 with 3600 it is 4600.
QByteArray TeamFakes::mintIdToken(const User &user) const
{
    const qint64 exp = m_clock.nowUtc().toSecsSinceEpoch() + m_options.tokenLifetimeSec;
    const auto b64 = [](const QByteArray &b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const OrderedJson claims =
        OrderedJson::object({{"sub", user.sub}, {"email", user.email}, {"exp", std::int64_t(exp)}, {"token_use", "id"}});
    return b64(R"({"alg":"none","typ":"JWT"})") + '.' + b64(claims.toJson()) + '.' + b64("team-fakes");
}

// Returns the account behind a token, or nothing if the token is malformed, expired or names an
// account that is not in m_users. The backend, the event handshake and each subscription go
// through here.
std::optional<TeamFakes::User> TeamFakes::userFromToken(const QByteArray &token) const
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return std::nullopt;
    const auto claims = OrderedJson::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding));
    if (!claims || !claims->isObject())
        return std::nullopt;
    // A token with expiry 4600 is still accepted at second 4600 and refused from 4601 on.
    if ((*claims)[u"exp"].toInt() < m_clock.nowUtc().toSecsSinceEpoch())
        return std::nullopt;
    const QString email = (*claims)[u"email"].toString();
    const auto it = m_users.constFind(email);
    // The address finds the account and the id must match too, so a token does not fit a different
    // account with the same address.
    if (it == m_users.constEnd() || it->sub != (*claims)[u"sub"].toString())
        return std::nullopt;
    return *it;
}

// Compares names and order: a refresh body with RefreshToken before ClientId is reported although
// both are present. Handling continues either way.
void TeamFakes::checkOrder(const QString &what, const OrderedJson &body, const QStringList &keys)
{
    if (keysOf(body) != keys)
        report(what % QStringLiteral(": members ") % keysOf(body).join(QLatin1Char(',')) % QStringLiteral(", expected ")
               % keys.join(QLatin1Char(',')));
}

TeamFakes::Answer TeamFakes::handleIdentity(const Http &r)
{
    // The operation is the part after the dot, so "AWSCognitoIdentityProviderService.SignUp" gives
    // "SignUp". It is counted before any check, so failed calls count too.
    const QString op = QString::fromLatin1(r.header("X-Amz-Target")).section(QLatin1Char('.'), 1);
    m_identityOps[op] += 1;
    if (r.method != "POST" || !r.header("X-Amz-Target").startsWith("AWSCognitoIdentityProviderService."))
        report(QStringLiteral("identity: not a user-pool call: ") % QString::fromLatin1(r.method + ' ' + r.target));
    if (r.header("Content-Type") != "application/x-amz-json-1.1")
        report(QStringLiteral("identity %1: Content-Type %2").arg(op, QString::fromLatin1(r.header("Content-Type"))));
    if (r.hasHeader("Authorization") || r.hasHeader("X-Device-Id"))
        report(QStringLiteral("identity %1: carries Authorization or X-Device-Id").arg(op));
    const auto body = OrderedJson::parse(r.body);
    if (!body || !body->isObject())
        return identityError(QStringLiteral("SerializationException"), QStringLiteral("Body is not a JSON object"));
    const OrderedJson &b = *body;
    if (op == QLatin1String("SignUp")) {
        checkOrder(op, b, {QStringLiteral("ClientId"), QStringLiteral("Username"), QStringLiteral("Password"),
                           QStringLiteral("UserAttributes")});
        const QString email = b[u"Username"].toString();
        if (!email.contains(QLatin1Char('@')))
            return identityError(QStringLiteral("InvalidParameterException"), QStringLiteral("Invalid email address format."));
        // Checked here because signUp() would quietly return the existing account instead of
        // failing.
        if (m_users.contains(email))
            return identityError(QStringLiteral("UsernameExistsException"), QStringLiteral("User already exists"));
        const User &u = signUp(email);
        return json(200, OrderedJson::object({{"UserConfirmed", false}, {"UserSub", u.sub}}));
    }
    if (op == QLatin1String("InitiateAuth")) {
        checkOrder(op, b, {QStringLiteral("AuthFlow"), QStringLiteral("ClientId"), QStringLiteral("AuthParameters")});
        const QString email = b[u"AuthParameters"][u"USERNAME"].toString();
        // An account must exist first, through SignUp or because a team was set up with this
        // address.
        if (!m_users.contains(email))
            return identityError(QStringLiteral("UserNotFoundException"), QStringLiteral("User does not exist."));
        // Each call opens its own session with its own code, and earlier sessions stay usable.
        // m_lastCodes holds just the newest code for an address.
        const QString session = QStringLiteral("session-") % DeviceIdService::newUuid();
        const QString code = randomCode(6, "0123456789");
        m_sessions.insert(session, Session{email, code});
        m_lastCodes.insert(email, code);
        Q_EMIT codeSent(email, code);
        return json(200, OrderedJson::object({{"ChallengeName", "EMAIL_OTP"}, {"Session", session}}));
    }
    if (op == QLatin1String("RespondToAuthChallenge")) {
        checkOrder(op, b, {QStringLiteral("ChallengeName"), QStringLiteral("ClientId"), QStringLiteral("Session"),
                           QStringLiteral("ChallengeResponses")});
        const auto it = m_sessions.constFind(b[u"Session"].toString());
        if (it == m_sessions.constEnd())
            return identityError(QStringLiteral("NotAuthorizedException"), QStringLiteral("Invalid session for the user."));
        // A wrong code leaves the session in place, so the client can try again with the same one.
        if (b[u"ChallengeResponses"][u"EMAIL_OTP_CODE"].toString() != it->code)
            return identityError(QStringLiteral("CodeMismatchException"), QStringLiteral("Invalid code received for user"));
        // The user is copied before the session is erased, since the erase invalidates the
        // iterator. After that the session cannot be used a second time.
        const User user = m_users.value(it->email);
        m_sessions.erase(it);
        const QString refresh = QStringLiteral("refresh-") % DeviceIdService::newUuid();
        // The flag tells whether the token may still be used; rotation sets it to false.
        m_refresh.insert(refresh, {user.email, true});
        return json(200, OrderedJson::object({{"AuthenticationResult",
                                               OrderedJson::object({{"IdToken", QString::fromLatin1(mintIdToken(user))},
                                                                    {"ExpiresIn", std::int64_t(m_options.tokenLifetimeSec)},
                                                                    {"RefreshToken", refresh}})}}));
    }
    if (op == QLatin1String("GetTokensFromRefreshToken")) {
        checkOrder(op, b, {QStringLiteral("ClientId"), QStringLiteral("RefreshToken")});
        const QString token = b[u"RefreshToken"].toString();
        const auto it = m_refresh.find(token);
        // Unknown and spent tokens get the same error.
        if (it == m_refresh.end() || !it->second)
            return identityError(QStringLiteral("NotAuthorizedException"), QStringLiteral("Invalid Refresh Token"));
        const User user = m_users.value(it->first);
        OrderedJson result =
            OrderedJson::object({{"IdToken", QString::fromLatin1(mintIdToken(user))}, {"ExpiresIn", std::int64_t(m_options.tokenLifetimeSec)}});
        // With rotation the presented token is spent and a new one is added to the answer. Without
        // it the answer has no RefreshToken and the client goes on using the old one.
        if (m_options.rotateRefresh) {
            it->second = false;
            const QString next = QStringLiteral("refresh-") % DeviceIdService::newUuid();
            m_refresh.insert(next, {user.email, true});
            result.insert(QStringLiteral("RefreshToken"), next);
        }
        return json(200, OrderedJson::object({{"AuthenticationResult", result}}));
    }
    return identityError(QStringLiteral("InvalidParameterException"), QStringLiteral("Unknown operation ") % op);
}

// ---- backend ---------------------------------------------------------------------------

QString TeamFakes::addTeam(const QString &ownerEmail, const QString &plan)
{
    signUp(ownerEmail);
    Team t;
    t.orgId = QStringLiteral("org-") % DeviceIdService::newUuid().left(8);
    t.plan = plan;
    t.ownerEmail = ownerEmail;
    t.members.append({ownerEmail, QStringLiteral("owner")});
    m_teams.push_back(std::move(t));
    return m_teams.back().orgId;
}

// Someone who is already in the team keeps the present role. For an unknown team the account is
// still created, but nobody is added.
void TeamFakes::addMember(const QString &orgId, const QString &email, const QString &role)
{
    signUp(email);
    if (Team *t = team(orgId)) {
        if (!roleOf(*t, email))
            t->members.append({email, role});
    }
}

// Gives a pointer to the stored team so that callers can change it in place, or null for an
// unknown id.
TeamFakes::Team *TeamFakes::team(const QString &orgId)
{
    auto it = std::find_if(m_teams.begin(), m_teams.end(), [&](const Team &t) { return t.orgId == orgId; });
    return it == m_teams.end() ? nullptr : &*it;
}

// An empty optional means not a member, which handleBackend turns into a 403.
std::optional<QString> TeamFakes::roleOf(const Team &t, const QString &email) const
{
    for (const auto &[member, role] : t.members) {
        if (member == email)
            return role;
    }
    return std::nullopt;
}

// Checks the form of the headers and then resolves the user. The checks only report; whether a
// user comes back depends on the token alone. Each route states whether it expects X-Device-Id,
// and both a missing and an unwanted one are reported.
std::optional<TeamFakes::User> TeamFakes::authorise(const Http &r, bool wantsDeviceId)
{
    const QString what = QString::fromLatin1(r.method + ' ' + r.target);
    const QByteArray auth = r.header("Authorization");
    if (auth.contains(' '))
        report(what % QStringLiteral(": a scheme word before the token"));
    if (wantsDeviceId && r.header("X-Device-Id").isEmpty())
        report(what % QStringLiteral(": X-Device-Id missing"));
    if (!wantsDeviceId && r.hasHeader("X-Device-Id"))
        report(what % QStringLiteral(": X-Device-Id not expected"));
    if (r.hasHeader("Content-Type") && r.body.isEmpty())
        report(what % QStringLiteral(": Content-Type without a body"));
    if (!r.body.isEmpty() && r.header("Content-Type") != "application/json")
        report(what % QStringLiteral(": a body without Content-Type application/json"));
    return userFromToken(auth);
}

// Points and routes are returned in stored order, using the JSON prepared when each item was
// written. An unknown team gives two empty arrays, so sharedCount() is 0 for it.
OrderedJson TeamFakes::shared(const QString &orgId) const
{
    OrderedJson::Array points, routes;
    for (const Team &t : m_teams) {
        if (t.orgId != orgId)
            continue;
        for (const auto &[id, item] : t.annotations)
            points.push_back(item.json);
        for (const auto &[id, item] : t.routes)
            routes.push_back(item.json);
    }
    return OrderedJson::object({{"annotations", OrderedJson(std::move(points))}, {"routes", OrderedJson(std::move(routes))}});
}

int TeamFakes::sharedCount(const QString &orgId) const
{
    const OrderedJson s = shared(orgId);
    return int(s[u"annotations"].size() + s[u"routes"].size());
}

TeamFakes::Answer TeamFakes::handleBackend(const Http &r)
{
    // The query is cut off first, and percent-decoding happens after the split so that an encoded
    // slash stays inside its segment. "/orgs/org-1/shared/routes/a%2Fb?x=1" gives orgs, org-1,
    // shared, routes and a/b. The mid(1) drops the empty piece before the leading slash.
    const QByteArray rawPath = r.target.left(r.target.indexOf('?') < 0 ? r.target.size() : r.target.indexOf('?'));
    QStringList segments;
    for (const QByteArray &s : rawPath.split('/').mid(1))
        segments << QUrl::fromPercentEncoding(s);
    const QByteArray m = r.method;
    const QString what = QString::fromLatin1(m + ' ' + r.target);

    if (m == "GET" && segments == QStringList{QStringLiteral("me"), QStringLiteral("license")}) {
        const auto user = authorise(r, true);
        if (!user)
            return message(401, QStringLiteral("Unauthorized"));
        OrderedJson::Array list;
        for (const Team &t : m_teams) {
            // Teams the user does not belong to are left out, so someone without a team gets an
            // empty list and not an error.
            if (const auto role = roleOf(t, user->email)) {
                list.push_back(OrderedJson::object(
                    {{"orgId", t.orgId}, {"plan", t.plan}, {"role", *role}, {"ownerEmail", t.ownerEmail}}));
            }
        }
        return json(200, OrderedJson::object({{"memberships", OrderedJson(std::move(list))}}));
    }
    if (m == "POST" && segments.size() == 3 && segments[0] == QLatin1String("invites")
        && segments[2] == QLatin1String("redeem")) {
        const auto user = authorise(r, true);
        if (!user)
            return message(401, QStringLiteral("Unauthorized"));
        const QString code = segments[1];
        // An unknown or already used code yields a default id, which matches no team as every
        // generated id starts with "org-".
        const QString orgId = m_invites.value(code);
        Team *t = team(orgId);
        if (!t)
            return message(404, QStringLiteral("Invite not found"));
        // An invite works once. It is used up even when the user was already a member, who then
        // keeps the existing role.
        m_invites.remove(code);
        if (!roleOf(*t, user->email))
            t->members.append({user->email, QStringLiteral("member")});
        publish(QStringLiteral("/teams/") % orgId,
                OrderedJson::object({{"deviceId", QString::fromUtf8(r.header("X-Device-Id"))}, {"type", "license"}}));
        return json(200, OrderedJson::object({{"orgId", orgId}}));
    }
    // The size check also protects the access to segments[1] below.
    if (segments.size() < 2 || segments[0] != QLatin1String("orgs"))
        return message(404, QStringLiteral("Not found"));
    Team *t = team(segments[1]);
    const bool invite = m == "POST" && segments.size() == 3 && segments[2] == QLatin1String("invites");
    // The token is checked before the team, so a bad token gives 401 even for an unknown team.
    // Creating an invite is the one route that must come without a device id.
    const auto user = authorise(r, !invite);
    if (!user)
        return message(401, QStringLiteral("Unauthorized"));
    const auto role = t ? roleOf(*t, user->email) : std::nullopt;
    // An unknown team and a team the user is not in give the same 403.
    if (!t || !role)
        return message(403, QStringLiteral("Not a member of this team"));
    if (invite) {
        if (*role != QLatin1String("owner"))
            return message(403, QStringLiteral("Only the owner invites"));
        // The alphabet has no I, O, 0 or 1, which are easy to confuse when a code is read or typed
        // by hand.
        const QString code = randomCode(8, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
        m_invites.insert(code, t->orgId);
        return json(200, OrderedJson::object({{"code", code}}));
    }
    if (m == "GET" && segments.size() == 3 && segments[2] == QLatin1String("shared"))
        return json(200, shared(t->orgId));
    // From here on only /orgs/ID/shared/KIND/ITEM remains, with exactly five segments.
    if (segments.size() != 5 || segments[2] != QLatin1String("shared")
        || (segments[3] != QLatin1String("annotations") && segments[3] != QLatin1String("routes")))
        return message(404, QStringLiteral("Not found"));
    const bool points = segments[3] == QLatin1String("annotations");
    // Annotations and routes share the code below; the reference selects the list that is searched
    // and changed.
    auto &items = points ? t->annotations : t->routes;
    const QString id = segments[4];
    auto it = std::find_if(items.begin(), items.end(), [&](const auto &e) { return e.first == id; });
    const QString device = QString::fromUtf8(r.header("X-Device-Id"));
    // Carries the sender's device id, so that a receiver can tell its own change from others'. It
    // names only the kind of item; the content has to be fetched through the shared route.
    const OrderedJson event =
        OrderedJson::object({{"deviceId", device}, {"type", points ? "annotation" : "route"}});
    if (m == "DELETE") {
        if (it == items.end())
            return message(404, QStringLiteral("Not found"));
        // The owner here is the user who stored the item. The team's owner cannot delete the items
        // of others either.
        if (it->second.ownerSub != user->sub)
            return message(403, QStringLiteral("Only the owner deletes"));
        items.erase(it);
        publish(QStringLiteral("/teams/") % t->orgId, event);
        // With an empty body the HTTP handler leaves out Content-Type and sends a length of 0.
        return {204, {}, {}};
    }
    if (m != "PUT")
        return message(404, QStringLiteral("Not found"));
    const auto body = OrderedJson::parse(r.body);
    if (!body || !body->isObject())
        return message(400, QStringLiteral("Body is not a JSON object"));
    const OrderedJson &b = *body;
    if (points)
        checkOrder(what, b, {QStringLiteral("title"), QStringLiteral("lng"), QStringLiteral("lat"), QStringLiteral("updatedAt")});
    else
        checkOrder(what, b, {QStringLiteral("title"), QStringLiteral("waypointIds"), QStringLiteral("updatedAt")});
    // The time is parsed before anything is stored, since the conflict check below depends on it.
    const QDateTime at = QDateTime::fromString(b[u"updatedAt"].toString(), Qt::ISODateWithMs);
    if (!at.isValid())
        return message(400, QStringLiteral("updatedAt is not a time"));
    if (it != items.end() && it->second.ownerSub != user->sub)
        return message(403, QStringLiteral("Only the owner changes an item"));
    // Only a strictly newer stored copy wins. If 10:00:00.500 is stored, 10:00:00.400 gets 409,
    // while a repeat with .500 is accepted, so a client may resend the same write. Deleting an
    // item also forgets its time.
    if (it != items.end() && it->second.updatedAt > at)
        return message(409, QStringLiteral("A newer copy is stored"));
    Item item;
    item.ownerSub = user->sub;
    item.updatedAt = at.toUTC();
    if (points) {
        // The stored form differs from the request: the server adds the id and the user, and
        // writes names such as updated_at where the request has updatedAt.
        item.json = OrderedJson::object({{"id", id},
                                         {"owner_user_id", user->sub},
                                         {"title", b[u"title"].toString()},
                                         {"lng", b[u"lng"].toDouble()},
                                         {"lat", b[u"lat"].toDouble()},
                                         {"updated_at", timeText(at)}});
    } else {
        item.json = OrderedJson::object({{"id", id},
                                         {"owner_user_id", user->sub},
                                         {"title", b[u"title"].toString()},
                                         {"waypoint_ids", b[u"waypointIds"]},
                                         {"updated_at", timeText(at)}});
    }
    // Replacing in place keeps the item's position, while new items go to the end, so the order in
    // shared() stays stable.
    if (it != items.end())
        it->second = std::move(item);
    else
        items.emplace_back(id, std::move(item));
    publish(QStringLiteral("/teams/") % t->orgId, event);
    return json(200, OrderedJson::object());
}

// ---- realtime events -------------------------------------------------------------------

int TeamFakes::realtimeClients() const { return int(m_sockets.size()); }
int TeamFakes::realtimeSubscriptions() const { return int(m_subscribers.size()); }

void TeamFakes::dropRealtime()
{
    // Works on a copy because closing may run the disconnected handler, which removes entries from
    // m_sockets.
    const QList<QWebSocket *> sockets = m_sockets;
    for (QWebSocket *s : sockets)
        s->close(QWebSocketProtocol::CloseCodeGoingAway);
}

void TeamFakes::onRealtimeConnection()
{
    while (QWebSocket *socket = m_realtime->nextPendingConnection()) {
        if (m_down) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The client passes its token in the handshake as a second subprotocol, so the raw header
        // is read here and split at the commas.
        const QString protocols = QString::fromLatin1(socket->request().rawHeader("Sec-WebSocket-Protocol"));
        QStringList offered;
        for (const QString &p : protocols.split(QLatin1Char(','), Qt::SkipEmptyParts))
            offered << p.trimmed();
        // value() gives an empty string for a missing entry, so short lists are reported without
        // an index check. The connection goes on to the token check below.
        if (offered.value(0) != QLatin1String("aws-appsync-event-ws")
            || !offered.value(1).startsWith(QLatin1String("header-")))
            report(QStringLiteral("realtime: subprotocols are not [aws-appsync-event-ws, header-...]"));
        // mid(7) skips "header-", leaving base64url text that decodes to a JSON object with an
        // Authorization member.
        const QByteArray header = QByteArray::fromBase64(offered.value(1).mid(7).toLatin1(), QByteArray::Base64UrlEncoding);
        const auto auth = OrderedJson::parse(header);
        const QByteArray token = auth ? (*auth)[u"Authorization"].toString().toUtf8() : QByteArray();
        if (token.contains(' '))
            report(QStringLiteral("realtime: a scheme word before the token"));
        if (header.contains('='))
            report(QStringLiteral("realtime: padding in the authorisation subprotocol"));
        // Refused sockets are not registered or counted, and they get no message handler.
        if (!userFromToken(token)) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Unauthorized"));
            socket->deleteLater();
            continue;
        }
        m_sockets.append(socket);
        ++m_realtimeConnections;
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { onRealtimeMessage(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_sockets.removeAll(socket);
            // Subscriptions must go before the socket is deleted, because publishTexts() writes to
            // the socket pointer in each of them.
            std::erase_if(m_subscribers, [socket](const Subscriber &s) { return s.socket == socket; });
            socket->deleteLater();
        });
    }
}

void TeamFakes::onRealtimeMessage(QWebSocket *socket, const QString &text)
{
    // While m_silent is set, messages are dropped unanswered and unchecked, and the keep-alives
    // stop too. The connection stays open, so a client has to notice the silence itself.
    if (m_silent)
        return;
    const auto msg = OrderedJson::parse(text.toUtf8());
    if (!msg || !msg->isObject()) {
        report(QStringLiteral("realtime: a message that is not a JSON object"));
        return;
    }
    const QString type = (*msg)[u"type"].toString();
    if (type == QLatin1String("connection_init")) {
        socket->sendTextMessage(QStringLiteral("{\"type\":\"connection_ack\",\"connectionTimeoutMs\":300000}"));
        return;
    }
    if (type == QLatin1String("subscribe")) {
        checkOrder(QStringLiteral("realtime subscribe"), *msg,
                   {QStringLiteral("type"), QStringLiteral("id"), QStringLiteral("channel"), QStringLiteral("authorization")});
        const QString id = (*msg)[u"id"].toString();
        const QString channel = (*msg)[u"channel"].toString();
        const QByteArray token = (*msg)[u"authorization"][u"Authorization"].toString().toUtf8();
        const auto user = userFromToken(token);
        // In "/teams/org-1a2b" the text before the first slash is section 0 and "teams" is section
        // 1, so section 2 onward is the team id.
        Team *t = team(channel.section(QLatin1Char('/'), 2));
        // The subscription carries its own token and is checked anew, so being connected is not
        // enough: the user must be a member of the team in the channel.
        if (!user || !t || !channel.startsWith(QLatin1String("/teams/")) || !roleOf(*t, user->email)) {
            socket->sendTextMessage(
                OrderedJson::object({{"type", "subscribe_error"}, {"id", id}}).toJsonString());
            return;
        }
        // A socket may hold several subscriptions, and each receives its own copy of an event
        // under its own id.
        m_subscribers.push_back({socket, id, channel});
        socket->sendTextMessage(OrderedJson::object({{"type", "subscribe_success"}, {"id", id}}).toJsonString());
        return;
    }
    // Clients are meant to listen only; events come from the backend routes. A publish is reported
    // and not passed on.
    if (type == QLatin1String("publish"))
        report(QStringLiteral("realtime: the application published"));
}

void TeamFakes::publish(const QString &channel, const OrderedJson &event)
{
    publishTexts(channel, {event.toJsonString()});
}

// Sends one data message to each subscription whose channel matches exactly, including those of
// the device that caused the event. The elements are texts, so publish() passes its event as JSON
// inside a string.
void TeamFakes::publishTexts(const QString &channel, const QStringList &elements)
{
    for (const Subscriber &s : m_subscribers) {
        if (s.channel != channel)
            continue;
        s.socket->sendTextMessage(OrderedJson::object({{"type", "data"},
                                                       {"id", s.id},
                                                       {"event", OrderedJson::fromStringList(elements)}})
                                      .toJsonString());
    }
}

}  // namespace qf::fakes
