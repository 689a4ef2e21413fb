// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_disk_cache.h"

#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <chrono>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Exercises the on-disk tile cache in a temporary folder, with a fake clock and local fake HTTP
// servers. Destroying a cache and calling makeCache again on the same folder stands for a restart,
// which shows what was really saved. Tiles enter through put or fetch and come back through
// lookup. flushIndex has to come before any check of the files or the index on disk. Expiry,
// eviction and time-outs follow the fake clock, while the HTTP traffic runs in real time and is
// awaited with waitUntil.
class TileDiskCacheTest : public ::testing::Test {
protected:
    std::unique_ptr<TileDiskCache> makeCache(int maxEntries = 20000, int downloadsPerOrigin = 10)
    {
        TileDiskCacheSettings s;
        s.maxDownloadsPerOrigin = downloadsPerOrigin;
        s.indexFolder = folder;
        s.filesFolder = folder + QStringLiteral("/files");
        s.maxEntries = maxEntries;
        // The fake servers differ by port, so the port alone decides whether a redirect stays on
        // the allowed upstream.
        s.allowRedirect = [this](const QUrl &url) { return url.port() == upstream.port(); };
        // The cache works with the fixture's network manager and clock, so a test must let go of
        // it before the fixture ends; a local unique_ptr does that.
        return std::make_unique<TileDiskCache>(s, &network, clock);
    }
    // The earlier JSON index, not the SQLite one the cache writes now.
    QString indexPath() const { return folder + QStringLiteral("/qf_map_tiles_v2.json"); }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // ASSERT_TRUE needs a function returning void and leaves only this helper, so the test
        // itself goes on after a failure.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    const QString folder = tempDir();
    FakeClock clock;
    QNetworkAccessManager network;
    FakeHttpServer upstream;
};

