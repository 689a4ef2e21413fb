// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/vessel_details_sheet.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/map/view_models/ais_view_model.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/dismissible_bottom_sheet.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/utils/clock.h"
#include "core/utils/localized_date_format.h"

#include <QEvent>
#include <QVBoxLayout>

#include <cmath>

namespace qf {

namespace vesseltext {

namespace {

// Shows the vessel selected in the AIS view model as a bottom sheet and keeps it current. The
// vesseltext functions turn raw figures into localized text in the chosen units, and groups
// gathers that text into titled rows. Change signals from the view model or the settings lead to
// refresh, which closes the sheet, builds one for another vessel or refills the card already
// shown. Dismissing the sheet only clears the selection in the view model, so the selection stays
// the one source of what is shown.
QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

}  // namespace

// Converts through metres per second. 10 knots are 5.14444 m/s, which gives 18.5 in km/h, 11.5 in
// mph and 10.0 back in knots.
QString speed(double knots, const SettingsViewModel &settings)
{
    const double metersPerSecond = knots * 0.514444;
    double value = metersPerSecond * 1.94384;
    switch (settings.speedUnit()) {
    case SpeedUnit::kmh:
        value = metersPerSecond * 3.6;
        break;
    case SpeedUnit::mph:
        value = metersPerSecond * 2.23694;
        break;
    case SpeedUnit::knots:
        break;
    }
    return SettingsViewModel::formatWithUnit(fixed(value, 1), unitLabel(settings.speedUnit()));
}

// Whole units only, and both feet and fathoms settings give feet: 100 m reads 328 ft.
QString dimension(double meters, const SettingsViewModel &settings)
{
    // Hulls are never measured in fathoms.
    if (settings.depthUnit() == DepthUnit::meters)
        return SettingsViewModel::formatWithUnit(fixed(meters, 0), QStringLiteral("m"));
    return SettingsViewModel::formatWithUnit(fixed(meters * 3.28084, 0), QStringLiteral("ft"));
}

// Unlike dimension, this follows the fathoms setting and keeps one decimal: 5 m gives 16.4 ft or
// 2.7 ftm.
QString draught(double meters, const SettingsViewModel &settings)
{
    switch (settings.depthUnit()) {
    case DepthUnit::feet:
        return SettingsViewModel::formatWithUnit(fixed(meters * 3.28084, 1), QStringLiteral("ft"));
    case DepthUnit::fathoms:
        return SettingsViewModel::formatWithUnit(fixed(meters * 0.546807, 1), QStringLiteral("ftm"));
    case DepthUnit::meters:
        break;
    }
    return SettingsViewModel::formatWithUnit(fixed(meters, 1), QStringLiteral("m"));
}

// Rates under half a degree per minute either way read as steady, so the smallest value shown is
// 0.5.
QString rateOfTurn(double degreesPerMinute, const AppLocalizations &l)
{
    if (std::abs(degreesPerMinute) < 0.5)
        return l.vesselRateOfTurnSteady();
    const QString value = fixed(degreesPerMinute, 1);
    // Only the plus has to be added, as a negative number brings its own sign: 12 gives +12.0 and
    // -12 gives -12.0.
    return l.vesselRateOfTurnValue(degreesPerMinute >= 0 ? QLatin1Char('+') + value : value);
}

QString navStatus(int code, const AppLocalizations &l)
{
    switch (code) {
    case 0:
        return l.vesselNavStatusUnderway();
    case 1:
        return l.vesselNavStatusAnchor();
    case 2:
        return l.vesselNavStatusNotUnderCommand();
    case 3:
        return l.vesselNavStatusRestricted();
    case 4:
        return l.vesselNavStatusConstrained();
    case 5:
        return l.vesselNavStatusMoored();
    case 6:
        return l.vesselNavStatusAground();
    case 7:
        return l.vesselNavStatusFishing();
    case 8:
        return l.vesselNavStatusSailing();
    case 14:
        return l.vesselNavStatusSart();
    case 15:
        return l.vesselNavStatusNotDefined();
    default:
        // Codes 9 to 13 are reserved; negative codes and those above 15 are unknown.
        return code >= 9 && code <= 13 ? l.vesselNavStatusReserved() : l.vesselNavStatusUnknown();
    }
}

// The thirties are split by single code or short range, so they are handled before the table of
// whole decades. Codes below 20 or above 99 fall through to the unknown text, which includes the
// code.
QString shipType(int code, const AppLocalizations &l)
{
    if (code >= 20 && code <= 29)
        return l.vesselTypeWig();
    if (code >= 30 && code <= 35)
        return l.vesselTypeFishing();
    if (code == 36)
        return l.vesselTypeSailing();
    if (code == 37)
        return l.vesselTypePleasure();
    if (code == 38 || code == 39)
        return l.vesselNavStatusReserved();
    // Each entry covers ten codes from its first and names the localization method to call, so 74
    // falls in the entry for 70 and reads as cargo.
    const struct {
        int first;
        QString (AppLocalizations::*text)() const;
    } decades[] = {{40, &AppLocalizations::vesselTypeHighSpeed}, {50, &AppLocalizations::vesselTypeSpecial},
                   {60, &AppLocalizations::vesselTypePassenger}, {70, &AppLocalizations::vesselTypeCargo},
                   {80, &AppLocalizations::vesselTypeTanker},    {90, &AppLocalizations::vesselTypeOther}};
    for (const auto &d : decades)
        if (code >= d.first && code <= d.first + 9)
            return (l.*d.text)();
    return l.vesselUnknownType(code);
}

// Month, day and time, all in UTC and without a year; the locale shapes each of the two parts.
QString eta(const QDateTime &etaUtc, const QString &locale)
{
    return LocalizedDateFormat::skeletonUtc(etaUtc, QStringLiteral("MMMd"), locale) + QLatin1Char(' ') +
           LocalizedDateFormat::skeletonUtc(etaUtc, QStringLiteral("Hm"), locale);
}

// Whole minutes are rounded down: 59 s stays in seconds and 119 s reads as 1 minute. A stamp ahead
// of now gives a negative difference, which ends as 0 seconds.
QString lastUpdated(const QDateTime &lastUpdated, const QDateTime &now, const AppLocalizations &l)
{
    const qint64 seconds = lastUpdated.isValid() ? lastUpdated.secsTo(now) : 0;
    const qint64 minutes = seconds / 60;
    if (minutes > 0)
        return l.vesselTimeAgoMinutes(minutes);
    return l.vesselTimeAgoSeconds(std::max<qint64>(0, seconds));
}

// Builds the rows in display order from the fields the vessel has. Rows for voyage and dimensions
// are all optional, so those groups can be left out entirely. The caller passes in the time, which
// keeps the result dependent on the arguments alone.
QList<Group> groups(const VesselData &v, const SettingsViewModel &settings, const AppLocalizations &l,
                    const QString &locale, const QDateTime &now)
{
    const auto degrees = [](double d) -> QString { return fixed(d, 0) + QStringLiteral("°"); };
    QList<Group> out;
    const auto addGroup = [&out](const QString &title, const DetailGroupBuilder &b) {
        if (!b.build().isEmpty())
            out.append({title, b.build()});
    };

    DetailGroupBuilder nav;
    nav.add(l.latitude(), settings.formatCoordinate(true, v.lat));
    nav.add(l.longitude(), settings.formatCoordinate(false, v.lon));
    // The arguments are evaluated before addIf sees its condition, so the conditional expression
    // is what keeps an empty optional from being read. The rows below follow the same pattern.
    nav.addIf(v.sog.has_value(), l.vesselSpeed(), v.sog ? speed(*v.sog, settings) : QString());
    nav.addIf(v.cog.has_value(), l.vesselCourse(), v.cog ? degrees(*v.cog) : QString());
    nav.addIf(v.heading.has_value(), l.vesselHeading(), v.heading ? degrees(*v.heading) : QString());
    nav.addIf(v.navStatus.has_value(), l.vesselStatus(), v.navStatus ? navStatus(*v.navStatus, l) : QString());
    nav.addIf(v.rateOfTurn.has_value(), l.vesselRateOfTurn(), v.rateOfTurn ? rateOfTurn(*v.rateOfTurn, l) : QString());
    addGroup(l.vesselGroupNavigation(), nav);

    DetailGroupBuilder id;
    id.addIf(v.name.has_value(), l.vesselName(), v.name.value_or(QString()));
    id.addIf(v.shipType.has_value(), l.vesselType(), v.shipType ? shipType(*v.shipType, l) : QString());
    id.addIf(v.callSign.has_value(), l.vesselCallSign(), v.callSign.value_or(QString()));
    id.add(l.vesselMmsi(), QString::number(v.mmsi));
    id.addIf(v.imo.has_value(), l.vesselImo(), v.imo ? QString::number(*v.imo) : QString());
    addGroup(l.vesselGroupIdentification(), id);

    DetailGroupBuilder voyage;
    voyage.addIf(v.destination.has_value(), l.vesselDestination(), v.destination.value_or(QString()));
    voyage.addIf(v.eta.has_value(), l.vesselEta(), v.eta ? eta(*v.eta, locale) : QString());
    addGroup(l.vesselGroupVoyage(), voyage);

    DetailGroupBuilder dims;
    dims.addIf(v.length.has_value(), l.vesselLength(), v.length ? dimension(*v.length, settings) : QString());
    dims.addIf(v.beam.has_value(), l.vesselBeam(), v.beam ? dimension(*v.beam, settings) : QString());
    dims.addIf(v.draught.has_value(), l.vesselDraught(), v.draught ? draught(*v.draught, settings) : QString());
    addGroup(l.vesselGroupDimensions(), dims);

    // The empty title is a signal to fillCard, which lays these rows out singly instead of as a
    // titled group.
    out.append({QString(), {{l.vesselLastUpdated(), lastUpdated(v.lastUpdated, now, l)}}});
    return out;
}

}  // namespace vesseltext

VesselDetailsSheet::VesselDetailsSheet(AisViewModel &ais, SettingsViewModel &settings,
                                       SheetHeaderServices headerServices, Clock &clock, QWidget *area)
    : QWidget(area), m_ais(ais), m_settings(settings), m_headerServices(std::move(headerServices)), m_clock(clock)
{
    setObjectName(QStringLiteral("vesselDetailsSheet"));
    // Without a sheet this widget still covers the area, so the pointer must pass through until
    // build turns that off.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (area) {
        area->installEventFilter(this);
        setGeometry(area->rect());
    }
    connect(&m_ais, &AisViewModel::changed, this, &VesselDetailsSheet::refresh);
    connect(&m_settings, &SettingsViewModel::changed, this, &VesselDetailsSheet::refresh);
    // Closing first forgets the shown MMSI. Without that, refresh would find the same vessel and
    // only refill its card.
    followKitTexts(this, [this](const AppLocalizations &) {
        // Another language: build the sheet again in its words.
        close();
        refresh();
    });
}

