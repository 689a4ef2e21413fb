// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/review_service.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/utils/clock.h"
#include "core/utils/key_value_store.h"

#include <QDateTime>

#include <QCoro/QCoroSignal>

namespace qf {

namespace {

const QString kSessionCount = QStringLiteral("review_session_count");
const QString kLastRequest = QStringLiteral("review_last_request");

std::unique_ptr<ReviewService> &sharedSlot()
{
    static std::unique_ptr<ReviewService> s;
    return s;
}

// Local date and time without a zone; microseconds only when not zero (we keep milliseconds).
QString isoLocal(const QDateTime &t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

}  // namespace

ReviewPrompt::~ReviewPrompt() = default;

ReviewService::ReviewService(KeyValueStore &store, Clock &clock, std::unique_ptr<ReviewPrompt> prompt)
    : m_store(store), m_clock(clock), m_prompt(std::move(prompt))
{
}

ReviewService *ReviewService::shared() { return sharedSlot().get(); }

QCoro::Task<void> ReviewService::maybeRequestSharedReview(QString source, double probability)
{
    if (ReviewService *review = shared())
        co_await review->maybeRequestReview(std::move(source), probability);
}

void ReviewService::installShared(std::unique_ptr<ReviewService> service) { sharedSlot() = std::move(service); }

QCoro::Task<void> ReviewService::recordSession()
{
    m_store.setInt(kSessionCount, m_store.getInt(kSessionCount).value_or(0) + 1);
    co_return;
}

QCoro::Task<void> ReviewService::maybeRequestReview(QString source, double probability)
{
    if (!isEligible || !isEligible())
        co_return;
    if (m_store.getInt(kSessionCount).value_or(0) <= 2)
        co_return;
    const QDateTime now = m_clock.now();
    if (const auto last = m_store.getString(kLastRequest)) {
        const QDateTime then = QDateTime::fromString(*last, Qt::ISODateWithMs);
        if (then.isValid() && then.msecsTo(now) / (24LL * 3600 * 1000) < 14)
            co_return;
    }
    const qint64 m = now.toMSecsSinceEpoch() % 100;
    const qint64 t = static_cast<qint64>(probability * 100);
    if (m >= t)
        co_return;
    {
        auto wait = m_clock.createTimer();
        wait->setSingleShot(true);
        wait->start(2000);
        co_await qCoro(wait.get(), &ClockTimer::timeout);
    }
    bool available = false;
    try {
        available = co_await m_prompt->isAvailable();
    } catch (...) {
        available = false;
    }
    if (!available)
        co_return;
    co_await m_prompt->requestReview();
    TelemetryService::trackReviewPrompted(source, probability);
    m_store.setString(kLastRequest, isoLocal(m_clock.now()));
}

}  // namespace qf
