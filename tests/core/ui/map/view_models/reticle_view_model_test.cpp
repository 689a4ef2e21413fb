// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/reticle_view_model.h"

#include "core/data/services/tiles/data_point_value_service.h"
#include "core/utils/number_text.h"
#include "tests/core/ui/map/async_gate.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qf {
namespace {

// Drives a reticle view model through camera moves and checks which read-outs it asks for and what
// its state then holds. A test calls move(), the view model asks the samplers of FakeReadouts for
// depth and value, and the answers come back into vm.state(). Time is a fake clock that moves when
// a test advances it, so a test decides whether a move is sampled at once or held back. Because
// the fake value equals the sampled latitude, a number in the state also tells which position it
// was read at.
const QString kDem = QStringLiteral("http://127.0.0.1:9/tiles/{z}/{x}/{y}.png?url=dem");
const QString kData = QStringLiteral("http://127.0.0.1:9/tiles/{z}/{x}/{y}.png?url=sst");

// Read-outs that log each request ("value lat,lng" / "depth lat,lng") and answer from the test.
struct FakeReadouts {
    QStringList requests;
    // While the status is inRange the number here is not handed out: answerValue puts the latitude
    // in its place. Null means no value, and another status is passed on whole.
    std::optional<DataPointResult> value = DataPointResult::of(71.5);
    std::optional<double> depth = 120;
    bool fail = false;
    test::AsyncGate *slowValueGate = nullptr;  // the next value request waits for it

    ReticleSamplers samplers()
    {
        // The samplers receive longitude before latitude, while the log and the tests write
        // latitude first.
        return {[this](QString, QString, std::optional<QString>, double lng, double lat, double) {
                    return answerValue(this, lng, lat);
                },
                [this](QString, double lng, double lat, double) { return answerDepth(this, lng, lat); }};
    }
    static QString at(double lat, double lng) { return formatNumber(lat) + QLatin1Char(',') + formatNumber(lng); }
    // Static with an explicit pointer, so the coroutine keeps its own copies of the arguments and
    // does not depend on the lambda that started it. The FakeReadouts itself must outlive the
    // task.
    static QCoro::Task<std::optional<DataPointResult>> answerValue(FakeReadouts *f, double lng, double lat)
    {
        // Logged before any wait or failure, so a request that is held up or refused still shows
        // in the list.
        f->requests << QStringLiteral("value ") + at(lat, lng);
        // A sample at 10,20 answers 10.0, which lets a test tell a late answer for an old point
        // from a fresh one.
        const std::optional<DataPointResult> answer = f->value ? std::optional(DataPointResult::of(lat)) : std::nullopt;
        // Taking the gate also clears it, so one request is held and the next one, made while the
        // first still waits, goes straight through.
        if (test::AsyncGate *gate = std::exchange(f->slowValueGate, nullptr))
            co_await gate->wait();
        if (f->fail)
            throw ReadoutTransportError("refused");
        // An out-of-range result set by the test, such as 91 with status above, replaces the
        // latitude answer.
        co_return f->value && f->value->status != DataPointRangeStatus::inRange ? f->value : answer;
    }
    static QCoro::Task<std::optional<double>> answerDepth(FakeReadouts *f, double lng, double lat)
    {
        f->requests << QStringLiteral("depth ") + at(lat, lng);
        co_return f->depth;
    }
};

class ReticleViewModelTest : public ::testing::Test {
protected:
    // Sends one camera move and lets queued work run. The clock is left alone, so a move made too
    // soon after the last sample stays pending until the test advances it.
    void move(std::optional<QString> type, double lat, double lng, bool overLand = false,
              std::optional<QString> url = kData)
    {
        vm.onCameraMoveAt(std::move(type), QStringLiteral("MUR"), std::move(url), kDem, overLand, lat, lng, 6);
        QCoreApplication::processEvents();
    }

