// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/auth_service.h"

#include "core/data/services/sharing/cloud_errors.h"
#include "core/utils/build_settings.h"
#include "core/utils/clock.h"
#include "core/utils/http_exchange.h"
#include "core/utils/key_value_store.h"
#include "core/utils/secure_store.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>

#include <QCoro/QCoroSignal>

namespace qf {

namespace {

// Signs a user in with a one-time code and keeps an id token ready for callers. Starting a sign-in
// tries to create the user and requests a code; submitting the code, like each later renewal,
// passes its answer through saveTokenSet, which fills memory and the secure store. Other
// operations can run at any wait, so methods check a QPointer before using the object again.
// Renewals also compare the sign-out count, which lets a sign-out discard a renewal still in
// flight.
QString refreshKey() { return QString::fromLatin1(AuthService::kRefreshTokenKey); }
QString emailKey() { return QString::fromLatin1(AuthService::kEmailKey); }

}  // namespace

AuthService::Settings AuthService::Settings::configured()
{
    Settings s;
    s.region = QString::fromUtf8(build::kIdentityRegion);
    s.clientId = QString::fromUtf8(build::kIdentityClientId);
    const QString endpoint = QString::fromUtf8(build::kIdentityEndpoint).trimmed();
    // The setting was trimmed above, so one made of blanks counts as unset and gives the region's
    // endpoint.
    s.endpoint = endpoint.isEmpty() ? publicEndpoint(s.region) : QUrl(endpoint);
    return s;
}

QUrl AuthService::Settings::publicEndpoint(const QString &region)
{
    return QUrl(QStringLiteral("https://cognito-idp.") % region % QStringLiteral(".amazonaws.com/"));
}

AuthService::AuthService(Settings settings, KeyValueStore &store, SecureStore &secure, Clock &clock, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_store(store), m_secure(secure), m_clock(clock)
{
}

AuthService::~AuthService() = default;

QCoro::Task<void> AuthService::init()
{
    QPointer<AuthService> self(this);
    const QString legacy = m_store.getString(refreshKey()).value_or(QString());
    if (!legacy.isEmpty()) {
        // The move comes before the read below, so the token is found even if the secure write
        // fails: storeRefreshToken also keeps it in memory.
        co_await storeRefreshToken(legacy);
        if (!self)
            co_return;
    }
    const std::optional<QString> token = co_await readRefreshToken();
    if (!self)
        co_return;
    // This means only that a refresh token is held. Whether the service still accepts it shows at
    // the first renewal, which signs out on a refusal for lack of authorization.
    m_signedIn = token && !token->isEmpty();
    const QString stored = m_store.getString(emailKey()).value_or(QString());
    m_email = stored.isEmpty() ? std::nullopt : std::optional<QString>(stored);
    // The address comes back with the renewed id token's claims.
    if (m_signedIn && !m_email)
        co_await validIdToken();
}

QCoro::Task<std::optional<QString>> AuthService::validIdToken()
{
    // With the margin of 60 seconds, a token that expires at 12:00:00 is handed out until just
    // before 11:59:00; from that moment on it is renewed first.
    if (m_idToken && m_idTokenExpiry && m_clock.nowUtc() < m_idTokenExpiry->addSecs(-kRenewMarginSec))
        co_return std::optional<QString>(m_idToken);  // a copy: QCoro moves from a returned lvalue
    QPointer<AuthService> self(this);
    if (m_renewing) {
        co_await qCoro(this, &AuthService::renewalFinished);
        if (!self)
            co_return std::nullopt;
        // Several callers may have joined the same renewal and each reads this member, so it must
        // be copied; a move would leave the later ones without a token.
        co_return std::optional<QString>(m_renewalResult);
    }
    m_renewing = true;
    // Failed requests come back from here as none. An exception would skip the lines below and
    // leave m_renewing set, with later callers waiting for a signal that does not come.
    std::optional<QString> result = co_await refresh();
    if (!self)
        co_return std::nullopt;
    // The flag and the result must be in place before the signal, because joined callers may
    // resume inside it and ask again at once. The local copy is returned since such a caller may
    // also destroy this object.
    m_renewing = false;
    m_renewalResult = result;
    Q_EMIT renewalFinished();
    co_return result;
}

std::optional<QString> AuthService::userId() const
{
    if (!m_idToken)
        return std::nullopt;
    // The held token is read even when it has expired, so the user id stays available between
    // renewals.
    return identity::tokenClaim(*m_idToken, QStringLiteral("sub"));
}

QCoro::Task<void> AuthService::startSignIn(QString email)
{
    QPointer<AuthService> self(this);
    // Spacing and letter case are removed here, so the same address typed differently leads to the
    // same user in both requests.
    const QString username = email.trimmed().toLower();
    // Never kept: the user signs in with codes only.
    const QString password = identity::newSignUpPassword(*QRandomGenerator::system());
    OrderedJson signUp = OrderedJson::object(
        {{"ClientId", m_settings.clientId},
         {"Username", username},
         {"Password", password},
         {"UserAttributes", OrderedJson::array({OrderedJson::object({{"Name", "email"}, {"Value", username}})})}});
    try {
        QString op = QStringLiteral("SignUp");
        co_await call(std::move(op), std::move(signUp));
    } catch (const AuthException &e) {
        // An existing user is the normal case for a returning one and goes on to the code request.
        // Other failures reach the caller before a code has been asked for.
        if (e.code != QLatin1String("UsernameExistsException"))
            throw;
    }
    if (!self)
        co_return;
    OrderedJson initiate = OrderedJson::object(
        {{"AuthFlow", "USER_AUTH"},
         {"ClientId", m_settings.clientId},
         {"AuthParameters", OrderedJson::object({{"USERNAME", username}, {"PREFERRED_CHALLENGE", "EMAIL_OTP"}})}});
    QString op = QStringLiteral("InitiateAuth");
    const OrderedJson answer = co_await call(std::move(op), std::move(initiate));
    if (!self)
        co_return;
    const OrderedJson &session = answer[u"Session"];
    // Both fields are written only after the answer, so a request that throws leaves an earlier
    // pending sign-in as it was. An answer without a session string leaves none, and submitCode
    // then refuses.
    m_session = session.isString() ? std::optional<QString>(session.toString()) : std::nullopt;
    m_username = username;
}

QCoro::Task<void> AuthService::submitCode(QString code)
{
    if (!m_username || !m_session)
        throw AuthException(QStringLiteral("NoPendingSignIn"), QStringLiteral("Request a code first"));
    QPointer<AuthService> self(this);
    // Copied because a sign-out or a new sign-in during the waits below can change the member.
    const QString username = *m_username;
    OrderedJson body = OrderedJson::object(
        {{"ChallengeName", "EMAIL_OTP"},
         {"ClientId", m_settings.clientId},
         {"Session", *m_session},
         {"ChallengeResponses", OrderedJson::object({{"USERNAME", username}, {"EMAIL_OTP_CODE", code.trimmed()}})}});
    QString op = QStringLiteral("RespondToAuthChallenge");
    const OrderedJson answer = co_await call(std::move(op), std::move(body));
    if (!self)
        co_return;
    OrderedJson result = answer[u"AuthenticationResult"];
    co_await saveTokenSet(std::move(result));
    if (!self)
        co_return;
    // The address the user typed wins over whatever the token's claims said.
    storeEmail(username);
    // Cleared only at the end: a call that throws above leaves both in place for another code.
    m_session.reset();
    m_username.reset();
}

QCoro::Task<void> AuthService::signOut()
{
    // Nothing is handed out any more from the moment sign-out starts.
    clearState();
    m_store.remove(emailKey());
    m_store.remove(refreshKey());
    try {
        auto removal = m_secure.remove(refreshKey());
        co_await std::move(removal);
    } catch (const std::exception &) {
    }
}

QCoro::Task<OrderedJson> AuthService::call(QString operation, OrderedJson body)
{
    QUrl url = m_settings.endpoint;
    // An endpoint configured without a path still has to address the root.
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/x-amz-json-1.1");
    request.setRawHeader("X-Amz-Target", QByteArray("AWSCognitoIdentityProviderService.") + operation.toLatin1());
    QByteArray verb("POST");
    QByteArray payload = body.toJson();
    const HttpResult r = co_await httpExchange(m_nam, std::move(request), std::move(verb), std::move(payload), m_clock,
                                               kRequestTimeoutMs, HttpLimits{kMaxAnswerBytes, kInactivityTimeoutMs});
    if (r.isTransportFailure())
        throw CloudTransportError(QStringLiteral("Identity service: ") % r.error, r.timedOut);
    // The status goes along with the body, so a refusal that was answered is told apart from an
    // exchange that failed.
    co_return identity::readAnswer(r.status, r.body);
}

QCoro::Task<std::optional<QString>> AuthService::refresh()
{
    QPointer<AuthService> self(this);
    // Taken before the first wait. If it reads 3 here and a sign-out makes it 4 meanwhile, the
    // checks below see the difference and give up the renewal.
    const quint64 signOuts = m_signOutCount;
    const std::optional<QString> token = co_await readRefreshToken();
    if (!self || signOuts != m_signOutCount)
        co_return std::nullopt;
    if (!token || token->isEmpty()) {
        // Nothing is left to renew with, so the state is corrected without a full sign-out; the
        // e-mail address stays.
        m_signedIn = false;
        co_return std::nullopt;
    }
    bool revoked = false;
    try {
        OrderedJson body = OrderedJson::object({{"ClientId", m_settings.clientId}, {"RefreshToken", *token}});
        QString op = QStringLiteral("GetTokensFromRefreshToken");
        const OrderedJson answer = co_await call(std::move(op), std::move(body));
        // A sign-out while the answer was on its way wins: its tokens are dropped unread.
        if (!self || signOuts != m_signOutCount)
            co_return std::nullopt;
        OrderedJson result = answer[u"AuthenticationResult"];
        // Awaited inside the try block, so that an exception while saving is also caught below
        // instead of reaching the caller.
        co_return co_await saveTokenSet(std::move(result));
    } catch (const AuthException &e) {
        // A handler may not contain co_await, so the refusal is only noted here and acted on after
        // the block. Other refusals and network failures keep the sign-in for a later attempt.
        revoked = e.code == QLatin1String("NotAuthorizedException");
        qDebug().noquote() << "Identity token renewal refused:" << e.code;
    } catch (const CloudTransportError &e) {
        qDebug().noquote() << "Identity token renewal failed:" << (e.timedOut() ? "timed out" : "no connection");
    } catch (const std::exception &) {
        qDebug().noquote() << "Identity token renewal failed: unreadable answer";
    }
    // The count is compared again so that a late refusal of an old token does not end a newer
    // sign-in.
    if (revoked && self && signOuts == m_signOutCount)
        co_await signOut();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthService::saveTokenSet(OrderedJson result)
{
    QPointer<AuthService> self(this);
    const identity::TokenSet set = identity::readTokenSet(result);
    if (set.idToken) {
        m_idToken = set.idToken;
        // Counted from the local clock at arrival: 3600 seconds received at 12:00:00 give
        // 13:00:00, and validIdToken renews from 12:59:00.
        m_idTokenExpiry = m_clock.nowUtc().addSecs(set.expiresInSec);
        if (const auto email = identity::emailFromIdToken(*set.idToken))
            storeEmail(*email);
    }
    // An answer may bring no new refresh token; the stored one then stays in use and the signed-in
    // state is left alone.
    if (set.refreshToken) {
        const quint64 signOuts = m_signOutCount;
        co_await storeRefreshToken(*set.refreshToken);
        // A sign-out during the write has already cleared the id token set above, so it must not
        // be returned, nor the user marked as signed in.
        if (!self || signOuts != m_signOutCount)
            co_return std::nullopt;
        m_signedIn = true;
    }
    co_return set.idToken;
}

QCoro::Task<void> AuthService::storeRefreshToken(QString token)
{
    QPointer<AuthService> self(this);
    const quint64 signOuts = m_signOutCount;
    // Set before the write, so readRefreshToken can fall back on it when the write fails and the
    // secure store holds nothing.
    m_refreshToken = token;
    try {
        auto write = m_secure.write(refreshKey(), token);
        co_await std::move(write);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    if (signOuts != m_signOutCount) {
        // Signed out while the keychain wrote: the sign-out's removal may have come first.
        try {
            auto removal = m_secure.remove(refreshKey());
            co_await std::move(removal);
        } catch (const std::exception &) {
        }
        co_return;
    }
    // Written or not, the token never stays in the plain store; memory holds it for this run.
    m_store.remove(refreshKey());
}

QCoro::Task<std::optional<QString>> AuthService::readRefreshToken()
{
    QPointer<AuthService> self(this);
    std::optional<QString> stored;
    try {
        auto read = m_secure.read(refreshKey());
        stored = co_await std::move(read);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return std::nullopt;
    // An empty stored value counts as missing, just like a failed read, and leads to the copy in
    // memory.
    if (stored && !stored->isEmpty())
        co_return stored;
    co_return std::optional<QString>(m_refreshToken);
}

void AuthService::storeEmail(const QString &email)
{
    m_email = email;
    // Also kept in the plain store, from which init restores it at the next start.
    m_store.setString(emailKey(), email);
}

void AuthService::clearState()
{
    // There is no wait in this method, so on the single loop no other operation sees the state
    // half cleared. The raised count tells operations already waiting that what they hold is out
    // of date.
    ++m_signOutCount;
    m_signedIn = false;
    m_email.reset();
    m_idToken.reset();
    m_idTokenExpiry.reset();
    m_refreshToken.reset();
    m_session.reset();
    m_username.reset();
}

}  // namespace qf
