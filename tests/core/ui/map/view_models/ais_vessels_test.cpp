// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/instruments/ais_service.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization_scope.h"
#include "core/ui/map/view_models/ais_view_model.h"
#include "core/ui/map/controls/vessel_details_sheet.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/dismissible_bottom_sheet.h"
#include "core/ui/widgets/kit_text.h"
#include "core/utils/key_value_store.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

// A position report of one vessel (MMSI 477553000) and one of another.
const QString kFirst = QStringLiteral("!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C");
const QString kOther = QStringLiteral("!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24");

// Several turns of the event loop, so that work queued while an earlier delivery is handled gets
// its turn too. This moves no fake time; the tests advance the clock separately.
void deliver()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The order of the members matters: the service refers to the clock and the view model to both, so
// each is built after what it needs and destroyed before it. The link always reports itself
// connected.
struct Pipeline {
    FakeClock clock;
    AisService service{[] { return NmeaLinkStatus::connected; }, clock};
    AisViewModel vm{service, clock};
};

TEST(AisViewModel, BurstsOfReportsNotifyOnceASecondAndSelectionAtOnce)
{
    Pipeline p;
    QSignalSpy spy(&p.vm, &AisViewModel::changed);
    // Ten reports of two vessels in turn, 50 ms apart, take up 500 ms. The second is counted from
    // the first report and later ones do not restart it, so nothing is sent yet and the single
    // notification comes 500 ms later.
    for (int i = 0; i < 10; ++i) {
        p.service.handleLine(i % 2 ? kFirst : kOther);
        deliver();
        p.clock.advance(50);
    }
    EXPECT_EQ(spy.count(), 0);
    p.clock.advance(1000 - 500);
    EXPECT_EQ(spy.count(), 1) << "1 s after the first report";
    EXPECT_EQ(p.vm.vesselList().size(), 2);

    p.clock.advance(1500);
    EXPECT_EQ(spy.count(), 1) << "quiet: nothing more";
    // After a quiet spell a report still waits a full second: nothing at 999 ms, one notification
    // at 1000.
    p.service.handleLine(kFirst);
    deliver();
    p.clock.advance(999);
    EXPECT_EQ(spy.count(), 1);
    p.clock.advance(1);
    EXPECT_EQ(spy.count(), 2);

    // Changes of the selection bypass the wait and raise the count without any time passing: 3 for
    // selecting, then 4 and 5 for the two clears.
    p.vm.selectVessel(477553000);
    EXPECT_EQ(spy.count(), 3);
    ASSERT_TRUE(p.vm.selectedVessel());
    EXPECT_EQ(p.vm.selectedVessel()->mmsi, 477553000);
    p.vm.clearSelection();
    p.vm.clearSelection();
    EXPECT_EQ(spy.count(), 5) << "clearing notifies even when nothing was selected";

    // A selection outlives the vessel's absence.
    p.vm.selectVessel(123456789);
    // No report has come from this vessel, so there is no data to return, but its number is kept.
    // This selection was the sixth notification.
    EXPECT_FALSE(p.vm.selectedVessel());
    EXPECT_EQ(p.vm.selectedMmsi(), std::optional<qint64>(123456789));

    // After dispose() a further report must start no timer: two seconds later the count is still
    // six.
    p.vm.dispose();
    p.service.handleLine(kOther);
    deliver();
    p.clock.advance(2000);
    EXPECT_EQ(spy.count(), 6);
}

