// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/sqlite_key_value_store.h"

#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using qf::KeyValueStore;
using qf::SqliteKeyValueStore;

// These tests hold the SQLite key-value store, and its in-memory counterpart where no file is
// involved, to the same rules for exact keys, value types and key order. The others attack the
// file: garbage content, a damaged page, a lock held by another process, a writer killed while
// running. They then open the same path again and check the entries, and in most cases recovery(),
// which is set when open had to move a bad file aside. The KV_STORE_WRITER program plays the other
// process and reports on its standard output.
const QStringList kOddKeys = {QStringLiteral("40.123, -70.456"), QStringLiteral("a/b\\c"),
                              QStringLiteral(" spaced key "), QStringLiteral("range_mask_SST::GOES-EAST"),
                              QStringLiteral("ключ 🐟")};

// Writes in list order, so that keys() can later be compared with kOddKeys as a whole. A failed
// ASSERT leaves only this helper, not the calling test, whose later checks then still run.
void writeAllTypes(KeyValueStore &s)
{
    ASSERT_TRUE(s.setBool(kOddKeys[0], true));
    // This is -(2^53 + 1), which a double cannot represent, so a store that passed integers
    // through a double would return a neighbouring number.
    ASSERT_TRUE(s.setInt(kOddKeys[1], -9007199254740993LL));
    // The sum differs from 0.3 in its last bits and is compared exactly, so a value saved as text
    // with too few digits would fail.
    ASSERT_TRUE(s.setDouble(kOddKeys[2], 0.1 + 0.2));
    ASSERT_TRUE(s.setString(kOddKeys[3], QStringLiteral("{\"a\":1}")));
    ASSERT_TRUE(s.setStringList(kOddKeys[4], {QStringLiteral("x"), QString(), QStringLiteral("\"q\"")}));
}

void expectAllTypes(const KeyValueStore &s)
{
    // The getters return optionals, and an empty optional never equals a plain value, so these
    // comparisons catch a missing key as well as a wrong value.
    EXPECT_EQ(s.getBool(kOddKeys[0]), true);
    EXPECT_EQ(s.getInt(kOddKeys[1]), -9007199254740993LL);
    EXPECT_EQ(s.getDouble(kOddKeys[2]), 0.1 + 0.2);
    EXPECT_EQ(s.getString(kOddKeys[3]), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(s.getStringList(kOddKeys[4]), (QStringList{QStringLiteral("x"), QString(), QStringLiteral("\"q\"")}));
}

TEST(KeyValueStore, KeepsExactKeysAndTypesAcrossReopen)
{
    const QString path = qf::test::tempDir() + QStringLiteral("/store.sqlite");
    {
        // The inner scope destroys this store, so the second open has to rely on what reached the
        // file.
        auto s = SqliteKeyValueStore::open(path);
        ASSERT_TRUE(s);
        writeAllTypes(*s);
        expectAllTypes(*s);
        ASSERT_TRUE(s->setString(QStringLiteral("gone"), QStringLiteral("x")));
        ASSERT_TRUE(s->remove(QStringLiteral("gone")));
    }
    auto s = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(s);
    expectAllTypes(*s);
    EXPECT_FALSE(s->contains(QStringLiteral("gone")));
    EXPECT_EQ(s->keys(), kOddKeys);  // first-write order survives the restart

    qf::MemoryKeyValueStore m;
    writeAllTypes(m);
    expectAllTypes(m);
}

TEST(KeyValueStore, WrongTypeReadsAsNoValue)
{
    qf::MemoryKeyValueStore s;
    s.setString(QStringLiteral("temp_unit"), QStringLiteral("kelvin?"));
    s.setInt(QStringLiteral("n"), 3);
    // This checks that the optional is empty, not that a stored bool is false.
    EXPECT_FALSE(s.getBool(QStringLiteral("temp_unit")));
    EXPECT_FALSE(s.getInt(QStringLiteral("temp_unit")));
    EXPECT_EQ(s.getDouble(QStringLiteral("n")), 3.0);  // ints widen
    EXPECT_FALSE(s.getString(QStringLiteral("n")));
}

TEST(KeyValueStore, UnreadableFileIsMovedAsideNotDeleted)
{
    const QString dir = qf::test::tempDir();
    const QString path = dir + QStringLiteral("/store.sqlite");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A SQLite database begins with a fixed header text, so a file of nothing but x cannot be
    // taken for one.
    f.write(QByteArray(8192, 'x'));
    f.close();
    auto s = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->keys().isEmpty());
    EXPECT_TRUE(s->setBool(QStringLiteral("ok"), true));
    // The new store works at the original path while exactly one renamed copy of the old file lies
    // beside it.
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("store.sqlite.corrupt-*")}).size(), 1);
    ASSERT_TRUE(s->recovery());
    EXPECT_EQ(s->recovery()->salvaged, 0);
    EXPECT_TRUE(QFile::exists(s->recovery()->movedTo));
}

