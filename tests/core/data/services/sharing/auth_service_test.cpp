// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/sharing/auth_service.h"

#include "core/data/services/sharing/cloud_errors.h"
#include "core/utils/key_value_store.h"
#include "tests/core/data/services/sharing/cloud_test_support.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

using qf::AuthException;
using qf::AuthService;
using qf::OrderedJson;
using qf::test::FakeHttpServer;
using qf::test::idToken;
using qf::test::jsonAnswer;
using qf::test::settle;
using qf::test::thrownAs;

// Runs the sign-in client against a fake user pool on loopback and checks both what it sends and
// what it keeps. A test installs an answer function per pool operation, starts one of the client's
// coroutines and settles it, then reads the recorded requests and the two stores. The refresh
// token belongs in the secure store and the address in the plain one, and many checks look for a
// value in the wrong place. Token expiry and timeouts are reached by advancing the fake clock,
// while delayed answers use real milliseconds. A restart is played by building a second client
// over the same stores.
constexpr char kClientId[] = "abcdefghij0123456789klmnop";
// Looked up in both stores: the secure one must hold the token, and the plain one must not, except
// for the legacy value that init() moves across.
const QString kRefreshKey = QStringLiteral("quillfin_cognito_refresh");
const QString kEmailKey = QStringLiteral("quillfin_cognito_email");

// The pool speaks its own JSON media type, and the first test expects the same type on the
// requests.
FakeHttpServer::Response amz(int status, const QByteArray &body)
{
    return jsonAnswer(status, body, "application/x-amz-json-1.1");
}

// The texts are joined without escaping, so they must be free of quotes and backslashes. The extra
// text lands inside AuthenticationResult and has to bring its own leading comma:
// ",\"ExpiresIn\":600" gives {"IdToken":"...","ExpiresIn":600}.
FakeHttpServer::Response tokens(const QString &id, const QString &refresh = {}, const QByteArray &extra = {})
{
    QByteArray r = "{\"AuthenticationResult\":{\"IdToken\":\"" + id.toUtf8() + "\"";
    // An empty argument leaves the member out instead of sending an empty string; the client then
    // has to keep the refresh token it already holds.
    if (!refresh.isEmpty())
        r += ",\"RefreshToken\":\"" + refresh.toUtf8() + "\"";
    return amz(200, r + extra + "}}");
}

// A user pool on loopback: one answer function per operation, named by "X-Amz-Target".
struct Pool {
    FakeHttpServer server;
    // Looked up anew for each request, so a test can swap an answer between two calls of the same
    // client.
    QHash<QString, std::function<FakeHttpServer::Response(const FakeHttpServer::Request &)>> ops;

    // The handler captures this, so a Pool has to stay where it was constructed.
    Pool()
    {
        // Listening starts in the constructor because the fixture reads the base URL while its own
        // members are still being initialised.
        server.listen();
        server.setHandler([this](const FakeHttpServer::Request &r) {
            // Takes everything after the first dot: "AWSCognitoIdentityProviderService.SignUp"
            // becomes "SignUp". A request without the header gives an empty name and falls through
            // to the refusal below.
            const QString op = QString::fromLatin1(r.headers.value("x-amz-target")).section(QLatin1Char('.'), 1);
            // For an unknown name value() returns an empty std::function, which tests false.
            if (auto f = ops.value(op))
                return f(r);
            // An operation the test did not prepare is refused at once, so a surplus call shows up
            // as an error and not as a hang.
            return amz(400, R"({"__type":"InvalidParameterException","message":"unexpected"})");
        });
    }
    // Gives the full header values in order of arrival, so comparing the list checks the service
    // prefix, the sequence and the number of calls together.
    QStringList operations() const
    {
        QStringList out;
        for (const auto &r : server.requests())
            out << QString::fromLatin1(r.headers.value("x-amz-target"));
        return out;
    }
    // The caller makes sure that request i has arrived and that its body is JSON.
    OrderedJson body(int i) const { return *OrderedJson::parse(server.requests()[i].body); }
};

