// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/annotation_view_model.h"

#include "core/utils/key_value_store.h"
#include "tests/support/test_util.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace qf {
namespace {

using test::runTask;
using test::runVoidTask;

// A point with this title switches the experimental features on; case and surrounding spaces don't
// count.
const QString kPhrase = QStringLiteral("marigold lanterns driftwoods");

// Records what the view model reports to the outside: hooks holds the persisted, removed and
// relocated calls in their order, tracked the ids of counted saves. The two are separate because
// some saves are counted without being reported.
class AnnotationViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vm = std::make_unique<AnnotationViewModel>(store);
        // The hooks are coroutines, so they take their arguments by value: a reference could
        // outlive what it refers to once a coroutine is suspended.
        vm->onAnnotationPersisted = [this](MapAnnotation p) -> QCoro::Task<void> {
            hooks << QStringLiteral("persisted ") + p.id + QStringLiteral(" ") + p.title;
            co_return;
        };
        vm->onAnnotationRemoved = [this](QString id) -> QCoro::Task<void> {
            hooks << QStringLiteral("removed ") + id;
            co_return;
        };
        vm->onAnnotationRelocated = [this](QString oldId, MapAnnotation p) -> QCoro::Task<void> {
            hooks << QStringLiteral("relocated ") + oldId + QStringLiteral(" -> ") + p.id;
            co_return;
        };
        vm->trackAnnotationSaved = [this](const MapAnnotation &p) { tracked << p.id; };
    }

    // Takes latitude first, while the point is built with longitude first. No zoom is given, so
    // nearby points are not snapped to, and value() throws if the position is refused.
    MapAnnotation create(double lat, double lng, const QString &title)
    {
        AnnotationViewModel::PointRequest request;
        request.title = title;
        return vm->getOrCreateAnnotationAtPoint({lng, lat}, request).value();
    }

    MemoryKeyValueStore store;
    std::unique_ptr<AnnotationViewModel> vm;
    QStringList hooks;
    QStringList tracked;
};

TEST_F(AnnotationViewModelTest, CreateRenameMoveDelete)
{
    QSignalSpy changed(vm.get(), &AnnotationViewModel::changed);
    const MapAnnotation a = create(12.3456, -70.25, QStringLiteral("Ledge"));
    // The id is the position rounded to three decimals, latitude first: 12.3456 becomes 12.346.
    // The coordinates themselves keep their full precision and are stored with longitude first.
    EXPECT_EQ(a, (MapAnnotation{QStringLiteral("12.346, -70.250"), QStringLiteral("Ledge"), {-70.25, 12.3456}}));
    EXPECT_EQ(store.getString(a.id), QStringLiteral(R"({"title":"Ledge","coords":[-70.25,12.3456]})"));

    vm->selectAndShowSheet(a);
    vm->updateSelectedTitle(QStringLiteral("Canyon"));
    EXPECT_EQ(vm->selectedAnnotation()->title, QStringLiteral("Canyon"));
    EXPECT_EQ(store.getString(a.id), QStringLiteral(R"({"title":"Canyon","coords":[-70.25,12.3456]})"));

    const auto moved = runTask(vm->updateSelectedLocation(13.5, -71));
    // Two layers of optional: the outer tells whether the task finished, the inner whether the
    // move was accepted.
    ASSERT_TRUE(moved && *moved);
    const MapAnnotation expected{QStringLiteral("13.500, -71.000"), QStringLiteral("Canyon"), {-71, 13.5}};
    EXPECT_EQ(**moved, expected);
    EXPECT_EQ(vm->selectedAnnotation(), expected);
    EXPECT_TRUE(vm->isSheetVisible());
    // The id is made from the position and is also the key in the store, so a move has to replace
    // the record under a new key.
    EXPECT_FALSE(store.contains(a.id));
    EXPECT_EQ(store.getString(expected.id), QStringLiteral(R"({"title":"Canyon","coords":[-71.0,13.5]})"));

    vm->deleteAnnotation(expected);
    EXPECT_TRUE(vm->annotations().isEmpty());
    EXPECT_FALSE(vm->selectedAnnotation());
    EXPECT_FALSE(vm->isSheetVisible());
    EXPECT_TRUE(store.keys().isEmpty());

    // The move shows up as one relocation that names both ids, not as a removal and a new point.
    EXPECT_EQ(hooks, (QStringList{"persisted 12.346, -70.250 Ledge", "persisted 12.346, -70.250 Canyon",
                                  "relocated 12.346, -70.250 -> 13.500, -71.000", "removed 13.500, -71.000"}));
    // The move is saved without team notification but still counted.
    EXPECT_EQ(tracked, (QStringList{a.id, a.id, expected.id}));
    // One for each of the five steps: create, select, rename, move and delete.
    EXPECT_EQ(changed.count(), 5);
}

