// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

class QRandomGenerator;

namespace qf {

// A refusal by the identity service, or one of the client's own codes "NoAuthResult" and
// "NoPendingSignIn". Text form: "AuthException(<code>): <message>".
class AuthException : public std::exception {
public:
    AuthException(QString code, QString message);
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

    QString code;
    QString message;

private:
    QByteArray m_what;
};

// The identity service's wire format: answers, token sets and id-token claims. Pure functions
// of their input, kept apart from the client so that a fuzzer can drive them.
namespace identity {

// The result object of one call. A non-2xx status throws AuthException with the code after the
// last "#" of "__type" ("UnknownError" without one) and "message" (the whole body without one);
// a body that is not a JSON object throws CloudAnswerError. An empty body is an empty object.
OrderedJson readAnswer(int status, const QByteArray &body);

// "AuthenticationResult". ExpiresIn is whole seconds, 3600 when missing; a refresh token is
// only set when the service handed out a new, non-empty one.
struct TokenSet {
    std::optional<QString> idToken;
    qint64 expiresInSec = 3600;
    std::optional<QString> refreshToken;
};
// Throws AuthException "NoAuthResult" when the value is not an object.
TokenSet readTokenSet(const OrderedJson &authenticationResult);

// A text claim of a JSON Web Token's payload; none for anything that does not decode.
std::optional<QString> tokenClaim(const QString &token, const QString &name);

// The address named by an id token ("email", else "cognito:username"), trimmed and lower-cased;
// none when empty.
std::optional<QString> emailFromIdToken(const QString &token);

// The throw-away sign-up password: 24 characters with at least one upper-case letter, one
// lower-case letter, one digit and one symbol, from an alphabet without look-alike letters.
QString newSignUpPassword(QRandomGenerator &random);

}  // namespace identity
}  // namespace qf
