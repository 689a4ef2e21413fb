// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/location/own_location_service.h"

#include "tests/core/data/services/location/fake_location_platform.h"
#include "tests/core/data/services/location/position_fixes.h"
#include "tests/support/fake_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

namespace qf {

void PrintTo(const PositionFix &f, std::ostream *os)
{
    *os << "fix(" << f.latitude << ", " << f.longitude << " at " << f.timestamp.toString(Qt::ISODate).toStdString()
        << ", heading " << f.heading << ", speed " << f.speed << ')';
}

namespace {

using test::FakeClock;
using test::FakeLocationPlatform;
using test::runTask;
using test::runVoidTask;
using test::waitUntil;

using test::LogCapture;

struct Collector {
    QList<PositionFix> fixes;
    QStringList errors;
    Subscription sub;

    explicit Collector(const PositionStream &s)
        : sub(s.listen([this](const PositionFix &f) { fixes << f; }, [this](const QString &e) { errors << e; }))
    {
    }
};

// What runTask gives for a request that answered "no fix".
const std::optional<std::optional<PositionFix>> kNoFix{std::in_place};

// Lets every queued delivery run.
void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class OwnLocation : public ::testing::Test {
protected:
    PositionFix fixAgo(qint64 seconds, double lat = 10, double lng = 20) const
    {
        PositionFix f;
        f.latitude = lat;
        f.longitude = lng;
        f.timestamp = clock.nowUtc().addSecs(-seconds);
        f.accuracy = 5;
        return f;
    }

    FakeClock clock;
    FakeLocationPlatform platform{clock};
    OwnLocationService service{platform, clock};
};

TEST_F(OwnLocation, DeviceFixesReachEverySubscriberAfterTheAddingCodeWithoutReplay)
{
    const auto stream = runTask(service.getPositionStream());
    ASSERT_TRUE(stream);
    ASSERT_EQ(platform.started.size(), 1);
    EXPECT_TRUE(service.deviceUpdatesActive());
    EXPECT_EQ(platform.started[0], LocationStreamSettings{});

    Collector a(*stream);
    Collector device(service.devicePositions());
    const auto second = runTask(service.getPositionStream());
    EXPECT_EQ(platform.started.size(), 1) << "an open stream is not opened again";
    Collector b(*second);

    const PositionFix fix = fixAgo(0);
    platform.emitFix(fix);
    EXPECT_TRUE(a.fixes.isEmpty()) << "delivery is asynchronous";
    EXPECT_EQ(service.lastPosition(), fix);
    Collector late(*stream);
    drain();
    EXPECT_EQ(a.fixes, QList<PositionFix>{fix});
    EXPECT_EQ(b.fixes, QList<PositionFix>{fix});
    EXPECT_EQ(device.fixes, QList<PositionFix>{fix});
    EXPECT_TRUE(late.fixes.isEmpty()) << "no replay for a listener that came after the fix";

    // A listener that leaves before delivery hears nothing more; one that stays hears in order.
    const PositionFix next = fixAgo(0, 11, 21);
    const PositionFix third = fixAgo(0, 12, 22);
    platform.emitFix(next);
    b.sub.cancel();
    platform.emitFix(third);
    drain();
    EXPECT_EQ(a.fixes, (QList<PositionFix>{fix, next, third}));
    EXPECT_EQ(b.fixes, QList<PositionFix>{fix});
}

TEST_F(OwnLocation, PermissionOutcomesDecideWhetherTheSystemStreamStarts)
{
    const struct {
        const char *name;
        bool serviceOn;
        LocationAccess access;
        LocationAccess answer;
        bool failCheck;
        bool allowed;
        int prompts;
        const char *log;
    } cases[] = {
        {"service off", false, LocationAccess::always, LocationAccess::always, false, false, 0, nullptr},
        {"denied, then granted", true, LocationAccess::denied, LocationAccess::whileInUse, false, true, 1, nullptr},
        {"denied, then refused", true, LocationAccess::denied, LocationAccess::denied, false, false, 1, nullptr},
        {"denied, then refused for good", true, LocationAccess::denied, LocationAccess::deniedForever, false, false, 1,
         nullptr},
        {"refused for good", true, LocationAccess::deniedForever, LocationAccess::always, false, false, 0, nullptr},
        {"while in use", true, LocationAccess::whileInUse, LocationAccess::denied, false, true, 0, nullptr},
        {"always", true, LocationAccess::always, LocationAccess::denied, false, true, 0, nullptr},
        {"reading fails", true, LocationAccess::always, LocationAccess::always, true, false, 0,
         "ensureLocationPermission error: permission read failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FakeLocationPlatform p(clock);
        p.serviceOn = c.serviceOn;
        p.access = c.access;
        p.requestAnswer = c.answer;
        p.failCheck = c.failCheck;
        OwnLocationService s(p, clock);
        EXPECT_EQ(runTask(s.ensureLocationPermission()), c.allowed);
        EXPECT_EQ(p.requestCalls, c.prompts);
        ASSERT_TRUE(runVoidTask(s.startDeviceUpdates()));
        EXPECT_EQ(p.activeStreams(), c.allowed ? 1 : 0);
        if (c.log) {
            EXPECT_TRUE(LogCapture::lines().contains(QString::fromUtf8(c.log)))
                << LogCapture::lines().join('\n').toStdString();
        }
    }
}

TEST_F(OwnLocation, ConcurrentPermissionCallersShareOnePromptAndItsAnswer)
{
    platform.access = LocationAccess::denied;
    platform.requestAnswer = LocationAccess::always;
    platform.promptMs = 2000;
    std::optional<bool> first, second;
    auto aBody = [&]() -> QCoro::Task<void> { first = co_await service.ensureLocationPermission(); };
    auto a = aBody();
    auto bBody = [&]() -> QCoro::Task<void> { second = co_await service.ensureLocationPermission(); };
    auto b = bBody();
    EXPECT_EQ(platform.requestCalls, 1);
    clock.advance(2000);
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_EQ(platform.requestCalls, 1);
    EXPECT_EQ(platform.checkCalls, 1);

    // The settled request is forgotten: a later call reads the platform again.
    EXPECT_EQ(runTask(service.ensureLocationPermission()), true);
    EXPECT_EQ(platform.checkCalls, 2);
    EXPECT_EQ(platform.requestCalls, 1);
}

TEST_F(OwnLocation, SuppressionKeepsThePlatformUntouchedAndStopsARunningStream)
{
    ASSERT_TRUE(runVoidTask(service.startDeviceUpdates()));
    ASSERT_EQ(platform.activeStreams(), 1);

    service.setSuppressDeviceLocation(true);
    const int before = platform.calls();
    EXPECT_EQ(runTask(service.ensureLocationPermission()), true);
    ASSERT_TRUE(runVoidTask(service.startDeviceUpdates()));
    EXPECT_EQ(platform.activeStreams(), 0);
    EXPECT_FALSE(service.deviceUpdatesActive());
    EXPECT_EQ(runTask(service.getCurrentPosition()), kNoFix);
    EXPECT_EQ(platform.calls(), before);

    // Lifting it lets the stream start again, asking for permission first.
    service.setSuppressDeviceLocation(false);
    ASSERT_TRUE(runVoidTask(service.startDeviceUpdates()));
    EXPECT_EQ(platform.activeStreams(), 1);
    EXPECT_GT(platform.checkCalls, 0);
}

TEST_F(OwnLocation, AnInstrumentTakingOverDuringThePromptStartsNoStream)
{
    platform.access = LocationAccess::denied;
    platform.promptMs = 1000;
    bool done = false;
    auto tBody = [&]() -> QCoro::Task<void> {
        co_await service.startDeviceUpdates();
        done = true;
    };
    auto t = tBody();
    service.setSuppressDeviceLocation(true);
    ASSERT_TRUE(runVoidTask(service.stopDeviceUpdates()));
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(platform.activeStreams(), 0);
    EXPECT_TRUE(platform.started.isEmpty());
}

TEST_F(OwnLocation, AnAttachedSourceAloneFeedsTheOwnFixStream)
{
    LogCapture log;
    PositionBroadcast fused;
    service.attachExternalSource(fused.stream());
    const auto stream = runTask(service.getPositionStream());
    ASSERT_TRUE(stream);
    EXPECT_TRUE(platform.started.isEmpty()) << "an attached source needs no system stream";
    Collector own(*stream);
    Collector device(service.devicePositions());

    const PositionFix fusedFix = fixAgo(0, 1, 2);
    fused.add(fusedFix);
    drain();
    EXPECT_EQ(own.fixes, QList<PositionFix>{fusedFix});
    EXPECT_EQ(service.lastPosition(), fusedFix);

    // The system stream still runs for the fusion, but only on devicePositions.
    ASSERT_TRUE(runVoidTask(service.startDeviceUpdates()));
    ASSERT_EQ(platform.activeStreams(), 1);
    const PositionFix deviceFix = fixAgo(0, 3, 4);
    platform.emitFix(deviceFix);
    drain();
    EXPECT_EQ(device.fixes, QList<PositionFix>{deviceFix});
    EXPECT_EQ(own.fixes, QList<PositionFix>{fusedFix});
    EXPECT_EQ(service.lastPosition(), fusedFix);

    fused.addError(QStringLiteral("link lost"));
    drain();
    EXPECT_TRUE(LogCapture::lines().contains(QStringLiteral("External location stream error: link lost")));

    // Attaching again replaces the first source.
    PositionBroadcast replacement;
    service.attachExternalSource(replacement.stream());
    EXPECT_EQ(fused.listenerCount(), 0u);
    const PositionFix newer = fixAgo(0, 5, 6);
    replacement.add(newer);
    drain();
    EXPECT_EQ(own.fixes, (QList<PositionFix>{fusedFix, newer}));
}

TEST_F(OwnLocation, CurrentPositionFallsBackStepByStep)
{
    const struct {
        const char *name;
        qint64 cachedAge;  // -1: nothing cached
        bool attached;
        LocationAccess access;
        bool hasFix;
        qint64 fixDelayMs;
        bool failCurrent;
        bool hasLastKnown;
        bool failLastKnown;
        const char *answer;  // "cached", "fresh", "lastKnown", "none"
        int platformFixCalls;
        QStringList log;
    } cases[] = {
        {"cached 29 s ago", 29, false, LocationAccess::whileInUse, true, 0, false, true, false, "cached", 0, {}},
        {"cached an hour ago, source attached", 3600, true, LocationAccess::whileInUse, true, 0, false, true, false,
         "cached", 0, {}},
        {"nothing cached, source attached", -1, true, LocationAccess::whileInUse, true, 0, false, true, false, "none", 0,
         {}},
        {"cached 30 s ago", 30, false, LocationAccess::whileInUse, true, 4900, false, true, false, "fresh", 1, {}},
        {"permission refused", 60, false, LocationAccess::deniedForever, true, 0, false, true, false, "cached", 0, {}},
        {"slow fix, last known", 60, false, LocationAccess::whileInUse, true, 6000, false, true, false, "lastKnown", 1,
         {"getCurrentPosition timed out, trying last known"}},
        {"slow fix, no last known", 60, false, LocationAccess::whileInUse, true, 6000, false, false, false, "cached", 1,
         {"getCurrentPosition timed out, trying last known"}},
        {"slow fix, nothing at all", -1, false, LocationAccess::whileInUse, false, 0, false, false, false, "none", 1,
         {"getCurrentPosition timed out, trying last known"}},
        {"receiver fault, last known fails", 60, false, LocationAccess::whileInUse, true, 0, true, true, true, "cached", 1,
         {"getCurrentPosition error: receiver fault", "getLastKnownPosition error: no cache"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FakeLocationPlatform p(clock);
        p.failCurrent = c.failCurrent;
        p.failLastKnown = c.failLastKnown;
        p.currentDelayMs = c.fixDelayMs;
        const PositionFix fresh = fixAgo(0, 30, 40);
        const PositionFix known = fixAgo(120, 50, 60);
        if (c.hasFix)
            p.currentFix = fresh;
        if (c.hasLastKnown)
            p.lastKnown = known;
        OwnLocationService s(p, clock);
        PositionBroadcast fused;
        std::optional<PositionFix> cached;
        if (c.cachedAge >= 0) {
            cached = fixAgo(c.cachedAge);
            // The only ways in for a cached fix are the two streams.
            if (c.attached) {
                s.attachExternalSource(fused.stream());
                fused.add(*cached);
            } else {
                ASSERT_TRUE(runVoidTask(s.startDeviceUpdates()));
                p.emitFix(*cached);
                ASSERT_TRUE(runVoidTask(s.stopDeviceUpdates()));
            }
            drain();
        } else if (c.attached) {
            s.attachExternalSource(fused.stream());
        }
        ASSERT_EQ(s.lastPosition(), cached);
        p.access = c.access;
        Collector own(*runTask(s.getPositionStream()));
        Collector device(s.devicePositions());
        const int before = p.calls();

        std::optional<std::optional<PositionFix>> answer;
        auto tBody = [&]() -> QCoro::Task<void> { answer = co_await s.getCurrentPosition(); };
        auto t = tBody();
        clock.advance(6000);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));

        const std::string expected = c.answer;
        const std::optional<PositionFix> want = expected == "cached"  ? cached
                                                : expected == "fresh" ? std::optional(fresh)
                                                : expected == "lastKnown" ? std::optional(known)
                                                                          : std::nullopt;
        EXPECT_EQ(*answer, want);
        EXPECT_EQ(s.lastPosition(), want) << "a fetched fix is cached";
        EXPECT_EQ(p.currentCalls, c.platformFixCalls);
        if (c.platformFixCalls) {
            EXPECT_EQ(p.timeLimits, QList<int>{5000});
        }
        if (expected == "cached" && c.platformFixCalls == 0) {
            EXPECT_EQ(p.calls(), before + (c.access == LocationAccess::deniedForever ? 2 : 0));
        }
        drain();
        EXPECT_TRUE(own.fixes.isEmpty() && device.fixes.isEmpty()) << "nothing fetched here is published";
        for (const auto &line : c.log)
            EXPECT_TRUE(LogCapture::lines().contains(line)) << line.toStdString();
    }
}

TEST_F(OwnLocation, BackgroundModeNeedsPermissionToSwitchOnAndRestartsTheStream)
{
    platform.access = LocationAccess::denied;
    EXPECT_EQ(runTask(service.setBackgroundModeEnabled(true)), false);
    EXPECT_FALSE(service.backgroundModeEnabled());
    EXPECT_TRUE(platform.started.isEmpty());
    EXPECT_EQ(platform.requestCalls, 0) << "switching on does not prompt";

    platform.access = LocationAccess::whileInUse;
    ASSERT_TRUE(runVoidTask(service.startDeviceUpdates()));
    ASSERT_EQ(platform.started.size(), 1);
    EXPECT_FALSE(platform.started.back().allowBackgroundUpdates);

    EXPECT_EQ(runTask(service.setBackgroundModeEnabled(true)), true);
    EXPECT_TRUE(service.backgroundModeEnabled());
    ASSERT_EQ(platform.started.size(), 2);
    EXPECT_TRUE(platform.started.back().allowBackgroundUpdates);
    EXPECT_TRUE(platform.started.back().showBackgroundIndicator);
    EXPECT_EQ(platform.activeStreams(), 1) << "the restart replaces the stream";

    EXPECT_EQ(runTask(service.setBackgroundModeEnabled(true)), true);
    EXPECT_EQ(platform.started.size(), 2) << "the current mode restarts nothing";

    platform.access = LocationAccess::deniedForever;
    EXPECT_EQ(runTask(service.setBackgroundModeEnabled(false)), true) << "switching off needs no permission";
    EXPECT_FALSE(service.backgroundModeEnabled());
    ASSERT_EQ(platform.started.size(), 3);
    EXPECT_FALSE(platform.started.back().allowBackgroundUpdates);

    LogCapture log;
    platform.failCheck = true;
    EXPECT_EQ(runTask(service.setBackgroundModeEnabled(true)), false);
    EXPECT_EQ(runTask(service.checkPermission()), LocationAccess::denied);
    EXPECT_TRUE(LogCapture::lines().contains(QStringLiteral("checkPermission error: permission read failed")));
    platform.failRequest = true;
    EXPECT_EQ(runTask(service.requestPermission()), LocationAccess::denied);
    EXPECT_TRUE(LogCapture::lines().contains(QStringLiteral("requestPermission error: prompt failed")));
}

TEST_F(OwnLocation, AStreamErrorIsLoggedAndTheStreamGoesOn)
{
    LogCapture log;
    const auto stream = runTask(service.getPositionStream());
    ASSERT_TRUE(stream);
    Collector own(*stream);
    platform.emitError(QStringLiteral("fix lost"));
    EXPECT_TRUE(LogCapture::lines().contains(QStringLiteral("Location stream error: fix lost")));
    EXPECT_EQ(platform.activeStreams(), 1);
    const PositionFix fix = fixAgo(0);
    platform.emitFix(fix);
    drain();
    EXPECT_EQ(own.fixes, QList<PositionFix>{fix});
    EXPECT_TRUE(own.errors.isEmpty());
}

TEST_F(OwnLocation, DisposalLeavesNothingRunning)
{
    PositionBroadcast fused;
    const auto stream = runTask(service.getPositionStream());
    ASSERT_TRUE(stream);
    Collector own(*stream);
    Collector device(service.devicePositions());
    service.attachExternalSource(fused.stream());
    platform.emitFix(fixAgo(0));
    fused.add(fixAgo(0));

    service.dispose();
    EXPECT_EQ(platform.activeStreams(), 0);
    EXPECT_EQ(fused.listenerCount(), 0u);
    fused.add(fixAgo(0));
    platform.emitFix(fixAgo(0));
    drain();
    EXPECT_EQ(own.fixes.size(), 0) << "the fused fix reached the service only after disposal";
    EXPECT_EQ(device.fixes.size(), 1) << "what was added before disposal is still delivered";

    ASSERT_TRUE(runVoidTask(service.startDeviceUpdates()));
    EXPECT_EQ(platform.activeStreams(), 0);
}

TEST_F(OwnLocation, DestroyingTheServiceMidRequestIsSafe)
{
    // The service check ends at 500 ms, the prompt at 1500 ms, the fix at 4500 ms.
    for (const qint64 destroyAt : {250, 1000, 2000}) {
        SCOPED_TRACE(destroyAt);
        FakeLocationPlatform p(clock);
        p.access = LocationAccess::denied;
        p.serviceCheckMs = 500;
        p.promptMs = 1000;
        p.currentDelayMs = 3000;
        p.currentFix = fixAgo(0);
        auto s = std::make_unique<OwnLocationService>(p, clock);
        OwnLocationService *raw = s.get();
        std::optional<std::optional<PositionFix>> answer;
        bool started = false;
        auto askBody = [&answer, raw]() -> QCoro::Task<void> { answer = co_await raw->getCurrentPosition(); };
        auto startBody = [&started, raw]() -> QCoro::Task<void> {
            co_await raw->startDeviceUpdates();
            started = true;
        };
        auto ask = askBody();
        auto start = startBody();
        clock.advance(destroyAt);
        drain();
        s.reset();
        clock.advance(6000);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value() && started; }));
        EXPECT_EQ(p.activeStreams(), 0) << "nothing starts for a service that is gone";
        EXPECT_EQ(p.requestCalls, 1);
    }
}

