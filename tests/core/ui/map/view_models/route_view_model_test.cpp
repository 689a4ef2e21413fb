// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/route_view_model.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/utils/geo.h"
#include "core/utils/key_value_store.h"
#include "core/utils/sqlite_key_value_store.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QSignalSpy>

#include <cmath>
#include <gtest/gtest.h>

namespace qf {

// Exercises the building, editing, measuring, storing and drawing of routes over an in-memory or
// SQLite store. The fixture's open() builds points and settings over the store and then the route
// view model over all of them, and its two hooks log what is reported as persisted or removed. A
// typical test begins from a point, adds waypoints, finishes, and compares the route table, the
// stored JSON and the hook log. Ids come from the fake clock and from point coordinates, which
// makes them predictable. This printer makes a failed comparison of build modes show the number,
// and it stands in the enum's namespace so that the test library finds it.
inline void PrintTo(BuildMode m, std::ostream *os) { *os << "BuildMode(" << static_cast<int>(m) << ")"; }

namespace {

// 2026-06-15T12:00:00Z, the fake clock's start.
constexpr qint64 kStartMs = 1781524800000;

class RouteViewModelTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    // Builds the view models over the current store. Calling it again after the store was filled
    // or reopened acts as a restart of the app.
    void open()
    {
        // The route view model holds references to the points and settings, so it has to go before
        // they are replaced.
        routes.reset();
        points = std::make_unique<AnnotationViewModel>(*store);
        settings = std::make_unique<SettingsViewModel>(*store, QStringLiteral("en_GB"));
        // The callback supplies the default title from a running number, as in "Point 3" for the
        // third point.
        routes = std::make_unique<RouteViewModel>(
            *points, [](int n) { return QStringLiteral("Point %1").arg(n); }, *settings, *store, clock);
        // Both hooks are set after construction, so nothing done by the constructor can appear in
        // the log.
        routes->onRoutePersisted = [this](MapRoute r) -> QCoro::Task<void> {
            hooks << QStringLiteral("persisted ") + r.id + QStringLiteral(" ") + r.waypointIds.join(QLatin1Char('|'));
            co_return;
        };
        routes->onRouteRemoved = [this](QString id) -> QCoro::Task<void> {
            hooks << QStringLiteral("removed ") + id;
            co_return;
        };
    }

    MapAnnotation point(double lat, double lng)
    {
        // The position is given as longitude then latitude, the reverse of this helper's
        // arguments. The resulting id has latitude first with three decimals: point(1, 0) becomes
        // "1.000, 0.000".
        return points->getOrCreateAnnotationAtPoint({lng, lat}).value();
    }

    // A stored route through new points at the given latitudes on the prime meridian.
    MapRoute route(std::initializer_list<double> lats)
    {
        // Pass at least two latitudes: importRoute returns nothing for fewer points, and value()
        // would throw.
        std::vector<MapAnnotation> ps;
        for (double lat : lats)
            ps.push_back(point(lat, 0));
        return routes->importRoute(ps).value();
    }

    // The raw JSON text, or an empty string if nothing has been stored under the key.
    QString storedRoutes() const { return store->getString(QStringLiteral("routes")).value_or(QString()); }