// Pads to five digits, so 7 becomes "key 00007". The number starts at index 4, where the salvage
// test cuts the key to work out which value belongs to it.
QString keyNumber(int i) { return QStringLiteral("key %1").arg(i, 5, 10, QLatin1Char('0')); }
// Long values, up to 220 characters, spread the rows over many pages, so that a single page holds
// only a small share of them.
QString valueNumber(int i) { return QStringLiteral("value %1 ").arg(i).repeated(20); }

// A page of the table damaged on disk loses the rows on that page, not the whole store.
TEST(KeyValueStore, DamagedPageIsSalvagedBeforeTheFileIsMovedAside)
{
    const QString dir = qf::test::tempDir();
    const QString path = dir + QStringLiteral("/store.sqlite");
    constexpr int count = 2000;
    {
        // This scope closes the store before its file is edited by hand below.
        auto s = SqliteKeyValueStore::open(path);
        ASSERT_TRUE(s);
        QList<KeyValueStore::Change> batch;
        for (int i = 0; i < count; ++i)
            batch.append({keyNumber(i), KeyValueStore::Value(valueNumber(i))});
        ASSERT_TRUE(s->applyBatch(batch));
    }
    // Overwrite a table leaf page (type byte 0x0D) in the middle of the file.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    constexpr qint64 pageSize = 4096;
    const qint64 pages = f.size() / pageSize;
    qint64 damaged = -1;
    // Starting halfway leaves rows on both sides of the damage, and the loop stops at the first
    // match. If no page matches, damaged stays -1 and the assertion below ends the test before
    // anything is overwritten.
    for (qint64 page = pages / 2; page < pages && damaged < 0; ++page) {
        f.seek(page * pageSize);
        if (f.read(1) == QByteArray(1, '\x0d'))
            damaged = page;
    }
    ASSERT_GT(damaged, 0);
    f.seek(damaged * pageSize);
    f.write(QByteArray(pageSize, '\xa5'));
    f.close();

    auto s = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->recovery());
    const qsizetype kept = s->recovery()->salvaged;
    // A 4096-byte page holds about 20 of these values at most, so its loss must cost at least one
    // row but far fewer than 100.
    EXPECT_GT(kept, count - 100);
    EXPECT_LT(kept, count);
    EXPECT_EQ(s->keys().size(), kept);
    EXPECT_EQ(s->keys().first(), keyNumber(0));
    EXPECT_EQ(s->keys().last(), keyNumber(count - 1));  // rows after the damage come back too
    for (const QString &key : s->keys())
        ASSERT_EQ(s->getString(key), valueNumber(key.mid(4).toInt())) << key.toStdString();
    EXPECT_TRUE(QFile::exists(s->recovery()->movedTo));
    s.reset();

    auto again = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(again);
    // Recovery happens once: the rebuilt file opens as a normal one, with the salvaged rows still
    // in it.
    EXPECT_FALSE(again->recovery());
    EXPECT_EQ(again->keys().size(), kept);
}

// Another process holding the file (a second instance, a backup tool) is waited for and
// then refused; the file is never taken for damaged.
TEST(KeyValueStore, FileLockedByAnotherProcessIsRefusedNotMovedAside)
{
    const QString dir = qf::test::tempDir();
    const QString path = dir + QStringLiteral("/store.sqlite");
    // The temporary store is destroyed at the end of this statement, so this process no longer has
    // the file open when the helper locks it.
    ASSERT_TRUE(SqliteKeyValueStore::open(path)->setString(QStringLiteral("kept"), QStringLiteral("yes")));

    QProcess holder;
    holder.start(QStringLiteral(KV_STORE_WRITER), {path, QStringLiteral("hold")});
    ASSERT_TRUE(holder.waitForStarted());
    // Waiting for the "held" line ensures that the lock is in place before the open below; without
    // it the two processes would race.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), "held") << holder.readAllStandardError().toStdString();

    QString error;
    EXPECT_FALSE(SqliteKeyValueStore::open(path, &error, {50, 2}));
    EXPECT_TRUE(error.contains(QLatin1String("locked"))) << error.toStdString();
    EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("*corrupt*")}).isEmpty());

    // The end of its standard input tells the helper to let go. Waiting for its exit ensures that
    // the lock is gone before the next open.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    auto s = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getString(QStringLiteral("kept")), QStringLiteral("yes"));
    EXPECT_FALSE(s->recovery());
}

