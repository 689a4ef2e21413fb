// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/identity_answers.h"

#include "core/data/services/sharing/cloud_errors.h"
#include "tests/core/data/services/sharing/cloud_test_support.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using qf::AuthException;
using qf::OrderedJson;
namespace identity = qf::identity;

// Checks how raw answers of the identity service, and the tokens in them, become typed results or
// exceptions. The cases hold two failures apart: a JSON object or an empty body under an error
// status raises AuthException, while a body that is no JSON object raises CloudAnswerError, at
// status 200 as well as at 502. Token sets are read from parsed JSON, and claims and the email
// from the middle part of an id token. The last test draws sign-up passwords from the system's
// random source and checks them character by character. The tests share no state, so their order
// does not matter.
TEST(IdentityAnswers, ErrorAnswersGiveTheServiceCodeAndMessage)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        QString code;
        QString message;
    };
    // Serves twice: as the body passed in and, because it has no message field, as the message
    // expected back.
    const QByteArray noMessage = R"({"__type":"UserNotFoundException"})";
    const Case cases[] = {
        {"qualified type", 400,
         R"({"__type":"com.amazonaws.cognito.identity.idp.model#NotAuthorizedException","message":"Refresh Token has expired"})",
         "NotAuthorizedException", "Refresh Token has expired"},
        {"no type", 400, R"({"message":"Something broke"})", "UnknownError", "Something broke"},
        {"no message: the whole body", 400, noMessage, "UserNotFoundException", QString::fromUtf8(noMessage)},
        {"empty body", 503, "", "UnknownError", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A call that returns normally has to count as a failure, so ADD_FAILURE follows it
        // directly; without that line a missing exception would let the case pass.
        try {
            identity::readAnswer(c.status, c.body);
            ADD_FAILURE() << "no exception";
        } catch (const AuthException &e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.message, c.message);
            // Pins the composed text as well: the empty 503 body gives
            // "AuthException(UnknownError): " with nothing after the space.
            EXPECT_EQ(e.toString(), "AuthException(" + c.code + "): " + c.message);
        }
    }
}

TEST(IdentityAnswers, BodiesThatAreNotObjectsAreUnreadableWhateverTheStatus)
{
    // At status 200 an empty body reads as an empty object, while the parser tested below refuses
    // an empty backend body at 502.
    EXPECT_EQ(identity::readAnswer(200, ""), OrderedJson::object());
    EXPECT_EQ(identity::readAnswer(200, R"({"Session":"s"})")[u"Session"].toString(), "s");
    // An array is valid JSON and still unreadable here. The 502 page shows that the form of the
    // body outweighs its error status: it ends in CloudAnswerError, not in AuthException.
    for (const auto &[status, body] : {std::pair{200, QByteArray("[1]")}, std::pair{200, QByteArray("<html>")},
                                      std::pair{502, QByteArray("<html>Bad gateway</html>")},
                                      std::pair{200, QByteArray("{\"a\":")}}) {
        SCOPED_TRACE(body.toStdString());
        try {
            identity::readAnswer(status, body);
            ADD_FAILURE() << "no exception";
        } catch (const qf::CloudAnswerError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::number(status)));
        }
    }
}

// Both services' readers word an unreadable body alike, naming the service and the status.
TEST(CloudAnswers, UnreadableBodiesNameTheServiceAndTheStatus)
{
    const struct {
        const char *body;
        int status;
        const char *service;
        const char *message;
    } cases[] = {
        {"[1]", 200, "identity", "Unreadable identity answer (HTTP 200): not a JSON object"},
        {"\"text\"", 404, "backend", "Unreadable backend answer (HTTP 404): not a JSON object"},
        {"", 502, "backend", "Unreadable backend answer (HTTP 502): "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        try {
            qf::parseAnswerObject(c.body, c.status, QLatin1String(c.service));
            ADD_FAILURE() << "no exception";
        } catch (const qf::CloudAnswerError &e) {
            // Compares only the start, because the text expected for the empty body stops after
            // the colon and space and leaves open what follows.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromLatin1(c.message))) << e.what();
        }
    }
    EXPECT_EQ(qf::parseAnswerObject(R"({"a":1})", 200, QLatin1String("backend")), OrderedJson::object({{"a", 1}}));
}

TEST(IdentityAnswers, ClaimsDecodeOnlyFromThreePartTokensWithAJsonPayload)
{
    // A text, a number and a non-ASCII letter, so that the type check and the UTF-8 decoding are
    // both exercised.
    const QString good = qf::test::idToken(OrderedJson::object({{"sub", "user-1"}, {"n", 5}, {"email", "é@x.org"}}));
    const QString payload = good.section(QLatin1Char('.'), 1, 1);
    ASSERT_NE(payload.size() % 4, 0);  // so the missing padding is exercised
    EXPECT_EQ(identity::tokenClaim(good, "sub"), "user-1");
    EXPECT_EQ(identity::tokenClaim(good, "email"), QStringLiteral("é@x.org"));
    EXPECT_EQ(identity::tokenClaim(good, "n"), std::nullopt);  // not text
    EXPECT_EQ(identity::tokenClaim(good, "missing"), std::nullopt);

    // Puts raw bytes in the middle of a token with three parts, so that the number of parts cannot
    // be the reason for a refusal.
    auto encoded = [](const QByteArray &raw) -> QString {
        return QStringLiteral("h.") + QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding)) + QStringLiteral(".s");
    };
    // The first two tokens keep the good payload, so only their number of parts can make them
    // fail. In the third, e30 alone would decode to {}, but + and / belong to the standard base64
    // alphabet and not to the URL one. The byte 0xFF cannot occur in UTF-8.
    const struct {
        const char *name;
        QString token;
    } bad[] = {
        {"two parts", QStringLiteral("h.") + payload},
        {"four parts", good + QStringLiteral(".x")},
        {"not base64url", QStringLiteral("h.e30+/.s")},
        {"not JSON", encoded("not json")},
        {"an array", encoded(R"(["sub"])")},
        {"not UTF-8", encoded("{\"sub\":\"\xff\"}")},
        {"empty", QString()},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(identity::tokenClaim(b.token, "sub"), std::nullopt);
        // Both entry points must answer a broken token with an empty result, not with an
        // exception.
        EXPECT_EQ(identity::emailFromIdToken(b.token), std::nullopt);
    }
}

