// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/location/breadcrumb_data_service.h"

#include "core/data/services/location/position_fix.h"
#include "core/data/services/sharing/gpx_exporter.h"
#include "core/ui/map/surface/map_style_helper.h"
#include "core/utils/key_value_store.h"
#include "core/utils/sqlite_key_value_store.h"
#include "tests/support/fake_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cmath>

namespace qf {
namespace {

using test::FakeClock;
using test::runTask;
using test::runVoidTask;
using test::waitUntil;

// Exercises the breadcrumb recorder on a fake clock: which fixes become points, where segments
// split, and how the track is saved, loaded, cleared, measured and exported. The first usable fix
// only starts the timing, so the tests offer one that is refused before one that counts. Encoding
// and decoding run in the background, so the tests wait until the store holds the expected text.
// Points are stored longitude first, while fix() takes the latitude first. The track is kept as
// JSON text under this key.
const QString kKey = QStringLiteral("render_breadcrumbs");

using test::LogCapture;

// Compares only the start of a line, so the error detail behind the prefix may vary.
bool logged(const char *prefix)
{
    for (const QString &line : LogCapture::lines()) {
        if (line.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// The default accuracy of 5 is well within the limit of 200, so a test that does not care about
// accuracy never fails on it.
PositionFix fix(double lat, double lon, double accuracy = 5)
{
    PositionFix f;
    f.latitude = lat;
    f.longitude = lon;
    f.accuracy = accuracy;
    return f;
}

// The fake position source: fixes offered at the clock's pace, as the chart screen offers them.
struct Recorder {
    // The order of these members matters: store and clock must exist before the service is built
    // on them, and must outlive it.
    MemoryKeyValueStore store;
    FakeClock clock;
    BreadcrumbDataService service{store, clock};

    // The worker runs jobs in order, so once a measurement is back every save started before it
    // has finished too, and no coroutine outlives the test.
    ~Recorder() { runTask(service.calculateTotalLength()); }

    // The clock moves before the offer, so the seconds count from the previous offer and may be 0
    // for a first one.
    bool offerAfter(qint64 seconds, double minInterval, const PositionFix &f = fix(41.2, -70.1))
    {
        clock.advance(seconds * 1000);
        return service.tryAddPoint(f, minInterval);
    }
    // A point accepted, so that the clock is primed by a real point time.
    void prime()
    {
        ASSERT_FALSE(service.tryAddPoint(fix(41, -70), 600));
        // Two seconds is far below the interval of 600: the first point after priming is not held
        // to the interval.
        ASSERT_TRUE(offerAfter(2, 600, fix(41, -70)));
    }
    // A missing key and an empty text look the same here, so tests that need the difference ask
    // the store itself.
    QString stored() const { return store.getString(kKey).value_or(QString()); }
    bool savesSettle(const QString &expected)
    {
        return waitUntil([&] { return stored() == expected; }, 3000);
    }
};

std::size_t pointCount(const RecordedTrack &t)
{
    std::size_t n = 0;
    for (const auto &s : t)
        n += s.size();
    return n;
}

TEST(BreadcrumbDataServiceTest, RecordsByAccuracyIntervalAndPause)
{
    struct Offer {
        qint64 afterSeconds;
        double minInterval;
        double accuracy;
        bool recorded;
        // The number of segments after this offer, not the number it adds.
        std::size_t segments;
    };
    struct Case {
        const char *name;
        std::vector<Offer> offers;
    };
    // With an interval of 10, a gap of 10 s is refused and 11 s is taken; the refused offer does
    // not restart the count. A gap of 100 s still joins, 101 s splits. With an interval of 600,
    // 601 s already splits, long before ten intervals. An accuracy of 200 passes, but 200.5 does
    // not even prime, so the first fix at 200 is still refused.
    const Case cases[] = {
        {"first fix only primes, the next opens a segment", {{0, 600, 5, false, 0}, {2, 600, 5, true, 1}}},
        {"interval must be exceeded, then the point joins",
         {{0, 10, 5, false, 0}, {1, 10, 5, true, 1}, {10, 10, 5, false, 1}, {1, 10, 5, true, 1}}},
        {"more than ten intervals opens a segment", {{0, 10, 5, false, 0}, {1, 10, 5, true, 1}, {101, 10, 5, true, 2}}},
        {"ten intervals exactly joins", {{0, 10, 5, false, 0}, {1, 10, 5, true, 1}, {100, 10, 5, true, 1}}},
        {"more than 600 s opens a segment", {{0, 600, 5, false, 0}, {1, 600, 5, true, 1}, {601, 600, 5, true, 2}}},
        {"too coarse neither records nor primes",
         {{0, 1, 200.5, false, 0}, {5, 1, 200.5, false, 0}, {5, 1, 200, false, 0}, {5, 1, 200, true, 1}}},
        {"part seconds are cut off", {{0, 5, 5, false, 0}, {1, 5, 5, true, 1}, {5, 5, 5, false, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case keeps points and timing from carrying over.
        Recorder r;
        for (std::size_t i = 0; i < c.offers.size(); ++i) {
            const Offer &o = c.offers[i];
            EXPECT_EQ(r.offerAfter(o.afterSeconds, o.minInterval, fix(41.2, -70.1, o.accuracy)), o.recorded) << i;
            EXPECT_EQ(r.service.segments().size(), o.segments) << i;
        }
    }

    // Part seconds: 5.9 s is 5 whole seconds, not more than 5.
    Recorder r;
    r.prime();
    r.clock.advance(5900);
    EXPECT_FALSE(r.service.tryAddPoint(fix(1, 2), 5));
    // The refusal left the timing alone, so this makes 6 whole seconds since the last point.
    r.clock.advance(100);
    EXPECT_TRUE(r.service.tryAddPoint(fix(1, 2), 5));
    EXPECT_EQ(r.service.segments().back().back(), (TrackPosition{2, 1}));

    // A position JSON cannot hold is refused without touching the track.
    EXPECT_FALSE(r.offerAfter(60, 5, fix(std::nan(""), 2)));
    // The gap of 60 s was long enough, so only the NaN can have caused the refusal. The two points
    // are the one from prime() and the one above.
    EXPECT_EQ(pointCount(r.service.segments()), 2u);
}

TEST(BreadcrumbDataServiceTest, KeepsTheNewestPointsUpToTheLimit)
{
    Recorder r;
    // A lone point, then a segment that fills the track up to the limit.
    QString text = QStringLiteral("[[[0,0]],[");
    // Counting from 1 leaves room for the lone point, which brings the total to exactly
    // kMaxPoints. The longitude is the running number, so a point's value tells which ones were
    // dropped.
    for (qsizetype i = 1; i < BreadcrumbDataService::kMaxPoints; ++i)
        text += (i > 1 ? QStringLiteral(",[%1,10]") : QStringLiteral("[%1,10]")).arg(i);
    text += QStringLiteral("]]");
    r.store.setString(kKey, text);
    ASSERT_TRUE(runVoidTask(r.service.load()));
    ASSERT_EQ(pointCount(r.service.segments()), std::size_t(BreadcrumbDataService::kMaxPoints));

    // Loading points does not prime the timing; the first fix is refused as on an empty track.
    ASSERT_FALSE(r.service.tryAddPoint(fix(20, 20), 1));
    ASSERT_TRUE(r.offerAfter(2, 1, fix(20, 20)));  // opens a third segment
    // The lone first point went; its segment stays, empty, until a later pass.
    ASSERT_EQ(r.service.segments().size(), 3u);
    EXPECT_TRUE(r.service.segments()[0].empty());
    EXPECT_EQ(r.service.segments()[1].front(), (TrackPosition{1, 10}));

    // One more point is again one too many. The empty segment goes, then the point at longitude 1,
    // so the track now begins at 2 and has two segments.
    ASSERT_TRUE(r.offerAfter(2, 1, fix(30, 30)));  // joins the third
    ASSERT_EQ(r.service.segments().size(), 2u);
    EXPECT_EQ(r.service.segments()[0].front(), (TrackPosition{2, 10}));
    EXPECT_EQ(r.service.segments()[1], (TrackSegment{{20, 20}, {30, 30}}));
    EXPECT_EQ(pointCount(r.service.segments()), std::size_t(BreadcrumbDataService::kMaxPoints));
}

TEST(BreadcrumbDataServiceTest, SavesAtMostOnceInFiveSecondsRoundedToFiveDecimals)
{
    Recorder r;
    ASSERT_FALSE(r.service.tryAddPoint(fix(37.774934, -122.419416), 1));
    ASSERT_TRUE(r.offerAfter(2, 1, fix(37.774934, -122.419416)));
    // Rounded, not cut: -122.419416 becomes -122.41942 and 37.774934 becomes 37.77493.
    ASSERT_TRUE(r.savesSettle(QStringLiteral("[[[-122.41942,37.77493]]]")));

    // 3 s later: recorded, but not saved, and not saved later on its behalf.
    ASSERT_TRUE(r.offerAfter(3, 1, fix(37.775, -122.4195)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(waitUntil([&] { return r.stored().contains(QLatin1String("37.775")); }, 300));

    // 5 s after the save the next point brings both.
    ASSERT_TRUE(r.offerAfter(2, 1, fix(12, 13)));
    // The text is compared whole, number format included: 13 is written as 13.0, while -122.4195
    // is not padded to five decimals.
    EXPECT_TRUE(r.savesSettle(QStringLiteral("[[[-122.41942,37.77493],[-122.4195,37.775],[13.0,12.0]]]")));

    // After clear the first point opens a second segment, behind the empty one.
    ASSERT_TRUE(runVoidTask(r.service.clear()));
    EXPECT_FALSE(r.store.contains(kKey));
    // Clearing leaves one empty segment rather than none.
    EXPECT_EQ(r.service.segments(), (RecordedTrack{{}}));
    EXPECT_FALSE(r.offerAfter(10, 1, fix(41.2, -70.1)));  // primes again
    ASSERT_TRUE(r.offerAfter(10, 1, fix(41.2, -70.1)));
    // The last save was 20 s ago on the fake clock, so the five-second limit does not hold this
    // one back.
    EXPECT_TRUE(r.savesSettle(QStringLiteral("[[],[[-70.1,41.2]]]")));
}

TEST(BreadcrumbDataServiceTest, AFailedWriteKeepsTheTrackInMemory)
{
    LogCapture log;
    Recorder r;
    // Set before the first point, so that its save is the one that fails.
    r.store.setFailWrites(true);
    r.prime();
    EXPECT_TRUE(waitUntil([] { return logged("Error saving breadcrumbs: "); }, 3000));
    EXPECT_EQ(r.service.segments(), (RecordedTrack{{{-70, 41}}}));
    ASSERT_TRUE(runVoidTask(r.service.clear()));
    EXPECT_TRUE(logged("Error clearing breadcrumbs: "));
    // The track in memory is emptied although the store refused the write. The failure reaches
    // only the log, and the task still completes.
    EXPECT_EQ(r.service.segments(), (RecordedTrack{{}}));
}

TEST(BreadcrumbDataServiceTest, ASaveEncodedBeforeAClearIsNotWritten)
{
    Recorder r;
    r.prime();  // its save is encoding in the background now
    // Follows prime() with no wait in between, so the clear overtakes the save begun there.
    ASSERT_TRUE(runVoidTask(r.service.clear()));
    // The encoded save would have landed within this wait.
    EXPECT_FALSE(waitUntil([&] { return r.store.contains(kKey); }, 500));
    EXPECT_EQ(r.service.segments(), (RecordedTrack{{}}));
}

TEST(BreadcrumbDataServiceTest, TrackSurvivesARestartOfTheSqliteStore)
{
    const QString path = QDir(test::tempDir()).filePath(QStringLiteral("settings.sqlite"));
    FakeClock clock;
    RecordedTrack recorded;
    {
        // This scope closes the service and the store before the file is opened again, so the
        // second load has only the file to read from.
        auto store = SqliteKeyValueStore::open(path);
        ASSERT_TRUE(store);
        BreadcrumbDataService service(*store, clock);
        ASSERT_TRUE(runVoidTask(service.load()));
        EXPECT_EQ(service.segments(), (RecordedTrack{{}}));  // nothing stored yet
        ASSERT_FALSE(service.tryAddPoint(fix(41.123456, -70.654321), 1));
        clock.advance(2000);
        ASSERT_TRUE(service.tryAddPoint(fix(41.123456, -70.654321), 1));
        // 700 s is more than the 600 s limit, and more than ten intervals of 1 s.
        clock.advance(1000 * 700);
        ASSERT_TRUE(service.tryAddPoint(fix(-33.5, 151.25), 1));  // a new segment, saved
        recorded = service.segments();
        // The save must have reached the store before the scope closes it.
        ASSERT_TRUE(waitUntil([&] { return store->getString(kKey).value_or(QString()).contains(u"151.25"); }));
    }
    auto store = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(store);
    BreadcrumbDataService service(*store, clock);
    ASSERT_TRUE(runVoidTask(service.load()));
    // The empty segment that the load of nothing left stays in front.
    EXPECT_EQ(recorded, (RecordedTrack{{}, {{-70.654321, 41.123456}}, {{151.25, -33.5}}}));
    // The file holds five decimals, so 41.123456 comes back as 41.12346, while the copy taken
    // before the restart still has all digits.
    EXPECT_EQ(service.segments(), (RecordedTrack{{}, {{-70.65432, 41.12346}}, {{151.25, -33.5}}}));
}

TEST(BreadcrumbDataServiceTest, LoadKeepsWhatItCanReadOfAStoredTrack)
{
    struct Case {
        const char *name;
        // Holds any stored type, not just text, so that a number under the key can be tried too.
        KeyValueStore::Value stored;
        RecordedTrack loaded;
        bool logged;
    };
    // Damage costs the smallest part that holds it. In the row of malformed parts, [3,"4"] goes as
    // a whole point and the bare 7 as a whole segment, which leaves two segments. 1e999 does not
    // fit a double, so only its point is lost. A text that cannot be read at all gives one empty
    // segment. A point with one number is kept without a log entry, so users of the track must
    // expect it.
    const Case cases[] = {
        {"well formed, empty parts kept", QStringLiteral("[[[1,2],[3.5,-4]],[],[[]],[[5,6,7]]]"),
         {{{1, 2}, {3.5, -4}}, {}, {{}}, {{5, 6, 7}}}, false},
        {"integers read as doubles", QStringLiteral("[[[12,-1]]]"), {{{12.0, -1.0}}}, false},
        {"short point kept as stored", QStringLiteral("[[[1]]]"), {{{1}}}, false},
        {"not JSON", QStringLiteral("not json ["), {{}}, true},
        {"not a list", QStringLiteral("{\"a\":1}"), {{}}, true},
        {"malformed parts left out, the rest kept",
         QStringLiteral("[[[1,2],\"x\",[3,\"4\"],[5,6],null,[7,null]],7,{\"s\":[]},[[8,9]]]"),
         {{{1, 2}, {5, 6}}, {{8, 9}}}, true},
        {"a number out of range", QStringLiteral("[[[1e999,2],[3,4]]]"), {{{3, 4}}}, true},
        {"not text", KeyValueStore::Value(std::int64_t(3)), {{}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Recorder r;
        r.store.setValue(kKey, c.stored);
        ASSERT_TRUE(runVoidTask(r.service.load()));
        EXPECT_EQ(r.service.segments(), c.loaded);
        EXPECT_EQ(logged("Error loading breadcrumbs: "), c.logged) << LogCapture::lines().join(u'|').toStdString();
        // What could not be read stays until the next save.
        EXPECT_EQ(r.store.value(kKey), std::optional(c.stored));
    }
}

TEST(BreadcrumbDataServiceTest, PointsRecordedDuringTheLoadFollowTheStoredTrack)
{
    Recorder r;
    r.store.setString(kKey, QStringLiteral("[[[1,2],[3,4]]]"));
    // The load is started but not awaited, so the points below arrive while it is still under way.
    auto loading = r.service.load();  // decoding in the background
    ASSERT_FALSE(r.service.tryAddPoint(fix(50, 60), 1));
    ASSERT_TRUE(r.offerAfter(2, 1, fix(50, 60)));
    // Not saved yet: that would overwrite the stored track before it is read back.
    EXPECT_EQ(r.stored(), QStringLiteral("[[[1,2],[3,4]]]"));
    ASSERT_TRUE(runVoidTask(std::move(loading)));
    // The stored points come first, and the new one opens its own segment instead of joining the
    // last stored one.
    EXPECT_EQ(r.service.segments(), (RecordedTrack{{{1, 2}, {3, 4}}, {{60, 50}}}));
    // The save held back during the load follows by itself; no further point is needed.
    EXPECT_TRUE(r.savesSettle(QStringLiteral("[[[1.0,2.0],[3.0,4.0]],[[60.0,50.0]]]")));
}

TEST(BreadcrumbDataServiceTest, AClearDuringTheLoadStands)
{
    Recorder r;
    r.store.setString(kKey, QStringLiteral("[[[1,2],[3,4]]]"));
    auto loading = r.service.load();
    ASSERT_FALSE(r.service.tryAddPoint(fix(50, 60), 1));
    ASSERT_TRUE(r.offerAfter(2, 1, fix(50, 60)));  // gone with the clear
    ASSERT_TRUE(runVoidTask(r.service.clear()));
    // The clear also dropped the timing, so the first fix after it only primes again.
    ASSERT_FALSE(r.offerAfter(2, 1, fix(51, 61)));
    ASSERT_TRUE(r.offerAfter(2, 1, fix(51, 61)));  // recorded after it, and kept
    ASSERT_TRUE(runVoidTask(std::move(loading)));
    // Neither the stored track nor the point recorded before the clear returns. The empty segment
    // in front is the one the clear left.
    EXPECT_EQ(r.service.segments(), (RecordedTrack{{}, {{61, 51}}}));
    EXPECT_TRUE(r.savesSettle(QStringLiteral("[[],[[61.0,51.0]]]")));
}

TEST(BreadcrumbDataServiceTest, MeasuresEachSegmentOnItsOwn)
{
    Recorder r;
    EXPECT_EQ(runTask(r.service.calculateTotalLength()), std::optional(0.0));  // no segments at all

    // The great-circle length of one degree along a meridian on a sphere with the radius 6378137
    // m.
    const double oneDegree = 2 * 6378137 * std::asin(std::sin(0.5 * M_PI / 180));
    EXPECT_NEAR(oneDegree, 111319.5, 0.1);
    struct Case {
        const char *text;
        double metres;
    };
    // Nothing is counted between segments: the last row jumps 50 degrees of longitude and still
    // measures two degrees. In the third row, [1] has no latitude and [0,95] lies beyond 90, so
    // the line runs 0, 1, 2 over the points that remain.
    const Case cases[] = {
        {"[[[0,0],[0,1]],[[10,10]]]", oneDegree},
        {"[[]]", 0},
        {"[[[0,0],[1],[0,1],[0,95],[0,2]]]", 2 * oneDegree},  // unusable points are passed over
        {"[[[0,0],[0,1]],[[50,0],[50,1]]]", 2 * oneDegree},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The recorder is shared, so each load has to replace the track of the case before it, or
        // the lengths would add up.
        r.store.setString(kKey, QString::fromLatin1(c.text));
        ASSERT_TRUE(runVoidTask(r.service.load()));
        const auto metres = runTask(r.service.calculateTotalLength());
        ASSERT_TRUE(metres);
        EXPECT_NEAR(*metres, c.metres, 1e-6);
    }
}

TEST(BreadcrumbDataServiceTest, TheChartAndTheGpxWriterTakeTheRecordedTrack)
{
    // {3} has no latitude, {4, 5, 6} has a third number, and the middle segment is empty.
    const RecordedTrack track{{{1, 2}, {3}, {4, 5, 6}}, {}, {{7, 8}}};
    // The short point is left out and the third number cut off, but the empty segment keeps its
    // place.
    EXPECT_EQ(toTrackSegments(track), (TrackSegments{{{1, 2}, {4, 5}}, {}, {{7, 8}}}));
    const QString gpx = GpxExporter::generateTrackGpx(track);
    // The GPX writer, unlike the chart, leaves out the empty segment: two segments with three
    // usable points remain.
    EXPECT_EQ(gpx.count(QLatin1String("<trkseg>")), 2);
    EXPECT_EQ(gpx.count(QLatin1String("<trkpt")), 3);
}

}  // namespace
}  // namespace qf
