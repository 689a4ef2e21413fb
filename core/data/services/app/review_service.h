// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace qf {

class Clock;
class KeyValueStore;

// The platform's store-review prompt.
class ReviewPrompt {
public:
    virtual ~ReviewPrompt();
    virtual QCoro::Task<bool> isAvailable() = 0;
    virtual QCoro::Task<void> requestReview() = 0;

    // The prompt of this platform: none exists on Linux, so it always answers unavailable.
    static std::unique_ptr<ReviewPrompt> createPlatformPrompt();
};

// Counts launches and now and then asks for a store review: only when eligible, from the third
// launch on, at most once per 14 days, and for a share of the calls given by the probability.
class ReviewService {
public:
    static constexpr double kDefaultProbability = 0.1;

    ReviewService(KeyValueStore &store, Clock &clock, std::unique_ptr<ReviewPrompt> prompt);

    QCoro::Task<void> recordSession();
    QCoro::Task<void> maybeRequestReview(QString source, double probability = kDefaultProbability);

    std::function<bool()> isEligible;

    // The shared instance, installed by the start-up; calls before that do nothing.
    static ReviewService *shared();
    // maybeRequestReview on the shared instance; nothing while none is installed.
    static QCoro::Task<void> maybeRequestSharedReview(QString source, double probability = kDefaultProbability);
    static void installShared(std::unique_ptr<ReviewService> service);

private:
    KeyValueStore &m_store;
    Clock &m_clock;
    std::unique_ptr<ReviewPrompt> m_prompt;
};

}  // namespace qf
