// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/reticle_overlay.h"

#include "core/l10n/localization_scope.h"
#include "core/ui/map/view_models/disclaimer_view_model.h"
#include "core/ui/map/map_container.h"
#include "core/ui/map/map_screen.h"
#include "core/ui/map/surface/particle_camera_state.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/editable_coordinate_text.h"
#include "core/ui/widgets/kit_text.h"
#include "tests/core/ui/map/map_view_model_fixture.h"
#include "tests/support/test_util.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

using Status = DataPointRangeStatus;

TEST(ReticleOverlayFade, OpacityFollowsTheZoom)
{
    // The opacity rises in a straight line from 0 at zoom 3 to 1 at zoom 4.5 and is clamped
    // outside: (3.75 - 3) / 1.5 = 0.5 and (4.2 - 3) / 1.5 = 0.8.
    const std::pair<double, double> cases[] = {{1.5, 0}, {3, 0}, {3.75, 0.5}, {4.2, 0.8}, {4.5, 1}, {12, 1}};
    for (const auto &[zoom, opacity] : cases)
        EXPECT_NEAR(ReticleOverlay::opacityForZoom(zoom), opacity, 1e-12) << zoom;
}

// The overlay over a real map view model whose read-outs answer what the test sets.
class ReticleOverlayTest : public testing::Test, protected MapViewModelParts {
protected:
    // The samplers are handed to the base class before value and depth are constructed. That works
    // because they read these members when called, so nothing may take a sample while the base is
    // being built. Zoom 8 lies above the fade, so tests start with a fully visible column.
    ReticleOverlayTest()
        : MapViewModelParts(ReticleSamplers{[this](QString, QString, std::optional<QString>, double, double, double) {
                                                return answer(value);
                                            },
                                            [this](QString, double, double, double) { return answer(depth); }})
    {
        vm = std::make_unique<MapViewModel>(args());
        vm->setSurface(&surface);
        zoom(8);
    }
    ~ReticleOverlayTest() override
    {
        // The overlay goes before the window: it is also the window's Qt child, and a window
        // destroyed first would delete it while the unique_ptr still holds it. The view model goes
        // last because the overlay refers to it and finishing flights still need it.
        overlay.reset();
        window.reset();
        QCoreApplication::processEvents();
        clock.advance(10'000);  // lets camera flights finish
        vm.reset();
    }

    // Takes its argument by value, so the task keeps its own copy and later changes to value or
    // depth do not alter an answer already given.
    template <typename T>
    static QCoro::Task<T> answer(T v)
    {
        co_return v;
    }

    // A separate step because some tests put the overlay on a widget or screen of their own. The
    // plain dark ground gives the pixel tests a known colour behind the tabs.
    void build()
    {
        window = std::make_unique<QWidget>();
        window->resize(480, 360);
        QPalette sea = window->palette();
        sea.setColor(QPalette::Window, QColor(0x16324f));
        window->setPalette(sea);
        window->setAutoFillBackground(true);
        overlay = std::make_unique<ReticleOverlay>(ReticleOverlayContext{*vm, settings}, window.get());
        window->show();
    }

    // Feeds the particle camera, from which the overlay takes the zoom for its fade.
    void zoom(double z) { vm->particleCamera().update(0, 27, -80, 0, z); }

    // One sample at (lat, lng) of the layer, with the read-outs' answers as they stand.
    void sampleAt(std::optional<QString> type, double lat, double lng, bool overLand = false)
    {
        // Moves the clock on by a second, so that successive samples do not share a time. The two
        // addresses are not contacted, since the samplers ignore their arguments.
        clock.advance(1000);
        reticle.onCameraMoveAt(type, QStringLiteral("NASA/JPL Composite"), QStringLiteral("http://127.0.0.1:9/data"),
                               QStringLiteral("http://127.0.0.1:9/dem"), overLand, lat, lng, 8);
        // The answers come from coroutines, so the tabs are up to date only after the queued steps
        // have run.
        QCoreApplication::processEvents();
    }

    // Null when the column or the tab is absent. label() and valueText() use the result unchecked,
    // so absence has to be tested through tabNames().
    QWidget *tab(const char *name) const { return overlay->column() ? overlay->column()->findChild<QWidget *>(QLatin1String(name)) : nullptr; }
    QString label(const char *name) const
    {
        // Relies on the label being the first text placed directly in the tab; a value that is a
        // KitText too has to come after it.
        const QList<KitText *> texts = tab(name)->findChildren<KitText *>(Qt::FindDirectChildrenOnly);
        return texts.isEmpty() ? QString() : texts.front()->text();
    }
    QString valueText(const char *name) const
    {
        QWidget *v = tab(name)->findChild<QWidget *>(QStringLiteral("value"));
        // A value is either an editable coordinate or a plain KitText. Another widget type under
        // the name "value" would make the cast below wrong.
        if (auto *field = qobject_cast<EditableCoordinateText *>(v))
            return field->text();
        return static_cast<KitText *>(v)->text();
    }
    QStringList tabNames() const
    {
        QStringList names;
        if (overlay->column()) {
            // Follows the order of creation and leaves out children that are not widgets, such as
            // a layout.
            for (QObject *child : overlay->column()->children())
                if (child->isWidgetType())
                    names << child->objectName();
        }
        return names;
    }

    // What the samplers answer. Set both before sampleAt(); empty means no data.
    std::optional<DataPointResult> value;
    std::optional<double> depth;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ReticleOverlay> overlay;
};

TEST_F(ReticleOverlayTest, TabsShowTheSampleInTheUsersUnits)
{
    build();
    // Before the first sample: dashes, and no data tab.
    EXPECT_EQ(tabNames(), QStringList({QStringLiteral("reticleLatitude"), QStringLiteral("reticleLongitude"),
                                       QStringLiteral("reticleDepth")}));
    EXPECT_EQ(label("reticleLatitude"), QStringLiteral("Lat"));
    EXPECT_EQ(label("reticleLongitude"), QStringLiteral("Lon"));
    EXPECT_EQ(label("reticleDepth"), QStringLiteral("Depth"));
    for (const char *name : {"reticleLatitude", "reticleLongitude", "reticleDepth"})
        EXPECT_EQ(valueText(name), QStringLiteral("-")) << name;

    // Samples come in Fahrenheit: (70.1 - 32) * 5 / 9 = 21.17, shown as 21.2. Outside the window
    // the tab shows the bound and not the value, so 90 above 86 reads ">30". Depths come in metres
    // and are rounded: 1232 reads 1,230, and 100 m is 328 ft, read as 330. The row without data
    // must stay last, because the check after the loop looks at the dash it leaves.
    const struct {
        const char *what;
        std::optional<DataPointResult> value;
        std::optional<double> depth;
        DepthUnit unit;
        QString depthText;
        QString dataText;
    } cases[] = {
        {"a value", DataPointResult::of(70.1), 1232, DepthUnit::meters, QStringLiteral("1,230 m"),
         QString::fromUtf8("21.2°C")},
        {"above the window", DataPointResult{90, Status::above, 86}, 100, DepthUnit::feet, QStringLiteral("330 ft"),
         QString::fromUtf8(">30°C")},
        {"below the window", DataPointResult{40, Status::below, 59}, 100, DepthUnit::meters, QStringLiteral("100 m"),
         QString::fromUtf8("<15°C")},
        {"no data", std::nullopt, std::nullopt, DepthUnit::meters, QStringLiteral("-"), QStringLiteral("-")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        settings.setDepthUnit(c.unit);
        value = c.value;
        depth = c.depth;
        sampleAt(QStringLiteral("SST"), 27.5, -80.25);
        EXPECT_EQ(valueText("reticleLatitude"), QStringLiteral("27.5000"));
        EXPECT_EQ(valueText("reticleLongitude"), QStringLiteral("-80.2500"));
        EXPECT_EQ(valueText("reticleDepth"), c.depthText);
        EXPECT_EQ(label("reticleData"), QStringLiteral("SST"));
        EXPECT_EQ(valueText("reticleData"), c.dataText);
    }
    const auto *dash = static_cast<KitText *>(tab("reticleData")->findChild<QWidget *>(QStringLiteral("value")));
    // The dash is paler than a value: alpha 97 of 255 is black at 38 %.
    EXPECT_EQ(dash->style().color, QColor(0, 0, 0, 97));

    // A settings change alone redraws the tabs.
    settings.setCoordinateFormat(CoordinateFormat::degreesMinutesSeconds);
    EXPECT_EQ(valueText("reticleLatitude"), QString::fromUtf8("27°30'00\"N"));

    // True colour has no value: no data tab. Over land there is no depth either.
    depth = 40;
    sampleAt(QStringLiteral("True"), 27.5, -80.25);
    EXPECT_EQ(tabNames().size(), 3);
    EXPECT_EQ(valueText("reticleDepth"), QStringLiteral("40 m"));
    // The sampler would still answer 40 here, so the dash can come only from the over-land flag.
    sampleAt(QStringLiteral("Chl"), 27.5, -80.25, true);
    EXPECT_EQ(valueText("reticleDepth"), QStringLiteral("-"));
    EXPECT_EQ(label("reticleData"), QStringLiteral("Chl"));

    // The tabs share one width, at least the scaled minimum, and stand at the left edge.
    const QWidget *column = overlay->column();
    EXPECT_EQ(column->x(), 0);
    EXPECT_EQ(column->y(), qRound(AppScale::of(overlay.get(), 94)));
    for (const char *name : {"reticleLatitude", "reticleLongitude", "reticleDepth", "reticleData"}) {
        // The tabs are stretched to the column, whose width is set by the widest of them.
        EXPECT_EQ(tab(name)->width(), column->width()) << name;
        EXPECT_EQ(tab(name)->height(), qRound(AppScale::of(overlay.get(), 40))) << name;
    }
    EXPECT_GE(column->width(), qRound(AppScale::of(overlay.get(), 148)));
}

TEST_F(ReticleOverlayTest, LabelsAndGroupingFollowTheReadersLanguage)
{
    QWidget root;
    auto *scope = new LocalizationScope(&root, {QStringLiteral("fr-FR")});
    // Declared after root and therefore destroyed before it, so root does not try to delete this
    // stack object as its child.
    ReticleOverlay readout(ReticleOverlayContext{*vm, settings}, &root);
    root.show();
    depth = 1232;
    value = DataPointResult::of(0.5);
    // The fixture's tab() and label() search the member overlay, which this test does not build,
    // so it needs lookups of its own.
    const auto find = [&](const char *name) { return readout.column()->findChild<QWidget *>(QLatin1String(name)); };
    const auto labelOf = [&](const char *name) {
        return find(name)->findChildren<KitText *>(Qt::FindDirectChildrenOnly).front()->text();
    };
    sampleAt(QStringLiteral("Chl"), 27.5, -80.25);
    const AppLocalizations &fr = scope->localizations();
    EXPECT_EQ(labelOf("reticleLatitude"), fr.reticleLat());
    EXPECT_EQ(labelOf("reticleLongitude"), fr.reticleLon());
    EXPECT_EQ(labelOf("reticleDepth"), fr.settingsDepth());
    EXPECT_EQ(labelOf("reticleData"), fr.layerChlorophyllShort());
    const auto *depthText = static_cast<KitText *>(find("reticleDepth")->findChild<QWidget *>(QStringLiteral("value")));
    // French groups digits with a special space that depends on the locale data, so QLocale writes
    // the expected text.
    EXPECT_EQ(depthText->text(), QLocale(QStringLiteral("fr")).toString(1230) + QStringLiteral(" m"));

    // A right-to-left language keeps the tabs as they are: label first, the value at the end.
    scope->setPreferredLocales({QStringLiteral("he-IL")});
    // The localizations are fetched again, as fr belongs to the earlier language. depthText is
    // still used below, so the tabs have to be updated in place and not replaced.
    EXPECT_EQ(labelOf("reticleDepth"), scope->localizations().settingsDepth());
    EXPECT_EQ(readout.column()->layoutDirection(), Qt::LeftToRight);
    const QWidget *label = find("reticleDepth")->findChildren<KitText *>(Qt::FindDirectChildrenOnly).front();
    EXPECT_LT(label->geometry().right(), depthText->geometry().left());
}

TEST_F(ReticleOverlayTest, TheColumnFadesWithTheZoomAndIsGoneAtThree)
{
    build();
    const struct {
        double zoom;
        bool built;
        double opacity;
    } steps[] = {{3.75, true, 0.5}, {3, false, 0}, {2, false, 0}, {4.2, true, 0.8}, {6, true, 1}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.zoom);
        zoom(s.zoom);
        EXPECT_EQ(overlay->column() != nullptr, s.built);
        EXPECT_NEAR(overlay->columnOpacity(), s.opacity, 1e-12);
        if (s.built) {
            auto *fade = qobject_cast<QGraphicsOpacityEffect *>(overlay->column()->graphicsEffect());
            if (s.opacity < 1) {
                ASSERT_TRUE(fade);
                EXPECT_NEAR(fade->opacity(), s.opacity, 1e-12);
            } else {
                EXPECT_FALSE(fade) << "drawn without an effect when fully shown";
            }
        }
    }
}

TEST_F(ReticleOverlayTest, CrosshairsFollowThePointerAndTakeNoPointerEvents)
{
    // Puts a plain label in the chart's place, named so that the childAt checks below can
    // recognise it.
    MapContainer::desktopMapBuilder = [](const MapContainerContext &, QWidget *parent) {
        auto *chart = new QLabel(parent);
        chart->setObjectName(QStringLiteral("hookChart"));
        chart->setStyleSheet(QStringLiteral("background: #16324f"));
        return chart;
    };
    // Acknowledged on an earlier launch, so the disclaimer card does not cover the chart.
    MemoryKeyValueStore launched;
    launched.setBool(DisclaimerViewModel::kAlreadyLaunchedKey, true);
    // The lambda refers to launched, which is declared first so that it outlives the view model.
    DisclaimerViewModel disclaimer([&launched]() -> QCoro::Task<KeyValueStore *> { co_return &launched; });
    MapScreen screen(MapScreenContext{*vm, settings, inFlight, disclaimer, [](const QUrl &) { return true; }});
    screen.resize(800, 600);
    screen.show();
    // The builder is a static member and would reach other tests, so it is cleared as soon as this
    // screen has its chart.
    MapContainer::desktopMapBuilder = {};
    auto *readout = qobject_cast<ReticleOverlay *>(screen.element(MapScreen::Element::reticleOverlay));
    ASSERT_TRUE(readout);
    EXPECT_FALSE(screen.isSlot(MapScreen::Element::reticleOverlay));
    // Child order is stacking order in Qt: the overlay lies directly above the chart and below the
    // screen's later elements.
    EXPECT_EQ(screen.children().indexOf(readout), screen.children().indexOf(screen.element(MapScreen::Element::mapContainer)) + 1);
    EXPECT_EQ(readout->geometry(), screen.rect());

    // Logical pixels, whatever the screen's scale.
    const auto lightness = [](const QImage &image, int x, int y) {
        // The image is in device pixels: at a ratio of 2, the logical point (400, 2) is read at
        // (800, 4).
        const double dpr = image.devicePixelRatio();
        return image.pixelColor(int(x * dpr), int(y * dpr)).lightness();
    };
    const auto brightness = [&](int x, int y) { return lightness(screen.grab().toImage(), x, y); };
    // Measured before there is a pointer, so it is the bare chart colour that later readings are
    // compared with.
    const int sea = brightness(400, 10);

    reticle.cursorPosition.setValue(QPointF(400, 300));
    QCoreApplication::processEvents();
    const QImage shot = screen.grab().toImage();
    const auto at = [&](int x, int y) { return lightness(shot, x, y); };
    EXPECT_GT(at(400, 2), sea + 100) << "bright at the top edge";
    EXPECT_GT(at(797, 300), sea + 100) << "bright at the right edge";
    EXPECT_GT(at(400, 200), sea) << "fading towards the pointer";
    EXPECT_LT(at(400, 200), at(400, 2));
    // The lines leave a gap round the pointer: points 50 px away in all four directions are still
    // plain sea, while 100 px above it the line already shows. The last point lies 20 px beside
    // the vertical line.
    for (const QPoint quiet : {QPoint(400, 300), QPoint(400, 250), QPoint(350, 300), QPoint(400, 350), QPoint(450, 300),
                               QPoint(420, 100)})
        EXPECT_EQ(at(quiet.x(), quiet.y()), sea) << quiet.x() << "," << quiet.y();
    // The lines take no pointer event; the chart under them does.
    EXPECT_EQ(screen.childAt(400, 20)->objectName(), QStringLiteral("hookChart"));
    EXPECT_EQ(screen.childAt(700, 300)->objectName(), QStringLiteral("hookChart"));

    // The pointer moves on: the lines go with it; with no pointer they are gone. Read from what
    // the window last painted, so that a move repaints every place it changed.
    const auto onWindow = [&](int x, int y) {
        QCoreApplication::processEvents();
        // Reads the pixels already on the window. screen.grab() would paint everything afresh and
        // so hide a region that the overlay forgot to repaint.
        return lightness(screen.screen()->grabWindow(screen.winId()).toImage(), x, y);
    };
    ASSERT_GT(onWindow(400, 2), sea + 100);
    // Both coordinates change, so the old vertical line at x = 400 and the old horizontal one at y
    // = 300 have to be erased.
    reticle.cursorPosition.setValue(QPointF(600, 450));
    EXPECT_EQ(onWindow(400, 2), sea);
    EXPECT_EQ(onWindow(2, 300), sea);
    EXPECT_GT(onWindow(600, 2), sea + 100);
    EXPECT_GT(onWindow(2, 450), sea + 100);
    reticle.cursorPosition.setValue(std::nullopt);
    EXPECT_EQ(onWindow(600, 2), sea);
    EXPECT_EQ(onWindow(2, 450), sea);

    // Only a tab under the pointer takes it.
    QWidget *depthTab = readout->column()->findChild<QWidget *>(QStringLiteral("reticleDepth"));
    const QPoint onTab = depthTab->mapTo(&screen, depthTab->rect().center());
    EXPECT_EQ(screen.childAt(onTab)->objectName(), QStringLiteral("hookChart"));
    reticle.cursorPosition.setValue(QPointF(onTab));
    // The widget hit may be the tab or a text inside it; both mean that the tab takes the pointer.
    EXPECT_TRUE(depthTab->isAncestorOf(screen.childAt(onTab)) || screen.childAt(onTab) == depthTab);
    // Within the column's width but 20 px below its last tab, where the chart has to get its
    // events back.
    const QPoint belowTabs = readout->column()->geometry().bottomLeft() + QPoint(5, 20);
    reticle.cursorPosition.setValue(QPointF(belowTabs));
    EXPECT_EQ(screen.childAt(belowTabs)->objectName(), QStringLiteral("hookChart"));
}

TEST_F(ReticleOverlayTest, TypedCoordinatesPanTheChartOrAreRefused)
{
    build();
    // A widget has keyboard focus only in the active window, so typing could not work without
    // this.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    depth = 100;
    value = DataPointResult::of(70.1);
    sampleAt(QStringLiteral("SST"), 20, -80.25);
    surface.take();

    // Looked up for each use. Null for a value that cannot be edited, such as the depth.
    const auto field = [&](const char *name) {
        return qobject_cast<EditableCoordinateText *>(tab(name)->findChild<QWidget *>(QStringLiteral("value")));
    };
    ASSERT_TRUE(field("reticleLatitude"));
    ASSERT_TRUE(field("reticleLongitude"));
    EXPECT_FALSE(qobject_cast<EditableCoordinateText *>(tab("reticleDepth")->findChild<QWidget *>(QStringLiteral("value"))));

    const auto type = [&](const char *name, const QString &text) {
        EditableCoordinateText *f = field(name);
        f->setFocus();
        ASSERT_TRUE(waitUntil([&] { return f->hasFocus(); }));
        EXPECT_TRUE(reticle.isEditingCoordinate());
        f->selectAll();
        QTest::keyClicks(f, text);
        QTest::keyClick(f, Qt::Key_Return);
        // Checked before events run, so Return has to end the edit at once.
        EXPECT_FALSE(reticle.isEditingCoordinate());
        QCoreApplication::processEvents();
    };
    type("reticleLatitude", QStringLiteral("95"));
    // A latitude beyond 90 is refused: the field falls back to the sampled 20 and the chart gets
    // no call.
    EXPECT_EQ(field("reticleLatitude")->text(), QStringLiteral("20.0000"));
    EXPECT_EQ(surface.take(), QStringList());

    type("reticleLatitude", QStringLiteral("27.5"));
    // Longitude comes first in the recorded call. The one not typed is taken from the read-out,
    // here -80.25.
    EXPECT_EQ(surface.take(), QStringList({QStringLiteral("flyTo(-80.25, 27.5, none, 1000)")}));
    clock.advance(2000);
    // The same point in degrees and minutes, 27 + 30 / 60 = 27.5, must give the same flight.
    type("reticleLatitude", QString::fromUtf8("27°30'0\"N"));
    EXPECT_EQ(surface.take(), QStringList({QStringLiteral("flyTo(-80.25, 27.5, none, 1000)")}));
    clock.advance(2000);
    // There is no take() between the two entries, so the single flight recorded also proves that
    // -200, beyond 180, was refused.
    type("reticleLongitude", QStringLiteral("-200"));
    type("reticleLongitude", QStringLiteral("-81"));
    // With the typed latitude the read-out shows.
    EXPECT_EQ(surface.take(), QStringList({QStringLiteral("flyTo(-81.0, 27.5, none, 1000)")}));
    clock.advance(2000);

    // The read-out shows the typed point, however the camera reports on its way there, until the
    // pointer moves over the chart; the pointer over the column holds the values.
    type("reticleLatitude", QStringLiteral("25"));
    // The samples at 21, 22 and 23 differ so that the text tells which one got through: 21 is held
    // off by the typed value, 22 by the pointer on the column, and 23 is shown once the pointer is
    // on the chart.
    sampleAt(QStringLiteral("SST"), 21, -80.25);
    EXPECT_EQ(field("reticleLatitude")->text(), QStringLiteral("25.0000"));
    const QPoint onColumn = overlay->column()->geometry().center();
    reticle.cursorPosition.setValue(QPointF(onColumn));
    EXPECT_TRUE(reticle.isPointerOverReadout());
    sampleAt(QStringLiteral("SST"), 22, -80.25);
    EXPECT_EQ(field("reticleLatitude")->text(), QStringLiteral("25.0000"));
    reticle.cursorPosition.setValue(QPointF(400, 300));
    EXPECT_FALSE(reticle.isPointerOverReadout());
    sampleAt(QStringLiteral("SST"), 23, -80.25);
    EXPECT_EQ(field("reticleLatitude")->text(), QStringLiteral("23.0000"));
    surface.take();
    clock.advance(2000);

    // The tabs fading out while a field is being edited end the edit.
    EditableCoordinateText *f = field("reticleLatitude");
    f->setFocus();
    ASSERT_TRUE(waitUntil([&] { return f->hasFocus(); }));
    ASSERT_TRUE(reticle.isEditingCoordinate());
    // Below zoom 3 the column is deleted together with the focused field, so f must not be used
    // after this. The editing flag still has to clear, and the unfinished edit must not move the
    // chart.
    zoom(2);
    EXPECT_FALSE(overlay->column());
    EXPECT_FALSE(reticle.isEditingCoordinate());
    EXPECT_EQ(surface.take(), QStringList());
}

TEST_F(ReticleOverlayTest, Screenshot)
{
    build();
    depth = 1232;
    value = DataPointResult{90, Status::above, 86};
    sampleAt(QStringLiteral("SST"), 27.5, -80.25);
    reticle.cursorPosition.setValue(QPointF(300, 200));
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage();
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    ASSERT_TRUE(shot.save(QStringLiteral(QF_BINARY_DIR "/screenshots/reticle_overlay.png")));
    // The tab's ground lightens the sea behind it; its left-hand corner is square, its right-hand
    // one rounded.
    const QRect first = overlay->column()->geometry();
    const double dpr = shot.devicePixelRatio();
    const auto pixel = [&](int x, int y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
    // 20 px to the right of the tab is bare sea at the same height, which makes it the reference
    // for both this check and the rounded corner.
    EXPECT_GT(pixel(first.left() + 2, first.top() + 2).lightness(), pixel(first.right() + 20, first.top() + 2).lightness());
    EXPECT_EQ(pixel(first.left(), first.top()), pixel(first.left() + 3, first.top() + 3));
    // right() is the last pixel column still inside the tab. Seeing sea there means that the
    // corner is cut away, while the left corner matches the tab's own ground.
    EXPECT_EQ(pixel(first.right(), first.top()), pixel(first.right() + 20, first.top()));
}

}  // namespace
}  // namespace qf::test