// The order of the members matters. The initialiser of auth calls make(), which uses the clock,
// both stores and the pool, so these come first; destruction runs in reverse and ends the client
// before the things it was given.
struct AuthTest : ::testing::Test {
    qf::test::FakeClock clock;
    qf::MemoryKeyValueStore store;
    qf::test::FlakySecureStore secure;
    Pool pool;
    std::unique_ptr<AuthService> auth = make();
    // The claims that userId() and email() are compared with after a sign-in.
    const QString firstId = idToken(OrderedJson::object({{"sub", "user-1"}, {"email", "ann@example.com"}}));

    // Each call gives a client with empty memory over the same stores, pool and clock, which is
    // what a restart of the application looks like to it.
    std::unique_ptr<AuthService> make()
    {
        AuthService::Settings s{QStringLiteral("us-west-1"), QString::fromLatin1(kClientId), QUrl(pool.server.baseUrl())};
        return std::make_unique<AuthService>(s, store, secure, clock);
    }

    // Prepares the shortest successful sign-in. The token answer names no lifetime, so the
    // client's default of one hour applies.
    void answerSignIn()
    {
        pool.ops[QStringLiteral("SignUp")] = [](const auto &) { return amz(200, R"({"UserConfirmed":false})"); };
        pool.ops[QStringLiteral("InitiateAuth")] = [](const auto &) { return amz(200, R"({"Session":"session-1"})"); };
        pool.ops[QStringLiteral("RespondToAuthChallenge")] = [this](const auto &) { return tokens(firstId, "refresh-1"); };
    }

    // The ASSERT macros return from the enclosing function, which is why this helper has to return
    // void.
    void signIn()
    {
        answerSignIn();
        ASSERT_FALSE(settle(auth->startSignIn(QStringLiteral("ann@example.com"))).error);
        ASSERT_FALSE(settle(auth->submitCode(QStringLiteral("123456"))).error);
        // Later request counts then start at zero and cover only what happens after the sign-in.
        pool.server.clearRequests();
    }

    // validIdToken() reports "no token" as an empty value, not as an error, even when a renewal
    // fails. The EXPECT keeps the two apart for every caller of this helper.
    std::optional<QString> token()
    {
        auto r = settle(auth->validIdToken());
        EXPECT_FALSE(r.error);
        // The settled value is an optional within an optional; a task without a result and a task
        // that found no token both come out as nullopt.
        return r.value.value_or(std::nullopt);
    }
};

TEST_F(AuthTest, SignInSendsTheThreeCallsAndKeepsTheTokensApart)
{
    answerSignIn();
    ASSERT_FALSE(settle(auth->startSignIn(QStringLiteral("  Ann@Example.COM "))).error);
    // The code is only trimmed: " 12aB34 " is sent as "12aB34" with its capitals kept.
    ASSERT_FALSE(settle(auth->submitCode(QStringLiteral(" 12aB34 "))).error);

    // An ASSERT, because the checks below index the requests 0 to 2.
    ASSERT_EQ(pool.operations(), (QStringList{"AWSCognitoIdentityProviderService.SignUp",
                                              "AWSCognitoIdentityProviderService.InitiateAuth",
                                              "AWSCognitoIdentityProviderService.RespondToAuthChallenge"}));
    for (const auto &r : pool.server.requests()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/");
        EXPECT_EQ(r.headers.value("content-type"), "application/x-amz-json-1.1");
        EXPECT_FALSE(r.headers.contains("authorization"));
    }
    const OrderedJson signUp = pool.body(0);
    // The client makes up the password itself, so the test reads it back from the request, checks
    // its length and puts it into the expected text.
    const QString password = signUp[u"Password"].toString();
    EXPECT_EQ(password.size(), 24);
    // Comparing whole texts also fixes the order of the members. The password is inserted as a
    // JSON string, quotes and escapes included, and the two-argument arg() replaces both markers
    // in one pass, so a percent sign in the password cannot be taken for a marker.
    EXPECT_EQ(signUp.toJsonString(),
              QStringLiteral(R"({"ClientId":"%1","Username":"ann@example.com","Password":%2,)"
                             R"("UserAttributes":[{"Name":"email","Value":"ann@example.com"}]})")
                  .arg(QLatin1String(kClientId), OrderedJson(password).toJsonString()));
    EXPECT_EQ(pool.server.requests()[1].body,
              QByteArray(R"({"AuthFlow":"USER_AUTH","ClientId":")") + kClientId
                  + R"(","AuthParameters":{"USERNAME":"ann@example.com","PREFERRED_CHALLENGE":"EMAIL_OTP"}})");
    // The session from the InitiateAuth answer has to come back here, since it ties the code to
    // the request that caused it.
    EXPECT_EQ(pool.server.requests()[2].body,
              QByteArray(R"({"ChallengeName":"EMAIL_OTP","ClientId":")") + kClientId
                  + R"(","Session":"session-1","ChallengeResponses":{"USERNAME":"ann@example.com","EMAIL_OTP_CODE":"12aB34"}})");

    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_EQ(auth->email(), "ann@example.com");
    EXPECT_EQ(auth->userId(), "user-1");
    EXPECT_EQ(secure.peek(kRefreshKey), "refresh-1");
    EXPECT_EQ(store.getString(kEmailKey), "ann@example.com");
    EXPECT_FALSE(store.contains(kRefreshKey));
    // The fresh id token is handed out without another call; the password was never stored.
    EXPECT_EQ(token(), firstId);
    EXPECT_EQ(pool.server.requestCount(), 3);
    for (const QString &key : store.keys())
        EXPECT_NE(store.getString(key), password);
}

