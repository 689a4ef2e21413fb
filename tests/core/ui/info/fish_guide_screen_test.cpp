// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/info/fish_guide_screen.h"

#include "core/data/content/fish_data.h"
#include "core/data/services/app/settings_view_model.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/widgets/expandable_info_card.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/sidebar_nav_item.h"
#include "core/ui/widgets/wide_split_view.h"
#include "core/utils/key_value_store.h"

#include "tests/support/test_util.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace qf;

// A saved point with this title turns the species previews on: setExperimental(true) adds one, and
// deleting that point takes the previews away again.
const QString kPhrase = QStringLiteral("marigold lanterns driftwoods");

// Gathers the text of the KitText descendants at whatever depth, in the order findChildren yields
// them. The introduction test compares the whole list, so order matters there; the other callers
// look for single texts in it.
QStringList textsUnder(const QWidget *root)
{
    QStringList texts;
    for (const KitText *t : root->findChildren<KitText *>())
        texts << t->text();
    return texts;
}

// What a species preview would be, for the tests: it names its species and hands over a fixed
// position when tapped.
class FakePreview final : public QWidget {
public:
    FakePreview(FishId id, FishGuideScreen::ShowOnMap show, QWidget *parent)
        : QWidget(parent), id(id), show(std::move(show))
    {
        // Guide::previews() finds the fakes by this name. The class declares no Q_OBJECT, so it
        // has no meta-object of its own to tell it from a plain QWidget in a search by type.
        setObjectName(QStringLiteral("fakePreview"));
    }
    void tap() { show({id, 25.5, -80.25}); }
    FishId id;
    FishGuideScreen::ShowOnMap show;
};

// A fish guide in a shown window, with services in memory and lists that record what the screen
// reports. The order of the members matters: store comes before the two view models built from it,
// and window after them, so that the window's destruction takes the screen away while the view
// models it points to still exist.
struct Guide {
    MemoryKeyValueStore store;
    SettingsViewModel settings{store, QStringLiteral("en_GB")};
    AnnotationViewModel annotations{store};
    QWidget window;
    LocalizationScope *scope;
    FishGuideScreen *screen;
    QStringList reported;
    QList<SpeciesMapTransition> handedOver;

    // The width decides the layout the tests get: 799 gives the stacked cards, 800 the split view.
    Guide(int width, const QString &locale)
    {
        window.resize(width, 700);
        scope = new LocalizationScope(&window, {locale});
        FishGuideScreen::Params p;
        p.onShowOnMap = [this](const SpeciesMapTransition &t) { handedOver.append(t); };
        p.settings = &settings;
        p.annotations = &annotations;
        // The show callback is supplied by the screen, so tapping a fake checks that it leads on
        // to onShowOnMap and ends up in handedOver.
        p.makePreview = [](FishId id, const QString &, FishGuideScreen::ShowOnMap show, QWidget *parent) -> QWidget * {
            return new FakePreview(id, std::move(show), parent);
        };
        p.onFishOpened = [this](const QString &id) { reported.append(id); };
        screen = new FishGuideScreen(std::move(p), &window);
        // The window has no layout to size the screen, so its geometry is set by hand here and
        // again after each later resize.
        screen->setGeometry(window.rect());
        window.show();
    }
    QList<ExpandableInfoCard *> cards() const { return screen->findChildren<ExpandableInfoCard *>(); }
    QList<FakePreview *> previews() const
    {
        QList<FakePreview *> found;
        for (QWidget *w : screen->findChildren<QWidget *>(QStringLiteral("fakePreview")))
            found.append(static_cast<FakePreview *>(w));
        return found;
    }
    void setExperimental(bool on)
    {
        if (on) {
            const auto point = annotations.getOrCreateAnnotationAtPoint({10, 10}, {.title = kPhrase, .defaultTitle = {}, .zoom = {}});
            // A failed ASSERT returns from this helper alone; the calling test carries on.
            ASSERT_TRUE(point);
        } else {
            // Takes the first point in the collection, so there must be at least one and the
            // phrase's point must come first.
            annotations.deleteAnnotation(annotations.annotations().values().front());
        }
    }
};

