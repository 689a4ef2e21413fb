// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/reporting_application.h"

#include "core/data/services/app/telemetry_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Checks that deliverGuarded() turns a thrown exception into false and passes a handler's true
// through.
TEST(ReportingApplication, ExceptionFromADeliveryIsContained)
{
    EXPECT_FALSE(qf::app::ReportingApplication::deliverGuarded([]() -> bool { throw std::runtime_error("handler failed"); }));
    // An int is no std::exception, so containing it takes a catch-all.
    EXPECT_FALSE(qf::app::ReportingApplication::deliverGuarded([]() -> bool { throw 42; }));
    EXPECT_TRUE(qf::app::ReportingApplication::deliverGuarded([] { return true; }));
}

}  // namespace