TEST_F(AuthTest, SignUpRefusalsOtherThanAKnownUserEndTheSignIn)
{
    // Stays installed for both halves of the test. In the second half it is ready but must not be
    // reached.
    pool.ops[QStringLiteral("InitiateAuth")] = [](const auto &) { return amz(200, R"({"Session":"s2"})"); };
    // An address that is already registered is the normal case for a returning user, so the client
    // goes on to InitiateAuth: two requests and no error.
    pool.ops[QStringLiteral("SignUp")] = [](const auto &) {
        return amz(400, R"({"__type":"UsernameExistsException","message":"User already exists"})");
    };
    ASSERT_FALSE(settle(auth->startSignIn(QStringLiteral("ann@example.com"))).error);
    EXPECT_EQ(pool.server.requestCount(), 2);

    pool.server.clearRequests();
    // Any other refusal stops after the one SignUp request, and its code and message reach the
    // caller unchanged.
    pool.ops[QStringLiteral("SignUp")] = [](const auto &) {
        return amz(400, R"({"__type":"InvalidParameterException","message":"Invalid email address format."})");
    };
    const auto r = settle(auth->startSignIn(QStringLiteral("not-an-address")));
    const auto e = thrownAs<AuthException>(r.error);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, "InvalidParameterException");
    EXPECT_EQ(e->message, "Invalid email address format.");
    EXPECT_EQ(pool.server.requestCount(), 1);
}

TEST_F(AuthTest, CodesNeedAPendingSignInAndARefusedCodeMayBeRetyped)
{
    // Clearing the requests first makes the count of zero meaningful: the client refuses by
    // itself, without asking the pool.
    auto noPending = [&] {
        pool.server.clearRequests();
        const auto e = thrownAs<AuthException>(settle(auth->submitCode(QStringLiteral("1"))).error);
        EXPECT_TRUE(e && e->code == "NoPendingSignIn" && e->message == "Request a code first");
        EXPECT_EQ(pool.server.requestCount(), 0);
    };
    noPending();

    answerSignIn();
    ASSERT_FALSE(settle(auth->startSignIn(QStringLiteral("ann@example.com"))).error);
    // A wrong code fails the call but keeps the pending session, so the user can type again
    // without a new mail.
    pool.ops[QStringLiteral("RespondToAuthChallenge")] = [](const auto &) {
        return amz(400, R"({"__type":"CodeMismatchException","message":"Invalid code received for user"})");
    };
    auto refused = thrownAs<AuthException>(settle(auth->submitCode(QStringLiteral("000000"))).error);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, "CodeMismatchException");
    EXPECT_FALSE(auth->isSignedIn());

    // An answer without a token set is a failure of its own and also leaves the sign-in open.
    pool.ops[QStringLiteral("RespondToAuthChallenge")] = [](const auto &) { return amz(200, R"({"ChallengeName":"X"})"); };
    auto missing = thrownAs<AuthException>(settle(auth->submitCode(QStringLiteral("111111"))).error);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->toString(), "AuthException(NoAuthResult): Missing authentication result");

    // There has been no second startSignIn(): after two failures the session from the first one
    // still works.
    pool.ops[QStringLiteral("RespondToAuthChallenge")] = [this](const auto &) { return tokens(firstId, "refresh-1"); };
    ASSERT_FALSE(settle(auth->submitCode(QStringLiteral("123456"))).error);
    EXPECT_TRUE(auth->isSignedIn());
    // Success uses up the pending sign-in, so another code is refused just as before the start.
    noPending();
}