TEST_F(TileDiskCacheTest, CorruptOrMissingIndexStartsAnEmptyCache)
{
    const struct {
        const char *name;
        const char *file;  // in the index folder
        QByteArray bytes;
    } cases[] = {
        {"missing", nullptr, {}},
        {"not a database", "qf_map_tiles_v2.sqlite", QByteArray("SQLite format 3\0", 16) + QByteArray(4000, '\x7f')},
        {"garbage", "qf_map_tiles_v2.sqlite", QByteArray(8192, 'x')},
        {"old JSON form, cut short", "qf_map_tiles_v2.json", "{\"entries\": [tr"},
        {"old JSON form, no list", "qf_map_tiles_v2.json", "{\"entries\": 5}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a bare folder; otherwise the index saved by the case before would
        // be loaded.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + QStringLiteral("/files"));
        // A file that no index row mentions. The cache has to clear it away, or files orphaned by
        // a lost index would pile up.
        write(folder + QStringLiteral("/files/leftover"), "x");
        if (c.file)
            write(folder + QLatin1Char('/') + QLatin1String(c.file), c.bytes);
        auto cache = makeCache();
        EXPECT_EQ(cache->entryCount(), 0);
        ASSERT_TRUE(cache->put(QStringLiteral("k"), "v", clock.now().addDays(1)));
        cache->flushIndex();
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/files/leftover")));
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/qf_map_tiles_v2.json")));
        // The first cache is closed before another opens the same folder, so the count below comes
        // from disk.
        cache.reset();
        EXPECT_EQ(makeCache()->entryCount(), 1);
    }
}

TEST_F(TileDiskCacheTest, TakesOverAnIndexOfTheEarlierJsonForm)
{
    auto cache = makeCache();
    ASSERT_TRUE(cache->put(QStringLiteral("kept"), "tile", clock.now().addDays(1)));
    cache->flushIndex();
    const QString path = cache->lookup(QStringLiteral("kept"))->path;
    cache.reset();
    // With the SQLite index gone, only the JSON file written next can tell the new cache about the
    // tile.
    QFile::remove(folder + QStringLiteral("/qf_map_tiles_v2.sqlite"));
    // The JSON row holds a key and two times but no file name, so the cache has to find the tile
    // file from the key. validTill is 1000 ms ahead of a clock that does not move here, so the
    // tile is still fresh when isStale is asked.
    write(indexPath(), QStringLiteral("{\"version\":1,\"entries\":[{\"key\":\"kept\",\"validTill\":%1,\"lastUsed\":%2}]}")
                           .arg(clock.nowEpochMs() + 1000)
                           .arg(clock.nowEpochMs())
                           .toUtf8());

    cache = makeCache();
    ASSERT_EQ(cache->entryCount(), 1);
    const auto file = cache->lookup(QStringLiteral("kept"));
    ASSERT_TRUE(file && file->bytes);
    EXPECT_EQ(*file->bytes, "tile");
    EXPECT_FALSE(cache->isStale(*file));
    cache->flushIndex();
    // The tile file must survive the takeover and not be swept away as unknown.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(indexPath()));  // its rows are in the new index now
    cache.reset();
    EXPECT_EQ(makeCache()->entryCount(), 1);
}

TEST_F(TileDiskCacheTest, SavesOnlyTheRowsThatChanged)
{
    // Writing the whole index for every change cost 90 ms a save on a full cache.
    auto cache = makeCache();
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(cache->put(QStringLiteral("tile/%1").arg(i), "t", clock.now().addDays(1)));
    cache->flushIndex();
    ASSERT_TRUE(cache->put(QStringLiteral("one more"), "t", clock.now().addDays(1)));
    // One row added and one removed: the timed save below has just these two changes to write, and
    // the count stays at 3000.
    cache->remove(QStringLiteral("tile/7"));
    // Real time, since the fake clock would show no time passing.
    const auto start = std::chrono::steady_clock::now();
    cache->flushIndex();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    cache.reset();
    auto again = makeCache();
    EXPECT_EQ(again->entryCount(), 3000);
    EXPECT_TRUE(again->lookup(QStringLiteral("one more")));
    EXPECT_FALSE(again->lookup(QStringLiteral("tile/7")));
}

TEST_F(TileDiskCacheTest, ANewTileIsServedFromMemoryUntilItsFileIsWritten)
{
    auto cache = makeCache();
    // 2 MiB.
    const QByteArray big(2 << 20, 'b');  // too large for the memory cache
    ASSERT_TRUE(cache->put(QStringLiteral("big"), big, clock.now().addDays(1)));
    const auto file = cache->lookup(QStringLiteral("big"));
    // The file is not written yet, so the bytes have to come from the pending write.
    ASSERT_TRUE(file && file->bytes);
    EXPECT_EQ(*file->bytes, big);
    cache->flushIndex();
    const auto written = cache->lookup(QStringLiteral("big"));
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->bytes);  // from now on streamed from its file
    QFile f(written->path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), big.size());
    // One byte over 32 MiB: put refuses it and leaves no entry behind.
    EXPECT_FALSE(cache->put(QStringLiteral("huge"), QByteArray(32 * 1024 * 1024 + 1, 'h'), clock.now().addDays(1)));
    EXPECT_FALSE(cache->lookup(QStringLiteral("huge")));
}

