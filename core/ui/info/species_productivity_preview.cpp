// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/info/species_productivity_preview.h"

#include "core/data/services/location/own_location_service.h"
#include "core/data/services/tiles/raster_layer_catalogue.h"
#include "core/ui/map/surface/map_style_helper.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/kit_paint.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/tap_area.h"
#include "core/ui/widgets/text_style.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>

#include <cmath>

namespace qf {

namespace {

// Used for both the placeholder and the card's background, so the ground keeps its colour when one
// takes the other's place.
const QColor kDeepNavy(0x00, 0x02, 0x1D);
constexpr double kCardRadius = 12;

// Two corner brackets, at (20, 4) and (4, 20), each with a diagonal running towards the middle and
// stopping short of the other. The black is never seen: the badge keeps the icon's opacity and
// replaces its colour. The icon is built on the first call and shared afterwards.
QIcon openInFullIcon()
{
    static const QIcon icon = kiticons::drawn([](QPainter &p) {
        QPen pen(Qt::black, 2);
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.drawLine(QPointF(14, 4), QPointF(20, 4));
        p.drawLine(QPointF(20, 4), QPointF(20, 10));
        p.drawLine(QPointF(20, 4), QPointF(13.5, 10.5));
        p.drawLine(QPointF(4, 14), QPointF(4, 20));
        p.drawLine(QPointF(4, 20), QPointF(10, 20));
        p.drawLine(QPointF(4, 20), QPointF(10.5, 13.5));
    });
    return icon;
}

// The outline is rounded to whole pixels, since a region either includes a pixel or leaves it out.
// The curve therefore has no soft edge.
QRegion roundedRegion(const QRect &r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(r), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

// The dark rounded panel with a small white ring, shown until the map can be drawn.
class PreviewPlaceholder final : public TapArea {
public:
    PreviewPlaceholder(QWidget *parent, std::function<void()> onTap) : TapArea(parent, std::move(onTap))
    {
        setObjectName(QStringLiteral("previewPlaceholder"));
        setCursor(Qt::PointingHandCursor);
        m_ring = new ProgressRing(22, 2, Qt::white, this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        kitpaint::fillRoundedRect(p, QRectF(rect()), AppScale::of(this, kCardRadius), kDeepNavy);
    }
    void resizeEvent(QResizeEvent *) override
    {
        m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
    }

private:
    ProgressRing *m_ring;
};

// "OPEN ... MAP" with an open-in-full icon on a dark pill; takes no pointer input.
class PreviewBadge final : public QWidget {
public:
    explicit PreviewBadge(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("previewBadge"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // The badge resizes itself to the new text but keeps its place; Card::place() has to run
    // afterwards to bring it back to its corner.
    void setText(const QString &text)
    {
        m_text = text;
        resize(sizeHint());
        update();
    }
    const QString &text() const { return m_text; }
    QSize sizeHint() const override
    {
        // Measured at a width no label reaches, so the result is the full text without an
        // ellipsis.
        const double text = TextBlock::measure(m_text, style(), 1e6, TextBlock::Mode::Elide).width();
        // The sum is the icon (12), the gap after it (4) and the padding at both ends (10 each).
        // paintEvent() lays out with the same numbers, so a change in one place needs the same
        // change in the other.
        const double w = text + AppScale::of(this, 12 + 4 + 10 + 10);
        return {int(std::ceil(w)), int(std::ceil(AppScale::of(this, 24)))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        kitpaint::fillRoundedRect(p, QRectF(rect()), 10, QColor(0, 0, 0, 140));
        const double pad = AppScale::of(this, 10);
        const double icon = AppScale::of(this, 12);
        // Right to left mirrors the pill. At a width of 136 with unscaled sizes, the icon normally
        // spans 10 to 22 and the text 26 to 126; mirrored, the text spans 10 to 110 and the icon
        // 114 to 126.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double iconX = rtl ? width() - pad - icon : pad;
        QPixmap pm = openInFullIcon().pixmap(QSize(int(icon), int(icon)), devicePixelRatioF());
        QPainter tint(&pm);
        // SourceIn keeps the alpha already in the pixmap and takes the colour from the fill, which
        // turns the black strokes white.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pm.rect(), Qt::white);
        // The painter has to let go of the pixmap before another painter draws it.
        tint.end();
        p.drawPixmap(QRectF(iconX, (height() - icon) / 2, icon, icon), pm, pm.rect());
        const double textStart = pad + icon + AppScale::of(this, 4);
        const QRectF textBox = rtl ? QRectF(pad, 0, width() - textStart - pad, height())
                                   : QRectF(textStart, 0, width() - textStart - pad, height());
        TextBlock::paint(p, textBox, m_text, style(), Qt::AlignVCenter | Qt::AlignLeft, TextBlock::Mode::Elide);
    }

private:
    TextStyle style() const
    {
        TextStyle s = TextStyle().withSize(10).withWeight(900).withColor(Qt::white);
        s.letterSpacing = 1;
        return s;
    }
    QString m_text;
};

}  // namespace

// The map, the badge and the tap area, clipped to rounded corners. The URLs are worked out
// afresh at every rebuild; the map view loads a page only when they change.
class SpeciesProductivityPreview::Card final : public QWidget {
public:
    // The card becomes the map view's parent, so deleting the card deletes the view with it. The
    // badge and the tap layer exist before the texts are followed, because that callback uses both
    // through place().
    Card(SpeciesProductivityPreview *owner, SpeciesPreviewMapView *map) : QWidget(owner), m_map(map)
    {
        setObjectName(QStringLiteral("previewMapCard"));
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, kDeepNavy);
        setPalette(pal);
        m_map->setParent(this);
        // Pointer input passes over the map and the badge, which leaves the tap layer as the one
        // receiver across the whole card.
        m_map->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_badge = new PreviewBadge(this);
        // The guarded pointer turns null when the preview is destroyed, and a tap arriving after
        // that does nothing.
        QPointer<SpeciesProductivityPreview> guard(owner);
        m_hit = new TapArea(this, [guard] {
            if (guard)
                guard->showOnMap();
        });
        m_hit->setObjectName(QStringLiteral("previewHitLayer"));
        m_hit->setCursor(Qt::PointingHandCursor);
        followKitTexts(this, [this](const AppLocalizations &l) {
            m_badge->setText(l.openSpeciesMap(m_name.toUpper()).toUpper());
            place();
        });
    }

    // Runs for a new card and again for an existing one, so a changed date or proxy gives the same
    // map view new parameters instead of a new view. The label is set before place(), which takes
    // the badge's width from it.
    void build(double lat, double lng, FishId fish, const QDateTime &date, const QString &proxy, const QString &name)
    {
        SpeciesPreviewMapParams p;
        p.latitude = lat;
        p.longitude = lng;
        p.zoom = kZoom;
        p.bathymetryTileUrl = MapStyleHelper::bathymetryProxyTileUrl(proxy);
        p.productivityTileUrl = productivityUrl(date, fish, proxy);
        // Kept beside the view because the view has no getter for its parameters; mapParams()
        // reads this copy.
        m_params = p;
        m_map->setParams(p);
        m_name = name;
        m_badge->setText(kitTexts(this).openSpeciesMap(name.toUpper()).toUpper());
        place();
    }

    SpeciesPreviewMapView *map() const { return m_map; }
    const std::optional<SpeciesPreviewMapParams> &params() const { return m_params; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // Stacks the map, then the badge, then the tap layer on top. On a card of 320 by 133 with a
    // badge of 150 by 24, the badge lands at x = 320 - 12 - 150 = 158 and y = 133 - 12 - 24 = 97;
    // right to left, x is 12.
    void place()
    {
        m_map->setGeometry(rect());
        m_hit->setGeometry(rect());
        const int margin = 12;
        const QSize b = m_badge->sizeHint();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int x = rtl ? margin : width() - margin - b.width();
        m_badge->setGeometry(x, height() - margin - b.height(), b.width(), b.height());
        m_badge->raise();
        m_hit->raise();
        // A mask also clips the children, which painting a rounded background would not do. It
        // depends on the card's size, so it is made again at each placing.
        setMask(roundedRegion(rect(), kCardRadius));
    }

    SpeciesPreviewMapView *m_map;
    PreviewBadge *m_badge;
    TapArea *m_hit;
    std::optional<SpeciesPreviewMapParams> m_params;
    QString m_name;
};

SpeciesProductivityPreview::SpeciesProductivityPreview(Params params, Services services, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("speciesProductivityPreview"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The signal covers any change of the chart's model, so this goes through the unforced path,
    // which drops the ones that don't matter here.
    connect(&m_services.mapViewModel, &MapViewModel::changed, this, [this] { rebuild(); });
    // No position is known yet, so this first pass puts up the placeholder.
    rebuild(true);
    // After the first frame, as the page does: a preview gone by then asks nothing.
    QPointer<SpeciesProductivityPreview> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->loadPreviewLocation();
    });
}

// The returned function holds the view model by reference and the location service by plain
// pointer, and each preview it makes does the same. Both have to outlive the function and its
// previews. The map builder is copied.
std::function<QWidget *(FishId, const QString &, std::function<void(const SpeciesMapTransition &)>, QWidget *)>
SpeciesProductivityPreview::factory(MapViewModel &mapViewModel, OwnLocationService *location,
                                    SpeciesPreviewMapBuilder makeMap)
{
    return [&mapViewModel, location, makeMap](FishId id, const QString &name,
                                              std::function<void(const SpeciesMapTransition &)> show,
                                              QWidget *parent) -> QWidget * {
        return new SpeciesProductivityPreview({id, name, std::move(show)}, {mapViewModel, location, makeMap}, parent);
    };
}

// Each source gets a folder named after the day, so 5 March yields a name ending in 0305. The
// __Z__, __X__ and __Y__ marks go into the templates as they are, and MapStyleHelper combines the
// three with the species and the proxy.
QString SpeciesProductivityPreview::productivityUrl(const QDateTime &date, FishId fishId, const QString &proxyBaseUrl)
{
    // ASCII digits whatever the locale: the upstream folders are named so.
    const QString day = QLocale::c().toString(date.date(), QStringLiteral("yyyyMMdd"));
    const UpstreamHosts &hosts = UpstreamHosts::configured();
    return MapStyleHelper::buildProductivityRasterUrl({
        .aggregation = hosts.aggregation + QLatin1Char('/') + day + QStringLiteral("/data/__Z__/__X__/__Y__.png"),
        .chlorophyll = hosts.chlorophyll + QLatin1Char('/') + day + QStringLiteral("/data_smoothed/__Z__/__X__/__Y__.png"),
        .fishId = fishIdName(fishId),
        .sst = hosts.temperature + QLatin1Char('/') + day + QStringLiteral("/data_smoothed/__Z__/__X__/__Y__.png"),
        .proxyBaseUrl = proxyBaseUrl,
    });
}

// Works in two steps: the last known position is shown at once if there is one, then a current fix
// replaces it. Without a fix the earlier position stays.
QCoro::Task<void> SpeciesProductivityPreview::loadPreviewLocation()
{
    OwnLocationService *location = m_services.location;
    if (!location)
        co_return;
    // Numbers the lookup. If a second one starts while the first is waiting, the first finds 2
    // instead of its own 1 and drops its answer.
    const int request = ++m_requestId;
    if (const auto &last = location->lastPosition()) {
        m_latitude = last->latitude;
        m_longitude = last->longitude;
        // Forced, because the position is not among the values rebuild() compares.
        rebuild(true);
    }
    // The preview may be destroyed during the wait, so the code after it goes through this pointer
    // and not through the implicit this.
    QPointer<SpeciesProductivityPreview> self(this);
    const std::optional<PositionFix> fix = co_await location->getCurrentPosition();
    // A preview gone meanwhile, or a newer lookup, leaves this answer unused.
    if (!self || self->m_requestId != request || !fix)
        co_return;
    self->m_latitude = fix->latitude;
    self->m_longitude = fix->longitude;
    self->rebuild(true);
}

// Switches between the placeholder and the card. After it returns exactly one of them exists, and
// the other's pointer is null, which the getters and resizeEvent() rely on.
void SpeciesProductivityPreview::rebuild(bool force)
{
    const MapViewModel &map = m_services.mapViewModel;
    // An empty base URL becomes "no value", so it counts as missing below and equals the initial
    // state of m_shownProxy.
    const std::optional<QString> proxy =
        map.proxyBaseUrl().isEmpty() ? std::nullopt : std::optional<QString>(map.proxyBaseUrl());
    // Only the proxy and the date matter here; every other change of the chart passes by.
    if (!force && proxy == m_shownProxy && map.selectedDate() == m_shownDate)
        return;
    // Stored even when the placeholder is the outcome, so repeated signals with the same proxy and
    // date end at the check above.
    m_shownProxy = proxy;
    m_shownDate = map.selectedDate();

    // The coordinates are tested for presence, not value: a latitude or longitude of 0 is a valid
    // position.
    const bool ready = m_latitude && m_longitude && proxy && m_services.makeMap;
    if (!ready) {
        delete m_card;
        m_card = nullptr;
        // A placeholder that already stands is kept.
        if (!m_placeholder) {
            QPointer<SpeciesProductivityPreview> self(this);
            m_placeholder = new PreviewPlaceholder(this, [self] {
                if (self)
                    self->showOnMap();
            });
            m_placeholder->setGeometry(rect());
            m_placeholder->show();
        }
        return;
    }
    delete m_placeholder;
    m_placeholder = nullptr;
    if (!m_card) {
        // Made without a parent, since the card adopts it in its constructor. That constructor
        // uses the view immediately, so the builder has to return one.
        SpeciesPreviewMapView *view = m_services.makeMap(nullptr);
        m_card = new Card(this, view);
        m_card->setGeometry(rect());
        m_card->show();
    }
    m_card->build(*m_latitude, *m_longitude, m_params.fishId, m_shownDate, *proxy, m_params.fishName);
}

bool SpeciesProductivityPreview::showsPlaceholder() const { return m_placeholder != nullptr; }
// The view belongs to the card and goes when the placeholder returns, so callers should not hold
// on to the pointer.
SpeciesPreviewMapView *SpeciesProductivityPreview::mapView() const { return m_card ? m_card->map() : nullptr; }
std::optional<SpeciesPreviewMapParams> SpeciesProductivityPreview::mapParams() const
{
    return m_card ? m_card->params() : std::nullopt;
}

// Works from the placeholder too: the coordinates are handed over as optionals and are simply
// empty while no position is known.
void SpeciesProductivityPreview::showOnMap()
{
    if (m_params.onShowOnMap)
        m_params.onShowOnMap({m_params.fishId, m_latitude, m_longitude});
}

// A width of 320 gives 320 / 2.4 = 133.3, rounded to 133.
int SpeciesProductivityPreview::heightForWidth(int width) const { return int(std::lround(width / kAspectRatio)); }

QSize SpeciesProductivityPreview::sizeHint() const
{
    const int w = int(std::lround(AppScale::of(this, 320)));
    return {w, heightForWidth(w)};
}

void SpeciesProductivityPreview::resizeEvent(QResizeEvent *)
{
    if (m_placeholder)
        m_placeholder->setGeometry(rect());
    if (m_card)
        m_card->setGeometry(rect());
}

}  // namespace qf