TEST(OwnLocationMaths, BreadcrumbDelayFollowsSpeed)
{
    const struct {
        double speed;
        double seconds;
    } cases[] = {{0, 600}, {-1, 600}, {std::nan(""), 600}, {0.05, 600}, {0.01, 600}, {5, 10},
                 {10, 5},  {100, 1},  {200, 1},           {0.1, 500}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_DOUBLE_EQ(OwnLocationService::calculateBreadcrumbUpdateDelay(c.speed), c.seconds);
    }
}

TEST(OwnLocationMaths, CourseDestinationProjectsAndSmooths)
{
    const auto fix = [](double speed, double heading, double lat = 0, double lng = 0) {
        return test::fixAt(lat, lng, speed, heading);
    };
    for (double slow : {0.5, 0.0, -3.0, std::nan("")}) {
        SCOPED_TRACE(slow);
        EXPECT_FALSE(OwnLocationService::computeCourseDestination(std::nullopt, fix(slow, 90)));
        EXPECT_FALSE(OwnLocationService::computeCourseDestination(OwnLocationService::LngLat{1, 1}, fix(slow, 90)));
    }

    // Speed 3 m/s gives 33.75 statute miles: along the equator, 33.75 / 3958.8 rad.
    const double eastDeg = 33.75 / 3958.8 * 180 / M_PI;
    const auto east = OwnLocationService::computeCourseDestination(std::nullopt, fix(3, 90));
    ASSERT_TRUE(east);
    EXPECT_NEAR((*east)[0], eastDeg, 1e-12);
    EXPECT_NEAR((*east)[0], 0.4885, 5e-5);
    EXPECT_NEAR((*east)[1], 0, 1e-12);

    const OwnLocationService::LngLat previous{1, 2};
    const auto blended = OwnLocationService::computeCourseDestination(previous, fix(3, 90));
    ASSERT_TRUE(blended);
    EXPECT_NEAR((*blended)[0], 0.7 * 1 + 0.3 * eastDeg, 1e-12);
    EXPECT_NEAR((*blended)[1], 0.7 * 2, 1e-12);

    // The distance grows with speed and stops at 100 miles; lengths measured back from the pole.
    const struct {
        double speed;
        double miles;
    } lengths[] = {{1, 2.25}, {2, 13.5}, {4, 63}, {4.97, 100}, {30, 100}};
    for (const auto &l : lengths) {
        SCOPED_TRACE(l.speed);
        const auto end = OwnLocationService::computeCourseDestination(std::nullopt, fix(l.speed, 0));
        ASSERT_TRUE(end);
        EXPECT_NEAR((*end)[1] * M_PI / 180 * 3958.8, std::min(l.miles, 100.0), l.speed == 4.97 ? 0.5 : 1e-9);
    }

    // No heading (-1) is used as it stands: a little west of north.
    const auto noHeading = OwnLocationService::computeCourseDestination(std::nullopt, fix(3, -1));
    ASSERT_TRUE(noHeading);
    EXPECT_LT((*noHeading)[0], 0);
    EXPECT_GT((*noHeading)[1], 0);
    EXPECT_NEAR(std::atan2((*noHeading)[0], (*noHeading)[1]) * 180 / M_PI, -1, 1e-3);

    // The longitude is not wrapped back into [-180, 180].
    const auto wrapped = OwnLocationService::computeCourseDestination(std::nullopt, fix(5, 90, 0, 179.9));
    ASSERT_TRUE(wrapped);
    EXPECT_GT((*wrapped)[0], 180);
}

TEST(PositionBroadcastTest, AListenerMayDestroyTheBroadcastWhileBeingDelivered)
{
    auto broadcast = std::make_unique<PositionBroadcast>();
    int heard = 0;
    auto first = broadcast->stream().listen([&](const PositionFix &) {
        ++heard;
        broadcast.reset();
    });
    auto second = broadcast->stream().listen([&](const PositionFix &) { ++heard; });
    broadcast->add(PositionFix{});
    broadcast->add(PositionFix{});
    drain();
    EXPECT_EQ(heard, 1);
    first.cancel();  // after the broadcast is gone
    EXPECT_FALSE(PositionStream().listen([](const PositionFix &) {}));
}

}  // namespace
}  // namespace qf