TEST_F(TileDiskCacheTest, FilesAreNamedByAHashOfTheKey)
{
    auto cache = makeCache();
    // Keys with parent steps, slashes and a leading root would leave the folder if they were used
    // as paths.
    for (const char *key : {"../../outside", "transcode://sst_f/v15::http://h/a?b=1", "/etc/passwd"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(cache->put(QString::fromLatin1(key), "bytes", clock.now().addDays(1)));
        const auto file = cache->lookup(QString::fromLatin1(key));
        ASSERT_TRUE(file.has_value());
        const QFileInfo info(file->path);
        EXPECT_EQ(info.absolutePath(), QDir(folder + QStringLiteral("/files")).absolutePath());
        // 64 characters, the length of a 256-bit hash in hex, whatever the length of the key.
        EXPECT_EQ(info.fileName().size(), 64);
    }
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/outside")));
}

TEST_F(TileDiskCacheTest, ReplacingAFileNeverCutsAnOpenReaderShort)
{
    auto cache = makeCache();
    const QByteArray before(1 << 20, 'a');
    ASSERT_TRUE(cache->put(QStringLiteral("tile"), before, clock.now().addDays(1)));
    cache->flushIndex();
    QFile reader(cache->lookup(QStringLiteral("tile"))->path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    // Reads only the start, so most of the 1 MiB is still to come when the tile is replaced.
    const QByteArray head = reader.read(1000);
    ASSERT_TRUE(cache->put(QStringLiteral("tile"), "after", clock.now().addDays(1)));
    cache->flushIndex();
    // The open reader must get the rest of the old bytes. Writing the new tile over the same file
    // in place would cut it short or mix the two.
    EXPECT_EQ(head + reader.readAll(), before);
    QFile fresh(cache->lookup(QStringLiteral("tile"))->path);
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    EXPECT_EQ(fresh.readAll(), "after");
}

TEST_F(TileDiskCacheTest, EvictsTheLeastRecentlyUsedAndWhatWasNotUsedForThirtyDays)
{
    auto cache = makeCache(3);
    // Valid for a year, so nothing below disappears because it expired.
    const QDateTime later = clock.now().addDays(365);
    for (const char *key : {"a", "b", "c"})
        ASSERT_TRUE(cache->put(QString::fromLatin1(key), key, later));
    // This lookup counts as a use of b, so it is made before the clock moves on; a and c are then
    // used one second later and b is left the oldest.
    const QString bPath = cache->lookup(QStringLiteral("b"))->path;
    clock.setNow(clock.now().addSecs(1));
    ASSERT_TRUE(cache->lookup(QStringLiteral("a")));
    ASSERT_TRUE(cache->lookup(QStringLiteral("c")));
    ASSERT_TRUE(cache->put(QStringLiteral("d"), "d", later));  // b is now the least recently used
    EXPECT_FALSE(cache->lookup(QStringLiteral("b")));
    // An evicted tile is gone from lookup at once, but its file is checked only after the flush.
    cache->flushIndex();
    EXPECT_FALSE(QFile::exists(bPath));
    EXPECT_EQ(cache->entryCount(), 3);

    clock.setNow(clock.now().addDays(29));
    ASSERT_TRUE(cache->lookup(QStringLiteral("a")));
    // Now 31 days have passed since c and d were last used, but only 2 since a was.
    clock.setNow(clock.now().addDays(2));
    // Adding a tile sets off the clearing by age. The cache is at its limit of 3, yet both c and d
    // go, which leaves a and e.
    ASSERT_TRUE(cache->put(QStringLiteral("e"), "e", later));
    EXPECT_TRUE(cache->lookup(QStringLiteral("a")));
    EXPECT_FALSE(cache->lookup(QStringLiteral("c")));
    EXPECT_FALSE(cache->lookup(QStringLiteral("d")));
    EXPECT_EQ(cache->entryCount(), 2);
}

TEST_F(TileDiskCacheTest, EachOriginHasDownloadSlotsOfItsOwn)
{
    FakeHttpServer origins[3];
    for (FakeHttpServer &origin : origins) {
        ASSERT_TRUE(origin.listen());
        origin.setHandler([](const FakeHttpServer::Request &) {
            auto r = FakeHttpServer::text(200, "t");
            // Long enough that the first answers are still outstanding while the requests are
            // counted.
            r.delayMs = 300;
            return r;
        });
    }
    const auto received = [&] {
        return origins[0].requestCount() + origins[1].requestCount() + origins[2].requestCount();
    };
    auto cache = makeCache(20000, 2);
    std::vector<std::shared_ptr<TileDiskCache::PendingFetch>> fetches;
    // The origins take turns, so each gets 4 of the 12 fetches, twice what its slots can carry.
    for (int i = 0; i < 12; ++i)
        fetches.push_back(cache->fetch(QUrl(origins[i % 3].baseUrl() + QStringLiteral("/t/%1.png").arg(i)), false, 60000));
    // 3 origins with 2 slots each: a limit shared by all would stop at 2.
    ASSERT_TRUE(waitUntil([&] { return received() == 6; }));
    // The condition is never true, so this just waits 100 ms for a request too many to show up. It
    // has to stay below the 300 ms delay, after which slots become free.
    waitUntil([] { return false; }, 100);
    for (const FakeHttpServer &origin : origins)
        EXPECT_EQ(origin.requestCount(), 2);
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(fetches.begin(), fetches.end(), [](const auto &f) { return f->isDone(); });
    }));
    EXPECT_EQ(received(), 12);
    for (const auto &f : fetches)
        EXPECT_TRUE(f->value().file.has_value());
}

