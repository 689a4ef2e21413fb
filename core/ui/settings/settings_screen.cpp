// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/settings/settings_screen.h"

#include "core/data/services/app/review_service.h"
#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/location/breadcrumb_data_service.h"
#include "core/data/services/location/own_location_service.h"
#include "core/data/services/sharing/gpx_exporter.h"
#include "core/data/services/sharing/share_service.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/surface/map_style_helper.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"
#include "core/ui/settings/marked_points_settings_section.h"
#include "core/ui/settings/routes_settings_section.h"
#include "core/ui/settings/settings_icons.h"
#include "core/ui/widgets/app_dialogs.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/glass_header.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/settings_button.h"
#include "core/ui/widgets/settings_rows.h"
#include "core/ui/widgets/settings_switch.h"
#include "core/ui/widgets/sidebar_nav_item.h"
#include "core/ui/widgets/wide_split_view.h"

#include <QApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// Builds the settings page as one scrolling column or as a section list with a detail pane, and
// keeps its controls in step with the view models. The same card builders serve both layouts. Each
// build stores guarded pointers to the live controls and a list of refresh closures, and change
// signals write current values back through these rather than rebuilding the page. A repeating
// timer re-reads the track length, while coroutines carry out the track card's actions. After a
// suspension, a coroutine must check that the page still exists before it touches a member.
QWidget *stackedColumn(QWidget *parent, const QList<QWidget *> &children)
{
    auto *box = new QWidget(parent);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (QWidget *child : children) {
        child->setParent(box);
        l->addWidget(child);
    }
    return box;
}

// Puts a divider before each row but the first, so three rows get two dividers and a single row
// gets none. The rows may arrive under another parent; the body takes them over, and the card then
// holds the body.
QWidget *cardOf(QWidget *parent, const QList<QWidget *> &rows)
{
    QWidget *body = stackedColumn(parent, {});
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0)
            body->layout()->addWidget(buildSettingsDivider(body));
        rows[i]->setParent(body);
        body->layout()->addWidget(rows[i]);
    }
    return new SettingsCard(body, parent);
}

// QList::indexOf answers -1 for an absent value. The lower bound turns that into 0, so an unlisted
// value selects the first choice instead of handing the button a negative index.
template <typename T>
int indexIn(const QList<T> &values, const T &value)
{
    return int(std::max<qsizetype>(0, values.indexOf(value)));
}

}  // namespace

// 5000 m gives about 3.107 miles, 2.700 nautical miles or 5 kilometres. Kilometres break out to
// the division at the end, which also gives a value outside the enumerators a result.
double trackLengthInUnit(double meters, DistanceUnit unit)
{
    switch (unit) {
    case DistanceUnit::miles:
        return meters * 0.000621371;
    case DistanceUnit::nauticalMiles:
        return meters * 0.000539957;
    case DistanceUnit::kilometers:
        break;
    }
    return meters / 1000;
}

QString formatTrackLength(double meters, DistanceUnit unit)
{
    const double value = trackLengthInUnit(meters, unit);
    const QString label = unitLabel(unit);
    // Written as a negation so that NaN, which fails the comparison, reads as zero too, as
    // negative lengths do. 9 m is 0.009 km and shows "0", while 10 m passes and shows "0.01".
    if (!(value >= 0.01))
        return QStringLiteral("0 ") + label;
    // The decimals are chosen from the unrounded value: 1234 m gives 1.23 km, 12345 m gives 12.3
    // km and 123456 m gives 123 km. Rounding can still carry over a bound, so 9999 m prints as
    // 10.00 km.
    const int decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + label;
}