TEST_F(AnnotationViewModelTest, SnapsWithinRadiusOfZoom)
{
    create(0, 0, QStringLiteral("origin"));
    create(0, 1.5, QStringLiteral("east"));
    struct Case {
        double lng, lat, zoom;
        const char *snapped;  // title, or null for none
    };
    // The radius in degrees is 150 divided by the fourth power of the zoom: 150 / 81 at zoom 3,
    // 150 / 625 = 0.24 at 5, 150 / 10000 = 0.015 at 10. The rows come in pairs just inside and
    // just outside it. At 0.8 both points are in reach and the one at 1.5 is nearer, by 0.7 to
    // 0.8.
    const Case cases[] = {
        {0.01, 0, 2.9, nullptr},   // below zoom 3 nothing snaps
        {-1.8, 0, 3, "origin"},    // radius 150 / 81 = 1.85 degrees
        {-1.9, 0, 3, nullptr},
        {0.75, 0, 3, "origin"},    // equal distance: the first in table order
        {0.8, 0, 3, "east"},
        {0, 0.2, 5, "origin"},     // radius 0.24
        {0, 0.3, 5, nullptr},
        {0, 0.014, 10, "origin"},  // radius 0.015
        {0, 0.016, 10, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lng << "," << c.lat << " z" << c.zoom);
        const auto found = vm->findNearestAnnotation({c.lng, c.lat}, c.zoom);
        EXPECT_EQ(found ? found->title.toStdString() : std::string("none"), c.snapped ? c.snapped : "none");
    }

    AnnotationViewModel::PointRequest request;
    // With a zoom in the request, creation snaps first and returns the stored point. Below zoom 3
    // it makes a new one, which without any title is named after its rounded position.
    request.zoom = 3;
    EXPECT_EQ(vm->getOrCreateAnnotationAtPoint({-1.8, 0}, request)->title, QStringLiteral("origin"));
    request.zoom = 2.9;
    EXPECT_EQ(vm->getOrCreateAnnotationAtPoint({0.01, 0}, request)->title, QStringLiteral("0.000, 0.010"));
    EXPECT_EQ(vm->annotations().size(), 3);
}

TEST_F(AnnotationViewModelTest, GetOrCreateTitlesAndValidation)
{
    const MapAnnotation a = create(10, 20, QStringLiteral("Old"));
    AnnotationViewModel::PointRequest both;
    both.title = QStringLiteral("New");
    both.defaultTitle = QStringLiteral("Point 2");
    // Same rounded position, no zoom: the stored point with its old title.
    EXPECT_EQ(vm->getOrCreateAnnotationAtPoint({20.0004, 10.0004}, both), a);
    // A given title wins over the default title, which is used only when there is no other.
    EXPECT_EQ(vm->getOrCreateAnnotationAtPoint({21, 10}, both)->title, QStringLiteral("New"));
    AnnotationViewModel::PointRequest fallback;
    fallback.defaultTitle = QStringLiteral("Point 3");
    EXPECT_EQ(vm->getOrCreateAnnotationAtPoint({22, 10}, fallback)->title, QStringLiteral("Point 3"));
    // Three points are stored, so the next number is 4.
    EXPECT_EQ(vm->nextPointNumber(), 4);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Not a number, infinite, and half a degree past the limit of each axis. Each is tried with
    // and without a zoom, so that the search for a near point can't let a bad position through.
    for (const GeoJsonPoint p : {GeoJsonPoint{nan, 0}, GeoJsonPoint{0, inf}, GeoJsonPoint{0, 90.5},
                                 GeoJsonPoint{-180.5, 0}}) {
        SCOPED_TRACE(testing::Message() << p.lng << "," << p.lat);
        EXPECT_FALSE(vm->getOrCreateAnnotationAtPoint(p, both));
        AnnotationViewModel::PointRequest zoomed;
        zoomed.zoom = 5;
        EXPECT_FALSE(vm->getOrCreateAnnotationAtPoint(p, zoomed));
    }
    vm->selectAndShowSheet(a);
    // The call itself finishes, so only the inner optional is empty. The counts below show that no
    // refused position left anything in the table or the store.
    EXPECT_FALSE(*runTask(vm->updateSelectedLocation(nan, 0)));
    EXPECT_FALSE(*runTask(vm->updateSelectedLocation(0, 181)));
    EXPECT_EQ(vm->annotations().size(), 3);
    EXPECT_EQ(store.keys().size(), 3);
}

