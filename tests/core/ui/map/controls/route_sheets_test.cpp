// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/route_sheets.h"

#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/sharing/gpx_importer.h"
#include "core/data/services/sharing/share_service.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/map/map_container.h"
#include "core/ui/map/map_screen.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_text.h"
#include "core/utils/geo.h"
#include "core/utils/rounding.h"
#include "tests/core/ui/map/chart_screen_fixture.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Checks that the route builder bar and the route details sheet show what the route and point view
// models hold. SetUp builds the stage and the view model, then makeScreen puts up a chart screen
// and looks up both widgets in it. The tests change routes, points, camera or settings through the
// view models and read back text, visibility and geometry. Expected distances are computed here
// with haversineDistance and km(). makeScreen can run again within a test, which replaces the
// screen but keeps the routes.
class RouteSheetsTest : public MapViewModelFixture, protected ChartScreenStage {
protected:
    void SetUp() override
    {
        // makeScreen dereferences vm and disclaimer, so it has to come after the calls that
        // prepare the view model.
        setUpStage(store);
        create();
        ready();
        makeScreen(QStringLiteral("en-US"), 1.0);
    }
    void TearDown() override { tearDownStage(); }
    void makeScreen(const QString &locale, double scale)
    {
        screen.reset();
        // The third argument comes to 14 at scale 0.85, about 16.5 at 1.0 and about 19.9 at 1.21.
        showChartScreen(MapScreenContext{*vm, settings, inFlight, *disclaimer, {}}, 14 * scale / 0.85, locale,
                        QSize(900, 600));
        // qobject_cast gives null both for a missing element and for one of another type, so the
        // assertion below catches either.
        builder = qobject_cast<RouteBuilderBar *>(screen->element(MapScreen::Element::routeBuilderBar));
        details = qobject_cast<RouteDetailsSheet *>(screen->element(MapScreen::Element::routeDetailsSheet));
        ASSERT_TRUE(builder && details);
    }
    // Whole kilometres from 10 km up, one decimal below that: 11119 m reads "11 km" and 9500 m
    // reads "9.5 km".
    static QString km(double meters) { return formatFixed(meters / 1000, meters >= 10000 ? 0 : 1) + QStringLiteral(" km"); }

    // Both point into the current screen, so a copy kept across makeScreen would dangle.
    RouteBuilderBar *builder = nullptr;
    RouteDetailsSheet *details = nullptr;
};

TEST_F(RouteSheetsTest, ThreeTapsMakeATwoLegRouteWhoseTotalsMatchTheGreatCircle)
{
    settings.setDistanceUnit(DistanceUnit::kilometers);
    EXPECT_FALSE(builder->panel()->isVisible());
    // With the panel hidden, the bar must not swallow clicks meant for the chart beneath it.
    EXPECT_TRUE(builder->testAttribute(Qt::WA_TransparentForMouseEvents));

    const MapAnnotation a = point(25.0, -80.0, QStringLiteral("A"));
    routes.beginFromAnnotation(a);
    EXPECT_TRUE(builder->panel()->isVisible());
    EXPECT_TRUE(builder->isSliding()) << "showing a bar slides it in";
    EXPECT_EQ(builder->text(), QString()) << "one point with the centre on it: an empty bar";
    routes.onCameraMove(true, 25.0, -80.0);
    EXPECT_EQ(builder->text(), QString());
    // A tenth of a degree north is about 11.1 km, so the text is "11 km".
    routes.onCameraMove(true, 25.1, -80.0);
    const double live = haversineDistance(25.0, -80.0, 25.1, -80.0);
    EXPECT_EQ(builder->text(), km(live)) << "the live leg alone";

    // Two more taps on the chart while building add the waypoints; a third plain tap finishes.
    startDetached(vm->handleMapLongPressAt(-79.5, 25.3));
    // startDetached does not wait, so the first waypoint is let through before the next one is
    // added.
    settle();
    startDetached(vm->handleMapLongPressAt(-79.0, 25.9));
    settle();
    // haversineDistance takes latitude first, while handleMapLongPressAt above takes longitude
    // first. The legs are about 60.4 and 83.5 km; the text is rounded once from their sum and
    // reads "144 km".
    const double leg1 = haversineDistance(25.0, -80.0, 25.3, -79.5);
    const double leg2 = haversineDistance(25.3, -79.5, 25.9, -79.0);
    ASSERT_EQ(routes.activeRoute()->waypointIds.size(), 3);
    EXPECT_EQ(builder->text(), km(leg1 + leg2));
    routes.onCameraMove(true, 26.0, -79.0);
    // The live leg is shown beside the fixed total, not added to it: "144 km  +  11 km".
    EXPECT_EQ(builder->text(), QString(km(leg1 + leg2) + QStringLiteral("  +  ") + km(haversineDistance(25.9, -79.0, 26.0, -79.0))));
    const OrderedJson legs = routes.buildRoutesGeoJson();
    // Three waypoints give two features, one per leg. The live leg to the centre is not among
    // them.
    ASSERT_EQ(legs[u"features"].toArray().size(), 2u);
    EXPECT_EQ(legs[u"features"].toArray()[0][u"properties"][u"distance"].toString(), km(leg1));

    vm->finishRouteAndZoom();
    settle();
    EXPECT_FALSE(builder->panel()->isVisible()) << "the builder bar goes at once";
    ASSERT_TRUE(details->panel()->isVisible());
    EXPECT_EQ(details->totalText(), km(leg1 + leg2));
    // The sheet is already open, so its text has to follow the setting without the route being
    // selected again.
    settings.setDistanceUnit(DistanceUnit::nauticalMiles);
    // The factor is nautical miles per metre, 1/1852; about 143.8 km becomes "78 nm".
    EXPECT_EQ(details->totalText(), QString(formatFixed((leg1 + leg2) * 0.000539957, 0) + QStringLiteral(" nm")));
    EXPECT_TRUE(waitUntil([&] { return !details->isSliding(); }));
    // QRect::bottom() and right() name the last pixel inside, hence the height or width less one
    // for a panel flush with the edge.
    EXPECT_EQ(details->panel()->geometry().bottom(), screen->height() - 1);
    EXPECT_LE(details->panel()->width(), 500);
    EXPECT_EQ(details->panel()->geometry().right(), screen->width() - 1) << "bottom right";
}

