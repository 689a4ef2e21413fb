// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/point_details_sheet.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/location/own_location_service.h"
#include "core/data/services/sharing/share_service.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/view_models/heads_up_display_view_model.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/map/view_models/point_details_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"
#include "core/ui/map/controls/sheet_icons.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/dismissible_bottom_sheet.h"
#include "core/ui/widgets/info_text_style.h"
#include "core/ui/widgets/kit_line.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/sheet_header.h"
#include "core/ui/widgets/sheet_parts.h"
#include "core/utils/clock.h"
#include "core/utils/coordinate_parsing.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qf {

namespace {

// Header with the sheet's title field and control bar; rebuilt for every other point.
struct HeaderParts {
    SheetHeader *header = nullptr;
    EditableTitleField *title = nullptr;
};

}  // namespace

// Bundles the callbacks a sheet header works with. The settings are captured as a plain pointer
// and must outlive the services. details may be null, in which case distanceStream stays unset;
// otherwise it is guarded, and a call after the view model is gone gives an empty Subscription.
SheetHeaderServices chartSheetHeaderServices(SettingsViewModel &settings, PointDetailsViewModel *details)
{
    SheetHeaderServices services;
    SettingsViewModel *s = &settings;
    services.formatCoordinates = [s](double lat, double lng) { return s->formatCoordinates(lat, lng); };
    services.parseCoordinates = [](const QString &text) -> std::optional<std::pair<double, double>> {
        const auto pair = CoordinateParsing::parsePair(text);
        if (!pair)
            return std::nullopt;
        return std::pair{pair->latitude, pair->longitude};
    };
    if (details) {
        QPointer<PointDetailsViewModel> guard(details);
        services.distanceStream = [guard](SheetHeaderServices::DistanceFormat format, double lat, double lng,
                                          std::function<void(const QString &)> onText) {
            return guard ? guard->getDistanceStreamForCoordinates(std::move(format), lat, lng, std::move(onText))
                         : Subscription();
        };
    }
    // The settings object is also the context of the connection, so the connection does not end
    // with the header that asked for it. The caller has to hold the Subscription, which carries
    // the disconnect, for as long as run may be called.
    services.onSettingsChanged = [s](std::function<void()> run) {
        const auto connection = QObject::connect(s, &SettingsViewModel::changed, s, std::move(run));
        return Subscription([connection] { QObject::disconnect(connection); });
    };
    return services;
}

// What the sheet shows for one point and its forecast. Lives while the sheet is shown; a new
// point replaces the header and asks for its forecast.
class PointDetailsSheet::Content final : public QObject {
public:
    // Builds the sheet before its contents are filled in, since showWeather also sets the sheet's
    // largest size and its preview mode. The sheet is shown last, once the header and the forecast
    // area are in place.
    Content(PointDetailsSheet &owner, const MapAnnotation &point, bool dismissRequested)
        : QObject(&owner), m_owner(owner), m_point(point)
    {
        const PointDetailsSheetContext &c = owner.m_context;
        // The shared pointer takes ownership of what the factory returns. Without a factory, or
        // when it returns null, a default service on the map's clock is used, so m_weather is set
        // from here on.
        if (c.makeWeatherService)
            m_weather = std::shared_ptr<WeatherService>(c.makeWeatherService());
        if (!m_weather)
            m_weather = std::make_shared<WeatherService>(c.mapViewModel.clock());

        m_headerBox = new QWidget;
        m_headerBox->setObjectName(QStringLiteral("pointDetailsHeader"));
        m_headerBox->setAttribute(Qt::WA_TranslucentBackground);
        m_headerLayout = new QVBoxLayout(m_headerBox);
        m_headerLayout->setContentsMargins(0, 0, 0, 0);
        m_weatherList = new QWidget;
        m_weatherList->setObjectName(QStringLiteral("pointWeatherList"));
        m_weatherList->setAttribute(Qt::WA_TranslucentBackground);
        // Stays empty until showWeather fills it; showWeather casts the list's layout to
        // QVBoxLayout, so the type must not change.
        new QVBoxLayout(m_weatherList);

        DismissibleBottomSheet::Params p;
        p.header = m_headerBox;
        p.slivers = {m_weatherList};
        // The sheet's callbacks hold a guarded pointer, so they do nothing once this content is
        // gone.
        QPointer<Content> self(this);
        // A dismissal clears only the selection. The content itself is taken down by rebuild, when
        // the annotation view model reports the change.
        p.onDismiss = [self] {
            if (self)
                self->m_owner.m_context.mapViewModel.annotationViewModel().clearSelection();
        };
        // The first forecast is asked for when the sheet reports that it has opened, not during
        // construction.
        p.onOpened = [self] {
            if (self)
                self->fetchWeather();
        };
        p.maxChildSize = kMaxExtentWithoutReport;
        p.keyboardAware = true;
        p.startInPreview = false;
        p.previewSize = 0.45;
        p.dismissRequested = dismissRequested;
        m_sheet = new DismissibleBottomSheet(std::move(p), &owner);
        m_sheet->setObjectName(QStringLiteral("pointDetailsBottomSheet"));
        // The owner watches the sheet's moves and resizes to keep its input mask on the sheet.
        m_sheet->installEventFilter(&owner);
        buildHeader();
        showWeather();
        m_sheet->show();
    }

