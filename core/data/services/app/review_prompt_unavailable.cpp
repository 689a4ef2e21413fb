// SPDX-License-Identifier: GPL-3.0-or-later
// Platforms without a store-review facility.
#include "core/data/services/app/review_service.h"

namespace qf {

namespace {

class UnavailableReviewPrompt final : public ReviewPrompt {
public:
    QCoro::Task<bool> isAvailable() override { co_return false; }
    QCoro::Task<void> requestReview() override { co_return; }
};

}  // namespace

std::unique_ptr<ReviewPrompt> ReviewPrompt::createPlatformPrompt()
{
    return std::make_unique<UnavailableReviewPrompt>();
}

}  // namespace qf
