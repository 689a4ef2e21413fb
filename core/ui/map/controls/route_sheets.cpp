// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/route_sheets.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/sharing/share_service.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"
#include "core/ui/map/controls/sheet_icons.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/info_text_style.h"
#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/sheet_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace qf {

namespace {

// Two bars that slide up over the chart, one for the route being built and one for the selected
// route. Change signals from the view models and settings reach a bar's rebuild, which either
// rewrites the live label in place or hands setShown a function that makes new content.
// RouteSlideUpBar owns the panel and the animation: setShown swaps the content and sets the
// direction, and place turns the animated value into geometry, mask and pointer handling. The
// labels are held as weak pointers, so deleting the content clears them, and a null label tells
// rebuild that content must be made.
constexpr int kShadowBand = 8;  // the strip above the bar that holds its shadow


// The bar's surface: a light panel with rounded top corners and a soft shadow above it.
class RouteBarSurface final : public QWidget {
public:
    explicit RouteBarSurface(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("routeBar"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        kitpaint::paintSheetSurface(p, QRectF(rect()), AppScale::of(this, 16), kShadowBand, 28);
    }
};

// The bar's row inside its padding: 20 at the sides, 16 above, 16 and the safe area below.
QHBoxLayout *barRow(QWidget *bar)
{
    const ScaleContext ctx = ScaleContext::from(bar);
    auto *row = new QHBoxLayout(bar);
    // The shadow band is a fixed 8 pixels that does not scale, so it is added to the scaled
    // padding: where px gives 16, the top margin is 24. The painted surface uses the same
    // constant, and the two must stay equal for the row to sit right inside the panel.
    row->setContentsMargins(px(bar, 20), kShadowBand + px(bar, 16), px(bar, 20),
                            int(std::lround(AppScale::of(ctx, 16) + ctx.safeArea.bottom())));
    row->setSpacing(px(bar, 12));
    return row;
}

KitText *distanceText(QWidget *bar)
{
    const TextStyle style = InfoTextStyle::mono(palette::color(palette::kInk), AppScale::of(bar, 16), 600);
    auto *text = new KitText(QString(), style, bar, TextBlock::Mode::Elide, Qt::AlignRight | Qt::AlignVCenter);
    // Expanding lets the text take the width left beside any buttons, so that right alignment puts
    // it at the bar's far edge.
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return text;
}

}  // namespace

// --- slide-up bar ---

RouteSlideUpBar::RouteSlideUpBar(QWidget *stack) : QWidget(stack)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("routeSlidePanel"));
    m_panel->setAttribute(Qt::WA_TranslucentBackground);
    m_panel->hide();
    // The animated value is a fraction of the panel's height, not pixels, so content of another
    // height can be placed in the middle of a slide without restarting it.
    m_slide.setDuration(kSlideMs);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(1.0);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toDouble();
        place();
    });
    // The filter reports later resizes only, so the first geometry is taken here.
    if (stack) {
        stack->installEventFilter(this);
        setGeometry(stack->rect());
    }
}