    test::FakeClock clock;
    FakeReadouts readouts;
    // Declared after the read-outs and the clock because it is built over both: it is constructed
    // last and destroyed first.
    ReticleViewModel vm{readouts.samplers(), clock};
};

TEST_F(ReticleViewModelTest, StartsEmptyAndHidden)
{
    EXPECT_EQ(vm.state(), ReticleState::empty());
    EXPECT_FALSE(vm.state().visible);
    EXPECT_FALSE(vm.cursorPosition.value());
}

TEST_F(ReticleViewModelTest, WhatASampleHoldsDependsOnTheLayerAndTheGround)
{
    struct Case {
        const char *name;
        std::optional<QString> type;
        bool overLand;
        std::optional<QString> url;
        QStringList requests;
        std::optional<double> depth, value;
        std::optional<QString> stateType;
    };
    // Land suppresses both requests but keeps the layer's type. True colour and a missing layer
    // still read the depth, and leave value and type empty.
    const Case cases[] = {
        {"over water", QStringLiteral("SST"), false, kData, {"depth 10.0,20.0", "value 10.0,20.0"}, 120.0, 10.0, QStringLiteral("SST")},
        {"over land", QStringLiteral("SST"), true, kData, {}, std::nullopt, std::nullopt, QStringLiteral("SST")},
        {"true colour", QStringLiteral("True"), false, kData, {"depth 10.0,20.0"}, 120.0, std::nullopt, std::nullopt},
        {"no data layer", std::nullopt, false, std::nullopt, {"depth 10.0,20.0"}, 120.0, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        readouts.requests.clear();
        // Puts the interval of the previous row behind, so this row's move is sampled at once.
        clock.advance(1000);
        move(c.type, 10, 20, c.overLand, c.url);
        EXPECT_EQ(readouts.requests, c.requests);
        const ReticleState &s = vm.state();
        EXPECT_EQ(s.depth, c.depth);
        EXPECT_EQ(s.value, c.value);
        EXPECT_EQ(s.dataType, c.stateType);
        EXPECT_EQ(s.rangeStatus, DataPointRangeStatus::inRange);
        EXPECT_EQ(s.latitude, 10.0);
        EXPECT_EQ(s.longitude, 20.0);
        EXPECT_TRUE(s.visible);
    }
}

TEST_F(ReticleViewModelTest, AValueAtTheTopOfTheRangeShowsTheEnd)
{
    // The reading 91 lies past the end at 90, and the display value is that end, not the reading.
    readouts.value = DataPointResult{91, DataPointRangeStatus::above, 90.0};
    move(QStringLiteral("SST"), 10, 20);
    EXPECT_EQ(vm.state().rangeStatus, DataPointRangeStatus::above);
    EXPECT_EQ(vm.state().displayValue, 90.0);
}

TEST_F(ReticleViewModelTest, AFailedReadoutLeavesTheValueEmpty)
{
    readouts.fail = true;
    move(QStringLiteral("SST"), 10, 20);
    // The value read-out throws, yet the depth of the same sample is kept: one failure does not
    // discard the other answer.
    EXPECT_EQ(vm.state().depth, 120.0);
    EXPECT_FALSE(vm.state().value);
    EXPECT_TRUE(vm.state().visible);
}

TEST_F(ReticleViewModelTest, ABurstIsSampledAtItsStartAndOnceMoreAtItsLastPosition)
{
    QSignalSpy spy(&vm, &ReticleViewModel::changed);
    move(QStringLiteral("SST"), 1, 1);
    EXPECT_TRUE(vm.state().visible);
    clock.advance(50);
    move(QStringLiteral("SST"), 2, 2);
    clock.advance(30);
    move(QStringLiteral("SST"), 3, 3);
    // The moves at 50 ms and 80 ms have asked for nothing yet.
    EXPECT_EQ(readouts.requests, (QStringList{"depth 1.0,1.0", "value 1.0,1.0"}));

    // 50 + 30 + 20 makes 100 ms since the first move. The pending sample now runs at 3,3, and 2,2
    // is never read.
    clock.advance(20);
    EXPECT_EQ(readouts.requests, (QStringList{"depth 1.0,1.0", "value 1.0,1.0", "depth 3.0,3.0", "value 3.0,3.0"}));
    EXPECT_EQ(vm.state().latitude, 3.0);
    clock.advance(1000);
    EXPECT_EQ(readouts.requests.size(), 4) << "nothing further without a move";
}

TEST_F(ReticleViewModelTest, ASampleThatCompletesAfterANewerOneIsDropped)
{
    test::AsyncGate slow;
    slow.close();
    // The first value request takes this gate and hangs on it, while its depth is answered
    // normally.
    readouts.slowValueGate = &slow;
    move(QStringLiteral("SST"), 1, 1);
    // 150 ms is past the interval, so the second move is sampled at once and overtakes the first.
    clock.advance(150);
    move(QStringLiteral("SST"), 2, 2);
    EXPECT_EQ(vm.state().value, 2.0);
    // Only now does the answer 1.0 for the first point arrive, after 2.0 is already shown.
    slow.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(vm.state().value, 2.0) << "the point the reticle left must not come back";
    EXPECT_EQ(vm.state().latitude, 2.0);
}

TEST_F(ReticleViewModelTest, EditingACoordinatePausesEverything)
{
    vm.setEditingCoordinate(true);
    QSignalSpy spy(&vm, &ReticleViewModel::changed);
    move(QStringLiteral("SST"), 1, 1);
    // Long enough for a postponed sample to have run, which shows that the move was ignored and
    // not merely delayed.
    clock.advance(500);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(vm.state().visible);
    EXPECT_TRUE(readouts.requests.isEmpty());
}

TEST_F(ReticleViewModelTest, WhatTheUserIsLookingAtOrTypingOverIsKept)
{
    // A sample on its way when the pointer reaches the read-out, or when editing starts, is dropped.
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "pointer over the read-out");
        clock.advance(1000);
        move(QStringLiteral("SST"), 5, 5);
        // The later checks compare against this position, so the test stops here if it was not
        // reached.
        ASSERT_EQ(vm.state().latitude, 5.0);
        test::AsyncGate slow;
        slow.close();
        readouts.slowValueGate = &slow;
        clock.advance(1000);
        // The value waits at the gate, so the sample for 6,6 is still under way when the flag is
        // set below.
        move(QStringLiteral("SST"), 6, 6);
        if (editing)
            vm.setEditingCoordinate(true);
        else
            vm.setPointerOverReadout(true);
        slow.open();
        QCoreApplication::processEvents();
        EXPECT_EQ(vm.state().latitude, 5.0);
        // Moves meanwhile change nothing, even once the interval has passed.
        clock.advance(1000);
        move(QStringLiteral("SST"), 7, 7);
        clock.advance(1000);
        EXPECT_EQ(vm.state().latitude, 5.0);
        // Clears both flags whichever was set, so that the move to 8,8 is sampled and the next
        // round starts unpaused.
        vm.setEditingCoordinate(false);
        vm.setPointerOverReadout(false);
        clock.advance(1000);
        move(QStringLiteral("SST"), 8, 8);
        EXPECT_EQ(vm.state().latitude, 8.0);
    }
}