TEST(IdentityAnswers, EmailComesFromTheEmailClaimElseTheUserName)
{
    using qf::test::idToken;
    EXPECT_EQ(identity::emailFromIdToken(idToken(OrderedJson::object({{"email", " Ann@Example.COM "}}))), "ann@example.com");
    EXPECT_EQ(identity::emailFromIdToken(idToken(OrderedJson::object({{"cognito:username", "Bo@X.org"}}))), "bo@x.org");
    // An address that is blank after trimming counts as none.
    EXPECT_EQ(identity::emailFromIdToken(idToken(OrderedJson::object({{"email", "  "}}))), std::nullopt);
}

TEST(IdentityAnswers, TokenSets)
{
    auto set = identity::readTokenSet(*OrderedJson::parse(R"({"IdToken":"id"})"));
    EXPECT_EQ(set.idToken, "id");
    EXPECT_EQ(set.expiresInSec, 3600);
    EXPECT_EQ(set.refreshToken, std::nullopt);

    // The fraction is cut off, not rounded: 1800.9 becomes 1800.
    set = identity::readTokenSet(*OrderedJson::parse(R"({"IdToken":"id","ExpiresIn":1800.9,"RefreshToken":"r"})"));
    EXPECT_EQ(set.expiresInSec, 1800);
    EXPECT_EQ(set.refreshToken, "r");

    EXPECT_EQ(identity::readTokenSet(*OrderedJson::parse(R"({"RefreshToken":""})")).refreshToken, std::nullopt);
    // Absurd lifetimes never overflow the expiry arithmetic.
    EXPECT_LT(identity::readTokenSet(*OrderedJson::parse(R"({"ExpiresIn":1e300})")).expiresInSec, 1LL << 40);

    // These parse as JSON but are not objects, so they must not end up as a token set filled with
    // defaults.
    for (const char *notObject : {"null", "\"x\"", "[]"}) {
        try {
            identity::readTokenSet(*OrderedJson::parse(notObject));
            ADD_FAILURE() << notObject;
        } catch (const AuthException &e) {
            EXPECT_EQ(e.toString(), "AuthException(NoAuthResult): Missing authentication result");
        }
    }
}

TEST(IdentityAnswers, SignUpPasswordsMeetThePoolPolicy)
{
    // The alphabets leave out I, O, l, o, 0 and 1 and hold 24 + 24 + 8 + 8 = 64 characters.
    const QString upper = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ");
    const QString lower = QStringLiteral("abcdefghijkmnpqrstuvwxyz");
    const QString digits = QStringLiteral("23456789");
    const QString symbols = QStringLiteral("!@#$%^&*");
    QSet<QString> seen;
    // One random draw could contain the four kinds by chance; 300 draws make a missing guarantee
    // likely to show.
    for (int i = 0; i < 300; ++i) {
        const QString p = identity::newSignUpPassword(*QRandomGenerator::system());
        ASSERT_EQ(p.size(), 24) << p.toStdString();
        bool u = false, l = false, d = false, s = false;
        for (const QChar c : p) {
            u |= upper.contains(c);
            l |= lower.contains(c);
            d |= digits.contains(c);
            s |= symbols.contains(c);
            ASSERT_TRUE(upper.contains(c) || lower.contains(c) || digits.contains(c) || symbols.contains(c)) << p.toStdString();
        }
        ASSERT_TRUE(u && l && d && s) << p.toStdString();
        seen.insert(p);
    }
    // A set drops duplicates, so 300 entries mean that no password came twice.
    EXPECT_EQ(seen.size(), 300);
}

}  // namespace