SettingsScreen::SettingsScreen(Services services, Params params, QWidget *parent)
    : InfoPage(parent), m_services(services), m_params(std::move(params))
{
    setObjectName(QStringLiteral("settingsScreen"));
    m_trackLengthTimer.setInterval(m_params.trackLengthIntervalMs);
    connect(&m_trackLengthTimer, &QTimer::timeout, this, [this] { startDetached(loadTrackLength()); });
    m_trackClearedTimer.setObjectName(QStringLiteral("trackClearedTimer"));
    // The timer is both a member and a child. Members are destroyed before the QObject base
    // deletes its children, and a dying QObject leaves its parent's list, so it is not deleted
    // twice.
    m_trackClearedTimer.setParent(this);
    m_trackClearedTimer.setSingleShot(true);
    m_trackClearedTimer.setInterval(3000);
    connect(&m_trackClearedTimer, &QTimer::timeout, this, [this] { setTrackCleared(false); });

    // Settings changes touch the controls themselves; annotation and route changes only alter the
    // counts in the section list, so these two take the narrower refresh.
    connect(&m_services.settings, &SettingsViewModel::changed, this, &SettingsScreen::refreshSettingsControls);
    connect(&m_services.annotations, &AnnotationViewModel::changed, this, &SettingsScreen::refreshSubtitles);
    connect(&m_services.routes, &RouteViewModel::changed, this, &SettingsScreen::refreshSubtitles);

    startFollowingTexts();
    // Reads the length at once, because the timer's first tick comes a full interval later.
    startDetached(loadTrackLength());
    m_trackLengthTimer.start();
}

SettingsScreen::~SettingsScreen() = default;

QWidget *SettingsScreen::buildContent(const AppLocalizations &texts, bool wide)
{
    // Forgets the previous build's controls before making new ones. The wide layout creates just
    // the selected section, so the controls of the other sections have to read as absent rather
    // than point into the old layout.
    m_unitRefreshers.clear();
    m_trackLengthText = nullptr;
    m_clearTrackButton = nullptr;
    m_plottingSwitch = nullptr;
    m_geoSwitch = nullptr;
    return wide ? buildWide(texts) : buildStacked(texts);
}

QWidget *SettingsScreen::placedSection(const SectionFactory &factory, const QString &title, bool showHeader,
                                       QWidget *parent)
{
    if (factory)
        return factory(showHeader, parent);
    // Not available in this build: its title stands in for it.
    return showHeader ? buildSettingsSectionHeader(parent, title) : new QWidget(parent);
}

QWidget *SettingsScreen::buildStacked(const AppLocalizations &texts)
{
    const StackedList list = makeStackedList(24);
    // Parented at once, so every control is sized at the page's scale from the start.
    list.area->setParent(this);
    QWidget *inner = list.area->widget();
    const int gap = px(this, 32);
    auto add = [&](QWidget *w) { list.column->addWidget(w); };

    add(buildSettingsSectionHeader(inner, texts.settingsMeasurementUnits()));
    add(unitsCard(inner));
    list.column->addSpacing(gap);
    add(placedSection(m_params.accountSection, texts.settingsAccountSection(), true, inner));
    list.column->addSpacing(gap);
    add(placedSection(m_params.instrumentsSection, texts.settingsNmeaSection(), true, inner));
    list.column->addSpacing(gap);
    QWidget *trackHeader = buildSettingsSectionHeader(inner, texts.settingsLocationTrack(),
                                                      formatTrackLength(m_trackLengthMeters,
                                                                        m_services.settings.distanceUnit()));
    // Takes the last KitText found in the header as the length label, so the header must hold at
    // least one and the length must stay last in the search order. refreshTrackTexts later
    // rewrites this label in place.
    m_trackLengthText = trackHeader->findChildren<KitText *>().last();
    add(trackHeader);
    add(trackCard(inner));
    list.column->addSpacing(gap);
    add(new MarkedPointsSettingsSection(m_services.annotations, {.showHeader = true, .teamAccount = m_params.teamAccount},
                                        inner));
    list.column->addSpacing(gap);
    add(new RoutesSettingsSection(m_services.routes, m_services.annotations,
                                  {.showHeader = true, .teamAccount = m_params.teamAccount}, inner));
    list.column->addSpacing(gap);
    add(buildSettingsSectionHeader(inner, texts.settingsGeostationaryData()));
    add(geoCard(inner));
    // Takes up the spare height of a tall page, so that the sections stay together at the top.
    list.column->addStretch(1);
    return list.area;
}

// The index counts sections in the order of the title arrays. Units, instruments and the
// geostationary switch have no line of their own and fall to the default.
std::optional<QString> SettingsScreen::sectionSubtitle(int index) const
{
    switch (index) {
    case 1: {
        // The callback is tested before the call, since calling an empty std::function throws.
        std::optional<QString> email = m_params.accountSubtitle ? m_params.accountSubtitle() : std::nullopt;
        if (email && email->isEmpty())
            email.reset();
        return email;
    }
    case 3:
        return formatTrackLength(m_trackLengthMeters, m_services.settings.distanceUnit());
    case 4:
        return QString::number(m_services.annotations.annotations().size());
    case 5:
        return QString::number(m_services.routes.routes().size());
    default:
        return std::nullopt;
    }
}