VesselDetailsSheet::~VesselDetailsSheet() = default;

bool VesselDetailsSheet::event(QEvent *event)
{
    // A new parent needs its own filter and gives a new size. The filter on the former parent
    // stays installed, but eventFilter compares with the current parent and ignores it.
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        setGeometry(parentWidget()->rect());
    }
    return QWidget::event(event);
}

bool VesselDetailsSheet::eventFilter(QObject *watched, QEvent *event)
{
    // The sheet covers the area it is given, whatever its size.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// Clearing the MMSI makes the next selected vessel count as new, even if it is the same one, and
// the pointer reaches the chart again.
void VesselDetailsSheet::close()
{
    delete m_sheet;
    m_shownMmsi.reset();
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VesselDetailsSheet::refresh()
{
    const std::optional<VesselData> vessel = m_ais.selectedVessel();
    if (!vessel) {
        close();
        return;
    }
    if (parentWidget() && geometry() != parentWidget()->rect())
        setGeometry(parentWidget()->rect());
    // An empty m_shownMmsi differs from any MMSI, so the first vessel is built. Further reports of
    // the same vessel only refill the card, and the sheet itself stays as the user left it.
    if (!m_sheet || m_shownMmsi != vessel->mmsi)
        build(*vessel);
    else
        fillCard(*vessel);
}

// Replaces any sheet with one for this vessel. The title goes into the header, and the header and
// the card go into the sheet; all are made without a parent and handed on.
void VesselDetailsSheet::build(const VesselData &vessel)
{
    delete m_sheet;
    const ScaleContext ctx = ScaleContext::from(this);
    const AppLocalizations &l = kitTexts(this);
    TextStyle titleStyle;
    titleStyle.fontSize = AppScale::of(ctx, 24);
    titleStyle.weight = 700;
    titleStyle.color = QColor::fromRgba(0xFF1A1A1A);
    titleStyle.letterSpacing = -0.5;
    auto *title = new KitText(vessel.name.value_or(l.vesselUnnamed(vessel.mmsi)), titleStyle, nullptr,
                              TextBlock::Mode::Wrap);
    title->setObjectName(QStringLiteral("vesselTitle"));
    auto *header = new SheetHeader({.latitude = vessel.lat, .longitude = vessel.lon, .title = title},
                                   m_headerServices, nullptr);

    // The card gets side padding only; fillCard adds the space above and below as layout items.
    auto *sliver = new QWidget;
    auto *column = new QVBoxLayout(sliver);
    const int side = int(std::lround(AppScale::of(ctx, 24)));
    column->setContentsMargins(side, 0, side, 0);
    column->setSpacing(0);

    m_shownMmsi = vessel.mmsi;
    m_title = title;
    m_header = header;
    // Dismissing clears the selection instead of deleting the sheet here; the sheet goes once
    // refresh finds no vessel selected.
    m_sheet = new DismissibleBottomSheet({.header = header,
                                          .slivers = {sliver},
                                          .onDismiss = [this] { m_ais.clearSelection(); },
                                          .maxChildSize = 0.93,
                                          .keyboardAware = false,
                                          .startInPreview = true,
                                          .previewSize = 0.45},
                                         this);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // fillCard does nothing without m_card, so this must come before the call.
    m_card = sliver;
    fillCard(vessel);
    m_sheet->show();
}

// Brings title, coordinates and rows up to date in the sheet that is open. The rows are made anew
// each time, because a report can add or drop fields and with them whole groups.
void VesselDetailsSheet::fillCard(const VesselData &vessel)
{
    if (!m_card)
        return;
    const AppLocalizations &l = kitTexts(this);
    // The fallback with the MMSI must match the one in build, or the title would change at the
    // first update.
    if (m_title)
        m_title->setText(vessel.name.value_or(l.vesselUnnamed(vessel.mmsi)));
    if (m_header)
        m_header->setCoordinates(vessel.lat, vessel.lon);
    QLayout *column = m_card->layout();
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    // Spacers have no widget and go with their item, which is why both spacings are added again
    // below.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const ScaleContext ctx = ScaleContext::from(this);
    // The cast holds because build gives the card a QVBoxLayout.
    auto *box = static_cast<QVBoxLayout *>(column);
    box->addSpacing(int(std::lround(AppScale::of(ctx, 16))));
    // The age of the report is worked out from the clock here, so it moves on only when the card
    // is refilled.
    for (const vesseltext::Group &g : vesseltext::groups(vessel, m_settings, l, l.localeName(), m_clock.nowUtc())) {
        if (g.title.isEmpty()) {
            for (const DetailRow &row : g.rows) {
                auto *w = new DetailRowWidget(row, m_card);
                w->setObjectName(QStringLiteral("vesselLastUpdated"));
                box->addWidget(w);
            }
        } else {
            box->addWidget(new DetailRowGroup(g.title, g.rows, m_card));
        }
    }
    // Leaves room under the last row when the sheet is scrolled to its end.
    box->addSpacing(int(std::lround(AppScale::of(ctx, 32))));
}

}  // namespace qf
