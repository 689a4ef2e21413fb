// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/annotation_service.h"

#include "core/utils/key_value_store.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qf {
namespace {

// Checks the service that keeps map annotations in a key-value store shared with other settings.
// Each annotation is a JSON text under its own id, so the form of the key decides whether an entry
// is an annotation. The tests cover that rule, then saving, loading and deleting, and last what
// happens with unreadable records and failing writes.
TEST(AnnotationServiceTest, PointKeysAreTeamIdsOrNumberThenComma)
{
    struct Case {
        const char *key;
        bool point;
    };
    // The part before the first comma must be a finite number, with spaces around it allowed; what
    // follows is not examined. "inf" and "nan" need their own refusal because Qt's number parsing
    // accepts them. The team prefix is case-sensitive and may stand alone.
    const Case cases[] = {
        {"12.346, -70.250", true},
        {"-0.000, 0.000", true},
        {" 12 ,anything at all", true},
        {"1e3,x", true},
        {".5,", true},
        {"team:abc-123", true},
        {"team:", true},
        {"routes", false},
        {"review_session_count", false},
        {"12.346", false},  // no comma
        {"north, 3", false},
        {"12.3.4, 5", false},
        {"inf, 1", false},
        {"nan, 1", false},
        {", 1", false},
        {"Team:abc", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(AnnotationService::isAnnotationKey(QString::fromUtf8(c.key)), c.point);
    }
}

TEST(AnnotationServiceTest, SavesLoadsAndDeletes)
{
    MemoryKeyValueStore store;
    AnnotationService service(store);
    const MapAnnotation a{QStringLiteral("12.346, -70.250"), QStringLiteral("Ledge"), {-70.25, 12.3456}};
    const MapAnnotation b{QStringLiteral("team:77"), QStringLiteral("Their reef"), {3, 4}};
    ASSERT_TRUE(service.save(a));
    ASSERT_TRUE(service.save(b));
    // Entries of other features in the same store, which loading must pass over and deleting must
    // leave in place.
    store.setString(QStringLiteral("routes"), QStringLiteral("[]"));
    store.setInt(QStringLiteral("review_session_count"), 3);

    EXPECT_EQ(store.getString(a.id), QStringLiteral(R"({"title":"Ledge","coords":[-70.25,12.3456]})"));
    auto loaded = service.loadAll();
    // The test does not depend on the order loadAll() returns, so the result is sorted by id; "1"
    // sorts before "t", which puts a first.
    std::sort(loaded.begin(), loaded.end(), [](auto &x, auto &y) { return x.id < y.id; });
    EXPECT_EQ(loaded, (std::vector<MapAnnotation>{a, b}));

    EXPECT_TRUE(service.deleteAnnotation(a.id));
    EXPECT_EQ(service.loadAll(), std::vector<MapAnnotation>{b});
    // deleteAll() returns the ids it could not remove. An id that was never stored is not among
    // them, so repeating a deletion does no harm.
    EXPECT_TRUE(service.deleteAll({b.id, QStringLiteral("never stored")}).isEmpty());
    EXPECT_TRUE(service.loadAll().empty());
    EXPECT_TRUE(store.contains(QStringLiteral("routes")));
}

TEST(AnnotationServiceTest, UnreadableRecordIsSkippedAndKept)
{
    MemoryKeyValueStore store;
    const QString good = QStringLiteral("1.000, 2.000");
    store.setString(good, QStringLiteral(R"({"title":"ok","coords":[2.0,1.0]})"));
    // Four ways to be unreadable under a valid key: broken JSON, an array, a latitude of 95, and
    // an integer where a text is expected.
    store.setString(QStringLiteral("3.000, 4.000"), QStringLiteral("{not json"));
    store.setString(QStringLiteral("5.000, 6.000"), QStringLiteral("[1,2]"));
    store.setString(QStringLiteral("7.000, 8.000"), QStringLiteral(R"({"coords":[8,95]})"));
    store.setInt(QStringLiteral("9.000, 1.000"), 5);

    const auto loaded = AnnotationService(store).loadAll();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front().id, good);
    // Loading must not clean up: a record that cannot be read stays in the store, so nothing of
    // the user's is lost.
    EXPECT_EQ(store.keys().size(), 5);  // nothing removed
}

TEST(AnnotationServiceTest, FailedRemovalsAreReported)
{
    MemoryKeyValueStore store;
    AnnotationService service(store);
    ASSERT_TRUE(service.save({QStringLiteral("team:1"), QStringLiteral("x"), {}}));
    // Switched on after the first save, so that there is a stored record whose removal can fail.
    store.setFailWrites(true);
    EXPECT_FALSE(service.save({QStringLiteral("team:2"), QStringLiteral("y"), {}}));
    EXPECT_EQ(service.deleteAll({QStringLiteral("team:1")}), QStringList{QStringLiteral("team:1")});
    // Still one record: the failed save added nothing and the failed removal took nothing away.
    EXPECT_EQ(service.loadAll().size(), 1u);
}

}  // namespace
}  // namespace qf
