// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/sharing/cloud_errors.h"
#include "core/utils/ordered_json.h"
#include "core/utils/secure_store.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace qf::test {

// The end of one task: its value, or what it threw.
template <typename T>
struct Settled {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<void> settleInto(QCoro::Task<T> task, Settled<T> *out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value = true;
        } else {
            out->value = co_await std::move(task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Runs a task to its end on the event loop.
template <typename T>
Settled<T> settle(QCoro::Task<T> task, int timeoutMs = 10000)
{
    Settled<T> out;
    auto waiter = settleInto(std::move(task), &out);
    waitUntil([&] { return out.done; }, timeoutMs);
    return out;
}

// The thrown exception as E, or none when it was something else (or nothing).
template <typename E>
std::optional<E> thrownAs(const std::exception_ptr &p)
{
    try {
        if (p)
            std::rethrow_exception(p);
    } catch (const E &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// Whether the task ended in a transport failure that is a time-out.
template <typename T>
::testing::AssertionResult endedInTimeout(const Settled<T> &out)
{
    const auto e = thrownAs<CloudTransportError>(out.error);
    if (!e)
        return ::testing::AssertionFailure() << "no transport failure";
    if (!e->timedOut())
        return ::testing::AssertionFailure() << "a transport failure, not a time-out: " << e->what();
    return ::testing::AssertionSuccess();
}

// Moves the clock to one millisecond short of limitMs, where the task must still run (it is
// given quietMs to end too early), then to the limit, where it must end in a time-out.
template <typename T>
void expectTimeoutAt(FakeClock &clock, qint64 limitMs, const Settled<T> &out, int quietMs = 100)
{
    clock.advance(limitMs - 1);
    waitUntil([&] { return out.done; }, quietMs);
    EXPECT_FALSE(out.done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return out.done; }));
    EXPECT_TRUE(endedInTimeout(out));
}

// An unsigned JSON Web Token carrying the given claims.
inline QString idToken(const OrderedJson &claims)
{
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.")
           % QString::fromLatin1(claims.toJson().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
           % QStringLiteral(".c2lnbmF0dXJl");
}

inline FakeHttpServer::Response jsonAnswer(int status, const QByteArray &body,
                                           const QByteArray &type = "application/json")
{
    return FakeHttpServer::text(status, body, type);
}

// A secure store whose reads and writes can be made to fail, as a locked or missing keychain.
class FlakySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (failReads)
            throw std::runtime_error("keychain locked");
        co_return co_await m_memory.read(std::move(key));
    }
    QCoro::Task<bool> write(QString key, QString value) override
    {
        if (failWrites)
            co_return false;
        co_return co_await m_memory.write(std::move(key), std::move(value));
    }
    QCoro::Task<bool> remove(QString key) override
    {
        if (failWrites)
            throw std::runtime_error("keychain locked");
        co_return co_await m_memory.remove(std::move(key));
    }
    std::optional<QString> peek(const QString &key)
    {
        auto t = m_memory.read(key);
        return runTask(std::move(t)).value_or(std::nullopt);
    }
    bool failReads = false;
    bool failWrites = false;

private:
    MemorySecureStore m_memory;
};

}  // namespace qf::test

namespace qf::test {

// Answers every request with the status line, the headers and the first part of a body whose
// announced length it never reaches, then keeps the connection open without a further byte.
class StallingServer final : public QObject {
public:
    StallingServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [s, this] {
                    if (!s->readAll().contains("\r\n\r\n") || s->property("answered").toBool())
                        return;
                    s->setProperty("answered", true);
                    ++requests;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"a\":");
                });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int requests = 0;

private:
    QTcpServer m_server;
};

}  // namespace qf::test