    // The filter comes off first: events sent while the sheet is being deleted would otherwise
    // reach the owner, which would ask this half-destroyed content for its sheet. The sheet
    // pointer is null if the sheet was already deleted elsewhere.
    ~Content() override
    {
        if (m_sheet) {
            m_sheet->removeEventFilter(&m_owner);
            delete m_sheet.data();
        }
    }

    // Updates the sheet in place. Another id or another position rebuilds the header; with both
    // unchanged only the title text is passed on, so the title field survives a rename.
    void setPoint(const MapAnnotation &point, bool dismissRequested)
    {
        // Both comparisons must come before m_point is overwritten.
        const bool otherPoint = point.id != m_point.id;
        const bool moved = point.point != m_point.point;
        m_point = point;
        if (otherPoint || moved) {
            buildHeader();
        } else if (m_parts.title) {
            m_parts.title->setSourceText(point.title);
        }
        if (m_sheet)
            m_sheet->setDismissRequested(dismissRequested);
        // A move under the same id does not ask for a forecast here; commitCoordinates does so
        // after its own edit.
        if (otherPoint)
            fetchWeather();
    }

    // Asks for the shown point's forecast; an answer for a point no longer shown is dropped.
    QCoro::Task<void> fetchWeather()
    {
        // The id is copied before the wait, so the answer can be matched with the point shown when
        // it arrives.
        const QString id = m_point.id;
        const double lat = m_point.point.lat;
        const double lng = m_point.point.lng;
        m_loading = true;
        m_report.reset();
        showWeather();
        // The service stays alive with the request, whatever becomes of the sheet.
        const std::shared_ptr<WeatherService> service = m_weather;
        // This content may be deleted while the request runs, so after the wait members are
        // reached only through self. An empty answer is stored too, and showWeather then shows the
        // unavailable message.
        QPointer<Content> self(this);
        const std::optional<WeatherReport> answer = co_await service->fetchMarineWeather(lat, lng);
        if (!self || self->m_point.id != id)
            co_return;
        self->m_report = answer;
        self->m_loading = false;
        self->showWeather();
    }

    const MapAnnotation &point() const { return m_point; }
    DismissibleBottomSheet *sheet() const { return m_sheet; }
    const HeaderParts &parts() const { return m_parts; }
    QWidget *weatherList() const { return m_weatherList; }
    bool isLoading() const { return m_loading; }
    const std::optional<WeatherReport> &report() const { return m_report; }

private:
    void buildHeader();
    QWidget *buildControlBar(QWidget *parent);
    void showWeather();

    PointDetailsSheet &m_owner;
    MapAnnotation m_point;
    std::shared_ptr<WeatherService> m_weather;
    std::optional<WeatherReport> m_report;
    bool m_loading = false;
    QPointer<DismissibleBottomSheet> m_sheet;
    QWidget *m_headerBox = nullptr;
    QVBoxLayout *m_headerLayout = nullptr;
    QWidget *m_weatherList = nullptr;
    HeaderParts m_parts;
};

