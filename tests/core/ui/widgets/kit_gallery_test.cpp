// SPDX-License-Identifier: GPL-3.0-or-later
// Lays the kit out as the pages use it, at both sides of the master-detail width, and writes
// what it draws to <build>/kit-gallery so that a person can look at it.
#include "core/ui/widgets/app_dialogs.h"
#include "core/ui/widgets/base_control_button.h"
#include "core/ui/widgets/dismissible_bottom_sheet.h"
#include "core/ui/widgets/faq_card.h"
#include "core/ui/widgets/glass_header.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/menu_button.h"
#include "core/ui/widgets/pre_release_banner.h"
#include "core/ui/widgets/primary_button.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_expandable.h"
#include "core/ui/widgets/settings_rows.h"
#include "core/ui/widgets/settings_text_field.h"
#include "core/ui/widgets/sheet_header.h"
#include "core/ui/widgets/sheet_parts.h"
#include "core/ui/widgets/support_card.h"
#include "core/ui/widgets/wide_split_view.h"

#include "tests/support/test_util.h"

#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace qf;

// Builders assemble sample scenes from kit widgets with fixed words and callbacks that mostly do
// nothing, and save() turns a scene into a PNG in a folder created on demand. settingsPage() puts
// the units and info sections into either a split view or a scroll area, depending on the width,
// while chartScreen() lays controls, a banner and a sheet over a coloured background. A test shows
// its scene, waits until it is exposed and settled, and only then saves it, since an earlier
// picture could catch a widget half open. Apart from a few checks on state, a pass says only that
// the pictures were written.
QString galleryDir()
{
    const QString dir = QStringLiteral(QF_BINARY_DIR "/kit-gallery");
    QDir().mkpath(dir);
    return dir;
}

// Qt fills a widget with the Window colour of its palette only when autoFillBackground is on, so
// the flag and the colour are set together. The palette is copied and changed in one role, which
// leaves the other colours as they were.
void fillBackground(QWidget *w, QRgb colour)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, palette::color(colour));
    w->setPalette(p);
}

// One settings section as the settings page builds it.
QWidget *unitsSection(QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(buildSettingsSectionHeader(column, QStringLiteral("Units"), QStringLiteral("4 items")));
    // Made without a parent, filled below, and handed to the SettingsCard at the end.
    auto *rows = new QWidget;
    auto *rl = new QVBoxLayout(rows);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    enum class Temp { celsius, fahrenheit };
    // The first lambda supplies the label for each value, and the second would receive a new
    // choice. It is empty because only the look of the row matters here.
    auto dropdown = buildSettingsDropdownRow<Temp>(
        rows, QStringLiteral("Temperature"), Temp::celsius, {Temp::celsius, Temp::fahrenheit},
        [](const Temp &t) { return t == Temp::celsius ? QStringLiteral("Celsius") : QStringLiteral("Fahrenheit"); },
        [](const Temp &) {});
    // One switch is on and the next is off, so the picture shows both states.
    auto toggle = buildSettingsToggleRow(rows, QStringLiteral("Continuous track plotting"), true, [](bool) {});
    auto off = buildSettingsToggleRow(rows, QStringLiteral("Show data outside coverage"), false, [](bool) {});
    auto field = buildSettingsTextFieldRow(rows, QStringLiteral("10110"), QStringLiteral("TCP port"), [] {});
    auto exportRow = buildSettingsActionRow(rows, QStringLiteral("Export track"), [] {},
                                            {.buttonLabel = QStringLiteral("Export"), .isDestructive = false});
    // isDestructive is left at its default here, whereas the export row above turns it off by
    // name.
    auto deleteRow = buildSettingsActionRow(rows, QStringLiteral("Delete all points"), [] {},
                                            {.buttonLabel = QStringLiteral("Delete")});
    auto *share = new SettingsButton({.label = QStringLiteral("Share"), .icon = kiticons::arrowForward(),
                                      .onPressed = [] {}},
                                     rows);
    // It has an action and is disabled all the same, next to an enabled button for comparison.
    auto *disabled = new SettingsButton({.label = QStringLiteral("Sync"), .onPressed = [] {}, .isDisabled = true}, rows);
    QWidget *list = buildSettingsListActionsRow(
        rows, QStringLiteral("Routes"), {share, disabled},
        new KitText(QStringLiteral("3 shared"), AppScale::settingsBadgeLabel(ScaleContext::from(rows)), rows,
                    TextBlock::Mode::Elide, Qt::AlignRight | Qt::AlignVCenter));
    auto *identity = new SettingsIdentityRow({.active = true, .text = QStringLiteral("skipper@example.invalid"),
                                              .emphasised = true},
                                             rows);
    auto *idRow = settingsRow(rows, identity);
    // Content placed in an expandable takes the kit's body padding.
    auto *failover = new QWidget;
    auto *fl = new QVBoxLayout(failover);
    // The padding comes in fractions but layout margins are whole pixels, so the casts cut it:
    // 13.6 would become 13.
    const QMarginsF bp = settingsExpandableBodyPadding(ScaleContext::from(rows));
    fl->setContentsMargins(int(bp.left()), int(bp.top()), int(bp.right()), int(bp.bottom()));
    fl->addWidget(new KitText(QStringLiteral("1. Serial NMEA\n2. Device location"), AppScale::body(ScaleContext::from(rows)),
                              failover));
    auto *expandable = new SettingsExpandable(QStringLiteral("Failover order"), failover, rows);
    // Each inner list is one group, and the widgets that come back must be added in the order
    // given. The build functions for single rows return a struct holding the row, hence the .row,
    // while list, idRow and expandable are already widgets.
    for (QWidget *w : buildSettingsGroupedRows(rows, {{dropdown.row, toggle.row, off.row},
                                                      {field.row, exportRow.row, deleteRow.row},
                                                      {list, idRow, expandable}}))
        rl->addWidget(w);
    // Opens the body so that it appears in the picture. The pause in the test gives the expansion
    // time to finish.
    expandable->toggle();
    l->addWidget(new SettingsCard(rows, column));
    return column;
}

