// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/secure_store.h"

#include "core/utils/clock.h"

#include <QDebug>

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace qf {

// Stores secrets by key, either in a hash or in the system keychain, through coroutines. Each
// keychain operation creates a job, lets runJob() race it against a timer, and then reads the
// job's error. A timeout or an error that isBackendMissing() accepts sets m_useMemory through
// fallBack(), and the same call is then answered from m_memory. Nothing resets that flag, so later
// calls go straight to memory.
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

KeychainSecureStore::KeychainSecureStore(QString service) : KeychainSecureStore(std::move(service), Clock::system()) {}

// The clock is kept as a pointer and not owned; it must outlive the store.
KeychainSecureStore::KeychainSecureStore(QString service, Clock &clock, qint64 timeoutMs)
    : m_service(std::move(service)), m_clock(&clock), m_timeoutMs(timeoutMs)
{
}

namespace {

// Fires done() once: when the job finished or when the time ran out.
class JobRace final : public QObject {
    Q_OBJECT
public:
    void finish(bool inTime)
    {
        // The first caller decides the result; a later timeout or finish changes nothing.
        if (m_done)
            return;
        m_done = true;
        m_inTime = inTime;
        Q_EMIT done();
    }
    bool isDone() const { return m_done; }
    bool inTime() const { return m_inTime; }
Q_SIGNALS:
    void done();

private:
    bool m_done = false;
    bool m_inTime = false;
};

}  // namespace

QCoro::Task<bool> KeychainSecureStore::runJob(QObject *object)
{
    auto *job = static_cast<QKeychain::Job *>(object);
    JobRace race;
    QObject::connect(job, &QKeychain::Job::finished, &race, [&race] { race.finish(true); });
    auto timer = m_clock->createTimer();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &ClockTimer::timeout, &race, [&race] { race.finish(false); });
    timer->start(m_timeoutMs);
    job->start();
    // A job may finish inside start(). done() has then already fired, and waiting for it now would
    // never end.
    if (!race.isDone())
        co_await qCoro(&race, &JobRace::done);
    co_return race.inTime();
}

void KeychainSecureStore::fallBack(const QString &why)
{
    // Calls that overlap can each end up here; the check keeps the message to one.
    if (!m_useMemory)
        qDebug().noquote() << "secure store: no secret service (" << why
                           << "); secrets are kept in memory for this run only";
    m_useMemory = true;
}

namespace {

bool isBackendMissing(QKeychain::Error e)
{
    // A refusal by the user and OtherError count as a missing backend too, so they also switch the
    // store to memory.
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
    // After a timeout the job is not touched again, since it deletes itself once it finishes.
    if (!co_await runJob(job)) {
        fallBack(QStringLiteral("no answer"));
        co_return co_await m_memory.read(key);
    }
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    // A missing entry is a proper answer from the keychain, so it causes no fallback.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (isBackendMissing(job->error())) {
        fallBack(job->errorString());
        co_return co_await m_memory.read(key);
    }
    // Other errors, such as AccessDenied, read as no value but leave the keychain in use.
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
    if (!co_await runJob(job)) {
        fallBack(QStringLiteral("no answer"));
        // The value goes to memory instead, so the caller still gets true and can read it back
        // during this run.
        co_return co_await m_memory.write(key, value);
    }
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
    if (!co_await runJob(job)) {
        fallBack(QStringLiteral("no answer"));
        co_return co_await m_memory.remove(key);
    }
    // Removing an entry that does not exist counts as success.
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        co_return true;
    if (isBackendMissing(job->error())) {
        fallBack(job->errorString());
        co_return co_await m_memory.remove(key);
    }
    co_return false;
}

}  // namespace qf

#include "secure_store.moc"