void PointDetailsSheet::Content::buildHeader()
{
    const PointDetailsSheetContext &c = m_owner.m_context;
    // Null on the first call, which delete accepts. The parts are reset right after, so no pointer
    // to the deleted header or its title field remains while the new one is built.
    delete m_parts.header;
    m_parts = {};
    // A teammate's point can't be edited: its title field is read-only, and the header gets no
    // callback for changed coordinates.
    const bool teammate = isTeammatePoint(m_point);
    const AppLocalizations &l = kitTexts(&m_owner);

    EditableTitleField::Params titleParams;
    titleParams.text = m_point.title;
    titleParams.hintText = l.pointNameHint();
    titleParams.readOnly = teammate;
    QPointer<AnnotationViewModel> points(&c.mapViewModel.annotationViewModel());
    titleParams.onSubmitted = [points](const QString &typed) {
        if (points)
            points->updateSelectedTitle(typed);
    };
    auto *title = new EditableTitleField(std::move(titleParams), m_headerBox);
    title->setObjectName(QStringLiteral("pointTitleField"));

    SheetHeader::Params hp;
    hp.latitude = m_point.point.lat;
    hp.longitude = m_point.point.lng;
    hp.title = title;
    hp.controlBar = buildControlBar(m_headerBox);
    if (!teammate) {
        QPointer<PointDetailsSheet> owner(&m_owner);
        hp.onCoordinatesChanged = [owner](double lat, double lng) {
            if (owner)
                owner->commitCoordinates(lat, lng);
        };
    }

    m_parts.header = new SheetHeader(std::move(hp), chartSheetHeaderServices(c.settings, c.pointDetails), m_headerBox);
    m_parts.title = title;
    m_headerLayout->addWidget(m_parts.header);
}

QWidget *PointDetailsSheet::Content::buildControlBar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("pointControlBar"));
    bar->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(parent, 12));
    QPointer<PointDetailsSheet> owner(&m_owner);
    // Turns a member function of the owner into a button callback that does nothing once the owner
    // is gone. The actions belong to the owner and not to this content, because an action may lead
    // to the content being deleted.
    auto run = [owner](void (PointDetailsSheet::*action)()) {
        return [owner, action] {
            if (owner)
                (owner->*action)();
        };
    };
    auto *share = new SecondaryActionButton(sheeticons::share(), run(&PointDetailsSheet::share), bar);
    share->setObjectName(QStringLiteral("pointShareButton"));
    auto *remove = new SecondaryActionButton(sheeticons::remove(), run(&PointDetailsSheet::deleteSelected), bar,
                                             palette::color(palette::kDestructive));
    remove->setObjectName(QStringLiteral("pointDeleteButton"));
    auto *route = new SecondaryActionButton(sheeticons::ruler(), run(&PointDetailsSheet::startRoute), bar);
    route->setObjectName(QStringLiteral("pointRouteButton"));
    auto *navigate =
        new PrimaryActionButton(kitTexts(&m_owner).pointNavigate(), run(&PointDetailsSheet::navigate), bar);
    navigate->setObjectName(QStringLiteral("pointNavigateButton"));
    row->addWidget(share);
    row->addWidget(remove);
    row->addWidget(route);
    // The stretch gives the navigate button the width the three icon buttons leave over.
    row->addWidget(navigate, 1);
    return bar;
}