// One question is opened and the other left closed, so both looks are in the picture. The null
// argument is the callback that would receive a question's id when it opens.
QWidget *infoSection(QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto *open = new FaqCard({QStringLiteral("offline"), QStringLiteral("Does the chart work offline?"),
                              QStringLiteral("Tiles you have looked at stay in the cache, so the chart keeps showing "
                                             "them without a connection.")},
                             nullptr, column);
    open->toggle();
    l->addWidget(open);
    l->addWidget(new FaqCard({QStringLiteral("nmea"), QStringLiteral("Which instruments can I connect?"),
                              QStringLiteral("Any NMEA 0183 source.")},
                             nullptr, column));
    l->addWidget(new SupportCard([] {}, column));
    return column;
}

// The settings page: single column below 800 pixels, master-detail from 800.
std::unique_ptr<QWidget> settingsPage(int width)
{
    auto page = std::make_unique<QWidget>();
    // The size has to be set before ScaleContext::from() reads the page, because the scaled sizes
    // and the choice of layout below both come from that context.
    page->resize(width, 900);
    fillBackground(page.get(), palette::kPageBackground);
    const ScaleContext ctx = ScaleContext::from(page.get());
    const int pad = int(AppScale::of(ctx, 16));
    auto *content = new QWidget;
    auto *cl = new QVBoxLayout(content);
    cl->setContentsMargins(pad, 0, pad, pad);
    cl->setSpacing(pad);
    // A width of 800 takes this branch and 799 the other one. The test confirms the choice by
    // looking for a WideSplitView in the page.
    if (AppScale::useWideSplit(ctx)) {
        auto *l = new QVBoxLayout(page.get());
        l->setContentsMargins(0, 0, 0, 0);
        cl->addWidget(unitsSection(content));
        cl->addWidget(infoSection(content));
        // The last item has no subtitle, to show a title standing alone. Since onSelect does
        // nothing, the first item stays selected.
        auto *split = new WideSplitView(
            {.headerHeight = AppScale::pageHeaderGlassHeight(ctx),
             .items = {{QStringLiteral("Units"), QStringLiteral("celsius, metres, knots"), kiticons::speed()},
                       {QStringLiteral("Instruments"), QStringLiteral("2 sources"), kiticons::navigation()},
                       {QStringLiteral("About"), std::nullopt, kiticons::menu()}},
             .selectedIndex = 0,
             .onSelect = [](int) {}},
            new WideSplitDetail(QStringLiteral("Units"), QStringLiteral("How values are shown"), content, nullptr),
            page.get());
        l->addWidget(split);
    } else {
        auto *scroll = new QScrollArea(page.get());
        // The scroll area covers the whole page by hand, without a layout, so that the header and
        // the menu button can lie over it instead of taking space beside it.
        scroll->setGeometry(page->rect());
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // The viewport must not paint a background of its own, or it would hide the page colour
        // set by fillBackground().
        scroll->viewport()->setAutoFillBackground(false);
        // Inserted at index 0, this gap keeps the title clear of the glass header, which covers
        // the top of the scroll area.
        cl->insertSpacing(0, int(AppScale::pageHeaderHeight(ctx)));
        cl->addWidget(new KitText(QStringLiteral("Settings"), AppScale::pageTitle(ctx), content));
        cl->addWidget(unitsSection(content));
        cl->addWidget(infoSection(content));
        // Takes up the height left over, so that short content stays at the top instead of being
        // spread out.
        cl->addStretch(1);
        scroll->setWidget(content);
        // This must come after setWidget(), because QScrollArea turns autoFillBackground on for
        // the widget it is given.
        content->setAutoFillBackground(false);
        auto *glass = new GlassHeader(AppScale::pageHeaderGlassHeight(ctx), page.get());
        // The header is given the viewport, the part whose content moves beneath it when the page
        // scrolls.
        glass->setBackdrop(scroll->viewport());
    }
    // The page owns the button through the parent argument, so no pointer is kept. Being created
    // last, it is stacked above its siblings.
    new MenuButton(page.get());
    return page;
}

