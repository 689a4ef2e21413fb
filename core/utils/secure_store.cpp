// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/secure_store.h"

#include <QDebug>

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace qf {

SecureStore::~SecureStore() = default;

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<bool> MemorySecureStore::write(QString key, QString value)
{
    m_values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> MemorySecureStore::remove(QString key)
{
    m_values.remove(key);
    co_return true;
}

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

void KeychainSecureStore::fallBack(const QString &why)
{
    if (!m_useMemory)
        qDebug().noquote() << "secure store: no secret service (" << why
                           << "); secrets are kept in memory for this run only";
    m_useMemory = true;
}

namespace {

bool isBackendMissing(QKeychain::Error e)
{
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented
        || e == QKeychain::OtherError || e == QKeychain::AccessDeniedByUser;
}

}  // namespace

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    if (m_useMemory)
        co_return co_await m_memory.read(key);
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (isBackendMissing(job->error())) {
        fallBack(job->errorString());
        co_return co_await m_memory.read(key);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainSecureStore::write(QString key, QString value)
{
    if (m_useMemory)
        co_return co_await m_memory.write(key, value);
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(value);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError)
        co_return true;
    if (isBackendMissing(job->error())) {
        fallBack(job->errorString());
        co_return co_await m_memory.write(key, value);
    }
    co_return false;
}

QCoro::Task<bool> KeychainSecureStore::remove(QString key)
{
    if (m_useMemory)
        co_return co_await m_memory.remove(key);
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        co_return true;
    if (isBackendMissing(job->error())) {
        fallBack(job->errorString());
        co_return co_await m_memory.remove(key);
    }
    co_return false;
}

}  // namespace qf