// Rebuilds the list from nothing for one of three states: a spinner while loading, a message when
// there is no report, or the report itself.
void PointDetailsSheet::Content::showWeather()
{
    auto *column = static_cast<QVBoxLayout *>(m_weatherList->layout());
    // takeAt hands over the layout item but not its widget, so each of them has to be deleted.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *list = m_weatherList;
    const ScaleContext ctx = ScaleContext::from(&m_owner);
    const int side = px(&m_owner, 16);
    column->setContentsMargins(side, px(&m_owner, 12), side, 0);
    column->setSpacing(px(&m_owner, 8));
    const AppLocalizations &l = kitTexts(&m_owner);
    // Set for each state before the early returns, so a sheet that had a report goes back to the
    // smaller extent when a new request clears it.
    if (m_sheet) {
        m_sheet->setMaxChildSize(m_report ? kMaxExtentWithReport : kMaxExtentWithoutReport);
        m_sheet->setStartInPreview(m_report.has_value());
    }

    if (!m_report && m_loading) {
        auto *ring = new ProgressRing(AppScale::of(ctx, 28), AppScale::of(ctx, 3),
                                      palette::color(palette::kBrand), list);
        ring->setObjectName(QStringLiteral("weatherSpinner"));
        column->addWidget(ring, 0, Qt::AlignHCenter);
        return;
    }
    if (!m_report) {
        auto *icon = new QWidget(list);
        icon->setObjectName(QStringLiteral("weatherUnavailableIcon"));
        const int size = px(&m_owner, 40);
        icon->setFixedSize(size, size);
        // The icon is a plain widget painted by the owner's event filter, which recognises it by
        // its object name; the name here and the one in eventFilter must stay the same.
        icon->installEventFilter(&m_owner);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto *title = new KitText(l.weatherUnavailableTitle(), AppScale::cardTitle(ctx), list, TextBlock::Mode::Wrap,
                                  Qt::AlignHCenter | Qt::AlignVCenter);
        title->setObjectName(QStringLiteral("weatherUnavailableTitle"));
        column->addWidget(title);
        auto *message = new KitText(l.weatherUnavailableMessage(), AppScale::bodySecondary(ctx), list,
                                    TextBlock::Mode::Wrap, Qt::AlignHCenter | Qt::AlignVCenter);
        message->setObjectName(QStringLiteral("weatherUnavailableMessage"));
        column->addWidget(message);
        return;
    }

    const WeatherReport &r = *m_report;
    const QColor ink = palette::color(palette::kInk);
    const TextStyle mono = InfoTextStyle::mono(ink, AppScale::of(ctx, 13), 500);
    auto *title = new KitText(r.title.toUpper(), AppScale::cardTitle(ctx), list);
    title->setObjectName(QStringLiteral("weatherTitle"));
    column->addWidget(title);
    auto *area = new KitText(r.areaDescription, mono, list);
    area->setObjectName(QStringLiteral("weatherArea"));
    column->addWidget(area);
    // Only complete pairs are shown: five names with four texts give four entries.
    const qsizetype n = std::min(r.periodNames.size(), r.texts.size());
    for (qsizetype i = 0; i < n; ++i) {
        auto *entry = new QWidget(list);
        entry->setObjectName(QStringLiteral("weatherPeriod"));
        auto *v = new QVBoxLayout(entry);
        v->setContentsMargins(0, px(&m_owner, 8), 0, 0);
        v->setSpacing(px(&m_owner, 6));
        auto *head = new QHBoxLayout;
        head->setSpacing(px(&m_owner, 8));
        auto *accent = new QWidget(entry);
        accent->setFixedSize(px(&m_owner, 4), px(&m_owner, 16));
        // A plain widget fills its background with the palette's Window colour only when this is
        // set, which makes it the coloured bar beside the period's name.
        accent->setAutoFillBackground(true);
        QPalette pal = accent->palette();
        pal.setColor(QPalette::Window, palette::color(palette::kBrand));
        accent->setPalette(pal);
        head->addWidget(accent);
        auto *name = new KitText(r.periodNames[i].toUpper(), AppScale::captionStrong(ctx), entry);
        name->setObjectName(QStringLiteral("weatherPeriodName"));
        head->addWidget(name, 1);
        v->addLayout(head);
        auto *text = new KitText(r.texts[i], mono, entry);
        text->setObjectName(QStringLiteral("weatherPeriodText"));
        v->addWidget(text);
        // Lines go between entries, with none after the last.
        if (i + 1 < n)
            v->addWidget(makeKitLine(entry, palette::color(palette::kDivider), 1));
        column->addWidget(entry);
    }
}

PointDetailsSheet::PointDetailsSheet(PointDetailsSheetContext context, QWidget *stack)
    : QWidget(stack), m_context(std::move(context))
{
    setObjectName(QStringLiteral("PointDetailsSheet"));
    // Without a details view model but with a location service, the sheet makes its own and owns
    // it in m_ownDetails; the context then points at that one. With neither, the header gets no
    // distance stream.
    if (!m_context.pointDetails && m_context.location) {
        m_ownDetails = std::make_unique<PointDetailsViewModel>();
        OwnLocationService *location = m_context.location;
        m_ownDetails->getPositionStream = [location] { return location->getPositionStream(); };
        m_ownDetails->getCurrentPosition = [location] { return location->getCurrentPosition(); };
        m_ownDetails->settingsViewModel = &m_context.settings;
        m_context.pointDetails = m_ownDetails.get();
    }
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    if (stack) {
        stack->installEventFilter(this);
        setGeometry(stack->rect());
    }
    connect(&m_context.mapViewModel.annotationViewModel(), &AnnotationViewModel::changed, this,
            &PointDetailsSheet::rebuild);
    // A point may already be selected when the sheet is created, so the state is taken over at
    // once instead of waiting for a change.
    rebuild();
}

