// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/sharing/auth_service.h"
#include "core/utils/key_value_store.h"
#include "tests/core/data/services/sharing/cloud_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace qf::test {

// A signed-in user over loopback fakes: the identity service renews the stored refresh token into
// idToken, and the backend answers "{}" until answer() says otherwise.
struct SignedInFixture : ::testing::Test {
    // The auth service below is built on the clock and both stores. It is declared last and
    // therefore destroyed first, while they still exist.
    FakeClock clock;
    MemoryKeyValueStore store;
    FlakySecureStore secure;
    FakeHttpServer identity;
    FakeHttpServer backend;
    // The member has the same name as the helper function, hence the qualified call.
    const QString idToken = test::idToken(OrderedJson::object({{"sub", "user-1"}, {"email", "ann@example.com"}}));
    std::unique_ptr<AuthService> auth;

    void SetUp() override
    {
        ASSERT_TRUE(identity.listen());
        ASSERT_TRUE(backend.listen());
        identity.setHandler([this](const auto &) {
            return jsonAnswer(200, "{\"AuthenticationResult\":{\"IdToken\":\"" + idToken.toUtf8() + "\"}}");
        });
        answer(200, "{}");
        // The refresh token has to be stored before init, which signs the user in from it.
        auto put = secure.write(QString::fromLatin1(AuthService::kRefreshTokenKey), QStringLiteral("refresh-1"));
        ASSERT_TRUE(runTask(std::move(put)));
        auth = std::make_unique<AuthService>(
            AuthService::Settings{QStringLiteral("us-west-1"), QStringLiteral("client"), QUrl(identity.baseUrl())}, store,
            secure, clock);
        ASSERT_FALSE(settle(auth->init()).error);
    }

    // Replaces the backend's answer for the requests that follow. The handler captures by value
    // because it runs long after this call has returned and its arguments are gone.
    void answer(int status, const QByteArray &body, const QByteArray &type = "application/json")
    {
        backend.setHandler([=](const auto &) { return jsonAnswer(status, body, type); });
    }
};

}  // namespace qf::test
