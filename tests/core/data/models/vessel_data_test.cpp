// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/models/vessel_data.h"

#include "tests/support/test_util.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

// Checks how two partial reports about one vessel are merged into a fuller record. The builders
// below make a report with position and movement and one with name and dimensions, both for the
// same mmsi. The tests merge them in either order of time, using these two instants five minutes
// apart, then look at equality and the debug text.
const QDateTime kEarlier(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
const QDateTime kLater(QDate(2026, 6, 15), QTime(12, 5), Qt::UTC);

VesselData positionReport(const QDateTime &at)
{
    VesselData v;
    v.mmsi = 244123456;
    v.lat = 52.1;
    v.lon = 4.2;
    v.cog = 90.0;
    v.sog = 12.5;
    v.heading = 88.0;
    v.navStatus = 0;
    v.lastUpdated = at;
    return v;
}

// Leaves lat and lon at 0, 0, which merge() takes as no position; otherwise merging this report
// would move the vessel there.
VesselData staticReport(const QDateTime &at)
{
    VesselData v;
    v.mmsi = 244123456;
    v.name = QStringLiteral("SEA LARK");
    v.callSign = QStringLiteral("PD1234");
    v.shipType = 30;
    v.length = 24.0;
    v.beam = 7.0;
    v.lastUpdated = at;
    return v;
}

TEST(VesselData, MergeKeepsWhatTheNewerReportLacks)
{
    // The older report is the receiver and the newer one the argument. Fields the argument lacks
    // come from the receiver, and the time comes from the argument.
    const VesselData a = positionReport(kEarlier).merge(staticReport(kLater));
    EXPECT_EQ(a.lat, 52.1);
    EXPECT_EQ(a.lon, 4.2);
    EXPECT_EQ(a.sog, 12.5);
    EXPECT_EQ(a.cog, 90.0);
    EXPECT_EQ(a.name, QStringLiteral("SEA LARK"));
    EXPECT_EQ(a.length, 24.0);
    EXPECT_EQ(a.lastUpdated, kLater);

    VesselData moved = positionReport(kLater);
    moved.lat = 0;  // on the equator: still a position, since the longitude is not 0
    moved.sog.reset();
    const VesselData b = staticReport(kEarlier).merge(moved);
    EXPECT_EQ(b.lat, 0.0);
    EXPECT_EQ(b.lon, 4.2);
    EXPECT_EQ(b.name, QStringLiteral("SEA LARK"));
    // Neither side has a speed here, so the result stays empty and does not turn into 0.
    EXPECT_FALSE(b.sog);
    EXPECT_EQ(b.heading, 88.0);
    EXPECT_EQ(b.lastUpdated, kLater);

    VesselData other = staticReport(kLater);
    other.mmsi = 1;
    // The receiver's mmsi stays even when the argument has another one.
    EXPECT_EQ(positionReport(kEarlier).merge(other).mmsi, 244123456);
    // These two share just the mmsi and still compare equal, so == tells whether it is the same
    // vessel, not whether the data match.
    EXPECT_EQ(positionReport(kEarlier), staticReport(kLater));
    EXPECT_FALSE(positionReport(kEarlier) == other);
}

TEST(VesselData, DebugText)
{
    EXPECT_EQ(positionReport(kEarlier).toString(), QStringLiteral("VesselData(mmsi: 244123456, name: null, pos: 52.1,4.2, sog: 12.5 kts)"));
    EXPECT_EQ(staticReport(kEarlier).toString(), QStringLiteral("VesselData(mmsi: 244123456, name: SEA LARK, pos: 0.0,0.0, sog: null kts)"));
}

}  // namespace
}  // namespace qf