TEST(VesselTexts, FollowTheUsersUnits)
{
    MemoryKeyValueStore store;
    SettingsViewModel settings(store, QStringLiteral("en_GB"));
    // Ten knots are 18.52 km/h or 11.5 mph, and 2.5 m are 8.2 ft or 1.37 fathoms. Lengths follow
    // the depth unit, but a user of fathoms sees them in feet, so 30 m becomes 98 ft in both of
    // the last rows.
    const struct {
        const char *name;
        SpeedUnit speed;
        DepthUnit depth;
        const char *tenKnots;
        const char *length30;
        const char *draught25;
    } rows[] = {
        {"knots, metres", SpeedUnit::knots, DepthUnit::meters, "10.0 kn", "30 m", "2.5 m"},
        {"km/h, feet", SpeedUnit::kmh, DepthUnit::feet, "18.5 km/h", "98 ft", "8.2 ft"},
        {"mph, fathoms", SpeedUnit::mph, DepthUnit::fathoms, "11.5 mph", "98 ft", "1.4 ftm"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        settings.setSpeedUnit(r.speed);
        settings.setDepthUnit(r.depth);
        EXPECT_EQ(vesseltext::speed(10, settings), QString::fromUtf8(r.tenKnots));
        EXPECT_EQ(vesseltext::dimension(30, settings), QString::fromUtf8(r.length30));
        EXPECT_EQ(vesseltext::draught(2.5, settings), QString::fromUtf8(r.draught25));
    }
}

TEST(VesselTexts, StatusTypeTurnAndTimes)
{
    const auto en = createAppLocalizations(u"en");
    // A rate of 0.4 either way still reads as steady and 0.5 does not. From there the sign is
    // always written, also the plus, with one decimal.
    const struct {
        double rate;
        const char *text;
    } turns[] = {{0, "Steady"}, {0.4, "Steady"}, {-0.4, "Steady"}, {12.34, "+12.3°/min"}, {-3, "-3.0°/min"}, {0.5, "+0.5°/min"}};
    for (const auto &t : turns)
        EXPECT_EQ(vesseltext::rateOfTurn(t.rate, *en), QString::fromUtf8(t.text)) << t.rate;

    // A code without a name is shown as its number, as with 15 and 100, whereas 38 falls in a
    // range that has a name, "Reserved".
    const struct {
        int code;
        const char *text;
    } types[] = {{37, "Pleasure Craft"}, {100, "Type 100"}, {15, "Type 15"}, {36, "Sailing Vessel"},
                 {38, "Reserved"},       {85, "Tanker"},   {20, "Wing in Ground"}, {99, "Other"}};
    for (const auto &t : types)
        EXPECT_EQ(vesseltext::shipType(t.code, *en), QString::fromUtf8(t.text)) << t.code;

    // Codes 0 to 15 are the defined range; -1 and 16 lie just outside it on either side and must
    // give "Unknown".
    const struct {
        int code;
        const char *text;
    } statuses[] = {{0, "Underway (engine)"}, {8, "Underway (sail)"}, {11, "Reserved"}, {14, "AIS-SART"},
                    {15, "Not defined"},      {-1, "Unknown"},        {16, "Unknown"}};
    for (const auto &s : statuses)
        EXPECT_EQ(vesseltext::navStatus(s.code, *en), QString::fromUtf8(s.text)) << s.code;

    // The ETA as it stands in UTC, whatever the local zone.
    const QDateTime eta(QDate(2027, 3, 5), QTime(14, 30), Qt::UTC);
    EXPECT_EQ(vesseltext::eta(eta, QStringLiteral("en")), QStringLiteral("Mar 5 14:30"));
    EXPECT_TRUE(vesseltext::eta(eta, QStringLiteral("ja")).contains(QStringLiteral("14:30")));
    // The exact Arabic wording depends on the locale data, so the test asks only that it differs
    // from the English.
    EXPECT_NE(vesseltext::eta(eta, QStringLiteral("ar")), vesseltext::eta(eta, QStringLiteral("en")));

    // The present time is passed in, so the ages are exact: 42 s stays in seconds, and 185 s is 3
    // whole minutes with the rest dropped.
    const QDateTime now(QDate(2027, 1, 1), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(vesseltext::lastUpdated(now.addSecs(-42), now, *en), QStringLiteral("42 sec ago"));
    EXPECT_EQ(vesseltext::lastUpdated(now.addSecs(-185), now, *en), QStringLiteral("3 min ago"));
}

TEST(VesselTexts, GroupsShowOnlyWhatIsKnown)
{
    MemoryKeyValueStore store;
    SettingsViewModel settings(store, QStringLiteral("en_GB"));
    const auto en = createAppLocalizations(u"en");
    VesselData bare;
    bare.mmsi = 244123456;
    bare.lastUpdated = QDateTime(QDate(2027, 1, 1), QTime(12, 0), Qt::UTC);
    auto titles = [](const QList<vesseltext::Group> &gs) {
        QStringList out;
        for (const auto &g : gs)
            out << g.title;
        return out;
    };
    // The vessel's own time of update serves as the present. The last group has no heading, hence
    // the empty title, and groups without any known value are left out.
    const auto bareGroups = vesseltext::groups(bare, settings, *en, QStringLiteral("en"), bare.lastUpdated);
    EXPECT_EQ(titles(bareGroups), (QStringList{"Navigation", "Identification", QString()}));
    EXPECT_EQ(bareGroups[0].rows.size(), 2) << "a static-only vessel still shows latitude and longitude";
    ASSERT_EQ(bareGroups[1].rows.size(), 1);
    EXPECT_EQ(bareGroups[1].rows[0], (DetailRow{"MMSI", "244123456"}));

    // The destination is what brings in the voyage group and the length the dimensions. The course
    // of 271.6 is rounded to whole degrees, so 272.
    VesselData full = bare;
    full.name = QStringLiteral("SEA WITCH");
    full.destination = QStringLiteral("KEY WEST");
    full.length = 30;
    full.sog = 10;
    full.cog = 271.6;
    const auto fullGroups = vesseltext::groups(full, settings, *en, QStringLiteral("en"), bare.lastUpdated);
    const QStringList expected{"Navigation", "Identification", "Voyage", "Dimensions", QString()};
    EXPECT_EQ(titles(fullGroups), expected);
    EXPECT_TRUE(fullGroups[0].rows.contains(DetailRow{"Course", QStringLiteral("272°")}));
}

// Holds a whole pipeline and one window with the sheet in it. The tests feed reports to the
// service and change the selection in the view model; they never tell the sheet itself to show or
// hide.
class VesselSheetTest : public ::testing::Test {
protected:
    // May be called repeatedly: the earlier window goes, and with it its sheet. Scale and language
    // are put on the window before the sheet is built in it. The body font size for a scale of
    // 0.85 is 14, and for 1.21 about 19.9.
    void open(const QString &locale, double scale)
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->setProperty(ScaleContext::kBodyFontSizeProperty, 14 * scale / 0.85);
        new LocalizationScope(window.get(), {locale});
        SheetHeaderServices services;
        services.formatCoordinates = [this](double lat, double lng) { return settings.formatCoordinates(lat, lng); };
        sheet = new VesselDetailsSheet(p.vm, settings, services, p.clock, window.get());
        window->show();
        deliver();
    }

    Pipeline p;
    MemoryKeyValueStore store;
    SettingsViewModel settings{store, QStringLiteral("en_GB")};
    // Declared after the pipeline and the settings and so destroyed before them, because the sheet
    // inside refers to both.
    std::unique_ptr<QWidget> window;
    // Belongs to the window, so it is replaced with each open() and must not be deleted here.
    VesselDetailsSheet *sheet = nullptr;
};

TEST_F(VesselSheetTest, AppearsForTheSelectedVesselAndGoesWithIt)
{
    open(QStringLiteral("en"), 1);
    EXPECT_FALSE(sheet->sheet());
    EXPECT_TRUE(sheet->testAttribute(Qt::WA_TransparentForMouseEvents)) << "an empty sheet takes no input";
    EXPECT_EQ(sheet->geometry(), window->rect());

    p.service.handleLine(kFirst);
    deliver();
    p.vm.selectVessel(477553000);
    ASSERT_TRUE(sheet->sheet());
    auto *title = sheet->findChild<KitText *>(QStringLiteral("vesselTitle"));
    ASSERT_TRUE(title);
    // A position report carries no name, so the title falls back to the number.
    EXPECT_EQ(title->text(), QStringLiteral("MMSI 477553000"));
    DismissibleBottomSheet *shown = sheet->sheet();

    // A new report refreshes the sheet in place.
    p.service.handleLine(kFirst);
    deliver();
    // The view model holds reports back for a second, so the sheet sees the refresh only now. The
    // same pointer afterwards shows that it was not closed and built anew.
    p.clock.advance(1000);
    EXPECT_EQ(sheet->sheet(), shown);

    // The vessel dropping out hides the sheet; heard again, it comes back.
    Pipeline elsewhere;
    // A separate pipeline decodes the line just to learn the vessel's number, so the one under
    // test has not heard this vessel when it is selected.
    elsewhere.service.handleLine(kOther);
    const qint64 other = elsewhere.service.state().vessels.mmsis().value(0);
    p.vm.selectVessel(other);
    EXPECT_FALSE(sheet->sheet());
    p.service.handleLine(kOther);
    deliver();
    // The selection was kept while the vessel was unknown, so its first report brings the sheet
    // back without a new selection, at the next notification.
    p.clock.advance(1000);
    EXPECT_TRUE(sheet->sheet());

    p.vm.clearSelection();
    EXPECT_FALSE(sheet->sheet());
    EXPECT_TRUE(sheet->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The pictures are written to the build directory for people to look at and are not compared; the
// checks cover only the direction and that the sheet stays inside the window.
TEST_F(VesselSheetTest, LaysOutAtBothScalesAndInArabic)
{
    const QString shots = QStringLiteral(QF_BINARY_DIR "/vessel-sheet");
    QDir().mkpath(shots);
    p.service.handleLine(kFirst);
    deliver();
    for (const char *locale : {"en", "ar"}) {
        for (double scale : {0.85, 1.21}) {
            SCOPED_TRACE(std::string(locale) + " " + std::to_string(scale));
            open(QString::fromLatin1(locale), scale);
            p.vm.selectVessel(477553000);
            ASSERT_TRUE(sheet->sheet());
            // The opening animation runs in real time, not on the fake clock, so the test waits up
            // to three seconds before it measures the sheet.
            ASSERT_TRUE(waitUntil([&] { return sheet->sheet()->behaviour().isOpened(); }, 3000));
            EXPECT_EQ(sheet->sheet()->isRightToLeft(), QLatin1String(locale) == QLatin1String("ar"));
            EXPECT_TRUE(window->rect().contains(sheet->sheet()->geometry()));
            window->grab().save(shots + QStringLiteral("/vessel-%1-%2.png").arg(QLatin1String(locale)).arg(scale));
            // The pipeline is shared by all four rounds. Without this the next window would be
            // built with a vessel already selected.
            p.vm.clearSelection();
        }
    }
}

}  // namespace
}  // namespace qf::test
