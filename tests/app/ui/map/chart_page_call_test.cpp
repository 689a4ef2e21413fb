// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/map/chart_page_call.h"
#include "app/ui/map/chart_page_message.h"

#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <limits>

namespace qf {
namespace {

using namespace pagecall;

// Checks both directions of the text traffic between the app and the chart page without a web
// view. The first table compares the JavaScript that the call builders write, character by
// character; the second feeds JSON messages to the parser and checks which variant alternative
// comes out, if one does. The assertions after it look at optional fields.
TEST(ChartPageCall, WritesCallsAsThePageReadsThem)
{
    // The guarded form tests that the function exists before it calls it, and its false argument
    // leaves off the semicolon. Numbers keep a decimal point (7.0) while integer() does not (800),
    // an empty optional becomes null, and object keys stay in the order given, b before a.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {guarded(QStringLiteral("setScaleUnit"), {json(QStringLiteral("metric"))}),
         QStringLiteral(R"(window.setScaleUnit && window.setScaleUnit("metric");)")},
        {plain(QStringLiteral("setDataRaster"), {json(QStringLiteral("u")), number(7.0), boolean(false)}),
         QStringLiteral(R"(setDataRaster("u", 7.0, false);)")},
        {plain(QStringLiteral("clearDataRaster"), {}), QStringLiteral("clearDataRaster();")},
        {guarded(QStringLiteral("queryRouteAtLngLat"), {number(-0.5), number(1e-7)}, false),
         QStringLiteral("window.queryRouteAtLngLat && window.queryRouteAtLngLat(-0.5, 1e-7)")},
        {guarded(QStringLiteral("flyToLngLat"), {number(2.0), number(3.25), number(std::optional<double>()), integer(800)}),
         QStringLiteral("window.flyToLngLat && window.flyToLngLat(2.0, 3.25, null, 800);")},
        {json(OrderedJson::object({{QStringLiteral("b"), 1.0}, {QStringLiteral("a"), QStringLiteral("x\"y")}})),
         QStringLiteral(R"({"b":1.0,"a":"x\"y"})")},
        {zoomQuery(), QStringLiteral("window.map ? window.map.getZoom() : null")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.text, c.expected);
}

// A missing field, a number sent as a string, an unknown type, an array at the top level, cut-off
// JSON and empty text all give no message.
TEST(ChartPageMessage, ReadsEachTypeAndDropsWhatIsMalformed)
{
    const struct {
        const char *text;
        // Reordering the variant's alternatives shifts these numbers.
        int index;  // alternative of ChartPageMessage, -1 for none
    } cases[] = {
        {R"({"type": "styleLoaded", "proxy": "http://127.0.0.1:5/tiles"})", 0},
        {R"({"type": "camera", "lng": 1, "lat": 2, "zoom": 3, "swLng": 0, "swLat": 1, "neLng": 2, "neLat": 3})", 1},
        {R"({"type": "camera", "lng": 1, "lat": 2, "swLng": 0, "swLat": 1, "neLng": 2, "neLat": 3})", -1},
        {R"({"type": "camera", "lng": "1", "lat": 2, "zoom": 3, "swLng": 0, "swLat": 1, "neLng": 2, "neLat": 3})", -1},
        {R"({"type": "hover", "x": 1, "y": 2, "lng": 3, "lat": 4})", 2},
        {R"({"type": "hover", "x": 1, "y": 2, "lng": 3})", -1},
        {R"({"type": "hoverEnd"})", 3},
        {R"({"type": "pointerDown"})", 4},
        {R"({"type": "click", "lng": 1, "lat": 2})", 5},
        {R"({"type": "longPress", "lng": 1, "lat": 2})", 6},
        {R"({"type": "longPress", "lng": 1})", -1},
        {R"({"type": "idle"})", 7},
        {R"({"type": "unknown"})", -1},
        {R"(["idle"])", -1},
        {R"({"type": "idle")", -1},
        {"", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto m = parseChartPageMessage(QString::fromUtf8(c.text));
        EXPECT_EQ(m ? static_cast<int>(m->index()) : -1, c.index);
    }

    // Bearing and pitch are left out here and must read as 0 instead of costing the whole message.
    const auto camera = parseChartPageMessage(QStringLiteral(
        R"({"type": "camera", "lng": 1, "lat": 2, "zoom": 3, "swLng": 0, "swLat": 1, "neLng": 2, "neLat": 3, "overLand": 1})"));
    ASSERT_TRUE(camera);
    const auto &c = std::get<PageCamera>(*camera);
    EXPECT_EQ(c.bearing, 0);
    EXPECT_EQ(c.pitch, 0);
    EXPECT_FALSE(c.overLand) << "only the JSON value true is over land";
    const auto hover =
        parseChartPageMessage(QStringLiteral(R"({"type": "hover", "x": 1, "y": 2, "lng": 3, "lat": 4, "overLand": true})"));
    EXPECT_TRUE(std::get<PageHover>(*hover).overLand);
    // A proxy of the wrong type does not drop the message; it reads as an empty string.
    EXPECT_EQ(std::get<PageStyleLoaded>(*parseChartPageMessage(QStringLiteral(R"({"type": "styleLoaded", "proxy": 5})"))).proxy,
              QString());
}

}  // namespace
}  // namespace qf
