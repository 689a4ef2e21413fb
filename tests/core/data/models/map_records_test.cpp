// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/models/map_annotation.h"
#include "core/data/models/map_route.h"
#include "core/data/models/ordered_table.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <limits>

namespace qf {
namespace {

// Checks how map annotations and routes are written to JSON and read back, and how OrderedTable
// keeps its rows in order. The reading tests pass literal text through this helper and hand the
// result to fromJson(), which returns either a record or nothing plus an error text. Text that
// does not parse is recorded as a test failure here and replaced by a default value, so the test
// can go on. Rejected cases must therefore be valid JSON with unsuitable content.
OrderedJson parsed(const char *text)
{
    auto json = OrderedJson::parse(QByteArrayView(text));
    EXPECT_TRUE(json) << text;
    return json.value_or(OrderedJson());
}

TEST(MapAnnotationTest, CoordinateIdRoundsToThreeDecimals)
{
    struct Case {
        double lat, lng;
        const char *id;
    };
    // 1.0625 is 1 + 1/16 and exact in binary, so it is a true tie; rounding half to even would
    // give 1.062 and not 1.063. The id puts latitude first, the reverse of the stored coords.
    const Case cases[] = {
        {12.3456, -70.25, "12.346, -70.250"},
        {0, 0, "0.000, 0.000"},
        {-0.0001, 0.0004, "-0.000, 0.000"},  // negative values keep their sign
        {1.0625, -1.0625, "1.063, -1.063"},  // an exact tie rounds away from zero
        {12.3455, 179.9995, "12.345, 180.000"},  // 12.3455 is just below the tie as a double
        {-90, 180, "-90.000, 180.000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(MapAnnotation::coordinateId(c.lat, c.lng), QString::fromLatin1(c.id));
    }
}

TEST(MapAnnotationTest, JsonWritesTitleThenCoordsLongitudeFirst)
{
    const MapAnnotation a{QStringLiteral("12.000, -70.250"), QStringLiteral("Ledge \"A\""), {-70.25, 12.0}};
    // The id is not part of the text, which is why reading back needs it as a separate argument. A
    // whole number keeps its decimal, as in 12.0.
    EXPECT_EQ(a.toJsonText(), QStringLiteral(R"({"title":"Ledge \"A\"","coords":[-70.25,12.0]})"));
    EXPECT_EQ(MapAnnotation::fromJson(a.id, a.toJson()), a);
}

TEST(MapAnnotationTest, FromJsonReadsStoredForms)
{
    struct Case {
        const char *name;
        const char *json;
        std::optional<MapAnnotation> expected;
    };
    const QString id = QStringLiteral("1.000, 2.000");
    // Absent and null members are filled in: the title falls back to the id and the coords to 0,
    // 0. A member of the wrong type, a short pair or a value out of range rejects the whole
    // record. In [2,1] the longitude is 2 and the latitude 1, so [2,91] fails on latitude while
    // 180.5 in first place fails on longitude. 1e999 is too large for a double.
    const Case cases[] = {
        {"whole numbers", R"({"title":"T","coords":[2,1]})", MapAnnotation{id, "T", {2, 1}}},
        {"no coords", R"({"title":"T"})", MapAnnotation{id, "T", {0, 0}}},
        {"null coords", R"({"title":"T","coords":null})", MapAnnotation{id, "T", {0, 0}}},
        {"no title", R"({"coords":[2.5,1.5]})", MapAnnotation{id, id, {2.5, 1.5}}},
        {"null title", R"({"title":null,"coords":[2.5,1.5]})", MapAnnotation{id, id, {2.5, 1.5}}},
        {"extra members", R"({"coords":[2,1],"title":"T","x":1})", MapAnnotation{id, "T", {2, 1}}},
        {"not an object", R"([1,2])", std::nullopt},
        {"coords a text", R"({"title":"T","coords":"2,1"})", std::nullopt},
        {"one coordinate", R"({"title":"T","coords":[2]})", std::nullopt},
        {"coordinate a text", R"({"title":"T","coords":["2",1]})", std::nullopt},
        {"latitude off the globe", R"({"title":"T","coords":[2,91]})", std::nullopt},
        {"longitude off the globe", R"({"title":"T","coords":[180.5,1]})", std::nullopt},
        {"infinite", R"({"title":"T","coords":[1e999,1]})", std::nullopt},
        {"title a number", R"({"title":7,"coords":[2,1]})", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto got = MapAnnotation::fromJson(id, parsed(c.json), &error);
        EXPECT_EQ(got, c.expected);
        // The error text is set exactly when no record is returned, so a caller may test either
        // one.
        EXPECT_EQ(error.isEmpty(), c.expected.has_value()) << error.toStdString();
    }
}

TEST(MapAnnotationTest, ExperimentalTriggerIgnoresCaseAndOuterWhiteSpaceOnly)
{
    struct Case {
        const char *title;
        bool trigger;
    };
    // Case and outer white space are ignored, but the inner spacing must match: a doubled space
    // between two words is enough to fail.
    const Case cases[] = {
        {"marigold lanterns driftwoods", true},
        {"  Marigold LANTERNS Driftwoods\t\n", true},
        {"marigold  lanterns driftwoods", false},
        {"marigold lantern driftwoods", false},
        {"marigold lanterns driftwoods.", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(MapAnnotation::isExperimentalFeaturesTrigger(QString::fromUtf8(c.title)), c.trigger);
    }
}

TEST(MapRouteTest, JsonRoundTripAndRejectedForms)
{
    // The repeated "a" shows that a route may return to a waypoint; the list must not be reduced
    // to distinct ids.
    const MapRoute r{QStringLiteral("route-1700000000000"), {"a", "b", "a"}};
    EXPECT_EQ(r.toJson().toJsonString(), QStringLiteral(R"({"id":"route-1700000000000","waypointIds":["a","b","a"]})"));
    EXPECT_EQ(MapRoute::fromJson(r.toJson()), r);
    // Members may come in either order, and a route without waypoints is valid as long as the list
    // itself is present.
    EXPECT_EQ(MapRoute::fromJson(parsed(R"({"waypointIds":[],"id":"x"})")), (MapRoute{"x", {}}));

    // In turn: an id that is a number, no id, no list, a list with a number in it, and a value
    // that is not an object.
    for (const char *bad : {R"({"id":1,"waypointIds":[]})", R"({"waypointIds":[]})", R"({"id":"x"})",
                            R"({"id":"x","waypointIds":["a",2]})", R"("x")"}) {
        SCOPED_TRACE(bad);
        QString error;
        EXPECT_FALSE(MapRoute::fromJson(parsed(bad), &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(OrderedTableTest, KeepsInsertionOrderAndReplacesInPlace)
{
    OrderedTable<MapRoute> t;
    t.upsert({"a", {"1"}});
    t.upsert({"b", {}});
    t.upsert({"c", {}});
    // Replacing a row keeps its place, so "a" stays first although it was written last.
    t.upsert({"a", {"2"}});
    EXPECT_EQ(t.ids(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(t.find("a")->waypointIds, QStringList{"2"});
    EXPECT_TRUE(t.remove("a"));
    EXPECT_FALSE(t.remove("a"));
    // Once removed, "a" counts as new and goes to the end. The order runs from a, b, c through b,
    // c to b, c, a.
    t.upsert({"a", {}});
    EXPECT_EQ(t.ids(), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(t.find("c")->id, "c");  // the index follows the shift
    EXPECT_EQ(t.find("zz"), nullptr);
}

}  // namespace
}  // namespace qf