// Deleted here, while m_context and the other members still exist. Left to the parent's cleanup of
// its children, the content would be destroyed after them and would still refer to this object.
PointDetailsSheet::~PointDetailsSheet() { delete m_content.data(); }

// Goes by the id's prefix alone: "team:7" is a teammate's point, "7" is not.
bool PointDetailsSheet::isTeammatePoint(const MapAnnotation &point) { return point.id.startsWith(QLatin1String("team:")); }

// Brings the content in line with the annotation view model: deletes it, creates it or updates it.
// It runs on each change there, so it must cope with being called when nothing relevant has
// changed.
void PointDetailsSheet::rebuild()
{
    const AnnotationViewModel &points = m_context.mapViewModel.annotationViewModel();
    const auto &selected = points.selectedAnnotation();
    // A requested dismissal keeps the content alive even if the sheet no longer counts as visible,
    // so the sheet can carry the request out before it is removed.
    const bool shown = selected && (points.isSheetVisible() || points.dismissSheetRequested());
    if (!shown) {
        // Deleting the object also clears the guarded pointer, so followInput finds no sheet
        // afterwards.
        delete m_content.data();
    } else if (!m_content) {
        m_content = new Content(*this, *selected, points.dismissSheetRequested());
    } else {
        m_content->setPoint(*selected, points.dismissSheetRequested());
    }
    followInput();
}

void PointDetailsSheet::followInput()
{
    // Only the sheet takes the pointer; a tap beside it reaches the chart (and dismisses it).
    DismissibleBottomSheet *s = sheet();
    setAttribute(Qt::WA_TransparentForMouseEvents, !s);
    if (s)
        setMask(s->geometry());
    else
        clearMask();
}

// Serves three kinds of watched objects: the stack, whose size this widget copies; the unavailable
// icon, which is painted here; and the sheet, whose geometry the mask follows.
bool PointDetailsSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("weatherUnavailableIcon")) {
        auto *w = static_cast<QWidget *>(watched);
        QPainter p(w);
        p.setRenderHint(QPainter::Antialiasing);
        sheeticons::cloudOff().paint(&p, w->rect());
        // Stops the event here, so the icon widget's own paint handling does not run.
        return true;
    }
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched == sheet())
        followInput();
    return QWidget::eventFilter(watched, event);
}

// The accessors from here on return null, an empty optional or false while no content is shown.
DismissibleBottomSheet *PointDetailsSheet::sheet() const { return m_content ? m_content->sheet() : nullptr; }
SheetHeader *PointDetailsSheet::header() const { return m_content ? m_content->parts().header : nullptr; }
EditableTitleField *PointDetailsSheet::titleField() const { return m_content ? m_content->parts().title : nullptr; }
QWidget *PointDetailsSheet::weatherList() const { return m_content ? m_content->weatherList() : nullptr; }
std::optional<MapAnnotation> PointDetailsSheet::shownPoint() const
{
    return m_content ? std::optional(m_content->point()) : std::nullopt;
}
bool PointDetailsSheet::isLoadingWeather() const { return m_content && m_content->isLoading(); }
std::optional<WeatherReport> PointDetailsSheet::report() const
{
    return m_content ? m_content->report() : std::nullopt;
}

void PointDetailsSheet::share()
{
    if (!m_content)
        return;
    // The lambda captures nothing and takes its data as parameters. Parameters are copied into the
    // coroutine's frame, while captures would go with the temporary lambda, before the coroutine
    // is resumed.
    startDetached([](MapAnnotation point, QString caption) -> QCoro::Task<void> {
        co_await ShareService::shareWaypoint(std::move(point), std::move(caption));
    }(m_content->point(), kitTexts(this).shareWaypointTitle()));
}