TEST_F(AnnotationViewModelTest, MoveEdgeCases)
{
    const MapAnnotation a = create(1, 1, QStringLiteral("A"));
    const MapAnnotation b = create(2, 2, QStringLiteral("B"));
    vm->selectAndShowSheet(a);
    hooks.clear();

    // Onto another point's id: refused, both points kept.
    EXPECT_FALSE(*runTask(vm->updateSelectedLocation(2.0001, 2.0001)));
    // 2.0001 rounds to 2.000 on both axes, which is the id of B. Accepting the move would
    // overwrite that point.
    EXPECT_EQ(vm->annotations().ids(), (QStringList{a.id, b.id}));
    EXPECT_EQ(vm->annotations().find(b.id)->title, QStringLiteral("B"));
    EXPECT_EQ(vm->selectedAnnotation(), a);
    EXPECT_TRUE(hooks.isEmpty());

    // Within the rounding of its id: same id, new position, moved to the end of the table.
    const auto moved = *runTask(vm->updateSelectedLocation(1.0002, 0.9998));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id, a.id);
    EXPECT_EQ(vm->annotations().ids(), (QStringList{b.id, a.id}));
    EXPECT_EQ(store.getString(a.id), QStringLiteral(R"({"title":"A","coords":[0.9998,1.0002]})"));
    // The relocation is reported even though the id stays the same, since the position did change.
    EXPECT_EQ(hooks, QStringList{"relocated 1.000, 1.000 -> 1.000, 1.000"});

    vm->clearSelection();
    EXPECT_FALSE(*runTask(vm->updateSelectedLocation(5, 5)));
}

// Writes fail, removals work: the moment a disk fills up.
class WriteFailingStore final : public KeyValueStore {
public:
    std::optional<Value> value(const QString &key) const override { return inner.value(key); }
    bool setValue(const QString &key, const Value &v) override { return !failWrites && inner.setValue(key, v); }
    bool remove(const QString &key) override { return inner.remove(key); }
    QStringList keys() const override { return inner.keys(); }
    // One value to write is enough to refuse the whole batch, and this is found before anything is
    // applied, so no part of it takes effect. A batch of removals alone still goes through.
    bool applyBatch(const QList<Change> &changes) override
    {
        for (const Change &c : changes) {
            if (c.value && failWrites)
                return false;
        }
        return inner.applyBatch(changes);
    }
    MemoryKeyValueStore inner;
    bool failWrites = false;
};

// Counts the store's writes: an import or a clear of thousands of points is one write.
class CountingStore final : public KeyValueStore {
public:
    std::optional<Value> value(const QString &key) const override { return inner.value(key); }
    // Counts the call before passing it on, so an attempt that fails is counted too.
    bool setValue(const QString &key, const Value &v) override { return ++singles, inner.setValue(key, v); }
    bool remove(const QString &key) override { return ++singles, inner.remove(key); }
    QStringList keys() const override { return inner.keys(); }
    // One batch counts as one, however many changes it holds.
    bool applyBatch(const QList<Change> &changes) override { return ++batches, inner.applyBatch(changes); }
    MemoryKeyValueStore inner;
    int singles = 0;
    int batches = 0;
};

