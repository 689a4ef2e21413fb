// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/tiles/tile_disk_cache.h"

#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

class TileDiskCacheTest : public ::testing::Test {
protected:
    std::unique_ptr<TileDiskCache> makeCache(int maxEntries = 20000)
    {
        TileDiskCacheSettings s;
        s.indexFolder = folder;
        s.filesFolder = folder + QStringLiteral("/files");
        s.maxEntries = maxEntries;
        s.allowRedirect = [this](const QUrl &url) { return url.port() == upstream.port(); };
        return std::make_unique<TileDiskCache>(s, &network, clock);
    }
    QString indexPath() const { return folder + QStringLiteral("/qf_map_tiles_v2.json"); }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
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
    const std::optional<QByteArray> cases[] = {std::nullopt, QByteArray("{\"entries\": [tr"), QByteArray("{\"entries\": 5}")};
    for (const auto &index : cases) {
        SCOPED_TRACE(index ? index->toStdString() : "missing");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + QStringLiteral("/files"));
        write(folder + QStringLiteral("/files/leftover"), "x");
        if (index)
            write(indexPath(), *index);
        auto cache = makeCache();
        EXPECT_EQ(cache->entryCount(), 0);
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/files/leftover")));
        ASSERT_TRUE(cache->put(QStringLiteral("k"), "v", clock.now().addDays(1)));
        cache->flushIndex();
        EXPECT_EQ(makeCache()->entryCount(), 1);
    }
}

TEST_F(TileDiskCacheTest, FilesAreNamedByAHashOfTheKey)
{
    auto cache = makeCache();
    for (const char *key : {"../../outside", "transcode://sst_f/v15::http://h/a?b=1", "/etc/passwd"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(cache->put(QString::fromLatin1(key), "bytes", clock.now().addDays(1)));
        const auto file = cache->lookup(QString::fromLatin1(key));
        ASSERT_TRUE(file.has_value());
        const QFileInfo info(file->path);
        EXPECT_EQ(info.absolutePath(), QDir(folder + QStringLiteral("/files")).absolutePath());
        EXPECT_EQ(info.fileName().size(), 64);
    }
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/outside")));
}

TEST_F(TileDiskCacheTest, ReplacingAFileNeverCutsAnOpenReaderShort)
{
    auto cache = makeCache();
    const QByteArray before(1 << 20, 'a');
    ASSERT_TRUE(cache->put(QStringLiteral("tile"), before, clock.now().addDays(1)));
    QFile reader(cache->lookup(QStringLiteral("tile"))->path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    const QByteArray head = reader.read(1000);
    ASSERT_TRUE(cache->put(QStringLiteral("tile"), "after", clock.now().addDays(1)));
    EXPECT_EQ(head + reader.readAll(), before);
    QFile fresh(cache->lookup(QStringLiteral("tile"))->path);
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    EXPECT_EQ(fresh.readAll(), "after");
}

TEST_F(TileDiskCacheTest, EvictsTheLeastRecentlyUsedAndWhatWasNotUsedForThirtyDays)
{
    auto cache = makeCache(3);
    const QDateTime later = clock.now().addDays(365);
    for (const char *key : {"a", "b", "c"})
        ASSERT_TRUE(cache->put(QString::fromLatin1(key), key, later));
    const QString bPath = cache->lookup(QStringLiteral("b"))->path;
    clock.setNow(clock.now().addSecs(1));
    ASSERT_TRUE(cache->lookup(QStringLiteral("a")));
    ASSERT_TRUE(cache->lookup(QStringLiteral("c")));
    ASSERT_TRUE(cache->put(QStringLiteral("d"), "d", later));  // b is now the least recently used
    EXPECT_FALSE(cache->lookup(QStringLiteral("b")));
    EXPECT_FALSE(QFile::exists(bPath));
    EXPECT_EQ(cache->entryCount(), 3);

    clock.setNow(clock.now().addDays(29));
    ASSERT_TRUE(cache->lookup(QStringLiteral("a")));
    clock.setNow(clock.now().addDays(2));
    ASSERT_TRUE(cache->put(QStringLiteral("e"), "e", later));
    EXPECT_TRUE(cache->lookup(QStringLiteral("a")));
    EXPECT_FALSE(cache->lookup(QStringLiteral("c")));
    EXPECT_FALSE(cache->lookup(QStringLiteral("d")));
    EXPECT_EQ(cache->entryCount(), 2);
}

TEST_F(TileDiskCacheTest, RunsAtMostTenDownloadsAtOnce)
{
    // Three origins, as the HTTP client itself keeps to six connections per origin.
    FakeHttpServer origins[3];
    for (FakeHttpServer &origin : origins) {
        ASSERT_TRUE(origin.listen());
        origin.setHandler([](const FakeHttpServer::Request &) {
            auto r = FakeHttpServer::text(200, "t");
            r.delayMs = 300;
            return r;
        });
    }
    const auto received = [&] {
        return origins[0].requestCount() + origins[1].requestCount() + origins[2].requestCount();
    };
    auto cache = makeCache();
    std::vector<std::shared_ptr<TileDiskCache::PendingFetch>> fetches;
    for (int i = 0; i < 15; ++i)
        fetches.push_back(cache->fetch(QUrl(origins[i % 3].baseUrl() + QStringLiteral("/t/%1.png").arg(i)), false, 60000));
    ASSERT_TRUE(waitUntil([&] { return received() == 10; }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(received(), 10);
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(fetches.begin(), fetches.end(), [](const auto &f) { return f->isDone(); });
    }));
    EXPECT_EQ(received(), 15);
    for (const auto &f : fetches)
        EXPECT_TRUE(f->value().file.has_value());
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
    QFile f(inside->value().file->path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "final");
    EXPECT_FALSE(outside->value().file.has_value());
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

}  // namespace
}  // namespace qf::test