// The cases must keep the order of the titles in buildDetail, the titles and icons in buildWide
// and the cases in sectionSubtitle. A new section needs an entry in each of them and a higher
// kSectionCount. Sections are made without their header here because the detail pane carries the
// title.
QWidget *SettingsScreen::sectionContent(int index, QWidget *parent)
{
    switch (index) {
    case 0:
        return unitsCard(parent);
    case 1:
        // The empty title is never shown: with showHeader false, placedSection has no use for it.
        return placedSection(m_params.accountSection, QString(), false, parent);
    case 2:
        return placedSection(m_params.instrumentsSection, QString(), false, parent);
    case 3:
        return trackCard(parent);
    case 4:
        return new MarkedPointsSettingsSection(m_services.annotations,
                                               {.showHeader = false, .teamAccount = m_params.teamAccount}, parent);
    case 5:
        return new RoutesSettingsSection(m_services.routes, m_services.annotations,
                                         {.showHeader = false, .teamAccount = m_params.teamAccount}, parent);
    default:
        return geoCard(parent);
    }
}

WideSplitDetail *SettingsScreen::buildDetail(const AppLocalizations &texts)
{
    const QString titles[kSectionCount] = {texts.settingsMeasurementUnits(), texts.settingsAccountSection(),
                                           texts.settingsNmeaSection(),      texts.settingsLocationTrack(),
                                           texts.settingsMarkedPointsSection(), texts.settingsRoutesSection(),
                                           texts.settingsGeostationaryData()};
    // selectSection comes here without passing through buildContent, so the outgoing pane's
    // controls are forgotten here too. This has to happen before sectionContent, which registers
    // the new ones.
    m_unitRefreshers.clear();
    m_trackLengthText = nullptr;
    m_clearTrackButton = nullptr;
    m_plottingSwitch = nullptr;
    m_geoSwitch = nullptr;
    // Built against the page for its scale; the pane takes it over.
    QWidget *content = sectionContent(m_selectedSection, this);
    return new WideSplitDetail(titles[m_selectedSection], std::nullopt, content, this);
}

QWidget *SettingsScreen::buildWide(const AppLocalizations &texts)
{
    const QIcon icons[kSectionCount] = {settingsicons::straighten(), settingsicons::person(),
                                        settingsicons::sensors(),    settingsicons::timeline(),
                                        settingsicons::place(),      settingsicons::route(),
                                        settingsicons::satellite()};
    const QString titles[kSectionCount] = {texts.settingsMeasurementUnits(), texts.settingsAccountSection(),
                                           texts.settingsNmeaSection(),      texts.settingsLocationTrack(),
                                           texts.settingsMarkedPointsSection(), texts.settingsRoutesSection(),
                                           texts.settingsGeostationaryData()};
    QList<WideSplitItem> items;
    for (int i = 0; i < kSectionCount; ++i)
        items.append({titles[i], sectionSubtitle(i), icons[i]});
    // m_selectedSection outlives the widgets, so a rebuild opens the section that was chosen
    // before. The list reports clicks back to selectSection, which swaps the detail pane and keeps
    // the list.
    return makeSplitView(items, m_selectedSection, buildDetail(texts), [this](int i) { selectSection(i); });
}

void SettingsScreen::selectSection(int index)
{
    // Keeps the title lookup in buildDetail within its array: -1 becomes 0 and 9 becomes 6. The
    // choice is stored even when there is no split view, so a later wide build starts from it.
    m_selectedSection = std::clamp(index, 0, kSectionCount - 1);
    if (!splitView())
        return;
    splitView()->setSelectedIndex(m_selectedSection);
    splitView()->setDetail(buildDetail(kitTexts(this)));
}

