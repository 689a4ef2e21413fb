// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/info/species_productivity_preview.h"

#include "core/l10n/localization_scope.h"
#include "core/ui/info/fish_guide_screen.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/tap_area.h"
#include "tests/core/ui/map/own_position_fixture.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// Stands in for the web view: counts what it is given.
class RecordingPreviewMap final : public SpeciesPreviewMapView {
public:
    using SpeciesPreviewMapView::SpeciesPreviewMapView;
    // Appends rather than replaces, so a test can read the latest parameters with last() and tell
    // from the size whether a rebuild passed anything on.
    void setParams(const SpeciesPreviewMapParams &p) override { given.append(p); }
    QList<SpeciesPreviewMapParams> given;
};

// Builds a preview without a parent widget, over the fixture's fake clock and platform, and keeps
// every species transition that it hands out.
class SpeciesPreviewTest : public OwnPositionFixture {
protected:
    void SetUp() override
    {
        create();
        // The tile URLs are expected to start with this port.
        port.setValue(40123);
        // Lets work queued so far run before a test builds its preview.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The preview has no parent, so the fixture must delete it. When a test never made one or
        // has already deleted it, the pointer is null and the delete does nothing.
        delete preview.data();
        // The default locale is shared by the whole process. Without this reset the Arabic default
        // of the date test would carry over into later tests.
        QLocale::setDefault(QLocale::c());
    }
    // The id changes only the species; the display name stays the same whatever is passed.
    SpeciesProductivityPreview *make(FishId id = FishId::mahi)
    {
        preview = new SpeciesProductivityPreview(
            {id, QStringLiteral("Mahi-mahi"), [this](const SpeciesMapTransition &t) { transitions.append(t); }},
            {*vm, &location,
             [this](QWidget *parent) {
                 // Keeps a second pointer to the map so that the test can read what the preview
                 // passes to it.
                 map = new RecordingPreviewMap(parent);
                 return map;
             }},
            nullptr);
        preview->resize(480, 200);
        preview->show();
        return preview;
    }
    // Sends a press and a release to the widget's centre. sendEvent() delivers at once and without
    // hit testing, so results can be checked on the next line, but nothing proves that the widget
    // is topmost. The widget must not be null.
    static void click(QWidget *w)
    {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The button set is empty here because it describes the state after the release.
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
    // The upstream template of one query parameter of the productivity URL.
    static QString param(const QString &url, const QString &key)
    {
        // Full decoding turns %2F back into a slash, so callers can compare plain paths. A key
        // that is absent gives an empty string.
        return QUrlQuery(QUrl(url).query()).queryItemValue(key, QUrl::FullyDecoded);
    }

    // Becomes null by itself when the widget is destroyed, which lets a test delete the preview
    // early.
    QPointer<SpeciesProductivityPreview> preview;
    // Stays null until the preview calls the map factory, so tests assert on it before reading it.
    RecordingPreviewMap *map = nullptr;
    QList<SpeciesMapTransition> transitions;
};

TEST_F(SpeciesPreviewTest, WithoutAPositionThePlaceholderStaysAndItsTapHandsTheSpeciesOver)
{
    make();
    EXPECT_TRUE(preview->showsPlaceholder());
    EXPECT_EQ(preview->heightForWidth(480), 200) << "2.4 to 1";
    clock.advance(6000);  // the lookup runs into its time limit
    deliver();
    EXPECT_TRUE(preview->showsPlaceholder());
    click(preview->findChild<TapArea *>(QStringLiteral("previewPlaceholder")));
    ASSERT_EQ(transitions.size(), 1);
    // Both coordinates are empty: the species is handed over even though no position was found.
    EXPECT_EQ(transitions[0], (SpeciesMapTransition{FishId::mahi, std::nullopt, std::nullopt}));
}

TEST_F(SpeciesPreviewTest, DrawsAtTheLastFixAtOnceAndMovesOnceForTheCurrentFix)
{
    platform.currentFix = fix(24.5, -81.0);
    // This lookup runs before the preview exists and gives the service a last position of 24.5,
    // -81.0.
    runTask(location.getCurrentPosition());
    ASSERT_TRUE(location.lastPosition());
    clock.advance(31000);  // the cached fix is no longer fresh
    platform.currentFix = fix(25.0, -80.0);
    // The delay opens a gap in which only the old fix is known, so the two positions can be
    // checked one after the other.
    platform.currentDelayMs = 500;

    make();
    deliver();
    ASSERT_FALSE(preview->showsPlaceholder());
    ASSERT_TRUE(map);
    EXPECT_EQ(map->given.last().latitude, 24.5);
    clock.advance(500);
    deliver();
    EXPECT_EQ(map->given.last().latitude, 25.0);
    EXPECT_EQ(map->given.last().longitude, -80.0);
    EXPECT_EQ(map->given.last().zoom, 1);

    // With the map showing, the tap target is the hit layer instead of the placeholder.
    click(preview->findChild<TapArea *>(QStringLiteral("previewHitLayer")));
    ASSERT_EQ(transitions.size(), 1);
    EXPECT_EQ(transitions[0], (SpeciesMapTransition{FishId::mahi, 25.0, -80.0}));
}

TEST_F(SpeciesPreviewTest, APreviewRemovedDuringItsLookupIsLeftAlone)
{
    platform.currentFix = fix(25.0, -80.0);
    platform.currentDelayMs = 500;
    make();
    deliver();
    // The lookup needs 500 ms and has not been answered yet at this point.
    delete preview.data();
    clock.advance(500);
    deliver();  // the answer arrives for a preview that is gone: nothing happens
    EXPECT_FALSE(preview);
}

TEST_F(SpeciesPreviewTest, TheDateReachesTheThreeTemplatesInAsciiDigitsAndEqualRebuildsChangeNothing)
{
    // Arabic writes native digits by default; the upstream folders need ASCII ones.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    platform.currentFix = fix(25.0, -80.0);
    make();
    deliver();
    ASSERT_TRUE(map);
    const QDate day = vm->selectedDate().date();
    // The expected folder is written with the C locale while the default is Arabic, so a preview
    // that formatted with the default locale would fail the comparison.
    const QString folder = QLocale::c().toString(day, QStringLiteral("yyyyMMdd"));
    // A copy, because the list grows further down.
    const SpeciesPreviewMapParams shown = map->given.last();
    const QString url = shown.productivityTileUrl;
    EXPECT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:40123/productivity/{z}/{x}/{y}.png?"))) << url.toStdString();
    for (const char *key : {"sst", "chl", "agg"})
        EXPECT_TRUE(param(url, QLatin1String(key)).contains(QLatin1Char('/') + folder + QLatin1Char('/')))
            << key << " " << param(url, QLatin1String(key)).toStdString();
    // The folder differs by layer: data_smoothed for sst, data for agg. The inner templates write
    // __Z__ where the outer URL writes {z}, which keeps the two sets of placeholders apart.
    EXPECT_TRUE(param(url, QStringLiteral("sst")).endsWith(folder + QStringLiteral("/data_smoothed/__Z__/__X__/__Y__.png")));
    EXPECT_TRUE(param(url, QStringLiteral("agg")).endsWith(folder + QStringLiteral("/data/__Z__/__X__/__Y__.png")));
    EXPECT_EQ(param(url, QStringLiteral("fish")), QStringLiteral("mahi"));
    EXPECT_FALSE(param(url, QStringLiteral("dem")).isEmpty());
    EXPECT_TRUE(shown.bathymetryTileUrl.startsWith(QStringLiteral("http://127.0.0.1:40123/tiles/")));

    // A change of the chart that is not the date or the proxy leaves the card alone.
    const qsizetype before = map->given.size();
    vm->toggleLayerPickerDrawer();
    EXPECT_EQ(map->given.size(), before);

    // A new date: new folders in all three templates.
    vm->setDate(vm->selectedDate().addDays(-1));
    // The test runs no event loop after setDate(), so exactly one new set of parameters must have
    // arrived by now.
    ASSERT_EQ(map->given.size(), before + 1);
    const QString earlier = QLocale::c().toString(day.addDays(-1), QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(param(map->given.last().productivityTileUrl, QStringLiteral("chl")).contains(earlier));

    // The proxy back on another port: the card follows it.
    port.setValue(40200);
    QCoreApplication::processEvents();
    ASSERT_FALSE(preview->showsPlaceholder());
    EXPECT_TRUE(map->given.last().bathymetryTileUrl.startsWith(QStringLiteral("http://127.0.0.1:40200/")));
}

TEST_F(SpeciesPreviewTest, TheFishGuidesPreviewSlotShowsThePreviewOfEachSpecies)
{
    platform.currentFix = fix(25.0, -80.0);
    // Declared before the window, so it outlives the guide whose map factory refers to it.
    int built = 0;
    FishGuideScreen::Params p;
    p.settings = &settings;
    p.annotations = &points;
    p.onShowOnMap = [this](const SpeciesMapTransition &t) { transitions.append(t); };
    p.onFishOpened = [](const QString &) {};
    p.makePreview = SpeciesProductivityPreview::factory(*vm, &location, [&built](QWidget *parent) {
        ++built;
        return new RecordingPreviewMap(parent);
    });
    QWidget window;
    // 14 / 0.85 gives a scale of exactly 1, so this body size gives 1.21, the factor in the
    // screenshot's name.
    window.setProperty(ScaleContext::kBodyFontSizeProperty, 14 * 1.21 / 0.85);
    new LocalizationScope(&window, {QStringLiteral("ar")});
    window.resize(1000, 800);
    auto *guide = new FishGuideScreen(std::move(p), &window);
    guide->resize(window.size());
    window.show();
    point(25, -80, QStringLiteral("marigold lanterns driftwoods"));  // experimental features on
    deliver();
    auto previews = guide->findChildren<SpeciesProductivityPreview *>();
    ASSERT_EQ(previews.size(), 1) << "the wide layout shows the chosen species";
    ASSERT_TRUE(waitUntil([&] { return !previews[0]->showsPlaceholder(); }));
    // The map is built once and not again while the position comes in.
    EXPECT_EQ(built, 1);
    EXPECT_EQ(previews[0]->layoutDirection(), Qt::RightToLeft);
    // The ratio rarely gives a whole number, so one pixel of rounding is allowed.
    EXPECT_NEAR(previews[0]->height(), previews[0]->width() / 2.4, 1);
    QDir().mkpath(QStringLiteral(QF_BINARY_DIR "/screenshots"));
    window.grab().save(QStringLiteral(QF_BINARY_DIR "/screenshots/fish_guide_preview_ar_1.21.png"));
}

}  // namespace
}  // namespace qf::test