    // Held by pointer so that a test can swap in another store. It is declared first and so
    // outlives the view models below.
    std::unique_ptr<KeyValueStore> store = std::make_unique<MemoryKeyValueStore>();
    test::FakeClock clock;
    std::unique_ptr<AnnotationViewModel> points;
    std::unique_ptr<SettingsViewModel> settings;
    std::unique_ptr<RouteViewModel> routes;
    QStringList hooks;
};

TEST_F(RouteViewModelTest, BuildsANewRouteFromAPoint)
{
    const MapAnnotation a = point(0, 0);
    // The point belongs to no route, so a new draft starts, with an id taken from the clock.
    routes->beginFromAnnotation(a);
    EXPECT_EQ(routes->buildMode(), BuildMode::newRoute);
    EXPECT_EQ(routes->activeRoute()->id, QStringLiteral("route-%1").arg(kStartMs));

    // The camera position is latitude then longitude. The live distance runs from the end of the
    // draft to this centre.
    routes->onCameraMove(false, 1, 0);
    EXPECT_NEAR(*routes->liveDistanceMeters(), haversineDistance(0, 0, 1, 0), 1e-6);
    // Here longitude comes first, so this is latitude 1, longitude 0. Adding a waypoint also
    // forgets the remembered centre, and the live distance stays empty until the next camera move.
    routes->addWaypointAtCoordinates(0, 1);
    EXPECT_FALSE(routes->liveDistanceMeters());
    EXPECT_FALSE(routes->hasRememberedCenter());
    routes->addWaypointAtCoordinates(1, 1);
    // The starting point and the first waypoint took numbers 1 and 2.
    EXPECT_EQ(points->annotations().find(QStringLiteral("1.000, 1.000"))->title, QStringLiteral("Point 3"));
    EXPECT_EQ(*routes->activeEndId(), QStringLiteral("1.000, 1.000"));
    routes->finishRoute();

    const MapRoute expected{QStringLiteral("route-%1").arg(kStartMs), {"0.000, 0.000", "1.000, 0.000", "1.000, 1.000"}};
    EXPECT_EQ(routes->buildMode(), BuildMode::none);
    EXPECT_FALSE(routes->activeRoute());
    EXPECT_EQ(routes->selectedRoute(), expected);
    EXPECT_TRUE(routes->isDetailsVisible());
    EXPECT_EQ(storedRoutes(), QStringLiteral(R"([{"id":"route-%1","waypointIds":["0.000, 0.000","1.000, 0.000","1.000, 1.000"]}])").arg(kStartMs));
    // The log was never cleared in this test, so a single entry means that nothing was reported
    // while the route was being built.
    EXPECT_EQ(hooks, QStringList{QStringLiteral("persisted route-%1 0.000, 0.000|1.000, 0.000|1.000, 1.000").arg(kStartMs)});
    EXPECT_NEAR(routes->calculateTotalDistanceMeters(expected),
                haversineDistance(0, 0, 1, 0) + haversineDistance(1, 0, 1, 1), 1e-6);

    // Without a waypoint the draft is dropped and the starting point's sheet opens again.
    const MapAnnotation b = point(5, 5);
    routes->beginFromAnnotation(b);
    routes->finishRoute();
    // Still the one route from above: a draft of a single point is not stored.
    EXPECT_EQ(routes->routes().size(), 1);
    EXPECT_EQ(points->selectedAnnotation(), b);
    EXPECT_TRUE(points->isSheetVisible());
}

TEST_F(RouteViewModelTest, ExtendsAtEitherEndUnderTheOldId)
{
    const MapRoute r = route({0, 1});
    hooks.clear();
    // Starting from the first waypoint of a stored route extends that route instead of opening a
    // new one, and closes its selection and details.
    routes->beginFromAnnotation(*points->annotations().find(r.waypointIds.first()));
    EXPECT_EQ(routes->buildMode(), BuildMode::extendFront);
    EXPECT_FALSE(routes->selectedRoute());
    EXPECT_FALSE(routes->isDetailsVisible());
    // Each new point goes in front of the one before, so -1 and then -2 end up as -2, -1, 0, 1.
    routes->addWaypointAtCoordinates(0, -1);
    routes->addWaypointAtCoordinates(0, -2);
    // The stored route shows the new points at once.
    EXPECT_EQ(routes->routes().find(r.id)->waypointIds,
              (QStringList{"-2.000, 0.000", "-1.000, 0.000", "0.000, 0.000", "1.000, 0.000"}));
    EXPECT_EQ(*routes->activeEndId(), QStringLiteral("-2.000, 0.000"));
    routes->finishRoute();
    // Two points were added, but the route is reported once, on finishing, under its old id.
    EXPECT_EQ(hooks, QStringList{QStringLiteral("persisted %1 -2.000, 0.000|-1.000, 0.000|0.000, 0.000|1.000, 0.000").arg(r.id)});
    EXPECT_EQ(routes->routes().size(), 1);

    // The other end of the same route: new points are appended here, so 2.000 becomes the last id.
    routes->beginFromAnnotation(*points->annotations().find(QStringLiteral("1.000, 0.000")));
    EXPECT_EQ(routes->buildMode(), BuildMode::extendBack);
    routes->addWaypointAtCoordinates(0, 2);
    routes->finishRoute();
    EXPECT_EQ(routes->routes().find(r.id)->waypointIds.last(), QStringLiteral("2.000, 0.000"));

    // A round trip starting and ending at the point is extended at the front.
    const MapAnnotation a = point(10, 10);
    // The same point stands first and last, so both ends would match. The front wins.
    const MapRoute loop = *routes->importRoute({a, point(11, 11), a});
    routes->beginFromAnnotation(a);
    EXPECT_EQ(routes->buildMode(), BuildMode::extendFront);
    EXPECT_EQ(*routes->activeEndId(), a.id);
    routes->finishRoute();
    // Finishing without a new waypoint leaves an extended route as it was, unlike a new draft,
    // which is dropped.
    EXPECT_EQ(routes->routes().find(loop.id)->waypointIds.size(), 3);
}

TEST_F(RouteViewModelTest, MeasuresFromAnInnerWaypointWithoutStoring)
{
    const MapRoute r = route({0, 1, 2});
    const MapAnnotation inner = *points->annotations().find(r.waypointIds[1]);
    routes->beginFromAnnotation(inner);
    // A waypoint with neighbours on both sides cannot be extended, so a separate measuring draft
    // starts beside the stored route.
    EXPECT_EQ(routes->buildMode(), BuildMode::measureOnly);
    EXPECT_TRUE(routes->activeRoute()->id.startsWith(QLatin1String("measure-")));

    QSignalSpy changed(routes.get(), &RouteViewModel::changed);
    // With false the centre is recorded silently, and with true the same move also emits changed.
    routes->onCameraMove(false, 1.5, 0.5);
    EXPECT_EQ(changed.count(), 0);
    routes->onCameraMove(true, 1.5, 0.5);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_NEAR(*routes->liveDistanceMeters(), haversineDistance(1, 0, 1.5, 0.5), 1e-6);

    routes->addWaypointAtCoordinates(3, 3);
    routes->addWaypointAtCoordinates(4, 4);
    // Taken after the waypoints were added and before finishing, so the comparison below isolates
    // what finishRoute writes.
    const QString stored = storedRoutes();
    hooks.clear();
    routes->finishRoute();
    EXPECT_EQ(storedRoutes(), stored);
    EXPECT_TRUE(hooks.isEmpty());
    EXPECT_EQ(routes->routes().size(), 1);
    // Finishing returns to the point the measurement started from and opens its sheet.
    EXPECT_EQ(points->selectedAnnotation(), inner);
    EXPECT_TRUE(points->isSheetVisible());
}

TEST_F(RouteViewModelTest, FormatsDistancesInTheUserUnit)
{
    struct Case {
        DistanceUnit unit;
        double meters;
        const char *text;
    };
    // One decimal is shown below 10 and none from there on: 12345 m is 12.345 km and reads "12
    // km". Very short distances drop to a bare zero: 99 m is 0.099 km, which would round to 0.1
    // but reads "0 km".
    const Case cases[] = {
        {DistanceUnit::kilometers, 99, "0 km"},
        {DistanceUnit::kilometers, 123, "0.1 km"},
        {DistanceUnit::kilometers, 9949, "9.9 km"},
        {DistanceUnit::kilometers, 12345, "12 km"},
        {DistanceUnit::kilometers, 9999, "10.0 km"},  // 9.999 is below 10: one decimal
        {DistanceUnit::nauticalMiles, 1852, "1.0 nm"},
        {DistanceUnit::nauticalMiles, 0, "0 nm"},
        {DistanceUnit::nauticalMiles, 185200, "100 nm"},
        {DistanceUnit::miles, 1609.344, "1.0 mi"},
        {DistanceUnit::miles, 16200, "10 mi"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The same route view model is used throughout, so the unit must be looked up on each call
        // and not kept from construction.
        settings->setDistanceUnit(c.unit);
        EXPECT_EQ(routes->formatDistance(c.meters), QString::fromLatin1(c.text));
    }
}

TEST_F(RouteViewModelTest, RemovingAPointShortensOrDeletesRoutes)
{
    const MapRoute two = route({0, 1});
    const MapRoute three = route({10, 11, 12});
    const MapAnnotation a = point(20, 0);
    const MapAnnotation b = point(21, 0);
    const MapAnnotation c = point(22, 0);
    // Taking a out of this round trip removes two of four entries and leaves b and c, just enough
    // for a route.
    const MapRoute roundTrip = *routes->importRoute({a, b, c, a});
    // Selected so that deleting the route can be seen to clear the selection and close the details
    // too.
    routes->selectRouteAndShowDetails(two);
    hooks.clear();

    // One waypoint would remain, which is no route, so the whole route is deleted. The next call
    // leaves two of three and only shortens its route.
    routes->removeWaypointFromRoutes(two.waypointIds[0]);
    routes->removeWaypointFromRoutes(three.waypointIds[1]);
    routes->removeWaypointFromRoutes(a.id);

    EXPECT_FALSE(routes->routes().contains(two.id));
    EXPECT_FALSE(routes->selectedRoute());
    EXPECT_FALSE(routes->isDetailsVisible());
    EXPECT_EQ(routes->routes().find(three.id)->waypointIds, (QStringList{three.waypointIds[0], three.waypointIds[2]}));
    // Every occurrence goes, not only the first.
    EXPECT_EQ(routes->routes().find(roundTrip.id)->waypointIds, (QStringList{b.id, c.id}));
    // A deletion is reported as removed and a shortening as persisted, in the order of the calls.
    EXPECT_EQ(hooks, (QStringList{QStringLiteral("removed ") + two.id,
                                  QStringLiteral("persisted %1 10.000, 0.000|12.000, 0.000").arg(three.id),
                                  QStringLiteral("persisted %1 21.000, 0.000|22.000, 0.000").arg(roundTrip.id)}));
    hooks.clear();
    routes->removeWaypointFromRoutes(QStringLiteral("in no route"));
    EXPECT_TRUE(hooks.isEmpty());
}

TEST_F(RouteViewModelTest, MovedPointIdChangesInEveryOccurrence)
{
    const MapAnnotation a = point(0, 0);
    const MapAnnotation b = point(1, 0);
    const MapRoute roundTrip = *routes->importRoute({a, b, a});
    const MapRoute other = route({5, 6});
    routes->beginFromAnnotation(point(30, 30));
    // Lands on the existing point a, so the draft now ends in the id that is about to change.
    routes->addWaypointAtCoordinates(0, 0);
    hooks.clear();

    routes->updateWaypointId(a.id, QStringLiteral("0.500, 0.500"));
    EXPECT_EQ(routes->routes().find(roundTrip.id)->waypointIds, (QStringList{"0.500, 0.500", b.id, "0.500, 0.500"}));
    EXPECT_EQ(routes->routes().find(other.id)->waypointIds, other.waypointIds);
    EXPECT_EQ(routes->activeRoute()->waypointIds.last(), QStringLiteral("0.500, 0.500"));
    // The draft changed as well but is not reported, since it is not stored yet. The route that
    // does not use the point is left out too.
    EXPECT_EQ(hooks, QStringList{QStringLiteral("persisted %1 0.500, 0.500|1.000, 0.000|0.500, 0.500").arg(roundTrip.id)});

    QSignalSpy changed(routes.get(), &RouteViewModel::changed);
    routes->updateWaypointId(QStringLiteral("nowhere"), QStringLiteral("x"));
    // An id that no route uses changes nothing, so no signal is sent either.
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(RouteViewModelTest, RoutesMadeInOneMillisecondGetDistinctIds)
{
    // The fake clock stands still throughout, so the three routes ask for the same id and move on
    // to the next free millisecond.
    const MapRoute r1 = route({0, 1});
    const MapRoute r2 = route({2, 3});
    const MapRoute r3 = route({4, 5});
    EXPECT_EQ(routes->routes().ids(), (QStringList{QStringLiteral("route-%1").arg(kStartMs),
                                                   QStringLiteral("route-%1").arg(kStartMs + 1),
                                                   QStringLiteral("route-%1").arg(kStartMs + 2)}));
    // Importing also selects the route, so the last one imported is the selected one.
    EXPECT_EQ(routes->selectedRoute(), r3);
    // A draft begun in the same millisecond does not take an imported route's id either.
    routes->beginFromAnnotation(point(40, 40));
    EXPECT_EQ(routes->activeRoute()->id, QStringLiteral("route-%1").arg(kStartMs + 3));
    // The draft's id counts as taken although the draft is not in the table, so this import skips
    // to + 4.
    EXPECT_EQ(route({6, 7}).id, QStringLiteral("route-%1").arg(kStartMs + 4));

    EXPECT_FALSE(routes->importRoute({point(8, 8)}));
    EXPECT_FALSE(routes->importRoute({}));
    // Three imports and the one made during the draft. The draft itself and the two refused
    // imports are not counted.
    EXPECT_EQ(routes->routes().size(), 4);
}

TEST_F(RouteViewModelTest, RouteGeoJsonHasOneFeaturePerLeg)
{
    EXPECT_EQ(routes->buildRoutesGeoJson().toJsonString(), QStringLiteral(R"({"type":"FeatureCollection","features":[]})"));
    const MapRoute r = route({0, 1});
    const MapAnnotation lone = point(50, 50);
    routes->importRoute({lone, MapAnnotation{QStringLiteral("gone"), {}, {}}});  // one existing point
    const MapAnnotation a = point(60, 0);
    // Three entries were accepted although the middle one names no existing point. Drawing joins
    // its neighbours at latitudes 60 and 62.
    routes->importRoute({a, MapAnnotation{QStringLiteral("gone"), {}, {}}, point(62, 0)});
    // The imports above moved the selection, so the first route is selected again for the check of
    // its properties.
    routes->selectRouteAndShowDetails(r);

    const OrderedJson json = routes->buildRoutesGeoJson();
    const auto &features = json[u"features"].toArray();
    ASSERT_EQ(features.size(), 2u);  // the one-point route draws nothing; a missing point is bridged
    const OrderedJson &leg = features[0];
    // One degree of latitude is about 60 nautical miles, the unit in use here without any setting
    // being changed.
    EXPECT_EQ(leg[u"properties"].toJsonString(),
              QStringLiteral(R"({"routeId":"%1","selected":true,"distance":"60 nm"})").arg(r.id));
    const auto &coords = leg[u"geometry"][u"coordinates"].toArray();
    // 101 positions divide the leg into 100 steps.
    ASSERT_EQ(coords.size(), 101u);
    EXPECT_EQ(coords.front().toJsonString(), QStringLiteral("[0.0,1.0]"));  // from the later waypoint
    EXPECT_EQ(coords.back().toJsonString(), QStringLiteral("[0.0,0.0]"));
    // The fallback is true, so a missing property would fail here instead of passing for false.
    EXPECT_EQ(features[1][u"properties"][u"selected"].toBool(true), false);
    // The leg spans two degrees, from 60 to 62, hence twice 60.
    EXPECT_EQ(features[1][u"properties"][u"distance"].toString(), QStringLiteral("120 nm"));

    // With one existing point there is no leg to add up.
    EXPECT_EQ(routes->calculateTotalDistanceMeters(*routes->routes().find(QStringLiteral("route-%1").arg(kStartMs + 1))), 0);
    // A missing point is not bridged in the total.
    EXPECT_EQ(routes->calculateTotalDistanceMeters(*routes->routes().find(QStringLiteral("route-%1").arg(kStartMs + 2))), 0);

    // The route being built comes last, and its builder line runs from the centre to the end.
    EXPECT_FALSE(routes->buildBuilderLineGeoJson());
    routes->beginFromAnnotation(point(49, 49));
    routes->addWaypointAtCoordinates(51, 50);
    // Adding the waypoint cleared the centre, so the line has no start until the camera moves
    // again.
    EXPECT_FALSE(routes->buildBuilderLineGeoJson());
    routes->onCameraMove(false, 52, 52);
    const auto line = routes->buildBuilderLineGeoJson();
    ASSERT_TRUE(line);
    const auto &lineCoords = (*line)[u"geometry"][u"coordinates"].toArray();
    ASSERT_EQ(lineCoords.size(), 33u);
    // Positions are longitude then latitude. The computed ends are compared within a tolerance
    // because they may differ from the input in the last digits.
    const auto near = [](const OrderedJson &pos, double lng, double lat) {
        return std::abs(pos.toArray()[0].toDouble() - lng) < 1e-9 && std::abs(pos.toArray()[1].toDouble() - lat) < 1e-9;
    };
    EXPECT_TRUE(near(lineCoords.front(), 52, 52)) << lineCoords.front().toJsonString().toStdString();
    EXPECT_TRUE(near(lineCoords.back(), 51, 50)) << lineCoords.back().toJsonString().toStdString();
    const auto all = routes->buildRoutesGeoJson()[u"features"].toArray();
    // Two stored legs plus the single leg of the draft.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.back()[u"properties"][u"routeId"].toString(), routes->activeRoute()->id);
}

TEST_F(RouteViewModelTest, QueriesAndDeletions)
{
    const MapRoute r = route({0, 1, 2});
    // Starts at the last waypoint of r, so that one point belongs to two routes.
    const MapRoute shared = *routes->importRoute({*points->annotations().find(r.waypointIds[2]), point(3, 0)});
    EXPECT_EQ(routes->routeForAnnotation(r.waypointIds[2]), r);  // the first in table order
    EXPECT_TRUE(routes->isAnnotationRouteEndpoint(r.waypointIds[0]));
    EXPECT_FALSE(routes->isAnnotationRouteEndpoint(r.waypointIds[1]));
    EXPECT_FALSE(routes->isAnnotationRouteEndpoint(QStringLiteral("none")));

    routes->selectRouteAndShowDetails(r);
    QStringList pointHooks;
    // Logs the removal of points separately, so that it can be compared with the route's waypoint
    // order.
    points->onAnnotationRemoved = [&](QString id) -> QCoro::Task<void> {
        pointHooks << id;
        co_return;
    };
    hooks.clear();
    routes->deleteRouteAndPoints(r.id);
    EXPECT_EQ(pointHooks, r.waypointIds);
    EXPECT_EQ(hooks, QStringList{QStringLiteral("removed ") + r.id});
    EXPECT_FALSE(routes->selectedRoute());
    // Other routes keep their references to the deleted points.
    EXPECT_EQ(routes->routes().find(shared.id)->waypointIds, shared.waypointIds);
    // The three points of r are gone, and only the one at latitude 3 is left.
    EXPECT_EQ(points->annotations().size(), 1);

    const MapRoute later = route({7, 8});
    hooks.clear();
    // A draft is open during the deletion, which has to discard it as well.
    routes->beginFromAnnotation(point(9, 9));
    // The deletion is a coroutine, so it is run to its end before the checks.
    EXPECT_TRUE(test::runVoidTask(routes->deleteAllRoutes()));
    EXPECT_TRUE(routes->routes().isEmpty());
    EXPECT_EQ(routes->buildMode(), BuildMode::none);
    EXPECT_FALSE(routes->activeRoute());
    EXPECT_EQ(storedRoutes(), QStringLiteral("[]"));
    // One report for each stored route, in table order, and none for the draft.
    EXPECT_EQ(hooks, (QStringList{QStringLiteral("removed ") + shared.id,
                                  QStringLiteral("removed ") + later.id}));
}

TEST_F(RouteViewModelTest, ExternalChangesAreStoredButNotReported)
{
    // The waypoints name no existing points, and the route is taken as it is.
    const MapRoute team{QStringLiteral("teamroute:abc"), {"x", "y"}};
    routes->upsertExternal(team);
    routes->selectRouteAndShowDetails(team);
    EXPECT_TRUE(storedRoutes().contains(QLatin1String("teamroute:abc")));
    // The same id replaces the stored route, and the selection shows the new order without being
    // made again.
    routes->upsertExternal({team.id, {"y", "x"}});
    EXPECT_EQ(routes->selectedRoute()->waypointIds, (QStringList{"y", "x"}));
    // An unknown id is ignored, and the selected route stays until the next call removes it.
    routes->removeExternal(QStringLiteral("unknown"));
    routes->removeExternal(team.id);
    EXPECT_FALSE(routes->selectedRoute());
    EXPECT_FALSE(routes->isDetailsVisible());
    EXPECT_EQ(storedRoutes(), QStringLiteral("[]"));
    EXPECT_TRUE(hooks.isEmpty());
}

TEST_F(RouteViewModelTest, LoadSkipsUnreadableRecords)
{
    struct Case {
        const char *stored;
        QStringList ids;
        bool notifies;
    };
    // A record with a numeric id and no waypoint list is skipped while its neighbours are kept,
    // and an empty list is still readable. Any stored text leads to one notification, even if
    // nothing can be read from it.
    const Case cases[] = {
        {nullptr, {}, false},
        {R"([{"id":"route-1","waypointIds":["a","b"]},{"id":2},{"id":"route-3","waypointIds":[]}])",
         {"route-1", "route-3"}, true},
        {R"({"id":"route-1"})", {}, true},
        {"not json", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        store = std::make_unique<MemoryKeyValueStore>();
        if (c.stored)
            store->setString(QStringLiteral("routes"), QString::fromUtf8(c.stored));
        open();
        // Attached after construction and still in time, because the notification arrives through
        // the event loop. The ids below are already there before it.
        QSignalSpy changed(routes.get(), &RouteViewModel::changed);
        EXPECT_EQ(routes->routes().ids(), c.ids);
        QCoreApplication::processEvents();
        EXPECT_EQ(changed.count(), c.notifies ? 1 : 0);
    }
}

TEST_F(RouteViewModelTest, PointsAndRoutesSurviveARestart)
{
    const QString path = test::tempDir() + QStringLiteral("/store.sqlite");
    store = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(store);
    open();

    const MapAnnotation a = point(10, 10);
    const MapAnnotation b = point(11, 11);
    const MapAnnotation c = point(12, 12);
    points->selectAndShowSheet(a);
    points->updateSelectedTitle(QStringLiteral("Wreck"));
    // Moving a point changes its id, since the id is made of the coordinates. The routes are told
    // of the new id in a separate call.
    const auto moved = *test::runTask(points->updateSelectedLocation(10.5, 10.5));
    routes->updateWaypointId(a.id, moved->id);
    points->deleteAnnotation(c);
    routes->beginFromAnnotation(*moved);
    // Existing point b lies here, so it is reused, as the ids at the end confirm.
    routes->addWaypointAtCoordinates(11, 11);
    routes->addWaypointAtCoordinates(13, 13);
    routes->finishRoute();
    // Copied before everything is torn down, to compare with what is read back.
    const auto expectedPoints = points->annotations().values();
    const auto expectedRoutes = routes->routes().values();

    // The view models go before the store they are built on, and the store is closed before the
    // same file is opened again.
    routes.reset();
    points.reset();
    store.reset();
    store = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(store);
    open();

    auto loaded = points->annotations().values();
    // Both lists are sorted by id, so the comparison does not depend on the order in which points
    // are loaded. Routes are compared in their order.
    const auto byId = [](const MapAnnotation &x, const MapAnnotation &y) { return x.id < y.id; };
    auto want = expectedPoints;
    std::sort(loaded.begin(), loaded.end(), byId);
    std::sort(want.begin(), want.end(), byId);
    EXPECT_EQ(loaded, want);
    EXPECT_EQ(points->annotations().find(QStringLiteral("10.500, 10.500"))->title, QStringLiteral("Wreck"));
    EXPECT_FALSE(points->annotations().contains(c.id));
    EXPECT_TRUE(points->annotations().contains(b.id));
    EXPECT_EQ(routes->routes().values(), expectedRoutes);
    ASSERT_EQ(expectedRoutes.size(), 1u);
    EXPECT_EQ(expectedRoutes[0].waypointIds, (QStringList{"10.500, 10.500", b.id, "13.000, 13.000"}));
}

}  // namespace
}  // namespace qf