// A stand-in chart with the controls, the banner and an open sheet over it.
std::unique_ptr<QWidget> chartScreen(int width)
{
    auto screen = std::make_unique<QWidget>();
    screen->resize(width, 700);
    fillBackground(screen.get(), 0xFF2D6A8F);
    const ScaleContext ctx = ScaleContext::from(screen.get());
    new MenuButton(screen.get());
    new BaseControlButton({.label = QStringLiteral("3D"), .top = 10, .right = 10}, screen.get());
    // Each button sits one step of of(ctx, 40) + 8 below the one before. Where of(ctx, 40) is 40,
    // the tops are 10, 58 and 106.
    new BaseControlButton({.icon = kiticons::speed(), .top = 10 + AppScale::of(ctx, 40) + 8, .right = 10, .isActive = true},
                          screen.get());
    new BaseControlButton({.icon = kiticons::navigation(), .top = 10 + 2 * (AppScale::of(ctx, 40) + 8), .right = 10},
                          screen.get());
    new ExperimentalPreReleaseBanner(screen.get());

    SheetHeaderServices services;
    // Four decimals for each value, so the position used below reads "40.1234, -69.5678".
    services.formatCoordinates = [](double lat, double lng) {
        return QStringLiteral("%1, %2").arg(lat, 0, 'f', 4).arg(lng, 0, 'f', 4);
    };
    // Calls the sink once, before returning, with a fixed distance, so the text is there without
    // waiting. The formatter f comes from the caller and decides how number, unit and direction
    // are put together. No later update follows, so the Subscription is an empty one.
    services.distanceStream = [](SheetHeaderServices::DistanceFormat f, double, double,
                                 std::function<void(const QString &)> sink) {
        sink(f(QStringLiteral("12.4"), QStringLiteral("nm"), QStringLiteral("ne")));
        return Subscription();
    };
    // The title and the control bar are made without a parent and reach the header through its
    // parameters.
    auto *title = new EditableTitleField({.text = QStringLiteral("Canyon edge"), .hintText = QStringLiteral("Name")}, nullptr);
    auto *bar = new QWidget;
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the spare width to this button, while the two icon buttons beside it
    // keep to their own.
    bl->addWidget(new PrimaryActionButton(QStringLiteral("NAVIGATE"), [] {}, bar), 1);
    bl->addWidget(new SecondaryActionButton(kiticons::menu(), [] {}, bar));
    bl->addWidget(new SecondaryActionButton(kiticons::arrowForward(), [] {}, bar, palette::color(palette::kDestructive)));
    auto *header = new SheetHeader({.latitude = 40.1234, .longitude = -69.5678, .title = title, .controlBar = bar,
                                    .onCoordinatesChanged = [](double, double) {}},
                                   services, screen.get());
    DetailGroupBuilder b;
    b.add(QStringLiteral("Water temperature"), QStringLiteral("18.4 °C"));
    b.add(QStringLiteral("Depth"), QStringLiteral("1,204 m"));
    b.addIf(true, QStringLiteral("Wind"), QStringLiteral("12 kn NE"));
    auto *sheet = new DismissibleBottomSheet(
        {.header = header, .slivers = {new DetailRowGroup(QStringLiteral("Conditions"), b.build(), screen.get())},
         .maxChildSize = 0.92, .startInPreview = true},
        screen.get());
    // The screen owns the sheet and the test finds it again by type, so the pointer itself is not
    // needed after this.
    Q_UNUSED(sheet);
    return screen;
}