QWidget *SettingsScreen::unitsCard(QWidget *parent)
{
    const AppLocalizations &l = kitTexts(this);
    SettingsViewModel &s = m_services.settings;
    QList<QWidget *> rows;

    // Makes one dropdown row and the closure that brings it up to date. `set` stores a choice made
    // by the user, `read` fetches the current value again and `toText` serves both the menu
    // entries and the refreshed label.
    auto addRow = [&]<typename T>(const QString &label, T current, const QList<T> &values,
                                  std::function<QString(const T &)> toText, std::function<void(const T &)> set,
                                  std::function<T()> read) {
        const auto row = buildSettingsDropdownRow<T>(parent, label, current, values, toText, set);
        QPointer<SettingsMenuButton> button = row.control;
        // The closure outlives this function, so it copies the values and callbacks instead of
        // referring to them. The guarded pointer makes it a no-op once its button is gone.
        m_unitRefreshers.append([button, values, toText, read] {
            if (!button)
                return;
            const T now = read();
            // The visible label and the preselected entry are separate state on the button, so a
            // value changed elsewhere has to be written to both.
            button->setLabel(toText(now));
            button->setInitialIndex(indexIn(values, now));
        });
        rows.append(row.row);
    };

    // The type is spelled out because it cannot be deduced from a braced list or from a lambda
    // passed as std::function, and a lambda's template argument can only be given through
    // operator(). The callbacks capture `s` by reference; it names the view model itself, which
    // must outlive the card.
    addRow.operator()<DistanceUnit>(
        l.settingsDistance(), s.distanceUnit(),
        {DistanceUnit::kilometers, DistanceUnit::nauticalMiles, DistanceUnit::miles},
        [](const DistanceUnit &u) { return unitLabel(u); }, [&s](const DistanceUnit &u) { s.setDistanceUnit(u); },
        [&s] { return s.distanceUnit(); });
    addRow.operator()<SpeedUnit>(
        l.settingsSpeed(), s.speedUnit(), {SpeedUnit::kmh, SpeedUnit::knots, SpeedUnit::mph},
        [](const SpeedUnit &u) { return unitLabel(u); }, [&s](const SpeedUnit &u) { s.setSpeedUnit(u); },
        [&s] { return s.speedUnit(); });
    addRow.operator()<DepthUnit>(
        l.settingsDepth(), s.depthUnit(), {DepthUnit::meters, DepthUnit::feet, DepthUnit::fathoms},
        [](const DepthUnit &u) {
            // The depth labels are written here, and a value that is neither metres nor feet reads
            // as fathoms.
            return u == DepthUnit::meters ? QStringLiteral("m")
                   : u == DepthUnit::feet ? QStringLiteral("ft")
                                          : QStringLiteral("ftm");
        },
        [&s](const DepthUnit &u) { s.setDepthUnit(u); }, [&s] { return s.depthUnit(); });
    addRow.operator()<TempUnit>(
        l.settingsTemperature(), s.tempUnit(), {TempUnit::celsius, TempUnit::fahrenheit},
        [](const TempUnit &u) { return unitLabel(u); }, [&s](const TempUnit &u) { s.setTempUnit(u); },
        [&s] { return s.tempUnit(); });
    addRow.operator()<CoordinateFormat>(
        l.settingsCoordinates(), s.coordinateFormat(),
        {CoordinateFormat::decimalDegrees, CoordinateFormat::degreesMinutesSeconds},
        [](const CoordinateFormat &f) {
            return f == CoordinateFormat::decimalDegrees ? QStringLiteral("DD") : QStringLiteral("DMS");
        },
        [&s](const CoordinateFormat &f) { s.setCoordinateFormat(f); }, [&s] { return s.coordinateFormat(); });
    QWidget *card = cardOf(parent, rows);
    card->setObjectName(QStringLiteral("unitsCard"));
    return card;
}

QWidget *SettingsScreen::trackCard(QWidget *parent)
{
    const AppLocalizations &l = kitTexts(this);
    // The switch flips before anything is granted: its handler asks for confirmation and
    // permission, and moves the switch back if either fails.
    const auto plotting = buildSettingsToggleRow(parent, l.settingsBackgroundLocation(),
                                                 m_services.settings.backgroundLocationEnabled(),
                                                 [this](bool on) { startDetached(handleContinuousPlottingToggle(on)); });
    m_plottingSwitch = plotting.control;

    SettingsActionRowOptions exportOptions;
    exportOptions.buttonLabel = l.settingsExport();
    exportOptions.icon = settingsicons::share();
    exportOptions.isDestructive = false;
    const auto exportRow = buildSettingsActionRow(parent, l.settingsTrackExportGpx(),
                                                  [this] { startDetached(exportTrackToGpx()); }, exportOptions);

    SettingsActionRowOptions clearOptions;
    // The label and the disabled state come from m_trackCleared, so a card rebuilt during the
    // three seconds after clearing still shows the deleted state. setTrackCleared changes the same
    // two on a live button.
    clearOptions.buttonLabel = m_trackCleared ? l.settingsTrackDeleted() : l.settingsTrackDeleteAll();
    clearOptions.icon = settingsicons::remove();
    clearOptions.isDestructive = true;
    clearOptions.isDisabled = m_trackCleared;
    const auto clearRow = buildSettingsActionRow(parent, l.settingsLocationHistory(),
                                                 [this] { startDetached(confirmClearTrack()); }, clearOptions);
    m_clearTrackButton = clearRow.control;
    QWidget *card = cardOf(parent, {plotting.row, exportRow.row, clearRow.row});
    card->setObjectName(QStringLiteral("trackCard"));
    return card;
}