TEST_F(TileDiskCacheTest, AHostThatNeverAnswersLeavesTheOthersFlowing)
{
    FakeHttpServer dead;
    ASSERT_TRUE(dead.listen());
    dead.setHandler([](const FakeHttpServer::Request &) {
        auto r = FakeHttpServer::text(200, "late");
        r.action = FakeHttpServer::Action::Hang;
        return r;
    });
    ASSERT_TRUE(upstream.listen());
    upstream.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::text(200, "alive"); });
    auto cache = makeCache();
    std::vector<std::shared_ptr<TileDiskCache::PendingFetch>> stuck;
    // 12 fetches against the default of 10 slots: the dead host has all its slots taken and 2
    // fetches waiting.
    for (int i = 0; i < 12; ++i)
        stuck.push_back(cache->fetch(QUrl(dead.baseUrl() + QStringLiteral("/t/%1.png").arg(i)), false, 10000));
    const auto alive = cache->fetch(QUrl(upstream.baseUrl() + QStringLiteral("/t/1.png")), false, 10000);
    // Limited to one second of real time; the fake clock stands still, so no time-out can have
    // freed a slot by then.
    ASSERT_TRUE(waitUntil([&] { return alive->isDone(); }, 1000));
    ASSERT_TRUE(alive->value().file);
    EXPECT_EQ(alive->value().file->bytes, "alive");
    EXPECT_FALSE(stuck.front()->isDone());
    clock.advance(10000);  // the tile time-out frees the dead host's slots
    for (const auto &f : stuck) {
        // Checked without waiting, so advance itself must finish them. The 2 that never got a slot
        // end as well, which means their time runs from the call to fetch.
        ASSERT_TRUE(f->isDone());
        EXPECT_EQ(f->value().error, "timed out");
    }
}

TEST_F(TileDiskCacheTest, RefusesDownloadsOverTheSizeLimit)
{
    ASSERT_TRUE(upstream.listen());
    // 33 MiB, just over the 32 MiB that put accepts.
    const QByteArray big(33 * 1024 * 1024, 'z');
    upstream.setHandler([&](const FakeHttpServer::Request &r) {
        auto answer = FakeHttpServer::text(200, r.path() == QLatin1String("/small.png") ? QByteArray("small") : big);
        return answer;
    });
    auto cache = makeCache();
    const auto large = cache->fetch(QUrl(upstream.baseUrl() + QStringLiteral("/big.png")), false, 60000);
    const auto small = cache->fetch(QUrl(upstream.baseUrl() + QStringLiteral("/small.png")), false, 60000);
    ASSERT_TRUE(waitUntil([&] { return large->isDone() && small->isDone(); }));
    EXPECT_FALSE(large->value().file);
    EXPECT_TRUE(large->value().error.contains("larger than")) << large->value().error.toStdString();
    EXPECT_TRUE(small->value().file);
    // Only the small tile is stored; the refused one leaves no entry under its URL, the key that
    // fetch uses.
    EXPECT_EQ(cache->entryCount(), 1);
    EXPECT_FALSE(cache->lookup(upstream.baseUrl() + QStringLiteral("/big.png")));
}

TEST_F(TileDiskCacheTest, FollowsOnlyRedirectsThatStayOnAllowedHosts)
{
    FakeHttpServer elsewhere;
    ASSERT_TRUE(upstream.listen());
    ASSERT_TRUE(elsewhere.listen());
    elsewhere.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::text(200, "leaked"); });
    upstream.setHandler([&](const FakeHttpServer::Request &r) {
        if (r.path() == QLatin1String("/final.png"))
            return FakeHttpServer::text(200, "final");
        auto moved = FakeHttpServer::text(302, "");
        // One redirect goes to the same server and is allowed, the other leads to a different
        // port.
        const QString target = r.path() == QLatin1String("/inside.png") ? upstream.baseUrl() + QStringLiteral("/final.png")
                                                                          : elsewhere.baseUrl() + QStringLiteral("/x.png");
        moved.headers.append(qMakePair(QByteArray("Location"), target.toUtf8()));
        return moved;
    });
    auto cache = makeCache();
    auto inside = cache->fetch(QUrl(upstream.baseUrl() + QStringLiteral("/inside.png")), false, 60000);
    auto outside = cache->fetch(QUrl(upstream.baseUrl() + QStringLiteral("/outside.png")), false, 60000);
    ASSERT_TRUE(waitUntil([&] { return inside->isDone() && outside->isDone(); }));
    ASSERT_TRUE(inside->value().file.has_value());
    // The file may still be waiting to be written when the fetch is done, so it is flushed before
    // it is opened by path.
    cache->flushIndex();
    QFile f(inside->value().file->path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "final");
    EXPECT_FALSE(outside->value().file.has_value());
    // The other server must not even be contacted; throwing its answer away afterwards would not
    // be enough.
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

}  // namespace
}  // namespace qf::test