// Old content is deleted at once, before make runs, which also clears the weak pointers that
// subclasses hold into it. An empty function means hide. Content that replaces other content while
// the bar is shown appears in place, with no new slide.
void RouteSlideUpBar::setShown(std::function<QWidget *(QWidget *)> make)
{
    const bool shown = bool(make);
    delete m_content.data();
    if (shown) {
        m_content = make(m_panel);
        // The panel's layout is made once and kept; deleted content drops out of it by itself.
        auto *column = m_panel->layout();
        if (!column) {
            column = new QVBoxLayout(m_panel);
            column->setContentsMargins(0, 0, 0, 0);
        }
        column->addWidget(m_content);
    }
    // Only a change between shown and hidden moves the slide. One already running just turns round
    // and goes on from its present value, so a quick hide and show does not jump.
    if (shown != m_shown) {
        // The slide's ticks call place, which reads m_shown and m_content, so both are set before
        // the slide starts.
        m_shown = shown;
        m_slide.setDirection(shown ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        if (m_slide.state() != QAbstractAnimation::Running) {
            // A backward run starts from the end, a forward one from where the panel rests.
            m_slide.setCurrentTime(shown ? 0 : kSlideMs);
            m_slide.start();
        }
    }
    // Needed even without a slide, since new content may differ in height and hidden content must
    // go at once.
    place();
}

// Puts the panel at the bottom right of the area, pushed down by the part of its height not yet
// shown. In an area 600 high, a panel 80 high at value 0.25 gets y = 600 - 80 + 60 = 580, so its
// top 20 pixels show.
void RouteSlideUpBar::place()
{
    QWidget *area = parentWidget();
    if (!area)
        return;
    // Resting hidden, or hidden and still sliding back: nothing shows and nothing takes space.
    const bool visible = m_shown && m_content;
    // While sliding back, each tick ends here; the run only brings m_value down to 0 for the next
    // show.
    if (!visible) {
        m_panel->hide();
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        clearMask();
        return;
    }
    const int w = std::min(area->width(), px(area, 500));
    // A layout without height-for-width gives no positive height here, and the size hint is used
    // instead.
    const int h = m_panel->layout() ? m_panel->layout()->totalHeightForWidth(w) : 0;
    const int hh = h > 0 ? h : m_panel->sizeHint().height();
    const int y = area->height() - hh + int(std::lround((1 - m_value) * hh));
    m_panel->setGeometry(area->width() - w, y, w, hh);
    m_panel->show();
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // This widget covers the whole area, so the mask is what leaves the chart around the panel
    // open to the pointer.
    setMask(m_panel->geometry().intersected(rect()));
}

bool RouteSlideUpBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    return QWidget::eventFilter(watched, event);
}

// --- builder bar ---

RouteBuilderBar::RouteBuilderBar(RouteViewModel &routes, const SettingsViewModel &settings, QWidget *stack)
    : RouteSlideUpBar(stack), m_routes(routes)
{
    setObjectName(QStringLiteral("RouteBuilderBar"));
    connect(&m_routes, &RouteViewModel::changed, this, &RouteBuilderBar::rebuild);
    connect(&settings, &SettingsViewModel::changed, this, &RouteBuilderBar::rebuild);
    rebuild();
}

// Gives the total alone, the live leg alone, both joined by a plus, or nothing. With fewer than
// two waypoints there is no total yet, so only the leg can appear.
QString RouteBuilderBar::builderText(const RouteViewModel &routes)
{
    const std::optional<MapRoute> route = routes.activeRoute();
    if (!route)
        return {};
    const std::optional<double> live = routes.liveDistanceMeters();
    // A leg of 0.1 m or less counts as none, so a chart centred on the last point shows no stray
    // zero distance.
    const QString leg = live && *live > 0.1 ? routes.formatDistance(*live) : QString();
    if (route->waypointIds.size() < 2)
        return leg;
    const QString total = routes.formatDistance(routes.calculateTotalDistanceMeters(*route));
    return leg.isEmpty() ? total : total + QStringLiteral("  +  ") + leg;
}

QString RouteBuilderBar::text() const { return m_text ? m_text->text() : QString(); }

void RouteBuilderBar::rebuild()
{
    if (m_routes.buildMode() == BuildMode::none) {
        setShown({});
        return;
    }
    const QString text = builderText(m_routes);
    // A live label means the bar is already up. Rewriting its text keeps the content and any
    // running slide.
    if (m_text) {
        m_text->setText(text);
        m_text->setVisible(!text.isEmpty());
        return;
    }
    QPointer<RouteBuilderBar> self(this);
    setShown([self, text](QWidget *panel) -> QWidget * {
        auto *bar = new RouteBarSurface(panel);
        auto *row = barRow(bar);
        KitText *t = distanceText(bar);
        t->setObjectName(QStringLiteral("routeBuilderText"));
        t->setText(text);
        // An empty label is hidden, but the bar stays up for as long as a route is being built.
        t->setVisible(!text.isEmpty());
        // An empty bar keeps the height of one line.
        bar->setMinimumHeight(t->sizeHint().height() + row->contentsMargins().top() + row->contentsMargins().bottom());
        row->addWidget(t, 1);
        if (self)
            self->m_text = t;
        return bar;
    });
}