QWidget *SettingsScreen::geoCard(QWidget *parent)
{
    // Unlike background plotting, this switch needs no dialog or permission, so its handler stores
    // the value directly.
    const auto row = buildSettingsToggleRow(parent, kitTexts(this).settingsDisplayOutsideRange(),
                                            m_services.settings.displayGeoOutsideRange(),
                                            [this](bool on) { m_services.settings.setDisplayGeoOutsideRange(on); });
    m_geoSwitch = row.control;
    QWidget *card = cardOf(parent, {row.row});
    card->setObjectName(QStringLiteral("geoCard"));
    return card;
}

// Writes the stored settings into whichever controls the current layout has; those of sections not
// on display are null and skipped.
void SettingsScreen::refreshSettingsControls()
{
    for (const auto &refresh : m_unitRefreshers)
        refresh();
    if (m_plottingSwitch)
        m_plottingSwitch->setValue(m_services.settings.backgroundLocationEnabled());
    if (m_geoSwitch)
        m_geoSwitch->setValue(m_services.settings.displayGeoOutsideRange());
    // The distance unit decides how the length is written, so it is formatted again from the
    // metres already held, without another read of the track.
    refreshTrackTexts();
}

void SettingsScreen::refreshSubtitles()
{
    if (!splitView())
        return;
    // Item i of the list is section i, because buildWide appends them in index order.
    const QList<SidebarNavItem *> &items = splitView()->navItems();
    for (int i = 0; i < items.size(); ++i)
        items[i]->setSubtitle(sectionSubtitle(i));
}

void SettingsScreen::refreshAccountSubtitle() { refreshSubtitles(); }

void SettingsScreen::refreshTrackTexts()
{
    // The stacked layout shows the length in the section header and the wide one in the list's
    // subtitle, so both places are tried.
    if (m_trackLengthText)
        m_trackLengthText->setText(formatTrackLength(m_trackLengthMeters, m_services.settings.distanceUnit()));
    refreshSubtitles();
}

void SettingsScreen::setTrackCleared(bool cleared)
{
    // Stored before the button is looked up, so the state is kept even when the track card is not
    // on display and the next card is built from it.
    m_trackCleared = cleared;
    if (!m_clearTrackButton)
        return;
    const AppLocalizations &l = kitTexts(this);
    // Starts from the button's current parameters so that its icon, colour and press handler
    // survive the change.
    SettingsButton::Params p = m_clearTrackButton->params();
    p.label = cleared ? l.settingsTrackDeleted() : l.settingsTrackDeleteAll();
    p.isDisabled = cleared;
    m_clearTrackButton->setParams(std::move(p));
}

void SettingsScreen::mousePressEvent(QMouseEvent *event)
{
    // A press that no control took drops the keyboard focus, as on a phone's settings page.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    InfoPage::mousePressEvent(event);
}

QCoro::Task<void> SettingsScreen::loadTrackLength()
{
    // The guard lives in the coroutine frame, which can outlast the page. If the page is destroyed
    // during the await it turns null, and the function ends before using a member.
    QPointer<SettingsScreen> self(this);
    const double meters = co_await m_services.breadcrumbs.calculateTotalLength();
    if (!self)
        co_return;
    m_trackLengthMeters = meters;
    refreshTrackTexts();
}