TEST(AnnotationViewModelStoreTest, ImportAndClearAreOneWriteEach)
{
    CountingStore store;
    AnnotationViewModel vm(store);
    // Made before the hook is set and before the single writes are reset, so it appears in
    // neither. The batch counter is not reset: the count of 1 after the import also shows that
    // creating a point uses no batch.
    const auto kept = vm.getOrCreateAnnotationAtPoint({5, 5}, {QStringLiteral("Mine"), {}, {}});
    QStringList tracked;
    vm.trackAnnotationSaved = [&](const MapAnnotation &p) { tracked << p.id; };
    store.singles = 0;
    QSignalSpy changed(&vm, &AnnotationViewModel::changed);

    std::vector<AnnotationViewModel::ImportedPoint> wanted;
    // Steps of 0.01 degrees stay distinct when rounded to three decimals, so these give 3000
    // different ids.
    for (int i = 0; i < 3000; ++i)
        wanted.push_back({{-70 + i * 0.01, 40}, QStringLiteral("P%1").arg(i)});
    wanted.push_back({{5, 5}, QStringLiteral("Theirs")});  // already there: kept with its title
    wanted.push_back({{0, 95}, QStringLiteral("Off")});     // off the globe
    wanted.push_back({{-70, 40}, QStringLiteral("Again")});  // twice in one file
    const auto made = vm.importAnnotations(wanted);

    // There is one result for each wanted point, in the same order; callers can match them by
    // index. A refused point gives an empty entry, and a repeated one the point that was there
    // first.
    ASSERT_EQ(made.size(), wanted.size());
    EXPECT_EQ(made[1]->title, QStringLiteral("P1"));
    EXPECT_EQ(made[3000]->title, QStringLiteral("Mine"));
    EXPECT_FALSE(made[3001]);
    EXPECT_EQ(made[3002]->title, QStringLiteral("P0"));
    EXPECT_EQ(vm.annotations().size(), 3001);
    EXPECT_EQ(store.inner.getString(made[2999]->id), made[2999]->toJsonText());
    // Only newly made points are counted as saved, not the one already there, the one off the
    // globe or the repeat. The table has one more, 3001, for the point made earlier.
    EXPECT_EQ(tracked.size(), 3000);
    EXPECT_EQ(store.batches, 1);
    EXPECT_EQ(store.singles, 0);
    EXPECT_EQ(changed.count(), 1);

    EXPECT_TRUE(*runTask(vm.deleteAllAnnotations()));
    EXPECT_EQ(store.batches, 2);
    EXPECT_EQ(store.singles, 0);
    EXPECT_TRUE(vm.annotations().isEmpty());
    EXPECT_TRUE(store.inner.keys().isEmpty());
}

TEST(AnnotationViewModelStoreTest, RefusedImportKeepsNothing)
{
    MemoryKeyValueStore store;
    AnnotationViewModel vm(store);
    const auto kept = vm.getOrCreateAnnotationAtPoint({5, 5});
    // Set only after the first point is stored, so there is something that must survive the
    // refused import.
    store.setFailWrites(true);
    const auto made = vm.importAnnotations({{{1, 1}, QStringLiteral("A")}, {{2, 2}, QStringLiteral("B")}});
    // Both entries are present but empty: when the batch is refused no point of it is kept, so the
    // table never shows what the store doesn't hold.
    EXPECT_EQ(made, (std::vector<std::optional<MapAnnotation>>(2)));
    EXPECT_EQ(vm.annotations().ids(), QStringList{kept->id});
}

TEST(AnnotationViewModelStoreTest, FailedMoveKeepsTheOldRecord)
{
    WriteFailingStore store;
    AnnotationViewModel vm(store);
    const auto a = vm.getOrCreateAnnotationAtPoint({1, 1});
    vm.selectAndShowSheet(*a);
    store.failWrites = true;
    // The result is not looked at; what counts is the record. This store still allows removals, so
    // deleting the old key before the new one is written would lose the point.
    runTask(vm.updateSelectedLocation(3, 3));
    EXPECT_TRUE(store.contains(a->id));
}

TEST_F(AnnotationViewModelTest, ExperimentalSwitchFollowsTitles)
{
    const MapAnnotation a = create(1, 1, QStringLiteral("A"));
    EXPECT_FALSE(vm->experimentalFeaturesEnabled());
    QSignalSpy changed(vm.get(), &AnnotationViewModel::changed);
    vm->selectAndShowSheet(a);
    vm->updateSelectedTitle(QStringLiteral("  Marigold Lanterns Driftwoods "));
    EXPECT_TRUE(vm->experimentalFeaturesEnabled());
    // One for the selection and one for the title; the switch itself adds no notification.
    EXPECT_EQ(changed.count(), 2);
    // The switch follows the titles present at the moment, so it goes off again with the last
    // point that has the phrase.
    vm->deleteAnnotation(*vm->selectedAnnotation());
    EXPECT_FALSE(vm->experimentalFeaturesEnabled());

    // A teammate's point switches them on as well.
    runVoidTask(vm->upsertExternal({QStringLiteral("team:9"), kPhrase, {4, 4}}));
    EXPECT_TRUE(vm->experimentalFeaturesEnabled());
    runVoidTask(vm->removeExternal(QStringLiteral("team:9")));
    EXPECT_FALSE(vm->experimentalFeaturesEnabled());
}

