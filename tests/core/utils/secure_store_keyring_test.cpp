// SPDX-License-Identifier: GPL-3.0-or-later
// Runs through keyring_session.sh, which gives it a D-Bus session with a fresh gnome-keyring;
// started any other way it skips.
#include "core/utils/secure_store.h"

#include "tests/support/fake_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace {

// Exercises the keychain store against a real secret service and against one that hangs, as chosen
// by an environment variable. Each test skips unless its own mode is set. The first writes through
// one store and reads through another; the second moves a fake clock past the store's timeout and
// expects it to answer from memory afterwards.
QString mode() { return qEnvironmentVariable("QF_KEYRING_MODE"); }

// The value read; "<no answer>" when the read did not end in time.
QString readNow(qf::SecureStore &store, const QString &key, int timeoutMs = 20000)
{
    // The result has two layers: the outer one is empty when the task ran out of time, the inner
    // one when the store holds no value for the key.
    const auto r = qf::test::runTask(store.read(key), timeoutMs);
    if (!r)
        return QStringLiteral("<no answer>");
    return r->value_or(QStringLiteral("<none>"));
}

TEST(KeychainSecureStore, KeepsSecretsInTheSecretServiceAcrossInstances)
{
    if (mode() != QLatin1String("answering"))
        GTEST_SKIP() << "needs keyring_session.sh answering";
    qf::test::LogCapture log;
    const QString key = QStringLiteral("quillfin_cognito_refresh");
    {
        qf::KeychainSecureStore store(QStringLiteral("quillfin-test"));
        EXPECT_EQ(readNow(store, key), QStringLiteral("<none>"));
        EXPECT_EQ(qf::test::runTask(store.write(key, QStringLiteral("refresh-1")), 20000), true);
    }
    // The first store is gone by now, so its own members can't be the source of the value.
    qf::KeychainSecureStore again(QStringLiteral("quillfin-test"));
    EXPECT_EQ(readNow(again, key), QStringLiteral("refresh-1"));
    EXPECT_EQ(qf::test::runTask(again.remove(key), 20000), true);
    EXPECT_EQ(readNow(again, key), QStringLiteral("<none>"));
    // A logged fallback would mean the secret service wasn't really used.
    for (const QString &line : qf::test::LogCapture::lines())
        EXPECT_FALSE(line.contains(QLatin1String("no secret service"))) << line.toStdString();
}

TEST(KeychainSecureStore, AKeyringThatDoesNotAnswerFallsBackToMemoryInTime)
{
    if (mode() != QLatin1String("hung"))
        GTEST_SKIP() << "needs keyring_session.sh hung";
    qf::test::FakeClock clock;
    qf::KeychainSecureStore store(QStringLiteral("quillfin-test"), clock, 3000);
    std::optional<std::optional<QString>> read;
    bool done = false;
    // The coroutine reaches its captures through this lambda object, so the lambda needs a name
    // that outlives the wait; a temporary would be gone after the first suspension.
    const auto body = [&]() -> QCoro::Task<void> {
        read = co_await store.read(QStringLiteral("k"));
        done = true;
    };
    auto waiter = body();
    // The fake clock stands still during this real 200 ms wait, so the read must still be pending
    // afterwards.
    qf::test::waitUntil([&] { return done; }, 200);
    ASSERT_FALSE(done);
    // Exactly the timeout given to the constructor, so the read must end at this point.
    clock.advance(3000);
    ASSERT_TRUE(qf::test::waitUntil([&] { return done; }));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::nullopt);
    // From then on the store answers from memory at once.
    EXPECT_EQ(qf::test::runTask(store.write(QStringLiteral("k"), QStringLiteral("v")), 500), true);
    EXPECT_EQ(readNow(store, QStringLiteral("k"), 500), QStringLiteral("v"));
}

}  // namespace
