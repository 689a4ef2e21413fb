// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/sharing/share_service.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <optional>

namespace qf::test {

struct ShareOutcome {
    std::optional<ShareResult> result;
    QString error;
};

// Runs a share to its end; a thrown ShareError becomes the outcome's error.
inline ShareOutcome runShare(QCoro::Task<ShareResult> task)
{
    ShareOutcome outcome;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            outcome.result = co_await std::move(task);
        } catch (const ShareError &e) {
            outcome.error = QString::fromStdString(e.what());
        }
        done = true;
    };
    auto started = wrapper();
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return outcome;
}

}  // namespace qf::test
