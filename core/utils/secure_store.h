// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace qf {

// Secrets (the identity refresh token). Never written in plain text: the system keychain or
// secret service holds them; without one they live in memory for this run only.
class SecureStore {
public:
    virtual ~SecureStore();
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QHash<QString, QString> m_values;
};

class Clock;

// QtKeychain under the service name; falls back to memory (logged once) when no secret
// service answers, or when one does not answer within timeoutMs: a hung keyring never holds up
// the start-up.
class KeychainSecureStore final : public SecureStore {
public:
    static constexpr qint64 kDefaultTimeoutMs = 3000;
    explicit KeychainSecureStore(QString service);
    KeychainSecureStore(QString service, Clock &clock, qint64 timeoutMs = kDefaultTimeoutMs);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    void fallBack(const QString &why);
    // Starts the job and waits for it; false when it did not finish in time (it is then left to
    // finish and delete itself unread).
    QCoro::Task<bool> runJob(class QObject *job);

    QString m_service;
    Clock *m_clock = nullptr;
    qint64 m_timeoutMs = kDefaultTimeoutMs;
    bool m_useMemory = false;
    MemorySecureStore m_memory;
};

}  // namespace qf