void PointDetailsSheet::deleteSelected()
{
    AnnotationViewModel &points = m_context.mapViewModel.annotationViewModel();
    if (!points.selectedAnnotation())
        return;
    // The point on the sheet comes first; the selection is used only without one. It is a copy, so
    // the delayed delete doesn't depend on what is selected by then.
    const MapAnnotation point = m_content ? m_content->point() : *points.selectedAnnotation();
    if (HeadsUpDisplayViewModel *hud = m_context.headsUpDisplay; hud && hud->isEnabled())
        hud->toggleEnabled();
    m_context.mapViewModel.routeViewModel().removeWaypointFromRoutes(point.id);
    // The point goes a moment after its routes, so the chart never draws a leg to nowhere.
    std::unique_ptr<ClockTimer> timer = m_context.mapViewModel.clock().createTimer();
    // The raw pointer stays usable after ownership moves to m_pendingDeletes, and it is how the
    // callback finds its own entry. Several deletes can be pending at once, each with its own
    // timer.
    ClockTimer *raw = timer.get();
    raw->setSingleShot(true);
    QPointer<AnnotationViewModel> guard(&points);
    // The callback destroys the timer that triggered it. The queued connection runs it from the
    // event loop, after the timer has finished emitting its signal.
    connect(raw, &ClockTimer::timeout, this, [this, guard, point, raw] {
        if (guard)
            guard->deleteAnnotation(point);
        std::erase_if(m_pendingDeletes, [raw](const auto &t) { return t.get() == raw; });
    }, Qt::QueuedConnection);
    m_pendingDeletes.push_back(std::move(timer));
    raw->start(kDeleteDelayMs);
}

void PointDetailsSheet::startRoute()
{
    AnnotationViewModel &points = m_context.mapViewModel.annotationViewModel();
    if (!points.selectedAnnotation())
        return;
    // Copied before the dismissal, which can change the selection and with it the content.
    const MapAnnotation point = m_content ? m_content->point() : *points.selectedAnnotation();
    points.dismissSheetAnimated();
    m_context.mapViewModel.routeViewModel().beginFromAnnotation(point);
}

void PointDetailsSheet::navigate()
{
    if (!m_content)
        return;
    const MapAnnotation point = m_content->point();
    // The coordinates go in as longitude, then latitude.
    TelemetryService::trackNavigateTapped({point.id, point.title, {point.point.lng, point.point.lat}});
    if (HeadsUpDisplayViewModel *hud = m_context.headsUpDisplay; hud && !hud->isEnabled())
        hud->toggleEnabled();
    // The display has a distance row only while a point is selected, so the sheet is hidden here
    // and the selection is not cleared.
    m_context.mapViewModel.annotationViewModel().hideSheet();
}

void PointDetailsSheet::commitCoordinates(double lat, double lng)
{
    // The edit often commits on the click that also dismisses the sheet, so nothing after the
    // move may depend on the sheet still being there: the routes follow the point regardless.
    QPointer<PointDetailsSheet> owner(this);
    QPointer<MapViewModel> map(&m_context.mapViewModel);
    QPointer<AnnotationViewModel> points(&m_context.mapViewModel.annotationViewModel());
    QPointer<RouteViewModel> routes(&m_context.mapViewModel.routeViewModel());
    // As in share, everything the coroutine needs is passed as a parameter. The pointers are
    // guarded, as any of these objects may be gone after a wait.
    startDetached([](QPointer<PointDetailsSheet> owner, QPointer<MapViewModel> map, QPointer<AnnotationViewModel> points,
                     QPointer<RouteViewModel> routes, double lat, double lng) -> QCoro::Task<void> {
        if (!points)
            co_return;
        // The id from before the move is copied out, because the update may return the point under
        // a new id. The routes are told only if the two differ.
        std::optional<QString> oldId;
        if (const auto &selected = points->selectedAnnotation())
            oldId = selected->id;
        const std::optional<MapAnnotation> moved = co_await points->updateSelectedLocation(lat, lng);
        if (oldId && moved && *oldId != moved->id && routes)
            routes->updateWaypointId(*oldId, moved->id);
        // If the update gives no point, the map stays where it is and no forecast is requested.
        if (!moved || !map)
            co_return;
        co_await map->panToLngLat(lng, lat);
        // Checked again after the pan, since the sheet may have closed or changed to another point
        // meanwhile; the forecast is fetched only if it still shows the moved one.
        if (owner && owner->m_content && owner->m_content->point().id == moved->id)
            co_await owner->m_content->fetchWeather();
    }(owner, map, points, routes, lat, lng));
}

}  // namespace qf