TEST_F(AuthTest, TheIdTokenIsRenewedWhenAMinuteOrLessIsLeft)
{
    signIn();  // no "ExpiresIn": one hour
    // The additional claim makes this token differ from firstId, so the checks can tell which of
    // the two was handed out.
    const QString second = idToken(OrderedJson::object({{"sub", "user-1"}, {"email", "ann@example.com"}, {"n", 2}}));
    pool.ops[QStringLiteral("GetTokensFromRefreshToken")] = [&](const auto &) { return tokens(second, {}, ",\"ExpiresIn\":600"); };

    // 3539 s have passed and 61 s are left, one second more than the margin, so the first token is
    // still served without a call.
    clock.advance((3600 - 61) * 1000LL);
    EXPECT_EQ(token(), firstId);
    EXPECT_EQ(pool.server.requestCount(), 0);

    clock.advance(2000);  // 59 s left
    EXPECT_EQ(token(), second);
    // Exactly one request, and it is the renewal: the two sign-in operations are not repeated.
    ASSERT_EQ(pool.operations(), QStringList{"AWSCognitoIdentityProviderService.GetTokensFromRefreshToken"});
    EXPECT_EQ(pool.server.requests()[0].body,
              QByteArray(R"({"ClientId":")") + kClientId + R"(","RefreshToken":"refresh-1"})");
    // No new refresh token in the answer: the stored one stays.
    EXPECT_EQ(secure.peek(kRefreshKey), "refresh-1");
    EXPECT_TRUE(auth->isSignedIn());

    // The new lifetime counts from the renewal: 539 of its 600 s have passed, 61 s are left and
    // the count stays at one. With the default hour in place of ExpiresIn this check would pass
    // too, so it guards against renewing too early, not too late.
    clock.advance((600 - 61) * 1000LL);
    EXPECT_EQ(token(), second);
    EXPECT_EQ(pool.server.requestCount(), 1);
}

TEST_F(AuthTest, ARevokedRefreshTokenSignsOutWhileOtherFailuresOnlyWait)
{
    signIn();
    // The whole hour is over, so every token() call below has to try a renewal.
    clock.advance(3600 * 1000LL);
    const struct {
        const char *name;
        FakeHttpServer::Response answer;
    } transient[] = {
        {"server error", amz(500, R"({"__type":"InternalErrorException","message":"oops"})")},
        {"malformed", amz(200, "{\"AuthenticationResult\":")},
        {"not an object", amz(200, "[]")},
        {"no token set", amz(200, "{}")},
        {"reset", [] {
             // The connection is dropped without any answer, unlike the cases above, which deliver
             // a body that is an error or unusable.
             FakeHttpServer::Response r;
             r.action = FakeHttpServer::Action::Reset;
             return r;
         }()},
    };
    // Each failure yields no token but leaves the user signed in with the refresh token in place,
    // so the next round can try again.
    for (const auto &t : transient) {
        SCOPED_TRACE(t.name);
        pool.ops[QStringLiteral("GetTokensFromRefreshToken")] = [&](const auto &) { return t.answer; };
        EXPECT_EQ(token(), std::nullopt);
        EXPECT_TRUE(auth->isSignedIn());
        EXPECT_EQ(secure.peek(kRefreshKey), "refresh-1");
    }
    // Taken after the loop, so that the checks below count just the calls made from here on.
    const int before = pool.server.requestCount();
    pool.ops[QStringLiteral("GetTokensFromRefreshToken")] = [](const auto &) {
        // The type carries a prefix before "#", and the client has to recognise
        // NotAuthorizedException behind it. This is the one refusal here that ends the sign-in.
        return amz(400, R"({"__type":"com.amazon.coral#NotAuthorizedException","message":"Refresh Token has been revoked"})");
    };
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_EQ(pool.server.requestCount(), before + 1);
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_EQ(auth->email(), std::nullopt);
    // Both stores are emptied, the token from the secure one and the address from the plain one,
    // so a restart would not bring the user back.
    EXPECT_EQ(secure.peek(kRefreshKey), std::nullopt);
    EXPECT_FALSE(store.contains(kEmailKey));
    // Signed out: nothing more is asked of the service.
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_EQ(pool.server.requestCount(), before + 1);
}

TEST_F(AuthTest, CallsTimeOutAfterFifteenSeconds)
{
    // The request is accepted and then left without an answer, so only the client's own timeout
    // can end the call.
    pool.ops[QStringLiteral("SignUp")] = [](const auto &) {
        FakeHttpServer::Response r;
        r.action = FakeHttpServer::Action::Hang;
        return r;
    };
    qf::test::Settled<void> out;
    // settleInto() starts the call without waiting for it and puts the outcome into out, which is
    // declared first so that it outlives the waiter.
    auto waiter = qf::test::settleInto(auth->startSignIn(QStringLiteral("ann@example.com")), &out);
    // The request must be under way before the clock moves, or the test would not be timing a
    // running call.
    ASSERT_TRUE(qf::test::waitUntil([&] { return pool.server.requestCount() == 1; }));
    qf::test::expectTimeoutAt(clock, AuthService::kRequestTimeoutMs, out);
    // A timeout must not look like a refusal with a code and a message.
    EXPECT_FALSE(thrownAs<AuthException>(out.error));
}

TEST_F(AuthTest, StartUpMovesALegacyTokenAndRecoversTheAddressFromTheClaims)
{
    // With both stores empty, start-up succeeds, stays signed out and sends nothing.
    ASSERT_FALSE(settle(auth->init()).error);
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_EQ(pool.server.requestCount(), 0);

    store.setString(kRefreshKey, QStringLiteral("legacy-refresh"));
    // There is no "email" claim, so the address has to come from "cognito:username", and it is
    // lowercased as in a normal sign-in.
    const QString id = idToken(OrderedJson::object({{"sub", "user-7"}, {"cognito:username", "Legacy@Example.com"}}));
    // The answer brings no new refresh token, so the moved legacy one is what must end up in the
    // secure store.
    pool.ops[QStringLiteral("GetTokensFromRefreshToken")] = [&](const auto &) { return tokens(id); };
    auth = make();
    ASSERT_FALSE(settle(auth->init()).error);
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_FALSE(store.contains(kRefreshKey));
    EXPECT_EQ(secure.peek(kRefreshKey), "legacy-refresh");
    // The legacy token was used for a call during init() because no address was stored to go with
    // it.
    EXPECT_EQ(pool.body(0)[u"RefreshToken"].toString(), "legacy-refresh");
    EXPECT_EQ(auth->email(), "legacy@example.com");
    EXPECT_EQ(store.getString(kEmailKey), "legacy@example.com");
    EXPECT_EQ(auth->userId(), "user-7");

    // With the address stored, start-up makes no call.
    pool.server.clearRequests();
    // A third client over the same stores: it finds the token in the secure store and the address
    // in the plain one.
    auth = make();
    ASSERT_FALSE(settle(auth->init()).error);
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_EQ(auth->email(), "legacy@example.com");
    EXPECT_EQ(pool.server.requestCount(), 0);
    EXPECT_EQ(auth->userId(), std::nullopt);  // no id token until the first renewal
}

TEST_F(AuthTest, AnUnusableKeychainLeavesTheTokenInMemoryForThisRun)
{
    // Set before the sign-in, so the refresh token can neither be saved nor read back later. It
    // must then stay in memory and not fall back to the plain store.
    secure.failWrites = true;
    secure.failReads = true;
    signIn();
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_FALSE(store.contains(kRefreshKey));
    // The answer has no new refresh token, so each renewal has to present the same in-memory one;
    // the check inside runs for every request.
    pool.ops[QStringLiteral("GetTokensFromRefreshToken")] = [&](const auto &r) {
        EXPECT_EQ(OrderedJson::parse(r.body)->operator[](u"RefreshToken").toString(), "refresh-1");
        return tokens(firstId);
    };
    clock.advance(3600 * 1000LL);
    EXPECT_EQ(token(), firstId);
    EXPECT_EQ(token(), firstId);
    clock.advance(3600 * 1000LL);
    EXPECT_EQ(token(), firstId);  // the in-memory copy survives being used
    // Four expectations, three of them on the token, cost two renewals: one after each hour, with
    // the middle call served from memory.
    EXPECT_EQ(pool.server.requestCount(), 2);

    // Sign-out ignores the keychain's failure and forgets everything.
    ASSERT_FALSE(settle(auth->signOut()).error);
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_EQ(auth->userId(), std::nullopt);
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_FALSE(store.contains(kEmailKey));
}

// Every message the client writes while signing in, renewing, failing and signing out.
QStringList g_log;
// Qt takes a plain function pointer as message handler, so a capturing lambda will not do and the
// lines go to a global list.
void capture(QtMsgType, const QMessageLogContext &, const QString &msg) { g_log << msg; }

TEST_F(AuthTest, TokensNeverReachTheLogOrThePlainStore)
{
    g_log.clear();
    // Installed before the sign-in so that its messages are covered as well.
    const auto previous = qInstallMessageHandler(capture);
    signIn();
    clock.advance(3600 * 1000LL);
    // The error text quotes the refresh token, so a client that logs the service's message word
    // for word would be caught below.
    pool.ops[QStringLiteral("GetTokensFromRefreshToken")] = [](const auto &) {
        return amz(500, R"({"__type":"InternalErrorException","message":"refresh-1 could not be used"})");
    };
    EXPECT_EQ(token(), std::nullopt);
    pool.ops[QStringLiteral("GetTokensFromRefreshToken")] = [](const auto &) { return amz(200, "{\"Auth"); };
    EXPECT_EQ(token(), std::nullopt);
    // The refusal that signs the user out quotes the token too, because it takes a different path
    // from the server error above.
    pool.ops[QStringLiteral("GetTokensFromRefreshToken")] = [](const auto &) {
        return amz(400, R"({"__type":"NotAuthorizedException","message":"revoked refresh-1"})");
    };
    EXPECT_EQ(token(), std::nullopt);
    // Put back before the checks. Only EXPECTs come before this line, and an ASSERT in signIn()
    // leaves just that helper, so a failed check does not skip it.
    qInstallMessageHandler(previous);

    EXPECT_FALSE(g_log.isEmpty());  // the failures were reported
    for (const QString &line : std::as_const(g_log)) {
        EXPECT_FALSE(line.contains(QLatin1String("refresh-1"))) << line.toStdString();
        // Searches for the middle part of the token, which holds the claims, so a log line with
        // only a piece of the token is found too.
        EXPECT_FALSE(line.contains(firstId.section(QLatin1Char('.'), 1, 1))) << line.toStdString();
    }
    for (const QString &key : store.keys()) {
        const QString v = store.getString(key).value_or(QString());
        EXPECT_FALSE(v.contains(QLatin1String("refresh-1")) || v.contains(firstId)) << key.toStdString();
    }
}

}  // namespace

namespace {

TEST_F(AuthTest, ASignOutWinsOverARenewalInFlight)
{
    signIn();
    clock.advance(3600 * 1000LL);
    const QString renewed = idToken(OrderedJson::object({{"sub", "user-1"}, {"email", "ann@example.com"}}));
    pool.ops[QStringLiteral("GetTokensFromRefreshToken")] = [&](const auto &) {
        // The late answer also carries a new refresh token. Were it accepted after the sign-out,
        // "refresh-2" would be stored and the user would be back.
        auto r = tokens(renewed, "refresh-2");
        // Real time, long enough for the sign-out to finish while the renewal is still waiting.
        r.delayMs = 150;
        return r;
    };
    qf::test::Settled<std::optional<QString>> renewal;
    auto waiter = qf::test::settleInto(auth->validIdToken(), &renewal);
    // The sign-out may start only once the renewal has reached the pool; otherwise nothing would
    // be in flight.
    ASSERT_TRUE(qf::test::waitUntil([&] { return pool.server.requestCount() == 1; }));
    ASSERT_FALSE(settle(auth->signOut()).error);
    ASSERT_TRUE(qf::test::waitUntil([&] { return renewal.done; }));
    ASSERT_TRUE(renewal.value);
    // The waiting caller gets an ordinary "no token", neither an error nor the renewed token.
    EXPECT_EQ(*renewal.value, std::nullopt);
    EXPECT_FALSE(auth->isSignedIn());
    EXPECT_EQ(auth->email(), std::nullopt);
    EXPECT_EQ(secure.peek(kRefreshKey), std::nullopt);
    EXPECT_FALSE(store.contains(kEmailKey));
    // Still signed out after a restart.
    auto again = make();
    // A new client knows only what the stores hold, so this shows that the late answer left
    // nothing behind.
    ASSERT_FALSE(settle(again->init()).error);
    EXPECT_FALSE(again->isSignedIn());
}

TEST_F(AuthTest, OverlappingRenewalsShareOneRequest)
{
    signIn();
    clock.advance(3600 * 1000LL);
    // A rotating pool: each refresh token works once.
    QString current = QStringLiteral("refresh-1");
    int minted = 1;
    // The first request presents "refresh-1" and moves the pool on to "refresh-2". A second
    // request with "refresh-1" would be refused as not authorized, which signs the user out, so
    // overlapping callers have to share one renewal.
    pool.ops[QStringLiteral("GetTokensFromRefreshToken")] = [&](const FakeHttpServer::Request &r) {
        const OrderedJson body = *OrderedJson::parse(r.body);
        if (body[u"RefreshToken"].toString() != current)
            return amz(400, R"({"__type":"NotAuthorizedException","message":"Invalid Refresh Token"})");
        // The counter is raised before use: from 1 to 2, giving "refresh-2".
        current = QStringLiteral("refresh-%1").arg(++minted);
        auto a = tokens(firstId, current);
        // Keeps the first renewal open while the other two callers arrive.
        a.delayMs = 50;
        return a;
    };
    qf::test::Settled<std::optional<QString>> a, b, c;
    auto wa = qf::test::settleInto(auth->validIdToken(), &a);
    auto wb = qf::test::settleInto(auth->validIdToken(), &b);
    auto wc = qf::test::settleInto(auth->validIdToken(), &c);
    ASSERT_TRUE(qf::test::waitUntil([&] { return a.done && b.done && c.done; }));
    EXPECT_EQ(pool.server.requestCount(), 1);
    for (const auto *s : {&a, &b, &c})
        EXPECT_EQ(s->value, std::optional<std::optional<QString>>(firstId));
    EXPECT_TRUE(auth->isSignedIn());
    EXPECT_EQ(secure.peek(kRefreshKey), "refresh-2");
}

TEST_F(AuthTest, AnswersAreBoundedInSizeAndInSilence)
{
    // Larger than any token set can be.
    pool.ops[QStringLiteral("SignUp")] = [](const auto &) {
        // Well-formed JSON that exceeds the limit by its padding alone, so size is the only reason
        // to reject it.
        return amz(200, "{\"pad\":\"" + QByteArray(AuthService::kMaxAnswerBytes + 16, 'a') + "\"}");
    };
    auto big = settle(auth->startSignIn(QStringLiteral("ann@example.com")));
    ASSERT_TRUE(big.done);
    EXPECT_TRUE(thrownAs<qf::CloudTransportError>(big.error));

    qf::test::StallingServer stall;
    // A separate client, because this one has to talk to the stalling server and not to the pool.
    AuthService::Settings s{QStringLiteral("us-west-1"), QString::fromLatin1(kClientId), QUrl(stall.baseUrl())};
    AuthService stalled(s, store, secure, clock);
    qf::test::Settled<void> out;
    auto waiter = qf::test::settleInto(stalled.startSignIn(QStringLiteral("ann@example.com")), &out);
    ASSERT_TRUE(qf::test::waitUntil([&] { return stall.requests == 1; }));
    // The condition is never true, so this simply lets the event loop run for 100 ms.
    qf::test::waitUntil([] { return false; }, 100);  // the headers reach the client
    // Moves the clock by the limit on silence, which applies although the answer has already
    // begun.
    clock.advance(AuthService::kInactivityTimeoutMs);
    ASSERT_TRUE(qf::test::waitUntil([&] { return out.done; }));
    EXPECT_TRUE(qf::test::endedInTimeout(out));
}

}  // namespace