// Switching off needs no question. Switching on passes three gates in order: the user's
// confirmation, the location permission and the actual start. The setting is stored only after the
// last one, so a refusal at any gate leaves it as it was.
QCoro::Task<void> SettingsScreen::handleContinuousPlottingToggle(bool enabled)
{
    QPointer<SettingsScreen> self(this);
    // Taken as local references before the first await, so that the setting can still be stored if
    // the page closes meanwhile. Both services must outlive this coroutine.
    SettingsViewModel &settings = m_services.settings;
    OwnLocationService &location = m_services.location;
    if (!enabled) {
        co_await location.setBackgroundModeEnabled(false);
        settings.setBackgroundLocationEnabled(false);
        co_return;
    }
    // Sets the switch to the stored setting, which undoes the user's flip after a refusal and
    // leaves it on after a success. It checks both the page and the switch, since the card may
    // have been rebuilt or left during an await.
    auto restore = [&] {
        if (self && m_plottingSwitch)
            m_plottingSwitch->setValue(settings.backgroundLocationEnabled());
    };
    const AppLocalizations &l = kitTexts(this);
    const std::optional<bool> confirmed =
        co_await showAppConfirmDialog(this, l.dialogContinuousPlottingTitle(), l.dialogContinuousPlottingMessage(),
                                      l.dialogEnable(), l.dialogCancel(), false);
    // A dialog that went away without an answer gives no value, and that counts as a refusal just
    // like false.
    if (!self || confirmed != true) {
        restore();
        co_return;
    }
    const LocationAccess access = co_await location.requestPermission();
    // Either level of access is enough to go on; any other result puts the switch back.
    if (!self || (access != LocationAccess::always && access != LocationAccess::whileInUse)) {
        restore();
        co_return;
    }
    const bool started = co_await location.setBackgroundModeEnabled(true);
    if (started)
        settings.setBackgroundLocationEnabled(true);
    restore();
}

QCoro::Task<void> SettingsScreen::exportTrackToGpx()
{
    // The document is complete before the first suspension, so points recorded while the share is
    // open are not in it. No page member is used after that, which is why this flow needs no
    // guard.
    const QString document = GpxExporter::generateTrackGpx(m_services.breadcrumbs.segments());
    co_await ShareService::shareGpxDocument(QStringLiteral("quillfin-track.gpx"), document);
    co_await ReviewService::maybeRequestSharedReview(QStringLiteral("export_track"));
}

QCoro::Task<void> SettingsScreen::confirmClearTrack()
{
    QPointer<SettingsScreen> self(this);
    // Copied out of the page because clearing goes on once confirmed: if the page closes during
    // it, the chart's track still has to be emptied.
    BreadcrumbDataService &breadcrumbs = m_services.breadcrumbs;
    MapViewModel *map = m_services.map;
    // Read afresh for the message, as m_trackLengthMeters can be a whole timer interval old.
    const double meters = co_await breadcrumbs.calculateTotalLength();
    if (!self)
        co_return;
    const AppLocalizations &l = kitTexts(this);
    const DistanceUnit unit = m_services.settings.distanceUnit();
    // A track of 1 m or less gets the message without a length. The number has two fixed decimals
    // here, unlike formatTrackLength: 123456 m reads 123.46 km in the dialog but 123 km on the
    // page.
    const QString message =
        meters > 1 ? l.dialogClearTrackMessageWithLength(QString::number(trackLengthInUnit(meters, unit), 'f', 2),
                                                         unitLabel(unit))
                   : l.dialogClearTrackMessage();
    const std::optional<bool> confirmed = co_await showAppConfirmDialog(
        this, l.dialogClearTrackTitle(), message, l.dialogYesDelete(), l.dialogCancel(), true);
    if (!self || confirmed != true)
        co_return;
    co_await breadcrumbs.clear();
    if (map) {
        // The stored track has already been cleared at this point, so a chart that fails to update
        // is logged and the page still goes on to show the cleared state.
        try {
            co_await map->pushBreadcrumbs(std::nullopt);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("Error clearing breadcrumbs: ") + QString::fromUtf8(e.what());
        }
    }
    // Checked again, since the page may have closed during the clearing or the chart update.
    if (!self)
        co_return;
    // Must be zero before refreshTrackTexts runs, which formats this value; otherwise the old
    // length would stay until the next read.
    m_trackLengthMeters = 0;
    setTrackCleared(true);
    refreshTrackTexts();
    startDetached(ReviewService::maybeRequestSharedReview(QStringLiteral("clear_track"), 1.0));
    // Ends the deleted state after 3000 ms by calling setTrackCleared(false), which makes the
    // button usable again.
    m_trackClearedTimer.start();
}

}  // namespace qf
