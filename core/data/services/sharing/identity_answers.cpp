// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/identity_answers.h"

#include "core/data/services/sharing/cloud_errors.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace qf {

// Turns raw replies of the identity service into checked values and makes sign-up passwords. A
// reply goes through readAnswer, which yields its JSON object or throws, and the authentication
// result inside it goes to readTokenSet. The id token found there can then be handed to
// emailFromIdToken, which reads claims through tokenClaim. Refused calls and a missing result
// surface as AuthException, while an undecodable token merely gives no value. No state is kept
// between calls, apart from the caller's random generator advancing.
AuthException::AuthException(QString code_, QString message_)
    : code(std::move(code_)), message(std::move(message_)), m_what(toString().toUtf8())
{
}

// Already runs while the constructor initialises m_what, so it may use only code and message,
// which are declared before that member.
QString AuthException::toString() const
{
    return QStringLiteral("AuthException(") % code % QStringLiteral("): ") % message;
}

namespace identity {

namespace {

// Bounds a lifetime so that adding it to a date can never overflow; ten years is beyond any
// token the service hands out.
constexpr qint64 kMaxExpiresInSec = 10LL * 366 * 24 * 3600;

}  // namespace

OrderedJson readAnswer(int status, const QByteArray &body)
{
    OrderedJson answer = OrderedJson::object();
    // Parsing comes before the status check, so an error status with a non-JSON body fails as an
    // unreadable answer, not as an AuthException.
    if (!body.isEmpty()) {
        answer = parseAnswerObject(body, status, QLatin1String("identity"));
    }
    if (status >= 200 && status < 300)
        return answer;
    QString code = answer[u"__type"].toString(QStringLiteral("UnknownError"));
    // A qualified type such as "a.b#NotAllowed" becomes "NotAllowed"; text without "#" is kept
    // whole.
    const qsizetype hash = code.lastIndexOf(QLatin1Char('#'));
    if (hash >= 0)
        code = code.mid(hash + 1);
    const OrderedJson &message = answer[u"message"];
    throw AuthException(code, message.isString() ? message.toString() : QString::fromUtf8(body));
}

TokenSet readTokenSet(const OrderedJson &result)
{
    if (!result.isObject())
        throw AuthException(QStringLiteral("NoAuthResult"), QStringLiteral("Missing authentication result"));
    TokenSet set;
    if (result[u"IdToken"].isString())
        set.idToken = result[u"IdToken"].toString();
    const OrderedJson &expires = result[u"ExpiresIn"];
    if (expires.isInt()) {
        set.expiresInSec = std::clamp<qint64>(expires.toInt(), -kMaxExpiresInSec, kMaxExpiresInSec);
    } else if (expires.isDouble() && std::isfinite(expires.toDouble())) {
        // Fractions are cut towards zero, so 3599.9 gives 3599. Clamping has to precede the cast,
        // because converting a double outside the qint64 range is undefined.
        const double s = std::clamp(std::trunc(expires.toDouble()), double(-kMaxExpiresInSec), double(kMaxExpiresInSec));
        set.expiresInSec = qint64(s);
    }
    const QString refresh = result[u"RefreshToken"].toString();
    if (!refresh.isEmpty())
        set.refreshToken = refresh;
    return set;
}

std::optional<QString> tokenClaim(const QString &token, const QString &name)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    // Characters outside Latin-1 turn into "?", which the alphabet check below rejects.
    const QByteArray encoded = parts[1].toLatin1();
    // Base64url text only: anything else would be dropped silently by the decoder.
    for (const char c : encoded) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
                        || c == '=';
        if (!ok)
            return std::nullopt;
    }
    if (parts[1].size() != encoded.size())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Invalid UTF-8 is replaced rather than refused, and the error flag is set only by this
    // conversion, so it must be tested afterwards.
    const QString text = utf8(decoded.decoded);
    if (utf8.hasError())
        return std::nullopt;
    const auto payload = OrderedJson::parse(text.toUtf8());
    if (!payload || !payload->isObject())
        return std::nullopt;
    const OrderedJson &claim = (*payload)[name];
    if (!claim.isString())
        return std::nullopt;
    return claim.toString();
}

std::optional<QString> emailFromIdToken(const QString &token)
{
    // The fallback applies only when "email" is absent or not text. A blank "email" ends in no
    // value without trying the user name.
    auto raw = tokenClaim(token, QStringLiteral("email"));
    if (!raw)
        raw = tokenClaim(token, QStringLiteral("cognito:username"));
    if (!raw)
        return std::nullopt;
    const QString email = raw->trimmed().toLower();
    if (email.isEmpty())
        return std::nullopt;
    return email;
}

QString newSignUpPassword(QRandomGenerator &random)
{
    static const QString upper = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ");
    static const QString lower = QStringLiteral("abcdefghijkmnpqrstuvwxyz");
    static const QString digits = QStringLiteral("23456789");
    static const QString symbols = QStringLiteral("!@#$%^&*");
    // 24 + 24 + 8 + 8 = 64 characters, so each pick from the full set has 64 equally likely
    // outcomes.
    static const QString all = upper + lower + digits + symbols;
    auto pick = [&random](const QString &set) { return set[int(random.bounded(quint32(set.size())))]; };
    QString password;
    password.reserve(24);
    // One pick from each set guarantees all four kinds; the 20 free picks bring the length to 24.
    password.append(pick(upper));
    password.append(pick(lower));
    password.append(pick(digits));
    password.append(pick(symbols));
    for (int i = 0; i < 20; ++i)
        password.append(pick(all));
    // Fisher-Yates shuffle from index 23 down to 1. Without it the first four positions would
    // always reveal their kind. The bound i + 1 is exclusive, so a character may also stay where
    // it is.
    for (qsizetype i = password.size() - 1; i > 0; --i)
        std::swap(password[i], password[qsizetype(random.bounded(quint32(i + 1)))]);
    return password;
}

}  // namespace identity
}  // namespace qf