TEST(FishGuideStacked, IntroductionThenEverySpeciesWithItsTexts)
{
    for (const char *locale : {"en", "ko"}) {
        SCOPED_TRACE(locale);
        // One pixel below the width at which the split view takes over.
        Guide guide(799, QString::fromLatin1(locale));
        ASSERT_FALSE(guide.screen->isWide());
        const auto l = createAppLocalizations(QString::fromLatin1(locale));
        QWidget *overview = guide.screen->findChild<QWidget *>(QStringLiteral("overviewSection"));
        ASSERT_TRUE(overview);
        // Comparing the whole list also catches an extra text or a changed order.
        EXPECT_EQ(textsUnder(overview),
                  (QStringList{l->fishGuideTitle().toUpper(), l->fishGuideIntro(), l->fishGuideTip()}));
        const std::vector<FishInfo> fish = getFishData(*l);
        const QList<ExpandableInfoCard *> cards = guide.cards();
        ASSERT_EQ(cards.size(), 13);
        // Card i must belong to entry i of getFishData, so the cards have to keep the order of the
        // data.
        for (int i = 0; i < 13; ++i) {
            SCOPED_TRACE(i);
            const FishInfo &f = fish[std::size_t(i)];
            // No card has been opened here, so the texts must already exist inside the closed
            // cards.
            const QStringList shown = textsUnder(cards[i]);
            for (const QString &expected :
                 {f.name, f.base.scientificName, f.description, l->typicalSst().toUpper(), l->idealSst().toUpper(),
                  l->typicalChl().toUpper(), l->idealChl().toUpper(), f.typicalChl(), f.idealChl(),
                  guide.settings.formatTempRange(f.base.sstTypicalMinC, f.base.sstTypicalMaxC),
                  guide.settings.formatTempRange(f.base.sstIdealMinC, f.base.sstIdealMaxC)})
                EXPECT_TRUE(shown.contains(expected)) << expected.toStdString();
        }
    }
    // The checks above take both sides from the same localizations and would pass with a wrong
    // wording; these two pin the English itself.
    const auto en = createAppLocalizations(u"en");
    EXPECT_EQ(en->fishGuideTitle().toUpper(), QStringLiteral("PELAGIC HABITAT GUIDE"));
    EXPECT_EQ(en->typicalSst(), QStringLiteral("Typical SST"));
}

TEST(FishGuideStacked, EachOpeningReportsTheSpeciesOnce)
{
    Guide guide(600, QStringLiteral("en"));
    const QList<ExpandableInfoCard *> cards = guide.cards();
    cards[0]->toggle();  // open
    cards[0]->toggle();  // close
    cards[0]->toggle();  // open
    cards[12]->toggle();
    // Closing reports nothing: card 0 goes open, closed, open and counts twice, card 12 opens
    // once, which makes three entries.
    EXPECT_EQ(guide.reported,
              (QStringList{QStringLiteral("bluefinAtlantic"), QStringLiteral("bluefinAtlantic"), QStringLiteral("yellowfin")}));
}