TEST(KeyValueStore, BatchAppliesEveryChangeInOrder)
{
    const QString path = qf::test::tempDir() + QStringLiteral("/store.sqlite");
    qf::MemoryKeyValueStore memory;
    auto disk = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(disk);
    for (KeyValueStore *s : {static_cast<KeyValueStore *>(&memory), static_cast<KeyValueStore *>(disk.get())}) {
        ASSERT_TRUE(s->setString(QStringLiteral("a"), QStringLiteral("1")));
        ASSERT_TRUE(s->setString(QStringLiteral("b"), QStringLiteral("2")));
        ASSERT_TRUE(s->setString(QStringLiteral("c"), QStringLiteral("3")));
        EXPECT_TRUE(s->applyBatch({}));
        // An empty optional removes the key. From a, b, c the steps give b, c after the first
        // removal, then b, c, d, then c, d, and c, d, b once b is written again. Removing a
        // missing key is no error, and overwriting c keeps its place.
        ASSERT_TRUE(s->applyBatch({{QStringLiteral("a"), std::nullopt},
                                   {QStringLiteral("d"), KeyValueStore::Value(std::int64_t(4))},
                                   {QStringLiteral("b"), std::nullopt},
                                   {QStringLiteral("b"), KeyValueStore::Value(true)},  // moves to the end
                                   {QStringLiteral("missing"), std::nullopt},
                                   {QStringLiteral("c"), KeyValueStore::Value(QStringLiteral("three"))}}));
        EXPECT_EQ(s->keys(), (QStringList{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("b")}));
        EXPECT_EQ(s->getString(QStringLiteral("c")), QStringLiteral("three"));
        EXPECT_EQ(s->getInt(QStringLiteral("d")), 4);
        EXPECT_EQ(s->getBool(QStringLiteral("b")), true);
        EXPECT_FALSE(s->contains(QStringLiteral("a")));
    }
    // Closed first, so that the order checked next is the one read from the file.
    disk.reset();
    auto reopened = SqliteKeyValueStore::open(path);
    EXPECT_EQ(reopened->keys(), (QStringList{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("b")}));
    memory.setFailWrites(true);
    // With writes set to fail, even a batch that would change nothing reports failure.
    EXPECT_FALSE(memory.applyBatch({{QStringLiteral("x"), std::nullopt}}));
}

// A writer killed at random moments never loses a write it acknowledged, and the file
// always opens again.
TEST(KeyValueStore, SurvivesSigkillWithEveryAcknowledgedWrite)
{
    const QString path = qf::test::tempDir() + QStringLiteral("/killed.sqlite");
    // Each round starts one past the last acknowledged number, so a write cut off before its
    // acknowledgement can be made again.
    long next = 0;
    QList<long> acked;
    for (int round = 0; round < 25; ++round) {
        QProcess p;
        p.start(QStringLiteral(KV_STORE_WRITER), {path, QString::number(next)});
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(p.waitForReadyRead(10000)) << "round " << round;
        // The delay of 5 to 59 ms varies the moment of the kill from round to round. The wait
        // above makes sure the writer has started to report before it begins.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 60));
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        p.waitForFinished(10000);
        const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
        ASSERT_TRUE(lines.value(0) == "open") << "round " << round << " did not open";
        for (const QByteArray &l : lines) {
            if (l.startsWith("ack "))
                acked.append(l.mid(4).toLong());
        }
        if (!acked.isEmpty())
            next = acked.last() + 1;
        auto s = SqliteKeyValueStore::open(path);
        ASSERT_TRUE(s) << "round " << round;
        // Acknowledgements from earlier rounds are checked again, since a later kill must not cost
        // older entries either.
        for (long i : std::as_const(acked))
            ASSERT_EQ(s->getString(QStringLiteral("run key, %1 / \\ x").arg(i)), QStringLiteral("value %1").arg(i));
    }
    // More acknowledgements than rounds shows that the kills hit a writer that was really storing
    // entries.
    EXPECT_GT(acked.size(), 25);
}

}  // namespace
