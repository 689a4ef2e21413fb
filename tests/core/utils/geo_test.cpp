// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/geo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Geo, HaversineAndBearing)
{
    // One degree of longitude on the equator of a 6,378,137 m sphere.
    EXPECT_NEAR(qf::haversineDistance(0, 0, 0, 1), 111319.49, 0.01);
    EXPECT_NEAR(qf::haversineDistance(0, 0, 0, 1, 6371000.0), 111194.93, 0.01);
    EXPECT_DOUBLE_EQ(qf::haversineDistance(10, 20, 10, 20), 0.0);
    EXPECT_NEAR(qf::initialBearing(0, 0, 1, 0), 0.0, 1e-9);
    EXPECT_NEAR(qf::initialBearing(0, 0, 0, 1), 90.0, 1e-9);
    EXPECT_NEAR(qf::initialBearing(0, 0, -1, 0), 180.0, 1e-9);
    EXPECT_NEAR(qf::initialBearing(0, 0, 0, -1), -90.0, 1e-9);
    // Across the antimeridian the short way is east.
    EXPECT_NEAR(qf::initialBearing(0, 179.5, 0, -179.5), 90.0, 1e-6);
}

TEST(Geo, ValidLatLng)
{
    EXPECT_TRUE(qf::isValidLatLng(90, -180));
    EXPECT_FALSE(qf::isValidLatLng(90.0001, 0));
    EXPECT_FALSE(qf::isValidLatLng(0, 180.5));
    EXPECT_FALSE(qf::isValidLatLng(NAN, 0));
    EXPECT_FALSE(qf::isValidLatLng(0, INFINITY));
}

}  // namespace