TEST_F(AnnotationViewModelTest, ExternalChangesAreStoredButNotReported)
{
    create(1, 1, QStringLiteral("A"));
    create(2, 2, QStringLiteral("B"));
    hooks.clear();
    const MapAnnotation team{QStringLiteral("team:1"), QStringLiteral("Theirs"), {3, 3}};
    // The point is selected before it is in the table, and the upsert must still accept it.
    vm->selectAndShowSheet(team);
    runVoidTask(vm->upsertExternal(team));
    // External points count towards the number: two own and one shared make 3, so the next is 4.
    EXPECT_EQ(vm->nextPointNumber(), 4);
    EXPECT_TRUE(store.contains(team.id));

    MapAnnotation renamed = team;
    renamed.title = QStringLiteral("Theirs, renamed");
    runVoidTask(vm->upsertExternal(renamed));
    // The selection holds a copy of the point, so an external change has to refresh it as well, or
    // the sheet would show the old title.
    EXPECT_EQ(vm->selectedAnnotation(), renamed);
    EXPECT_EQ(vm->annotations().ids().last(), team.id);

    // A longitude of 200 is refused for external points too, silently and without a trace in the
    // table.
    runVoidTask(vm->upsertExternal({QStringLiteral("team:2"), QStringLiteral("bad"), {200, 0}}));
    EXPECT_FALSE(vm->annotations().contains(QStringLiteral("team:2")));

    runVoidTask(vm->removeExternal(team.id));
    EXPECT_FALSE(vm->selectedAnnotation());
    EXPECT_FALSE(vm->isSheetVisible());
    EXPECT_FALSE(store.contains(team.id));
    EXPECT_TRUE(hooks.isEmpty());
    EXPECT_EQ(tracked.size(), 4);  // two own, two shared saves
}

TEST_F(AnnotationViewModelTest, DeleteAllReportsEachPointAfterTheStoreIsCleared)
{
    create(1, 1, QStringLiteral("A"));
    create(2, 2, QStringLiteral("B"));
    create(3, 3, QStringLiteral("C"));
    // A key that is not a point. It must outlive the clearing, and it is the one key that the hook
    // below counts.
    store.setString(QStringLiteral("routes"), QStringLiteral("[]"));
    hooks.clear();
    // Notes how many keys are left at each call. The first call already finds 1, so all points
    // were gone from the store before any removal was reported.
    vm->onAnnotationRemoved = [this](QString id) -> QCoro::Task<void> {
        hooks << id + QStringLiteral(" left ") + QString::number(store.keys().size());
        co_return;
    };
    vm->selectAndShowSheet(*vm->annotations().find(QStringLiteral("2.000, 2.000")));
    EXPECT_TRUE(*runTask(vm->deleteAllAnnotations()));
    EXPECT_EQ(hooks, (QStringList{"1.000, 1.000 left 1", "2.000, 2.000 left 1", "3.000, 3.000 left 1"}));
    EXPECT_TRUE(vm->annotations().isEmpty());
    EXPECT_FALSE(vm->selectedAnnotation());

    create(4, 4, QStringLiteral("D"));
    // The store now refuses the clearing, so the call must give false.
    store.setFailWrites(true);
    EXPECT_FALSE(*runTask(vm->deleteAllAnnotations()));
    EXPECT_EQ(vm->annotations().size(), 1);  // still stored, so still shown
}

TEST(AnnotationViewModelLoadTest, LoadsStoredPointsAndNotifiesOnce)
{
    MemoryKeyValueStore store;
    store.setString(QStringLiteral("1.000, 2.000"), QStringLiteral(R"({"title":"kept","coords":[2.0,1.0]})"));
    // The title is not a string and the coordinates are missing, so this can't become a point. It
    // is skipped on loading but, as checked at the end, not deleted from the store.
    store.setString(QStringLiteral("3.000, 4.000"), QStringLiteral(R"({"title":5})"));
    store.setString(QStringLiteral("routes"), QStringLiteral("[]"));
    AnnotationViewModel vm(store);
    // The spy is attached only after construction and still sees the signal, so the notification
    // must wait for a later turn of the event loop. The points themselves can be read at once.
    QSignalSpy changed(&vm, &AnnotationViewModel::changed);
    EXPECT_EQ(vm.annotations().ids(), QStringList{QStringLiteral("1.000, 2.000")});
    EXPECT_TRUE(changed.wait(1000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(store.contains(QStringLiteral("3.000, 4.000")));
}

}  // namespace
}  // namespace qf
