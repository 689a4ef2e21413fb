// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/models/fish_base_data.h"
#include "core/data/models/species_range.h"

#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qf {
namespace {

// Checks the fixed species table and the geographic ranges attached to some of its species. Both
// are looked up by the exact name of a species, and a lookup that finds nothing returns a null
// pointer. The range tests then take the polygons found this way and probe them with points and
// tiles, including their edges.
TEST(SpeciesData, RowsFollowTheEnumerationAndLookUpByExactName)
{
    // Bound by reference because the loop compares addresses: the lookup must return a pointer
    // into this same table, not to a copy.
    const auto &rows = fishBaseData();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].id, kFishIds[i]);
        EXPECT_EQ(fishBaseDataById(fishIdName(rows[i].id)), &rows[i]);
    }
    EXPECT_EQ(fishBaseDataById(u"mahi")->scientificName, QStringLiteral("Coryphaena hippurus"));
    // Wrong case, a trailing space, an empty name and the form made by fishIdText() are all
    // refused, by both lookups.
    for (const char16_t *bad : {u"Mahi", u"mahi ", u"", u"FishId.mahi"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        EXPECT_EQ(fishBaseDataById(bad), nullptr);
        EXPECT_EQ(speciesRangeForId(bad), nullptr);
    }
    EXPECT_EQ(fishIdText(FishId::wahoo), QStringLiteral("FishId.wahoo"));
}

TEST(SpeciesData, ChlorophyllTexts)
{
    // Numbers keep at least one decimal and gain no padding: 1.0 stays 1.0 while 0.1 does not
    // become 0.10.
    const struct {
        const char16_t *id;
        const char *typical;
        const char *ideal;
    } cases[] = {
        {u"bluefinAtlantic", "0.05-1.75 mg/m³", "0.1-0.35 mg/m³"},
        {u"bluefinSouthern", "0.1-1.0 mg/m³", "0.12-0.35 mg/m³"},
        {u"wahoo", "0.05-0.3 mg/m³", "0.08-0.18 mg/m³"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.id).toStdString());
        const FishBaseData *row = fishBaseDataById(c.id);
        // Stops the test before the row is dereferenced below.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->typicalChl(), QString::fromUtf8(c.typical));
        EXPECT_EQ(row->idealChl(), QString::fromUtf8(c.ideal));
    }
}

TEST(SpeciesRange, OnlySixSpeciesHaveARange)
{
    int withRange = 0;
    // Each comparison adds 0 or 1, so the sum is the number of species with a range.
    for (FishId id : kFishIds)
        withRange += speciesRangeForId(fishIdName(id)) != nullptr;
    EXPECT_EQ(withRange, 6);
    EXPECT_EQ(speciesRangeForId(u"yellowfin"), nullptr);
    ASSERT_NE(speciesRangeForId(u"marlinWhite"), nullptr);
    EXPECT_EQ(speciesRangeForId(u"marlinWhite")->polygons.size(), 2u);
}

TEST(SpeciesRange, Contains)
{
    // The southern and western edges belong to a range, the northern and eastern do not, so a
    // point on a border shared by two areas would not count twice. The Pacific points at 170 and
    // -150 lie on either side of the 180th meridian. NaN fails every ordered comparison and must
    // come out as outside.
    const struct {
        const char16_t *id;
        double lat;
        double lon;
        bool inside;
    } cases[] = {
        {u"bluefinSouthern", -60, 0, true},     // southern edge counts
        {u"bluefinSouthern", -30, -180, true},  // western edge counts
        {u"bluefinSouthern", 0, 0, false},      // northern edge does not
        {u"bluefinSouthern", -30, 180, false},  // eastern edge does not
        {u"bluefinPacific", 30, 170, true},
        {u"bluefinPacific", 30, -150, true},
        {u"bluefinPacific", 30, -105, false},   // east of the slanted edge
        {u"marlinBlack", 20, 38, true},         // second polygon only
        {u"bluefinSouthern", NAN, 0, false},
        {u"bluefinSouthern", -30, NAN, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.id).toStdString() + " " + std::to_string(c.lat) + ","
                     + std::to_string(c.lon));
        EXPECT_EQ(speciesRangeForId(c.id)->contains(c.lat, c.lon), c.inside);
    }
    const SpeciesRange *black = speciesRangeForId(u"marlinBlack");
    // The same point is inside the range as a whole but outside its first polygon, so contains()
    // has to go on to the others.
    EXPECT_FALSE(black->polygons[0].contains(20, 38));
}

TEST(SpeciesRange, IntersectsTileComparesBoundingBoxes)
{
    const SpeciesRange *southern = speciesRangeForId(u"bluefinSouthern");
    // A tile edge on latitude 0 meets the range's northern edge and counts, although contains()
    // treats a point there as outside. The next tile starts at 10 and is clear of it.
    EXPECT_TRUE(southern->intersectsTile(10, 20, 0, 10));   // touches the northern edge
    EXPECT_FALSE(southern->intersectsTile(20, 20, 10, 10));
    // The box is the smallest and largest coordinate among the polygon's corners.
    const RangePolygon &p = speciesRangeForId(u"marlinWhite")->polygons[0];
    EXPECT_DOUBLE_EQ(p.minLat(), -45);
    EXPECT_DOUBLE_EQ(p.maxLat(), 50);
    EXPECT_DOUBLE_EQ(p.minLon(), -85);
    EXPECT_DOUBLE_EQ(p.maxLon(), 20);
}

}  // namespace
}  // namespace qf
