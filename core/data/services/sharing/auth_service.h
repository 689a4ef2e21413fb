// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/sharing/identity_answers.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace qf {

class Clock;
class KeyValueStore;
class SecureStore;

// Sign-in to the hosted identity user pool with a one-time code sent by e-mail, and the id token
// every cloud request carries. A silent sign-up with a random password comes before the first
// code, so the user never sees a password.
//
// Signed out -> startSignIn (code requested: session and address held in memory) -> submitCode
// (signed in: refresh token in the secure store) -> signOut. The id token lives in memory only
// and is renewed on demand by validIdToken. Tokens never reach the plain key-value store or the
// log. Everything runs on the main loop; operations may interleave at their waits.
class AuthService final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRequestTimeoutMs = 15000;
    // A held id token is handed out only while it has more than this left.
    static constexpr qint64 kRenewMarginSec = 60;
    static constexpr qint64 kDefaultExpiresInSec = 3600;
    // Answers larger than this, or silent this long once their headers came, end as a
    // transport failure.
    static constexpr qint64 kMaxAnswerBytes = 1 << 20;
    static constexpr qint64 kInactivityTimeoutMs = 10000;

    static constexpr const char kRefreshTokenKey[] = "quillfin_cognito_refresh";
    static constexpr const char kEmailKey[] = "quillfin_cognito_email";

    struct Settings {
        QString region;
        QString clientId;  // the user pool's app client; no client secret exists
        QUrl endpoint;     // the user-pool API; requests go to its root
        // From the build settings; without an endpoint setting, the region's public endpoint.
        static Settings configured();
        static QUrl publicEndpoint(const QString &region);
    };

    AuthService(Settings settings, KeyValueStore &store, SecureStore &secure, Clock &clock,
                QObject *parent = nullptr);
    ~AuthService() override;

    // Loads the stored sign-in; a refresh token still in the plain store moves to the secure one.
    QCoro::Task<void> init();

    bool isConfigured() const { return !m_settings.clientId.trimmed().isEmpty(); }
    bool isSignedIn() const { return m_signedIn; }
    std::optional<QString> email() const { return m_email; }

    // The id token, renewed first when it has kRenewMarginSec or less left. Never throws; none
    // means not signed in (or the service cannot be reached now).
    QCoro::Task<std::optional<QString>> validIdToken();
    // The "sub" claim of the held id token; never renews.
    std::optional<QString> userId() const;

    // Makes sure the user exists and has a code sent to the address. Throws AuthException for a
    // refusal, CloudTransportError and CloudAnswerError as they come.
    QCoro::Task<void> startSignIn(QString email);
    // Completes the sign-in started last. Throws like startSignIn, and "NoPendingSignIn" when no
    // code was requested. A refused code keeps the sign-in open for another try.
    QCoro::Task<void> submitCode(QString code);
    // Forgets every token and the address, here and in both stores. Never throws.
    QCoro::Task<void> signOut();

Q_SIGNALS:
    // A renewal ended; callers that joined it read its result.
    void renewalFinished();

private:
    QCoro::Task<OrderedJson> call(QString operation, OrderedJson body);
    QCoro::Task<std::optional<QString>> refresh();
    // The set's id token, none when it had none.
    QCoro::Task<std::optional<QString>> saveTokenSet(OrderedJson result);
    QCoro::Task<void> storeRefreshToken(QString token);
    QCoro::Task<std::optional<QString>> readRefreshToken();
    void storeEmail(const QString &email);
    void clearState();

    const Settings m_settings;
    KeyValueStore &m_store;
    SecureStore &m_secure;
    Clock &m_clock;
    QNetworkAccessManager m_nam;

    bool m_signedIn = false;
    std::optional<QString> m_email;
    std::optional<QString> m_idToken;
    std::optional<QDateTime> m_idTokenExpiry;  // UTC
    std::optional<QString> m_refreshToken;     // used when the secure store cannot be read
    std::optional<QString> m_session;
    std::optional<QString> m_username;
    // Raised by every sign-out: a renewal that started before one must not sign the user back in.
    quint64 m_signOutCount = 0;
    // Overlapping renewals share one request: a rotating service refuses a spent refresh token.
    bool m_renewing = false;
    std::optional<QString> m_renewalResult;
};

}  // namespace qf
