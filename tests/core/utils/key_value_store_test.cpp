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

const QStringList kOddKeys = {QStringLiteral("40.123, -70.456"), QStringLiteral("a/b\\c"),
                              QStringLiteral(" spaced key "), QStringLiteral("range_mask_SST::GOES-EAST"),
                              QStringLiteral("ключ 🐟")};

void writeAllTypes(KeyValueStore &s)
{
    ASSERT_TRUE(s.setBool(kOddKeys[0], true));
    ASSERT_TRUE(s.setInt(kOddKeys[1], -9007199254740993LL));
    ASSERT_TRUE(s.setDouble(kOddKeys[2], 0.1 + 0.2));
    ASSERT_TRUE(s.setString(kOddKeys[3], QStringLiteral("{\"a\":1}")));
    ASSERT_TRUE(s.setStringList(kOddKeys[4], {QStringLiteral("x"), QString(), QStringLiteral("\"q\"")}));
}

void expectAllTypes(const KeyValueStore &s)
{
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
    f.write(QByteArray(8192, 'x'));
    f.close();
    auto s = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->keys().isEmpty());
    EXPECT_TRUE(s->setBool(QStringLiteral("ok"), true));
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("store.sqlite.corrupt-*")}).size(), 1);
}

// A writer killed at random moments never loses a write it acknowledged, and the file
// always opens again.
TEST(KeyValueStore, SurvivesSigkillWithEveryAcknowledgedWrite)
{
    const QString path = qf::test::tempDir() + QStringLiteral("/killed.sqlite");
    long next = 0;
    QList<long> acked;
    for (int round = 0; round < 25; ++round) {
        QProcess p;
        p.start(QStringLiteral(KV_STORE_WRITER), {path, QString::number(next)});
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(p.waitForReadyRead(10000)) << "round " << round;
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
        for (long i : std::as_const(acked))
            ASSERT_EQ(s->getString(QStringLiteral("run key, %1 / \\ x").arg(i)), QStringLiteral("value %1").arg(i));
    }
    EXPECT_GT(acked.size(), 25);
}

}  // namespace