TEST(FishGuideWide, ListsTheSpeciesAndShowsTheChosenOnesDetails)
{
    Guide guide(800, QStringLiteral("en"));
    ASSERT_TRUE(guide.screen->isWide());
    WideSplitView *view = guide.screen->splitView();
    ASSERT_TRUE(view);
    EXPECT_FALSE(guide.screen->findChild<QWidget *>(QStringLiteral("overviewSection")));
    const std::vector<FishInfo> fish = getFishData(*createAppLocalizations(u"en"));
    ASSERT_EQ(view->navItems().size(), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(view->navItems()[i]->params().title, fish[std::size_t(i)].name);
        EXPECT_EQ(view->navItems()[i]->params().subtitle, fish[std::size_t(i)].base.scientificName);
    }
    EXPECT_TRUE(view->navItems()[0]->isSelected());
    EXPECT_TRUE(textsUnder(view->detail()).contains(fish[0].description));
    EXPECT_TRUE(guide.reported.isEmpty());  // the species shown first is not reported

    // The second click lands on an item that is already selected and must still be reported.
    QTest::mouseClick(view->navItems()[3], Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(view->navItems()[3], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(guide.reported, (QStringList{QStringLiteral("sailfish"), QStringLiteral("sailfish")}));
    EXPECT_TRUE(view->navItems()[3]->isSelected());
    const QStringList detail = textsUnder(view->detail());
    EXPECT_TRUE(detail.contains(fish[3].name) && detail.contains(fish[3].description));

    // Going narrow shows the introduction and the cards; coming back keeps the choice.
    guide.window.resize(799, 700);
    guide.screen->setGeometry(guide.window.rect());
    EXPECT_EQ(guide.cards().size(), 13);
    guide.window.resize(1200, 700);
    guide.screen->setGeometry(guide.window.rect());
    // The split view is asked for anew, because the one view points to may not have outlived the
    // narrow layout.
    ASSERT_TRUE(guide.screen->splitView());
    EXPECT_TRUE(guide.screen->splitView()->navItems()[3]->isSelected());
}

TEST(FishGuide, PreviewsFollowTheExperimentalSwitchAndHandTheSpeciesOn)
{
    for (int width : {600, 900}) {
        SCOPED_TRACE(width);
        Guide guide(width, QStringLiteral("en"));
        // Stacked, there is a card with a body for each of the 13 species; wide, just the chosen
        // species has its details built.
        const int bodies = width < 800 ? 13 : 1;
        EXPECT_TRUE(guide.previews().isEmpty());
        guide.setExperimental(true);
        ASSERT_EQ(guide.previews().size(), bodies);
        guide.previews().back()->tap();
        ASSERT_EQ(guide.handedOver.size(), 1);
        // The last preview is the thirteenth species when stacked, but the sole one when wide,
        // which belongs to the species selected at the start.
        EXPECT_EQ(guide.handedOver[0], (SpeciesMapTransition{width < 800 ? FishId::yellowfin : FishId::bluefinAtlantic,
                                                            25.5, -80.25}));
        // Other changes to the points neither add nor replace previews.
        FakePreview *first = guide.previews().front();
        // This point has another title, so the switch stays on; the unchanged pointer below shows
        // that the preview was kept rather than rebuilt.
        guide.annotations.getOrCreateAnnotationAtPoint({20, 20}, {.title = QStringLiteral("Reef"), .defaultTitle = {}, .zoom = {}});
        EXPECT_EQ(guide.previews().front(), first);
        // Points are keyed by their coordinates with three decimals, so {10, 10} is found as
        // "10.000, 10.000". The Reef point remains, which shows that the previews depend on the
        // phrase and not on there being points at all.
        guide.annotations.deleteAnnotation(*guide.annotations.annotations().find(QStringLiteral("10.000, 10.000")));
        EXPECT_TRUE(guide.previews().isEmpty());
    }
}

TEST(FishGuide, TemperatureRowsFollowTheUnit)
{
    for (int width : {600, 900}) {
        SCOPED_TRACE(width);
        Guide guide(width, QStringLiteral("en"));
        const FishBaseData base = getFishData(*createAppLocalizations(u"en"))[0].base;
        // Looks the labels up afresh on each call, in case a change of unit replaces them. The
        // first four belong to the first species in both layouts: 0 and 1 are the typical and
        // ideal temperatures, and 2 is a chlorophyll value, which keeps its mg/m³ whatever the
        // temperature unit.
        const auto values = [&] {
            QStringList v;
            for (const KitText *t : guide.screen->findChildren<KitText *>(QStringLiteral("statValue")))
                v << t->text();
            return v.mid(0, 4);
        };
        ASSERT_TRUE(values()[0].endsWith(QStringLiteral("°C")));
        guide.settings.setTempUnit(TempUnit::fahrenheit);
        const QStringList after = values();
        EXPECT_EQ(after[0], guide.settings.formatTempRange(base.sstTypicalMinC, base.sstTypicalMaxC));
        EXPECT_EQ(after[1], guide.settings.formatTempRange(base.sstIdealMinC, base.sstIdealMaxC));
        EXPECT_TRUE(after[0].endsWith(QStringLiteral("°F")) && after[1].endsWith(QStringLiteral("°F")));
        EXPECT_TRUE(after[2].endsWith(QStringLiteral(" mg/m³")));
    }
}

}  // namespace
