// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/surface/great_circle_feature.h"

#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

// Pins the shape of the generated line: its direction, its number of positions and how it is cut
// where longitude wraps. The generator takes latitude before longitude, while the positions it
// writes hold longitude first, so the arguments 0, 10, 0, 0 give a line from [0,0] to longitude
// 10. A count of n steps gives n + 1 positions.
TEST(GreatCircleFeatureTest, RunsFromTheSecondPointToTheFirst)
{
    const OrderedJson f = generateGreatCircleFeature(0, 10, 0, 0);
    const auto &coords = f[u"geometry"][u"coordinates"].toArray();
    ASSERT_EQ(coords.size(), 101u);
    EXPECT_EQ(f[u"geometry"][u"type"].toString(), QStringLiteral("LineString"));
    EXPECT_EQ(coords.front().toJsonString(), QStringLiteral("[0.0,0.0]"));
    EXPECT_NEAR(coords[50].toArray()[0].toDouble(), 5, 1e-9);
    EXPECT_NEAR(coords.back().toArray()[0].toDouble(), 10, 1e-9);
    EXPECT_EQ(f[u"properties"].toJsonString(), QStringLiteral("{}"));
    EXPECT_EQ(generateGreatCircleFeature(1, 2, 3, 4, 32)[u"geometry"][u"coordinates"].size(), 33);
}

TEST(GreatCircleFeatureTest, SplitsAtTheAntimeridian)
{
    const OrderedJson f = generateGreatCircleFeature(20, -170, 20, 170, 100);
    EXPECT_EQ(f[u"geometry"][u"type"].toString(), QStringLiteral("MultiLineString"));
    const auto &segments = f[u"geometry"][u"coordinates"].toArray();
    ASSERT_EQ(segments.size(), 2u);
    const auto &first = segments[0].toArray();
    const auto &second = segments[1].toArray();
    // 100 steps give 101 positions; the extra one is the joint, which ends the first part and
    // starts the second.
    EXPECT_EQ(first.size() + second.size(), 102u);
    const double shifted = first.back().toArray()[0].toDouble();
    const double own = second.front().toArray()[0].toDouble();
    EXPECT_GT(shifted, 180);
    EXPECT_GT(own, -180);
    EXPECT_LT(own, -170);
    // The joint is one place written twice, 360 degrees apart: an own value of -179 would pair
    // with 181, so the first part runs on past 180 without a jump.
    EXPECT_DOUBLE_EQ(shifted - 360, own);
}

TEST(GreatCircleFeatureTest, SamePointGivesOnePosition)
{
    EXPECT_EQ(generateGreatCircleFeature(12.5, -70, 12.5, -70).toJsonString(),
              QStringLiteral(R"({"type":"Feature","geometry":{"type":"LineString","coordinates":[[-70.0,12.5]]},"properties":{}})"));
}

}  // namespace
}  // namespace qf