// --- details bar ---

RouteDetailsSheet::RouteDetailsSheet(RouteViewModel &routes, AnnotationViewModel &points,
                                     const SettingsViewModel &settings, QWidget *stack)
    : RouteSlideUpBar(stack), m_routes(routes), m_points(points)
{
    setObjectName(QStringLiteral("RouteDetailsSheet"));
    connect(&m_routes, &RouteViewModel::changed, this, &RouteDetailsSheet::rebuild);
    connect(&settings, &SettingsViewModel::changed, this, &RouteDetailsSheet::rebuild);
    // Points that go elsewhere change the total.
    connect(&m_points, &AnnotationViewModel::changed, this, &RouteDetailsSheet::rebuild);
    rebuild();
}

QString RouteDetailsSheet::totalText() const { return m_total ? m_total->text() : QString(); }

// Hides the bar without a visible selected route, updates the total while the same route stays
// selected, and makes new content for another route.
void RouteDetailsSheet::rebuild()
{
    const std::optional<MapRoute> route = m_routes.selectedRoute();
    if (!route || !m_routes.isDetailsVisible()) {
        m_shownRouteId.clear();
        setShown({});
        return;
    }
    const QString total = m_routes.formatDistance(m_routes.calculateTotalDistanceMeters(*route));
    // Both checks matter: the label may be gone although the id matches, and another route needs
    // its own content.
    if (m_total && route->id == m_shownRouteId) {
        m_total->setText(total);
        return;
    }
    m_shownRouteId = route->id;
    QPointer<RouteDetailsSheet> self(this);
    setShown([self, total](QWidget *panel) -> QWidget * {
        auto *bar = new RouteBarSurface(panel);
        auto *row = barRow(bar);
        auto *share = new SecondaryActionButton(sheeticons::share(), [self] { if (self) self->share(); }, bar);
        share->setObjectName(QStringLiteral("routeShareButton"));
        auto *remove = new SecondaryActionButton(sheeticons::remove(), [self] { if (self) self->deleteRoute(); }, bar,
                                                 palette::color(palette::kDestructive));
        remove->setObjectName(QStringLiteral("routeDeleteButton"));
        KitText *t = distanceText(bar);
        t->setObjectName(QStringLiteral("routeTotalText"));
        t->setText(total);
        row->addWidget(share);
        row->addWidget(remove);
        row->addWidget(t, 1);
        if (self)
            self->m_total = t;
        return bar;
    });
}

// Collects the points in waypoint order and leaves out ids that have no annotation.
void RouteDetailsSheet::share()
{
    const std::optional<MapRoute> route = m_routes.selectedRoute();
    if (!route)
        return;
    std::vector<MapAnnotation> points;
    for (const QString &id : route->waypointIds) {
        if (const MapAnnotation *p = m_points.annotations().find(id))
            points.push_back(*p);
    }
    // The coroutine takes its data as by-value parameters, which live in its own frame. Captures
    // would live in the temporary lambda, which is gone after this statement while the share may
    // still be suspended.
    startDetached([](std::vector<MapAnnotation> points, QString caption) -> QCoro::Task<void> {
        co_await ShareService::shareRoute(std::move(points), std::move(caption));
    }(std::move(points), kitTexts(this).shareRouteTitle()));
}

void RouteDetailsSheet::deleteRoute()
{
    // The local copy of the route keeps the id valid while the view model deletes its own.
    if (const std::optional<MapRoute> route = m_routes.selectedRoute())
        m_routes.deleteRouteAndPoints(route->id);
}

}  // namespace qf
