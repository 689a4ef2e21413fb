// SPDX-License-Identifier: GPL-3.0-or-later
// The read-out on a native map: it reads the map's centre and whether land is drawn there.
#include "core/ui/map/view_models/reticle_view_model.h"
#include "tests/core/ui/map/fake_native_map.h"
#include "tests/core/ui/map/map_view_model_fixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

class NativeReticleTest : public MapViewModelFixture {
protected:
    NativeReticleTest()
    {
        map.layers = {QStringLiteral("land"), QStringLiteral("country-boundaries")};
        port.setValue(47123);
        create();
        vm->onMapCreated(map, {QSizeF(800, 600), 0, 0, 1});
        vm->onStyleLoaded();
        settle();
        clock.advance(200);
        map.take();
        surface.take();
    }
    ~NativeReticleTest() override
    {
        if (vm)
            vm->onMapDisposed(map);
    }

    QStringList readouts() const
    {
        QStringList out;
        for (const QString &line : surface.log) {
            if (line.startsWith(QLatin1String("readout")))
                out << line.section(QLatin1Char(' '), 0, 2);
        }
        return out;
    }

    FakeNativeMap map;
};

TEST_F(NativeReticleTest, SamplesTheCentreAndSkipsTheValueOverLand)
{
    const OrderedJson country = OrderedJson::object({{QStringLiteral("name"), QStringLiteral("Land")}});
    struct Case {
        const char *name;
        QList<OrderedJson> features;
        QStringList readouts;
    };
    const Case cases[] = {
        {"over water the value is read", {}, {QStringLiteral("readout value 20.0,10.0")}},
        {"over land no value is read", {country}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        map.features = c.features;
        map.camera = NativeCamera{10.0, 20.0, 6.0, 0.0, 0.0};
        surface.take();
        map.take();
        vm->onCameraChangeListener(map.camera);
        QCoreApplication::processEvents();
        EXPECT_TRUE(map.take().contains(QStringLiteral("query country-boundaries")));
        EXPECT_EQ(readouts(), c.readouts);
        const ReticleState &state = reticle.state();
        EXPECT_TRUE(state.visible);
        EXPECT_EQ(state.latitude, 20.0);
        EXPECT_EQ(state.longitude, 10.0);
        EXPECT_EQ(state.dataType, vm->selectedDataType());
        clock.advance(150);
    }
}

// Camera frames faster than the read-out's interval end in one more sample where the map came
// to rest.
TEST_F(NativeReticleTest, TheLastFrameOfABurstIsSampled)
{
    map.camera = NativeCamera{10.0, 20.0, 6.0, 0.0, 0.0};
    vm->onCameraChangeListener(map.camera);
    for (double lng : {10.5, 11.0, 12.0}) {
        clock.advance(30);
        map.camera = NativeCamera{lng, 22.0, 6.0, 0.0, 0.0};
        vm->onCameraChangeListener(map.camera);
    }
    EXPECT_EQ(readouts(), QStringList{QStringLiteral("readout value 20.0,10.0")});
    clock.advance(10);
    EXPECT_EQ(readouts(), (QStringList{QStringLiteral("readout value 20.0,10.0"), QStringLiteral("readout value 22.0,12.0")}));
}

// A burst of moves ends in one more sample once the interval has passed, read from where the
// map is then; a map that goes away takes its waiting sample with it.
TEST_F(NativeReticleTest, TheLastMoveOfABurstIsSampledWhereTheMapIsThen)
{
    const auto move = [&] {
        reticle.onCameraMove(vm->selectedDataType(), vm->selectedInstrument(), map, vm->reticleDataUrl(),
                             QStringLiteral("dem"));
    };
    map.camera = NativeCamera{10.0, 20.0, 6.0, 0.0, 0.0};
    move();
    map.camera = NativeCamera{12.0, 22.0, 6.0, 0.0, 0.0};
    clock.advance(30);
    move();
    EXPECT_EQ(readouts(), QStringList{QStringLiteral("readout value 20.0,10.0")});
    clock.advance(70);
    EXPECT_EQ(readouts(), (QStringList{QStringLiteral("readout value 20.0,10.0"), QStringLiteral("readout value 22.0,12.0")}));
    EXPECT_EQ(reticle.state().longitude, 12.0);

    // Editing a coordinate field does not hold a native sample back.
    reticle.setEditingCoordinate(true);
    clock.advance(100);
    move();
    EXPECT_EQ(readouts().size(), 3);
    reticle.setEditingCoordinate(false);

    clock.advance(10);
    move();
    vm->onMapDisposed(map);
    clock.advance(200);
    EXPECT_EQ(readouts().size(), 3);
}

}  // namespace
}  // namespace qf::test
