// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/point_details_sheet.h"

#include "core/data/services/sharing/share_service.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/map/map_container.h"
#include "core/ui/map/map_screen.h"
#include "core/ui/map/view_models/point_details_view_model.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/dismissible_bottom_sheet.h"
#include "core/ui/widgets/editable_coordinate_text.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/sheet_header.h"
#include "core/ui/widgets/sheet_parts.h"
#include "core/utils/geo.h"
#include "tests/core/ui/map/async_gate.h"
#include "tests/core/ui/map/chart_screen_fixture.h"
#include "tests/core/ui/map/own_position_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"
#include "tools/sample-upstream/marine_weather_answers.h"

#include <QDir>
#include <QVBoxLayout>
#include <QTest>
#include <QUrlQuery>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qf::test {
namespace {

using Response = FakeHttpServer::Response;

// Degrees of latitude that make the given distance along a meridian on the system's sphere.
double latFor(double meters) { return meters / kEarthRadiusMeters * 180 / std::numbers::pi; }

// The format callback stores the number, the unit and the compass code separately, so a wrong
// piece shows up as such and not as a difference in one joined string.
TEST(PointDetailsViewModel, WritesTheDistanceInTheUsersUnitWithTheCompassPoint)
{
    MemoryKeyValueStore store;
    SettingsViewModel settings{store, QStringLiteral("en_GB")};
    PointDetailsViewModel vm;
    vm.settingsViewModel = &settings;
    QStringList parts;
    const PointDetailsViewModel::Format format = [&](const QString &n, const QString &u, const QString &c) -> QString {
        parts = {n, u, c};
        return n + u + c;
    };
    const struct {
        const char *name;
        DistanceUnit unit;
        double meters;
        QStringList expected;
    } rows[] = {
        {"150 km: no decimals", DistanceUnit::kilometers, 150000, {"150", "km", "n"}},
        {"12.34 km: one decimal", DistanceUnit::kilometers, 12340, {"12.3", "km", "n"}},
        {"one nautical mile", DistanceUnit::nauticalMiles, 1852, {"1.0", "nm", "n"}},
        {"statute miles", DistanceUnit::miles, 16093.44, {"10.0", "mi", "n"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        settings.setDistanceUnit(r.unit);
        PositionFix fix;
        // The default fix lies at latitude and longitude 0, so a point at latFor(meters) on the
        // same meridian is exactly that far to the north, hence "n" in all rows. For example
        // 16093.44 m divided by 1609.344 gives 10.0 miles.
        vm.calculateString(fix, format, latFor(r.meters), 0);
        EXPECT_EQ(parts, r.expected);
    }

    // A sector is 45 degrees wide and centred on its compass point, with the lower edge included:
    // 22.4 is still "n", 22.5 is "ne", and 337.5 is "n" again. Bearings outside 0 to 360 wrap
    // round: 725 becomes 5, and -90 becomes 270, which is "w".
    const struct {
        double bearing;
        const char *code;
    } compass[] = {{0, "n"},    {22.4, "n"},   {22.5, "ne"}, {-90, "w"}, {337.4, "nw"}, {337.5, "n"},
                   {359.9, "n"}, {360, "n"}, {180, "s"},   {-180, "s"}, {135, "se"},  {725, "n"}};
    for (const auto &c : compass) {
        SCOPED_TRACE(c.bearing);
        EXPECT_EQ(PointDetailsViewModel::compassDirection(c.bearing), QLatin1String(c.code));
    }
}

// A stream over a broadcast of our own, with a gate that can hold the first fix back.
class DistanceStreamTest : public ::testing::Test {
protected:
    // Both sources count the call before anything else, so a test can tell "asked and still
    // waiting" from "not asked". The lambdas are coroutines that read their captures through the
    // closure, so the view model has to keep a closure in place while a call of it is suspended.
    DistanceStreamTest()
    {
        vm.settingsViewModel = &settings;
        vm.getCurrentPosition = [this]() -> QCoro::Task<std::optional<PositionFix>> {
            ++currentAsked;
            co_await fixGate.wait();
            co_return current;
        };
        vm.getPositionStream = [this]() -> QCoro::Task<PositionStream> {
            ++streamAsked;
            co_return broadcast.stream();
        };
    }
    static void deliver()
    {
        // One pass may queue the next step of a coroutine, so a single processEvents would not be
        // enough for a chain of awaits.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Opens a stream for a point 12.34 km north of the default fix and appends what it emits to
    // lines. The stream lives as long as the returned Subscription, so a caller has to keep it in
    // a variable.
    Subscription open()
    {
        return vm.getDistanceStreamForCoordinates(
            [](const QString &n, const QString &u, const QString &c) -> QString {
                return n + QLatin1Char(' ') + u + QLatin1Char(' ') + c;
            },
            latFor(12340), 0, [this](const QString &t) { lines.append(t); });
    }

    // The order of these members matters: settings is built on store, and vm holds a pointer to
    // settings, so destruction in reverse order takes vm first and store last.
    MemoryKeyValueStore store;
    SettingsViewModel settings{store, QStringLiteral("en_GB")};
    PointDetailsViewModel vm;
    PositionBroadcast broadcast;
    // Starts open; a test that wants the first fix held back closes it before calling open().
    AsyncGate fixGate;
    std::optional<PositionFix> current = PositionFix{};
    int currentAsked = 0;
    int streamAsked = 0;
    QStringList lines;
};

TEST_F(DistanceStreamTest, EmitsTheCurrentFixThenEveryFixAndEveryUnitChangeUntilCancelled)
{
    settings.setDistanceUnit(DistanceUnit::kilometers);
    deliver();  // the settings' own first notification
    Subscription s = open();
    deliver();
    EXPECT_EQ(lines, QStringList{QStringLiteral("12.3 km n")}) << "the current fix comes first";
    EXPECT_EQ(broadcast.listenerCount(), 1u);

    PositionFix north;
    // The fix is now twice as far north as the point, so the distance stays 12.3 km while the
    // direction turns from north to south.
    north.latitude = latFor(12340) * 2;
    broadcast.add(north);
    deliver();
    EXPECT_EQ(lines.last(), QStringLiteral("12.3 km s"));

    // No deliver() follows: the line must be rewritten within the setter call. 12340 m / 1852 is
    // 6.66, shown as 6.7.
    settings.setDistanceUnit(DistanceUnit::nauticalMiles);
    EXPECT_EQ(lines.last(), QStringLiteral("6.7 nm s")) << "a unit change re-emits without a new fix";

    s.cancel();
    EXPECT_EQ(broadcast.listenerCount(), 0u);
    EXPECT_EQ(vm.activeStreamCount(), 0);
    // Counted after the cancel. Both triggers of a line, a unit change and a new fix, are then
    // fired, and neither may add one.
    const qsizetype before = lines.size();
    settings.setDistanceUnit(DistanceUnit::miles);
    broadcast.add(north);
    deliver();
    EXPECT_EQ(lines.size(), before) << "nothing after the cancel";
}

TEST_F(DistanceStreamTest, ACancelWhileWaitingForTheFirstFixEndsTheStartToo)
{
    fixGate.close();
    {
        // The inner scope destroys the Subscription while getCurrentPosition is still suspended at
        // the gate. When the gate opens, the start resumes and has to notice that its listener is
        // gone before it asks for the position stream.
        Subscription s = open();
        deliver();
        EXPECT_EQ(currentAsked, 1);
    }  // the header went away during a slow fix
    fixGate.open();
    deliver();
    EXPECT_EQ(streamAsked, 0) << "the start ended with its listener";
    EXPECT_EQ(broadcast.listenerCount(), 0u);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(vm.activeStreamCount(), 0);
}

TEST_F(DistanceStreamTest, NoPositionGivesNoLineAndAFailingLookupIsIgnored)
{
    current.reset();
    vm.getCurrentPosition = []() -> QCoro::Task<std::optional<PositionFix>> {
        throw std::runtime_error("no platform");
        // Unreachable, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being stored in the task and thrown at the co_await.
        co_return std::nullopt;
    };
    Subscription s = open();
    deliver();
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(streamAsked, 1) << "the start goes on after a failing lookup";
    EXPECT_EQ(broadcast.listenerCount(), 1u);
}

// A forecast service lives as long as its request, which can outlast the test that made it, so
// the services keep time on a clock that outlives every test. No test waits for a forecast's
// time limit.
FakeClock &weatherClock()
{
    // Held by a pointer that is not deleted, so the clock also survives the destruction of static
    // objects at exit.
    static FakeClock *const clock = new FakeClock;
    return *clock;
}

// The sheet in the real chart screen over a loopback forecast service and the real own-position
// service; the point forecasts come from the sample upstream's answers.
class PointDetailsSheetTest : public OwnPositionFixture, protected ChartScreenStage {
protected:
    // makeScreen comes last because it hands the screen pointers to the settings, the details view
    // model and the location service, which have to be wired up by then.
    void SetUp() override
    {
        create();
        ASSERT_TRUE(weather.listen());
        weather.setHandler([this](const FakeHttpServer::Request &r) -> Response {
            if (r.path() != QLatin1String("/MapClick.php"))
                return FakeHttpServer::text(404, "");
            const QUrlQuery q(r.query());
            const double lat = q.queryItemValue(QStringLiteral("lat")).toDouble();
            const double lon = q.queryItemValue(QStringLiteral("lon")).toDouble();
            // The fixed date makes the answer depend on the coordinates alone, so a test can
            // produce the same forecast itself and compare.
            Response answer = FakeHttpServer::text(200, sample::weather::pointForecast(lat, lon, QDate(2026, 7, 1)),
                                                   "application/json");
            // The latitude has travelled through the query as text, hence the tolerance instead of
            // an equality. With slowLat unset nothing is delayed.
            answer.delayMs = slowLat && std::abs(lat - *slowLat) < 1e-6 ? 300 : 0;
            return answer;
        });
        details.settingsViewModel = &settings;
        details.getCurrentPosition = [this] { return location.getCurrentPosition(); };
        details.getPositionStream = [this] { return location.getPositionStream(); };
        setUpStage(store);
        makeScreen(QStringLiteral("en-US"), 1.0);
    }
    void TearDown() override { tearDownStage(); }
    // Replaces the whole screen, so pointers a test took from the previous one, sheet included,
    // are dead afterwards. sheet is fetched anew at the end.
    void makeScreen(const QString &locale, double scale)
    {
        screen.reset();
        MapScreenContext c{*vm, settings, inFlight, *disclaimer, {}, &hud, &location};
        c.pointDetailsViewModel = &details;
        // The base address is looked up when a service is made, not when the screen is built, so a
        // test can still set weatherBase after SetUp as long as it does so before opening a sheet.
        c.makeWeatherService = [this] {
            const QString base = weatherBase ? *weatherBase : weather.baseUrl();
            return std::make_unique<WeatherService>(weatherClock(), WeatherHosts{base, base, base});
        };
        // The factor is relative to 0.85: a scale of 0.85 gives 14, and 1.21 gives about 19.9.
        showChartScreen(c, 14 * scale / 0.85, locale, QSize(900, 700));
        sheet = qobject_cast<PointDetailsSheet *>(screen->element(MapScreen::Element::pointDetailsSheet));
        ASSERT_TRUE(sheet);
    }
    // A route from A to B, built on the chart as the user builds one.
    void buildRoute(const MapAnnotation &a, const MapAnnotation &b)
    {
        routes.beginFromAnnotation(a);
        // Longitude goes first here, whereas the point() helper used by the tests takes the
        // latitude first.
        routes.addWaypointAtCoordinates(b.point.lng, b.point.lat);
        routes.finishRoute();
    }
    // Opens the sheet and lets it finish opening (which asks for the forecast).
    void open(const MapAnnotation &p)
    {
        points.selectAndShowSheet(p);
        // The inner sheet may not exist yet when the wait begins, so it is tested before its
        // behaviour is read.
        ASSERT_TRUE(waitUntil([&] { return sheet->sheet() && sheet->sheet()->behaviour().isOpened(); }));
    }
    // True once loading has ended, with a report or without one, so callers still have to check
    // report(). It means something only after open(), which has started the request.
    bool forecastSettles()
    {
        return waitUntil([&] { return !sheet->isLoadingWeather(); }, 8000);
    }
    // A missing list and a missing text both give an empty string, so a comparison fails with a
    // readable message instead of crashing.
    QString text(const char *name) const
    {
        auto *t = sheet->weatherList() ? sheet->weatherList()->findChild<KitText *>(QLatin1String(name)) : nullptr;
        return t ? t->text() : QString();
    }

    FakeHttpServer weather;
    // Latitude whose answer is held back by 300 ms. It must be set before the sheet asks for that
    // point.
    std::optional<double> slowLat;
    std::optional<QString> weatherBase;
    PointDetailsViewModel details;
    // Not owned: it points into the current screen and is refreshed by makeScreen.
    PointDetailsSheet *sheet = nullptr;
};

// The first point's answer takes 300 ms and the second's comes at once, so the outdated answer is
// the last to arrive. If replies were applied in order of arrival, the sheet would end up with the
// wrong point's forecast.
TEST_F(PointDetailsSheetTest, ListsThePeriodsAndKeepsOnlyTheLastPointsForecastAfterAQuickSwitch)
{
    EXPECT_FALSE(sheet->sheet());
    EXPECT_TRUE(sheet->testAttribute(Qt::WA_TransparentForMouseEvents)) << "no sheet: the chart takes the pointer";

    const MapAnnotation first = point(25.5, -70.5, QStringLiteral("First"));
    const MapAnnotation second = point(30.25, -60.75, QStringLiteral("Second"));
    slowLat = first.point.lat;
    open(first);
    EXPECT_TRUE(sheet->isLoadingWeather());
    EXPECT_TRUE(sheet->weatherList()->findChild<QWidget *>(QStringLiteral("weatherSpinner")));
    points.selectAndShowSheet(second);  // while the first answer is still on its way
    ASSERT_TRUE(forecastSettles());
    QTest::qWait(400);  // the slow first answer arrives now and must be dropped
    // Two requests prove that the first one really went out, so there was a late answer to drop.
    EXPECT_EQ(weather.requestCount(QStringLiteral("/MapClick.php")), 2);
    ASSERT_TRUE(sheet->report());
    EXPECT_EQ(sheet->shownPoint()->id, second.id);
    // The expectation runs the second point's sample through the service's own parser. The test
    // therefore pins whose forecast is shown, without repeating the sample's wording.
    const std::optional<WeatherReport> expected = WeatherService::reportFromForecast(
        *OrderedJson::parse(sample::weather::pointForecast(second.point.lat, second.point.lng, QDate(2026, 7, 1))),
        QStringLiteral("NOAA Marine Forecast"));
    ASSERT_TRUE(expected);
    EXPECT_EQ(sheet->report()->areaDescription, expected->areaDescription);
    EXPECT_EQ(text("weatherArea"), expected->areaDescription);
    // The sheet writes titles and period names in capitals while the report keeps them as
    // delivered.
    EXPECT_EQ(text("weatherTitle"), sheet->report()->title.toUpper());
    const auto names = sheet->weatherList()->findChildren<KitText *>(QStringLiteral("weatherPeriodName"));
    ASSERT_EQ(names.size(), expected->periodNames.size());
    EXPECT_EQ(names.first()->text(), expected->periodNames.first().toUpper());
    EXPECT_EQ(sheet->sheet()->behaviour().maxExtent(), PointDetailsSheet::kMaxExtentWithReport);
    // The sheet gets there by a movement, so the test waits, and the 1e-6 allows for rounding at
    // its end.
    EXPECT_TRUE(waitUntil([&] { return sheet->sheet()->extent() >= 0.45 - 1e-6; })) << "a report lifts the sheet";
    EXPECT_FALSE(sheet->testAttribute(Qt::WA_TransparentForMouseEvents));

    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    screen->grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/point_details_sheet_en.png"));
}

TEST_F(PointDetailsSheetTest, ShowsTheUnavailableTextsWhenNothingAnswers)
{
    weatherBase = QStringLiteral("http://127.0.0.1:1");  // nothing listens there
    open(point(25.5, -70.5));
    ASSERT_TRUE(forecastSettles());
    EXPECT_FALSE(sheet->report());
    EXPECT_EQ(text("weatherUnavailableTitle"), QStringLiteral("Marine Forecast Unavailable"));
    EXPECT_TRUE(text("weatherUnavailableMessage").startsWith(QLatin1String("NOAA marine forecast unavailable.")));
    // Without a report there is less to read, and the sheet may be pulled up only to the lower of
    // its two limits.
    EXPECT_EQ(sheet->sheet()->behaviour().maxExtent(), PointDetailsSheet::kMaxExtentWithoutReport);
}

TEST_F(PointDetailsSheetTest, TheDistanceLineFollowsTheOwnPositionAndSheetsLeaveNoSubscriptionBehind)
{
    settings.setDistanceUnit(DistanceUnit::kilometers);
    // The fix has to be in place before the sheet opens, since the first distance line is made
    // from it.
    platform.currentFix = fix(25.0, -70.5);
    open(point(25.0 + latFor(12340), -70.5));
    // "-" stands in the row until the first fix has come through the stream.
    ASSERT_TRUE(waitUntil([&] { return sheet->header()->metadataRow()->distanceText() != QLatin1String("-"); }));
    EXPECT_EQ(sheet->header()->metadataRow()->distanceText(), QStringLiteral("12.3 km N"));
    settings.setDistanceUnit(DistanceUnit::nauticalMiles);
    // Read straight after the setter, so the unit change has to reach the label without a pass of
    // the event loop.
    EXPECT_EQ(sheet->header()->metadataRow()->distanceText(), QStringLiteral("6.7 nm N"));
    EXPECT_EQ(details.activeStreamCount(), 1);

    // Sheets opened and closed in quick succession: every stream ends with its header.
    for (int i = 0; i < 3; ++i) {
        // The first round replaces the sheet opened above, whose stream is the one counted so far.
        // In all rounds the selection is cleared before events run, so a stream may still be
        // starting when its header goes.
        points.selectAndShowSheet(point(20.0 + i, -60.0));
        points.clearSelection();
    }
    // Lets starts that were still suspended run to their end; a count of 0 afterwards means that
    // none of them registered late.
    deliver();
    EXPECT_EQ(details.activeStreamCount(), 0);
    EXPECT_FALSE(sheet->sheet());
}

TEST_F(PointDetailsSheetTest, ACoordinateEditMovesTheRoutesEvenWhenTheSameClickDismissesTheSheet)
{
    const MapAnnotation a = point(25.0, -70.0, QStringLiteral("A"));
    const MapAnnotation b = point(26.0, -71.0, QStringLiteral("B"));
    buildRoute(a, b);
    // Copied out, because the route is looked up again after its waypoints have changed.
    const QString routeId = routes.routes().values().front().id;
    // Team sharing holds the move a moment, as a network round trip does.
    AsyncGate relocation;
    relocation.close();
    points.onAnnotationRelocated = [&](QString, MapAnnotation) -> QCoro::Task<void> { co_await relocation.wait(); };
    open(a);

    // The edit starts and then stops at the closed gate. The sheet that began it is removed next,
    // so the rest of the move has to run without the sheet.
    sheet->commitCoordinates(25.5, -70.5);
    points.clearSelection();  // the click outside that committed the edit also dismissed the sheet
    EXPECT_FALSE(sheet->sheet());
    relocation.open();
    deliver();
    // A point's id is derived from its coordinates, so moving the point changes its id. The route
    // must replace the old id in the same place and leave b alone.
    const QString moved = MapAnnotation::coordinateId(25.5, -70.5);
    EXPECT_EQ(routes.routes().find(routeId)->waypointIds, (QStringList{moved, b.id}));
}

TEST_F(PointDetailsSheetTest, DeleteTurnsTheDisplayOffAndRemovesThePointAfterItsRoutes)
{
    const MapAnnotation a = point(25.0, -70.0, QStringLiteral("A"));
    const MapAnnotation b = point(26.0, -71.0, QStringLiteral("B"));
    buildRoute(a, b);
    // Switched on first, so that the deletion has something to switch off.
    hud.toggleEnabled();
    open(a);
    sheet->deleteSelected();
    EXPECT_FALSE(hud.isEnabled());
    EXPECT_TRUE(routes.routes().isEmpty()) << "a two-point route goes with one of its points";
    EXPECT_TRUE(points.annotations().contains(a.id)) << "the point itself goes 25 ms later";
    // 24 ms and then 1 ms on the fake clock pin the delay at exactly 25 ms: the point must be
    // there just before and gone at the mark.
    clock.advance(24);
    deliver();
    EXPECT_TRUE(points.annotations().contains(a.id));
    clock.advance(1);
    deliver();
    EXPECT_FALSE(points.annotations().contains(a.id));
    EXPECT_FALSE(points.selectedAnnotation());
}

TEST_F(PointDetailsSheetTest, ATeammatesPointIsReadOnlyButItsActionsWork)
{
    MapAnnotation mate{QStringLiteral("team:abc"), QStringLiteral("Mate's reef"), {-70.0, 25.0}};
    runVoidTask(points.upsertExternal(mate));
    open(mate);
    EXPECT_TRUE(sheet->titleField()->isReadOnly());
    EXPECT_EQ(sheet->titleField()->text(), QStringLiteral("Mate's reef"));
    EXPECT_TRUE(sheet->header()->metadataRow()->coordinates()->isReadOnly());

    // Empty until the sink has been called, which lets the wait below tell that the request has
    // arrived. The sink stands in for the platform's share dialog and reports success.
    std::optional<ShareRequest> shared;
    ShareService::sink = [&](ShareRequest r) -> QCoro::Task<ShareResult> {
        shared = r;
        co_return ShareResult{ShareStatus::success};
    };
    sheet->share();
    ASSERT_TRUE(waitUntil([&] { return shared.has_value(); }));
    EXPECT_EQ(shared->subject, QStringLiteral("Share Waypoint"));

    // Navigate with the display already on leaves it on and hides the sheet, keeping the point.
    hud.toggleEnabled();
    sheet->navigate();
    EXPECT_TRUE(hud.isEnabled());
    EXPECT_FALSE(points.isSheetVisible());
    EXPECT_EQ(points.selectedAnnotation()->id, mate.id);
    EXPECT_FALSE(sheet->sheet());

    // Navigating has hidden the sheet, so it is opened again before the next action.
    open(mate);
    sheet->startRoute();
    EXPECT_EQ(routes.buildMode(), BuildMode::newRoute);
    // This is the request to dismiss, not the finished dismissal, so no wait is needed.
    EXPECT_TRUE(points.dismissSheetRequested());
}

TEST_F(PointDetailsSheetTest, FollowsTheReadersDirectionAndTheInterfaceScale)
{
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    const struct {
        const char *locale;
        // Within a locale the small scale has to come first: the header height at 1.21 is compared
        // with the one from the row before, which must be the same language at 0.85.
        double scale;
    } rows[] = {{"en-US", 0.85}, {"en-US", 1.21}, {"ar", 0.85}, {"ar", 1.21}};
    int previousHeader = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.locale);
        SCOPED_TRACE(r.scale);
        makeScreen(QLatin1String(r.locale), r.scale);
        open(point(25.5, -70.5, QStringLiteral("Canyon")));
        ASSERT_TRUE(forecastSettles());
        ASSERT_TRUE(sheet->report());
        EXPECT_TRUE(waitUntil([&] { return sheet->sheet()->extent() >= 0.45 - 1e-6; }));
        const bool rtl = QLatin1String(r.locale) == QLatin1String("ar");
        EXPECT_EQ(sheet->sheet()->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto *share = sheet->sheet()->findChild<QWidget *>(QStringLiteral("pointShareButton"));
        auto *navigate = sheet->sheet()->findChild<QWidget *>(QStringLiteral("pointNavigateButton"));
        ASSERT_TRUE(share && navigate);
        // Both positions are mapped into the sheet, because x() alone would be relative to the
        // button's own parent.
        const int shareX = share->mapTo(sheet->sheet(), QPoint()).x();
        const int navigateX = navigate->mapTo(sheet->sheet(), QPoint()).x();
        // Share must be left of navigate when reading left to right and right of it in Arabic, so
        // the comparison has to equal !rtl in both cases.
        EXPECT_EQ(shareX < navigateX, !rtl) << "the share button stands at the start of the row";
        const int headerHeight = sheet->header()->sizeHint().height();
        if (r.scale > 1) {
            EXPECT_GT(headerHeight, previousHeader);
        }
        previousHeader = headerHeight;
        screen->grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/point_details_sheet_%1_%2.png")
                                .arg(QLatin1String(r.locale))
                                .arg(r.scale));
        // The next row then starts without a selection, and its open() shows a new sheet.
        points.clearSelection();
    }
}

// The sheet is tested by itself here. Its header is a box whose only content changes height, so
// the size change has to travel through the layout to the sheet.
TEST(PointDetailsSheetHeader, AnOpenSheetFollowsAHeaderThatGrowsAfterItWasMeasured)
{
    // Texts and fonts can arrive after the first frame (another catalogue, a fallback font):
    // the collapsed sheet must still show the whole header, control bar included.
    QWidget area;
    area.resize(600, 800);
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new QWidget(box);
    header->setFixedHeight(100);
    column->addWidget(header);
    DismissibleBottomSheet::Params p;
    p.header = box;
    auto *sheet = new DismissibleBottomSheet(std::move(p), &area);
    area.show();
    ASSERT_TRUE(waitUntil([&] { return sheet->behaviour().isOpened(); }));
    const double small = sheet->extent();
    header->setFixedHeight(160);
    // The header grows by 60 px in an area 800 px high, a share of 0.075. The threshold of 0.05
    // lies below that, yet well above rounding noise.
    ASSERT_TRUE(waitUntil([&] { return sheet->extent() > small + 0.05; }));
    // The collapsed extent moves with the header too, so the sheet has to come to rest on the new
    // value and not just leave the old one.
    EXPECT_TRUE(waitUntil([&] { return std::abs(sheet->extent() - sheet->behaviour().collapsedExtent()) < 1e-6; }));
    EXPECT_GE(sheet->height(), 160 + 8);
}

}  // namespace
}  // namespace qf::test

namespace qf::test {
namespace {

// The dismissal that ends the sheet's own slide clears the selection, which removes the sheet:
// the slide's end must not touch the sheet after that.
TEST_F(PointDetailsSheetTest, AnAnimatedDismissalRemovesTheSheetSafely)
{
    makeScreen(QStringLiteral("en-US"), 1.0);
    open(point(25.5, -70.5, QStringLiteral("Canyon")));
    ASSERT_TRUE(sheet->sheet());
    points.dismissSheetAnimated();
    EXPECT_TRUE(waitUntil([&] { return !sheet->sheet(); }, 3000));
    EXPECT_FALSE(points.selectedAnnotation());
    // Whatever the end of the slide left in the event queue runs here, while the test is still
    // active, so that an access to the removed sheet would surface in this test.
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace qf::test