// Grabs the widget as it looks at this moment, and the file format follows from the suffix of the
// name. It returns void because ASSERT_TRUE can only be used in such a function.
void save(QWidget *w, const QString &name)
{
    const QString path = galleryDir() + QLatin1Char('/') + name;
    ASSERT_TRUE(w->grab().save(path)) << path.toStdString();
}

TEST(KitGallery, SettingsPageOnBothSidesOfTheSplit)
{
    for (int width : {799, 800}) {
        SCOPED_TRACE(width);
        auto page = settingsPage(width);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        QTest::qWait(300);  // expansions and turns settle
        EXPECT_EQ(page->findChild<WideSplitView *>() != nullptr, width >= 800);
        save(page.get(), QStringLiteral("settings-%1.png").arg(width));
    }
}

TEST(KitGallery, ChartControlsAndSheet)
{
    for (int width : {799, 800}) {
        SCOPED_TRACE(width);
        auto screen = chartScreen(width);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        auto *sheet = screen->findChild<DismissibleBottomSheet *>();
        // Waits for the sheet to report that it is open, with a limit of 3000, since a fixed pause
        // might save it on its way up.
        ASSERT_TRUE(qf::test::waitUntil([&] { return sheet->behaviour().isOpened(); }, 3000));
        save(screen.get(), QStringLiteral("chart-%1.png").arg(width));
    }
}

TEST(KitGallery, Dialogs)
{
    QWidget window;
    window.resize(800, 500);
    fillBackground(&window, palette::kPageBackground);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto confirm = showAppConfirmDialog(&window, QStringLiteral("Delete all marked points?"),
                                        QStringLiteral("This removes every point from this device. It cannot be undone."),
                                        QStringLiteral("Delete"), QStringLiteral("Cancel"));
    // Lets the event loop run, so that the dialog is laid out and painted before the grab.
    QTest::qWait(100);
    save(&window, QStringLiteral("dialog-confirm.png"));
    // Deleting the dialog answers its task with none, which lets runTask below finish. The check
    // there still passes, because it looks only at the outer optional: filled, even around an
    // empty answer.
    delete window.findChild<AppConfirmDialog *>();
    EXPECT_TRUE(qf::test::runTask(std::move(confirm)));

    auto input = showAppInputDialog(&window, QStringLiteral("Join a team"), QStringLiteral("Invite code"),
                                    QStringLiteral("Cancel"), QStringLiteral("Join"));
    QTest::qWait(100);
    auto *dialog = window.findChild<AppInputDialog *>();
    QTest::keyClicks(dialog->field(), QStringLiteral("ab12"));
    save(&window, QStringLiteral("dialog-input.png"));
    delete dialog;
    EXPECT_TRUE(qf::test::runTask(std::move(input)));
}

}  // namespace