TEST_F(ReticleViewModelTest, ATypedCoordinateIsShownUntilThePointerMovesOverTheChart)
{
    move(QStringLiteral("SST"), 1, 1);
    vm.setPointerOverReadout(true);
    vm.setEditingCoordinate(true);
    vm.setEditingCoordinate(false);
    clock.advance(1000);
    // The pointer still counts as over the read-out here. That holds back moves but not a typed
    // coordinate.
    vm.showTypedCoordinate(27.5, -80.25);
    QCoreApplication::processEvents();
    EXPECT_EQ(vm.state().latitude, 27.5);
    EXPECT_EQ(vm.state().longitude, -80.25);
    EXPECT_EQ(vm.state().value, 27.5) << "sampled there, on the layer of the last move";
    // The camera flying there reports the old pointer position: the typed one stays.
    vm.setPointerOverReadout(false);
    clock.advance(1000);
    move(QStringLiteral("Chl"), 3, 3);
    EXPECT_EQ(vm.state().latitude, 27.5);
    EXPECT_EQ(vm.state().dataType, QStringLiteral("Chl")) << "a new layer is read at the typed point";
    // Ends the hold on the typed point, so the next move is followed again.
    vm.releaseTypedCoordinate();
    clock.advance(1000);
    move(QStringLiteral("Chl"), 4, 4);
    EXPECT_EQ(vm.state().latitude, 4.0);
    // Before any move there is no layer to read: the typed point alone.
    ReticleViewModel fresh{readouts.samplers(), clock};
    // The position is in the state as soon as the call returns, with no event loop turn in
    // between.
    fresh.showTypedCoordinate(10, 20);
    EXPECT_EQ(fresh.state().latitude, 10.0);
    EXPECT_EQ(fresh.state().longitude, 20.0);
}

}  // namespace
}  // namespace qf