TEST_F(RouteSheetsTest, ShareTakesTheExistingPointsAndDeleteTakesTheRouteWithItsPoints)
{
    settings.setDistanceUnit(DistanceUnit::kilometers);
    // The ampersand must be escaped in the GPX file, or the parser below could not read it back.
    const MapAnnotation a = point(25.0, -80.0, QStringLiteral("A & B"));
    const MapAnnotation b = point(25.5, -79.5, QStringLiteral("B"));
    const MapAnnotation c = point(26.0, -79.0, QStringLiteral("C"));
    const auto route = routes.importRoute({a, b, c});
    ASSERT_TRUE(route);
    ASSERT_TRUE(details->panel()->isVisible());

    std::optional<ShareRequest> shared;
    // The sink takes the place of real sharing and keeps the request for the checks below.
    ShareService::sink = [&](ShareRequest r) -> QCoro::Task<ShareResult> {
        shared = r;
        co_return ShareResult{ShareStatus::success};
    };
    points.deleteAnnotation(b);  // gone elsewhere
    details->share();
    ASSERT_TRUE(waitUntil([&] { return shared.has_value(); }));
    EXPECT_EQ(shared->subject, QStringLiteral("Share Route"));
    ASSERT_EQ(shared->files.size(), 1);
    QFile file(shared->files.first().path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto gpx = GpxImporter::parse(QString::fromUtf8(file.readAll()));
    ASSERT_TRUE(gpx);
    ASSERT_EQ(gpx->routes.size(), 1u);
    EXPECT_EQ(gpx->routes.front().size(), 2u) << "a missing point is dropped";

    // Another route still lists the first point; deleting this one removes it from the chart all the same.
    const auto other = routes.importRoute({a, c});
    // Importing a route opens its sheet, so the first one is selected again before deleteRoute,
    // which takes no argument, acts on it.
    routes.selectRouteAndShowDetails(*route);
    details->deleteRoute();
    EXPECT_FALSE(routes.routes().contains(route->id));
    EXPECT_FALSE(points.annotations().contains(a.id));
    EXPECT_FALSE(points.annotations().contains(c.id));
    EXPECT_TRUE(routes.routes().contains(other->id));
    EXPECT_FALSE(details->panel()->isVisible());
    // Both points of this route went with the first one. The expected text is spelled out because
    // km(0) would give "0.0 km".
    routes.selectRouteAndShowDetails(*routes.routes().find(other->id));
    EXPECT_EQ(details->totalText(), QStringLiteral("0 km")) << "no points left: nothing to add up";
}

TEST_F(RouteSheetsTest, FollowTheReadersDirectionAndTheInterfaceScale)
{
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    const MapAnnotation a = point(25.0, -80.0, QStringLiteral("A"));
    const MapAnnotation b = point(25.5, -79.5, QStringLiteral("B"));
    const auto route = routes.importRoute({a, b});
    // The order matters: each large scale follows the small one of the same locale, and the height
    // check compares neighbours.
    const struct {
        const char *locale;
        double scale;
    } rows[] = {{"en-US", 0.85}, {"en-US", 1.21}, {"ar", 0.85}, {"ar", 1.21}};
    int previous = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.locale);
        makeScreen(QLatin1String(r.locale), r.scale);
        routes.selectRouteAndShowDetails(*route);
        // Position and picture are only final once the slide has ended.
        ASSERT_TRUE(waitUntil([&] { return details->panel()->isVisible() && !details->isSliding(); }));
        const bool rtl = QLatin1String(r.locale) == QLatin1String("ar");
        auto *share = details->panel()->findChild<QWidget *>(QStringLiteral("routeShareButton"));
        auto *total = details->panel()->findChild<QWidget *>(QStringLiteral("routeTotalText"));
        ASSERT_TRUE(share && total);
        // mapTo brings both widgets into the panel's coordinates. Share stands left of the total
        // when reading left to right, and not when reading right to left.
        EXPECT_EQ(share->mapTo(details->panel(), QPoint()).x() < total->mapTo(details->panel(), QPoint()).x(), !rtl);
        if (r.scale > 1) {
            EXPECT_GT(details->panel()->height(), previous);
        }
        previous = details->panel()->height();
        screen->grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/route_details_%1_%2.png")
                                .arg(QLatin1String(r.locale))
                                .arg(r.scale));
        // The next row then opens the sheet from a cleared selection.
        routes.clearSelection();
    }
}

}  // namespace
}  // namespace qf::test
