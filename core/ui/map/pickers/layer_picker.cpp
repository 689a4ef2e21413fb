// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/pickers/layer_picker.h"

#include "core/data/models/fish_id.h"
#include "core/data/services/app/telemetry_service.h"
#include "core/data/services/location/own_location_service.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/map/view_models/reticle_formatters.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/picker_kit.h"
#include "core/ui/widgets/text_style.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// Goes to report() as both data type and source when the chart is left without a layer. It is a
// fixed report value; the clear button shows the translated layerBathymetryOnly() text instead.
const QString kBathymetryOnly = QStringLiteral("Bathymetry Only");

// --- icons, on a 24-unit grid in black; the controls tint them ---

QPolygonF diamond(double cy)
{
    // Eighteen units wide and ten high around x = 12. With cy = 9 it spans y 4 to 14 and its side
    // corners lie at (3, 9) and (21, 9).
    return QPolygonF({QPointF(12, cy - 5), QPointF(21, cy), QPointF(12, cy + 5), QPointF(3, cy)});
}

// Two sheets, the stack of layers: the upper one filled or outlined, the whole crossed out to clear.
QIcon layersDrawn(double penWidth, bool filled, bool crossed)
{
    return kiticons::drawn([=](QPainter &p) {
        p.setPen(kiticons::strokePen(penWidth));
        p.setBrush(Qt::NoBrush);
        // Only the two front edges of the lower sheet are drawn, 5 units below those of the upper
        // one: the tip at y 19 against 14. The upper sheet would cover the rest.
        p.drawPolyline(QPolygonF({QPointF(3, 14), QPointF(12, 19), QPointF(21, 14)}));
        if (filled)
            p.setBrush(Qt::black);
        p.drawPolygon(diamond(9));
        if (crossed)
            p.drawLine(QPointF(3, 3), QPointF(21, 21));
    });
}

// The static local is built on the first call and shared from then on, so the returned reference
// stays good for later paints. The other icon functions below work the same way.
const QIcon &layersIcon()
{
    static const QIcon icon = layersDrawn(2, true, false);
    return icon;
}

const QIcon &layersOutlinedIcon()
{
    static const QIcon icon = layersDrawn(1.8, false, false);
    return icon;
}

const QIcon &layersClearIcon()
{
    static const QIcon icon = layersDrawn(2, false, true);
    return icon;
}

const QIcon &chevronLeftIcon()
{
    // Drawn pointing left, for left-to-right reading. FooterFace mirrors it when the layout runs
    // the other way, so no second icon is needed.
    static const QIcon icon = kiticons::drawn([](QPainter &p) {
        p.setPen(kiticons::strokePen(2.2));
        p.drawPolyline(QPolygonF({QPointF(14.5, 6), QPointF(8.5, 12), QPointF(14.5, 18)}));
    });
    return icon;
}

const QIcon &boltIcon()
{
    static const QIcon icon = kiticons::drawn([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(13, 2), QPointF(5, 14), QPointF(11, 14), QPointF(10, 22), QPointF(19, 9),
                                 QPointF(13, 9)}));
    });
    return icon;
}

const QIcon &doubleTickIcon()
{
    static const QIcon icon = kiticons::drawn([](QPainter &p) {
        p.setPen(kiticons::strokePen(2));
        p.drawPolyline(QPolygonF({QPointF(1.5, 12.5), QPointF(6, 17), QPointF(15, 7)}));
        p.drawPolyline(QPolygonF({QPointF(10, 16), QPointF(11, 17), QPointF(22, 7)}));
    });
    return icon;
}

const QIcon &arrowNorthEastIcon()
{
    static const QIcon icon = kiticons::drawn([](QPainter &p) {
        p.setPen(kiticons::strokePen(2.2));
        p.drawLine(QPointF(6, 18), QPointF(18, 6));
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(18, 6), QPointF(18, 15)}));
    });
    return icon;
}

const QIcon &brightnessIcon()
{
    static const QIcon icon = kiticons::drawn([](QPainter &p) {
        p.setPen(kiticons::strokePen(2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 4, 4);
        // Eight rays, 45 degrees apart, run from radius 7 to 9.5 around the disc of radius 4. The
        // first goes from (19, 12) to (21.5, 12).
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(12 + 7 * std::cos(a), 12 + 7 * std::sin(a)),
                       QPointF(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a)));
        }
    });
    return icon;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a fish is added. A value without a case falls through to the empty string.
QString fishName(const AppLocalizations &l, FishId id)
{
    switch (id) {
    case FishId::bluefinAtlantic: return l.fishBluefinAtlanticName();
    case FishId::bluefinPacific: return l.fishBluefinPacificName();
    case FishId::bluefinSouthern: return l.fishBluefinSouthernName();
    case FishId::sailfish: return l.fishSailfishName();
    case FishId::bigeye: return l.fishBigeyeName();
    case FishId::marlinBlue: return l.fishMarlinBlueName();
    case FishId::marlinBlack: return l.fishMarlinBlackName();
    case FishId::mahi: return l.fishMahiName();
    case FishId::marlinStriped: return l.fishMarlinStripedName();
    case FishId::marlinWhite: return l.fishMarlinWhiteName();
    case FishId::swordfish: return l.fishSwordfishName();
    case FishId::wahoo: return l.fishWahooName();
    case FishId::yellowfin: return l.fishYellowfinName();
    }
    return {};
}


}  // namespace

// While this is set, report() hands selections to it and TelemetryService is not called. Being
// static, it applies to every picker at once.
LayerPicker::Reporter LayerPicker::selectionReporter;

// --- parts ---

// The clear button and the back header: a dark box with an icon and a line of text.
class LayerPicker::FooterFace final : public PickerBoxFace {
public:
    // mirrorIcon is for icons that show a direction. The back header passes true for its chevron;
    // the clear button passes false, as its crossed-out sheets have no reading direction.
    FooterFace(QIcon icon, QString text, QColor textColor, bool mirrorIcon, QWidget *parent)
        : PickerBoxFace(parent), m_icon(std::move(icon)), m_text(std::move(text)), m_textColor(textColor),
          m_mirrorIcon(mirrorIcon)
    {
    }
    const QString &text() const { return m_text; }

protected:
    void paintContent(QPainter &p, const ScaleContext &ctx, const QRectF &box) override
    {
        const double iconSize = AppScale::of(ctx, 18);
        const double pad = AppScale::of(ctx, 12);
        // Icon at the reading start; the back chevron points back in the reading direction.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // This is the centre of the icon, not its edge, hence the half size. With sizes at scale 1
        // and a box from 0 to 290, it is 12 + 9 = 21 reading left to right and 290 - 12 - 9 = 269
        // reading right to left.
        const double iconX = rtl ? box.right() - pad - iconSize / 2 : box.left() + pad + iconSize / 2;
        kiticons::paintCentred(p, m_icon, QPointF(iconX, box.center().y()), iconSize, m_textColor, rtl && m_mirrorIcon);
        TextStyle style;
        style.fontSize = AppScale::of(ctx, 13);
        style.weight = 700;
        p.setFont(style.font(p.font()));
        p.setPen(m_textColor);
        // The text begins behind the icon and a gap of 8: 12 + 18 + 8 = 38 at scale 1. A box 290
        // wide then leaves the text 38 to 278, or 12 to 252 when mirrored.
        const double start = pad + iconSize + AppScale::of(ctx, 8);
        const QRectF textBox = rtl ? box.adjusted(pad, 0, -start, 0) : box.adjusted(start, 0, -pad, 0);
        p.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(m_text, Qt::ElideRight, int(textBox.width())));
    }

private:
    QIcon m_icon;
    QString m_text;
    QColor m_textColor;
    bool m_mirrorIcon;
};

// The small button beside a source that lays it over the chart.
class LayerPicker::ToggleFace final : public QWidget {
public:
    // The state is fixed for the life of the face. A changed overlay shows because the active
    // layers are part of stateKey(), so the whole list is built again with new faces.
    ToggleFace(bool on, QWidget *parent) : QWidget(parent), m_on(on) { setAttribute(Qt::WA_TranslucentBackground); }
    bool isOn() const { return m_on; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ScaleContext ctx = ScaleContext::from(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = AppScale::of(ctx, 5);
        if (m_on) {
            pickerkit::paintBox(p, ctx, QRectF(rect()), pickerkit::brandFill());
        } else {
            // The outline is 1 wide and centred on its path, so the rectangle is drawn half a
            // pixel in from the edges; on the edge itself, the outer half of the line would be cut
            // off.
            p.setPen(QPen(QColor(255, 255, 255, 61), 1));
            p.setBrush(pickerkit::darkFill());
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        }
        kiticons::paintCentred(p, layersOutlinedIcon(), QRectF(rect()).center(), AppScale::of(ctx, 18), Qt::white);
    }

private:
    bool m_on;
};

// One list of the panel, laid out bottom-up from its footer; it knows its parts for the
// read-outs and is thrown away whole when the panel shows something else.
class LayerPicker::Content final : public QWidget {
public:
    explicit Content(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

    // These pointers do not own their targets: the parts are child widgets and die with this list.
    // Each builder fills in what its list has, so the data-type list leaves toggles empty and rail
    // null.
    QScrollArea *scroll = nullptr;
    QWidget *column = nullptr;
    QList<PickerOptionButton *> rows;
    QList<MapButtonHalo *> toggles;
    MapButtonHalo *footer = nullptr;
    PickerRail *rail = nullptr;
};

// --- LayerPicker ---

QStringList LayerPicker::offeredDataTypes(bool experimentalFeatures)
{
    // The order here is the order of the rows from top to bottom. SST comes last because the list
    // opens scrolled to its end, which puts the last row nearest the trigger.
    static const char *const kCandidates[] = {"Dive Visibility", "Productivity", "Dissolved Oxygen",
                                              "Mixed Layer Depth", "SSS", "Sea Surface Height",
                                              "True", "Currents", "Chl", "SST"};
    // The names are stable identifiers, matched exactly by the view model and by the lookups
    // below. They are turned into readable text only by dataTypeName().
    const QStringList hidden = MapViewModel::hiddenDataTypes();
    QStringList out;
    for (const char *c : kCandidates) {
        const QString id = QString::fromLatin1(c);
        if (id == QLatin1String("Dive Visibility") || hidden.contains(id))
            continue;
        if (id == QLatin1String("Productivity") && !experimentalFeatures)
            continue;
        out << id;
    }
    return out;
}

// Productivity and True are not in the list. For them buildInstrumentList() adds no toggles and
// lets the source buttons take the full row width.
bool LayerPicker::canCarryOverlays(const QString &dataType)
{
    static const QStringList kOverlayTypes = {
        QStringLiteral("SST"), QStringLiteral("Chl"), QStringLiteral("Currents"), QStringLiteral("Dive Visibility"),
        QStringLiteral("Sea Surface Height"), QStringLiteral("Mixed Layer Depth"), QStringLiteral("SSS"),
        QStringLiteral("Dissolved Oxygen")};
    return kOverlayTypes.contains(dataType);
}

// An identifier without a translation gives nullopt rather than an empty text, so the list rows
// and the back header can fall back to the identifier itself with value_or(d).
std::optional<QString> LayerPicker::dataTypeName(const AppLocalizations &l, const QString &d)
{
    if (d == QLatin1String("SSS"))
        return l.layerSeaSurfaceSalinity();
    if (d == QLatin1String("Dissolved Oxygen"))
        return l.layerDissolvedOxygen();
    if (d == QLatin1String("Productivity"))
        return l.layerProductivity();
    if (d == QLatin1String("Currents"))
        return l.layerCurrents();
    if (d == QLatin1String("Sea Surface Height"))
        return l.layerSeaSurfaceHeight();
    if (d == QLatin1String("Mixed Layer Depth"))
        return l.layerMixedLayerDepth();
    if (d == QLatin1String("Dive Visibility"))
        return l.layerDiveVisibility();
    if (d == QLatin1String("True"))
        return l.layerTrueColor();
    if (d == QLatin1String("Chl"))
        return l.layerChlorophyll();
    if (d == QLatin1String("SST"))
        return l.layerSST();
    return std::nullopt;
}

// The five fixed sources are matched whatever the data type is. A fish name is looked up only
// under Productivity, and a source that matches nothing is shown under its own name.
QString LayerPicker::sourceLabel(const AppLocalizations &l, const QString &dataType, const QString &s)
{
    if (s == QLatin1String("NASA/JPL Composite"))
        return l.instrumentSstComposite();
    if (s == QLatin1String("ACRI-ST Composite"))
        return l.instrumentChlComposite();
    if (s == QLatin1String("Smoothed"))
        return l.instrumentSmoothed();
    if (s == QLatin1String("Vertical Upwelling"))
        return l.layerVerticalUpwelling();
    if (s == QLatin1String("Aggregation"))
        return l.instrumentAggregation();
    if (dataType == QLatin1String("Productivity")) {
        if (const std::optional<FishId> fish = fishIdFromName(s))
            return fishName(l, *fish);
    }
    return s;
}

// The result holds either a short label or an icon, with nullopt for the other. With no layer, or
// with an unknown type, the label is present but empty.
LayerPicker::TriggerAppearance LayerPicker::triggerAppearance(const AppLocalizations &l,
                                                              const std::optional<QString> &dataType,
                                                              const std::optional<QString> &source)
{
    if (!dataType)
        return {QString(), std::nullopt};
    const QString &d = *dataType;
    if (d == QLatin1String("Productivity")) {
        // Comparing an empty optional with a string gives false, so a missing source needs no
        // check here. It passes the fish lookup as well and ends at HAB, as does a source that is
        // neither Aggregation nor a known fish.
        if (source == QLatin1String("Aggregation"))
            return {QStringLiteral("AGG"), std::nullopt};
        if (source) {
            if (const std::optional<FishId> fish = fishIdFromName(*source))
                return {ReticleFormatters::speciesCode(*fish), std::nullopt};
        }
        return {QStringLiteral("HAB"), std::nullopt};
    }
    if (d == QLatin1String("True"))
        return {l.layerTrueColorShort(), std::nullopt};
    if (d == QLatin1String("Chl"))
        return {l.layerChlorophyllShort(), std::nullopt};
    if (d == QLatin1String("SST"))
        return {l.layerSSTShort(), std::nullopt};
    if (d == QLatin1String("Currents"))
        return {std::nullopt, arrowNorthEastIcon()};
    if (d == QLatin1String("Dive Visibility"))
        return {std::nullopt, brightnessIcon()};
    if (d == QLatin1String("Sea Surface Height"))
        return {l.layerSeaSurfaceHeightShort(), std::nullopt};
    if (d == QLatin1String("Mixed Layer Depth"))
        return {QStringLiteral("MLD"), std::nullopt};
    if (d == QLatin1String("SSS"))
        return {QStringLiteral("SSS"), std::nullopt};
    if (d == QLatin1String("Dissolved Oxygen"))
        return {l.layerDissolvedOxygenShort(), std::nullopt};
    return {QString(), std::nullopt};
}

LayerPicker::LayerPicker(MapViewModel &viewModel, QWidget *stack, const OwnLocationService *location)
    : QWidget(stack), m_vm(viewModel), m_location(location), m_triggerAnimation(new QVariantAnimation(this)),
      m_panelAnimation(new QVariantAnimation(this)), m_heightAnimation(new QVariantAnimation(this)),
      m_slideAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("LayerPicker"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("layerPickerPanel"));
    m_contentArea = new QWidget(m_panel);
    m_contentArea->setObjectName(QStringLiteral("layerPickerContent"));
    // The tap handler captures the view model's address rather than the picker, so the view model
    // has to outlive the button. The trigger's handler below relies on the same.
    m_closeButton = new PickerCloseButton([vm = &m_vm] { vm->toggleLayerPickerDrawer(); }, m_panel);

    // These are only starting values. The rebuild() at the end of the constructor calls
    // updateTrigger(), which replaces them with the look of the current layer.
    PickerTriggerButton::Params params;
    params.icon = layersIcon();
    params.onTap = [vm = &m_vm] { vm->toggleLayerPickerDrawer(); };
    m_trigger = new PickerTriggerButton(params, this);
    m_trigger->setObjectName(QStringLiteral("layerPickerTrigger"));

    // The four animations each drive one number: two offsets where 0 is in place and 1 is slid
    // out, the height of the content area, and the progress of a list change. layoutParts() turns
    // those numbers into geometry, so it is the one place that positions the parts.
    const auto relayout = [this] { layoutParts(); };
    pickerkit::followSlide(m_triggerAnimation, this, &m_triggerOffset, relayout, kSlideMs);
    pickerkit::followSlide(m_panelAnimation, this, &m_panelOffset, relayout, kSlideMs);
    pickerkit::followSlide(m_heightAnimation, this, &m_contentHeight, relayout, kContentMs);
    pickerkit::followSlide(m_slideAnimation, this, &m_slideProgress, relayout, kContentMs);
    // The old list stays alive until its slide has ended. m_outgoing must be null before the
    // layout runs, because updateMask() keeps the whole content area open to the pointer while a
    // list is leaving and narrows it again only afterwards.
    connect(m_slideAnimation, &QVariantAnimation::finished, this, [this] {
        if (m_outgoing)
            m_outgoing->deleteLater();
        m_outgoing = nullptr;
        layoutParts();
    });

    connect(&m_vm, &MapViewModel::changed, this, &LayerPicker::rebuild);
    pickerkit::coverStack(this, [this] {
        // The lists' greatest height follows the screen's.
        m_shownKey.clear();
        // The size of the screen is not part of stateKey(). A real key is never empty, as its
        // parts are joined with separators, so the cleared key forces a new list although the
        // state is the same.
        refreshContent(false);
        layoutParts();
    });
    // This builds the first list and may start the slides. It has to come before the lines below,
    // which stop them and set the offsets from the m_triggerOut and m_panelOut it has just worked
    // out.
    rebuild();
    // The first placement is where the state says, without moving.
    for (QVariantAnimation *a : {m_triggerAnimation, m_panelAnimation, m_heightAnimation})
        a->stop();
    m_triggerOffset = m_triggerOut ? 1 : 0;
    m_panelOffset = m_panelOut ? 1 : 0;
    if (m_content)
        m_contentHeight = m_content->height();
    layoutParts();
    // Another catalogue: every text is written anew.
    followKitTexts(this, [this](const AppLocalizations &) { rebuild(); });
}

LayerPicker::~LayerPicker() = default;

LayerPicker::Metrics LayerPicker::metrics() const
{
    const ScaleContext ctx = ScaleContext::from(this);
    const double screenHeight = std::isfinite(ctx.windowHeight) && ctx.windowHeight > 0 ? ctx.windowHeight : height();
    // The list gets the screen height less the safe insets and 220, but at least 120. A height of
    // 800 with insets of 47 and 34 gives 499; a height of 300 without insets gives 80, raised to
    // 120. Without a usable window height the picker's own height stands in.
    const double maxList = std::max(120.0, screenHeight - ctx.safeArea.top() - ctx.safeArea.bottom() - 220);
    // The content is 336 wide and the rows in it 290, both scaled, which leaves 46 on the left for
    // the rail.
    return Metrics{pickerkit::triggerColumnBottom(ctx, 2), AppScale::of(ctx, 336), maxList};
}

std::optional<std::pair<double, double>> LayerPicker::ownPosition() const
{
    // Without a location service, or before it has a position, the sources are asked for with no
    // latitude and longitude.
    if (!m_location || !m_location->lastPosition())
        return std::nullopt;
    return std::pair{m_location->lastPosition()->latitude, m_location->lastPosition()->longitude};
}

// Everything the panel's lists are drawn from; the lists are rebuilt only when it changes, so a
// notification that changes nothing here keeps the scroll position and the pressed button.
QString LayerPicker::stateKey() const
{
    // Whatever a list draws has to go in here; otherwise a change to it leaves the old list
    // standing. The control characters keep the fields apart: \x01 marks no selection, so that it
    // differs from an empty name, \x02 joins a type to its source, and \x03 separates the parts.
    QStringList parts;
    parts << m_drilledDataType << m_vm.selectedDataType().value_or(QStringLiteral("\x01"))
          << m_vm.selectedInstrument().value_or(QStringLiteral("\x01"))
          << QString::number(m_vm.annotationViewModel().experimentalFeaturesEnabled());
    for (const auto &[d, s] : m_vm.activeLayers())
        parts << d + QLatin1Char('\x02') + s;
    if (!m_drilledDataType.isEmpty()) {
        // The position itself is left out and only the sources it yields are added. Moving about
        // therefore does not rebuild the list unless the set or order of the offered sources
        // changes.
        const auto pos = ownPosition();
        parts << m_vm.instrumentsForDataType(m_drilledDataType, pos ? std::optional(pos->first) : std::nullopt,
                                             pos ? std::optional(pos->second) : std::nullopt);
    }
    // The rows hold finished text, so the locale has to count as a change even when the layers
    // stay the same.
    parts << kitTexts(this).localeName();
    return parts.join(QLatin1Char('\x03'));
}

void LayerPicker::rebuild()
{
    // Closing also ends a drill-in. The data-type list then replaces the source list at once,
    // without sliding, because refreshContent() is called with false.
    const bool open = m_vm.isLayerPickerOpen();
    // The picker always opens on the data-type list.
    if (!open && !m_drilledDataType.isEmpty())
        m_drilledDataType.clear();
    refreshContent(false);
    updateTrigger();

    // The slides start only when the open state differs from the last one, so repeated
    // notifications do not restart them. Panel and trigger move in opposite ways: the trigger is
    // out while the panel is in.
    if (!open != m_panelOut) {
        m_panelOut = !open;
        // The slide starts from the present offset, not from an end. A panel closed again at
        // offset 0.4 goes from 0.4 to 1 without a jump.
        pickerkit::runFrom(m_panelAnimation, m_panelOffset, m_panelOut ? 1.0 : 0.0);
    }
    if (open != m_triggerOut) {
        m_triggerOut = open;
        pickerkit::runFrom(m_triggerAnimation, m_triggerOffset, m_triggerOut ? 1.0 : 0.0);
    }
    layoutParts();
}

// Replaces the list on show. With slide the old list leaves sideways while the new one comes in,
// as in drilling; without it the two are swapped on the spot, and only if the key has changed.
void LayerPicker::refreshContent(bool slide)
{
    const QString key = stateKey();
    if (m_content && key == m_shownKey && !slide)
        return;
    m_shownKey = key;

    Content *old = m_content;
    int keptScroll = -1;
    // The scroll position is kept only if the list was not at its end. With a maximum of 200, a
    // value of 80 is restored in the new list, while 200 leaves it at -1 and the new list stays at
    // its own end, even if it has grown.
    if (old && !slide && old->scroll && old->scroll->verticalScrollBar()->value()
                                           != old->scroll->verticalScrollBar()->maximum())
        keptScroll = old->scroll->verticalScrollBar()->value();
    m_content = buildContent();
    // A child widget created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    m_content->show();

    if (old) {
        if (slide) {
            // The list that was on show leaves the other way; one still leaving goes at once.
            if (m_outgoing)
                m_outgoing->deleteLater();
            m_outgoing = old;
            // The leaving list stays visible during the slide, and disabling it keeps its buttons
            // from being tapped on the way out.
            m_outgoing->setEnabled(false);
            m_outgoingLeavesLeft = m_drillingIn;
            // Setting the ends already reports the start value.
            pickerkit::runFrom(m_slideAnimation, 0.0, 1.0);
        } else {
            // Deleted later: this may run inside the tap of one of its buttons.
            old->hide();
            old->deleteLater();
            if (keptScroll >= 0 && m_content->scroll)
                m_content->scroll->verticalScrollBar()->setValue(keptScroll);
        }
    }

    const double target = m_content->height();
    if (!old) {
        // The first list takes its height directly, since there is no earlier one to grow or
        // shrink from.
        m_contentHeight = target;
    } else if (std::abs(target - m_contentHeight) > 0.5 || m_heightAnimation->state() == QAbstractAnimation::Running) {
        // Differences up to half a pixel are not worth a movement. A running animation is always
        // redirected, though: it may be passing the new height just now while still heading for an
        // older one.
        pickerkit::runFrom(m_heightAnimation, m_contentHeight, target);
    }
    layoutParts();
}

LayerPicker::Content *LayerPicker::buildContent()
{
    return m_drilledDataType.isEmpty() ? buildDataTypeList() : buildInstrumentList(m_drilledDataType);
}

namespace {

// A scrollable column of rows, at most maxHeight high and scrolled to its end so that the last
// row stands nearest the trigger. The rows stand kBand in from every side so that their halos
// are not cut off at the edges.
constexpr int kBand = pickerkit::kHaloBand;

// rowsHeight is the full height of the rows and maxHeight the part shown at once. Ten rows of 40
// with gaps of 2 need 418; with a limit of 300 the view shows 300 and scrolls the rest. The halo
// band is added to both.
QScrollArea *makeColumn(QWidget *parent, QWidget **columnOut, double width, double rowsHeight, double maxHeight)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding the bars leaves their ranges in place, so the vertical bar still carries the scroll
    // position that refreshContent() reads and restores.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *column = new QWidget;
    column->setAttribute(Qt::WA_TranslucentBackground);
    // A scroll area does not resize its widget by default, so the column keeps this size and the
    // rows inside can be placed at fixed positions.
    column->resize(px(width) + 2 * kBand, px(rowsHeight) + 2 * kBand);
    // The scroll area takes ownership of the column here. The pointer handed back through
    // columnOut is only for adding rows.
    scroll->setWidget(column);
    scroll->resize(px(width) + 2 * kBand, px(std::min(rowsHeight, maxHeight)) + 2 * kBand);
    *columnOut = column;
    return scroll;
}

// The builders call this as their last step, once the column and the view have their sizes,
// because the end of the range depends on both.
void scrollToEnd(QScrollArea *scroll) { scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum()); }

}  // namespace

LayerPicker::Content *LayerPicker::buildDataTypeList()
{
    const AppLocalizations &l = kitTexts(this);
    const ScaleContext ctx = ScaleContext::from(this);
    const Metrics m = metrics();
    const double gap = AppScale::of(ctx, 2);
    const double rowWidth = AppScale::of(ctx, 290);
    const double rowHeight = AppScale::of(ctx, 40);
    const QStringList types = offeredDataTypes(m_vm.annotationViewModel().experimentalFeaturesEnabled());
    const std::optional<QString> &selected = m_vm.selectedDataType();
    const bool hasSource = m_vm.selectedInstrument().has_value();

    auto *content = new Content(m_contentArea);
    // There is one gap fewer than there are rows: four rows of 40 with gaps of 2 need 166. The max
    // keeps an empty list at 0 instead of a negative height.
    const double rowsHeight = types.size() * rowHeight + std::max(0, int(types.size()) - 1) * gap;
    content->scroll = makeColumn(content, &content->column, rowWidth, rowsHeight, m.maxListHeight);
    for (int i = 0; i < types.size(); ++i) {
        const QString &d = types[i];
        // A data type chosen without a source does not count as selected. An unset type compares
        // unequal to every row.
        const bool isSelected = selected == d && hasSource;
        const bool isOverlay = std::any_of(m_vm.activeLayers().begin(), m_vm.activeLayers().end(),
                                           [&](const auto &layer) { return layer.first == d; });
        PickerOptionButton::Params p;
        p.label = dataTypeName(l, d).value_or(d);
        p.isSelected = isSelected;
        // Highlighting marks a type with at least one active overlay. Selection takes precedence,
        // so a row that is both shows only as selected.
        p.isHighlighted = isOverlay && !isSelected;
        // The handler holds its own copy of the name, since the list of types is local to this
        // function and gone by the time of a tap.
        p.onTap = [this, d] { drillIn(d); };
        p.width = rowWidth;
        auto *row = new PickerOptionButton(p, content->column);
        const QSize box = row->boxSize();
        // Each position is worked out from the row number and converted once. Adding up converted
        // pitches would let the rounding error grow down the list.
        row->setBoxGeometry(QRect(kBand, kBand + px(i * (rowHeight + gap)), box.width(), box.height()));
        content->rows << row;
    }

    auto *footer = new MapButtonHalo(content);
    footer->setObjectName(QStringLiteral("layerPickerClear"));
    footer->setPadding(QMargins(pickerkit::kHaloBand, pickerkit::kHaloBand, pickerkit::kHaloBand, pickerkit::kHaloBand));
    footer->setChild(new FooterFace(layersClearIcon(), l.layerBathymetryOnly(), Qt::white, false, footer));
    footer->setOnTap([this] { clearLayer(); });
    content->footer = footer;

    // The scroll view is larger than the rows by one halo band on every side. The bands are taken
    // off again so that the footer stands one gap below the visible rows.
    const int listHeight = content->scroll->height() - 2 * kBand;
    const int total = listHeight + px(gap) + px(rowHeight);
    content->resize(px(m.contentWidth), total);
    // Shifting the view out by one band brings the rows themselves to the intended place. At scale
    // 1 they begin at 336 - 290 = 46, in line with the footer below.
    content->scroll->move(px(m.contentWidth - rowWidth) - kBand, -kBand);
    footer->setBoxGeometry(QRect(px(m.contentWidth - rowWidth), total - px(rowHeight), px(rowWidth), px(rowHeight)));
    scrollToEnd(content->scroll);
    return content;
}

LayerPicker::Content *LayerPicker::buildInstrumentList(const QString &d)
{
    const AppLocalizations &l = kitTexts(this);
    const ScaleContext ctx = ScaleContext::from(this);
    const Metrics m = metrics();
    // Rows, their overlay toggles and the rail share one pitch at the interface's scale.
    const double kRowHeight = AppScale::of(ctx, 30);
    const double kRowGap = AppScale::of(ctx, 2);
    const double rowWidth = AppScale::of(ctx, 290);
    const double toggleWidth = AppScale::of(ctx, 32);
    const double toggleGap = AppScale::of(ctx, 2);
    const double headerHeight = AppScale::of(ctx, 40);
    const double headerGap = AppScale::of(ctx, 2);
    const bool overlays = canCarryOverlays(d);

    const auto pos = ownPosition();
    const QStringList sources = m_vm.instrumentsForDataType(d, pos ? std::optional(pos->first) : std::nullopt,
                                                            pos ? std::optional(pos->second) : std::nullopt);

    auto *content = new Content(m_contentArea);
    const double rowsHeight = sources.size() * kRowHeight + std::max(0, int(sources.size()) - 1) * kRowGap;
    const double listWidth = rowWidth;
    content->scroll = makeColumn(content, &content->column, listWidth, rowsHeight, m.maxListHeight);
    // Button, gap and toggle together fill the same width as a plain row: 256 + 2 + 32 = 290 at
    // scale 1.
    const double buttonWidth = overlays ? rowWidth - toggleWidth - toggleGap : rowWidth;
    for (int i = 0; i < sources.size(); ++i) {
        const QString &s = sources[i];
        // Both parts must match, because the same source name can stand under more than one data
        // type.
        const bool isSelected = m_vm.selectedDataType() == d && m_vm.selectedInstrument() == s;
        const int y = kBand + px(i * (kRowHeight + kRowGap));
        // The tap handler keeps the selected state it was built with. That works because the
        // selection is part of stateKey(), so a change to it brings new rows with new handlers.
        auto *row = new PickerSubOptionButton(
            sourceLabel(l, d, s), isSelected, [this, d, s, isSelected] { chooseSource(d, s, isSelected); }, buttonWidth,
            content->column);
        row->setBoxGeometry(QRect(kBand, y, row->boxSize().width(), row->boxSize().height()));
        content->rows << row;
        if (overlays) {
            const bool on = m_vm.activeLayers().contains(qMakePair(d, s));
            auto *toggle = new MapButtonHalo(content->column);
            toggle->setObjectName(QStringLiteral("layerPickerOverlayToggle"));
            toggle->setPadding(
                QMargins(pickerkit::kHaloBand, pickerkit::kHaloBand, pickerkit::kHaloBand, pickerkit::kHaloBand));
            toggle->setChild(new ToggleFace(on, toggle));
            toggle->setOnTap([this, d, s] { toggleOverlay(d, s); });
            // The toggle takes its y and height from the button beside it, so the two stay level
            // whatever height the button chooses.
            toggle->setBoxGeometry(QRect(kBand + px(buttonWidth + toggleGap), y, px(toggleWidth), row->boxSize().height()));
            content->toggles << toggle;
        }
    }

    // The spectrum rail marks the sources from the quickest to the most complete.
    PickerRail::Params rail;
    rail.rowHeight = kRowHeight;
    rail.rowGap = kRowGap;
    rail.width = AppScale::of(ctx, 20);
    rail.badgeSize = AppScale::of(ctx, 20);
    rail.lineWidth = AppScale::of(ctx, 3);
    rail.badgeInset = AppScale::of(ctx, 20);
    // Only SST and Chl with three or more sources get a segment, which then spans all the rows. In
    // other cases the rail is still created, but without segments.
    if ((d == QLatin1String("SST") || d == QLatin1String("Chl")) && sources.size() >= 3)
        rail.segments << RailSegment{int(sources.size()), boltIcon(), doubleTickIcon(), l.instrumentSpectrumRecent(),
                                     l.instrumentSpectrumComplete()};
    content->rail = new PickerRail(rail, content);

    auto *footer = new MapButtonHalo(content);
    footer->setObjectName(QStringLiteral("layerPickerBack"));
    footer->setPadding(QMargins(pickerkit::kHaloBand, pickerkit::kHaloBand, pickerkit::kHaloBand, pickerkit::kHaloBand));
    footer->setChild(new FooterFace(chevronLeftIcon(), dataTypeName(l, d).value_or(d), QColor(255, 255, 255, 179), true,
                                    footer));
    footer->setOnTap([this] { drillOut(); });
    content->footer = footer;

    const int listHeight = content->scroll->height() - 2 * kBand;
    const int total = listHeight + px(headerGap) + px(headerHeight);
    const int w = px(m.contentWidth);
    content->resize(w, total);
    const int listLeft = w - px(listWidth);
    content->scroll->move(listLeft - kBand, -kBand);
    // The rail stands left of the rows, 6 apart, lifted above the back header; its badges reach
    // out to the left by their halo.
    const QSize railSize = content->rail->sizeHint();
    // The rail is cut to the height of the visible list and aligned with its lower end. In a list
    // 200 high, a rail of 160 starts at 40, while one of 300 starts at 0 and is cut to 200.
    content->rail->setGeometry(listLeft - px(AppScale::of(ctx, 6)) - railSize.width(), listHeight - std::min(listHeight, railSize.height()),
                               railSize.width(), std::min(listHeight, railSize.height()));
    footer->setBoxGeometry(QRect(listLeft, total - px(headerHeight), px(rowWidth), px(headerHeight)));
    scrollToEnd(content->scroll);
    return content;
}

void LayerPicker::drillIn(const QString &dataType)
{
    // The direction has to be set before refreshContent(), which copies it for the list that
    // leaves. Drilling is the picker's own state and changes nothing in the view model, so no
    // notification would refresh the list.
    m_drillingIn = true;
    m_drilledDataType = dataType;
    refreshContent(true);
}

void LayerPicker::drillOut()
{
    m_drillingIn = false;
    m_drilledDataType.clear();
    refreshContent(true);
}

void LayerPicker::report(const QString &dataType, const QString &source) const
{
    if (selectionReporter)
        selectionReporter(dataType, source);
    else
        TelemetryService::trackLayerSelected(dataType, source);
}

// Reports only if there was a layer to clear, yet closes the panel either way. The open state is
// checked because the call toggles and would open a closed panel.
void LayerPicker::clearLayer()
{
    if (m_vm.selectedDataType()) {
        m_vm.setLayer(std::nullopt, std::nullopt);
        report(kBathymetryOnly, kBathymetryOnly);
    }
    if (m_vm.isLayerPickerOpen())
        m_vm.toggleLayerPickerDrawer();
}

// Tapping the selected source again removes the layer, and this is reported like the clear button.
// Unlike that button, the function does not close the panel, so another source can be tried at
// once.
void LayerPicker::chooseSource(const QString &dataType, const QString &source, bool isSelected)
{
    if (isSelected) {
        m_vm.setLayer(std::nullopt, std::nullopt);
        report(kBathymetryOnly, kBathymetryOnly);
    } else {
        m_vm.setLayer(dataType, source);
        report(dataType, source);
    }
}

void LayerPicker::toggleOverlay(const QString &dataType, const QString &source)
{
    // Read before the toggle, which changes it. Only switching an overlay on is reported, not
    // switching it off.
    const bool wasOn = m_vm.activeLayers().contains(qMakePair(dataType, source));
    m_vm.toggleOverlayInstrument(dataType, source);
    if (!wasOn)
        report(dataType, source);
}

void LayerPicker::updateTrigger()
{
    // The parameters are replaced as a whole, so the unchanging icon and tap handler have to be
    // given again each time.
    const TriggerAppearance look = triggerAppearance(kitTexts(this), m_vm.selectedDataType(), m_vm.selectedInstrument());
    PickerTriggerButton::Params params;
    params.label = look.label;
    params.icon = layersIcon();
    params.activeIcon = look.icon;
    // A data type alone makes the trigger active, whereas a row in the list also needs a source to
    // show as selected.
    params.isActive = m_vm.selectedDataType().has_value();
    params.onTap = [vm = &m_vm] { vm->toggleLayerPickerDrawer(); };
    m_trigger->setParams(params);
}

QRect LayerPicker::triggerRestingBox() const
{
    // Uses the state being moved to, not the animated offset, so the answer is the final place
    // even in the middle of a slide.
    return pickerkit::triggerBox(this, m_trigger->boxSize(), metrics().triggerBottom, m_triggerOut ? 1 : 0);
}

// Follows the same sums as the panel in layoutParts(), but with the end state and the list's full
// height in place of the animated values. A change to the panel's measures has to be made in both.
QRect LayerPicker::panelRestingGeometry() const
{
    const Metrics m = metrics();
    const QSize close = m_closeButton->boxSize();
    const int w = px(m.contentWidth) + 2 + close.width();
    const int h = std::max(m_content ? m_content->height() : 0, close.height());
    const int x = pickerkit::panelLeft(this, w, m_panelOut ? 1 : 0, kPanelRightGap);
    return QRect(x, px(height() - m.triggerBottom) - h, w, h);
}

bool LayerPicker::isAnimating() const
{
    for (const QVariantAnimation *a : {m_triggerAnimation, m_panelAnimation, m_heightAnimation, m_slideAnimation}) {
        if (a->state() == QAbstractAnimation::Running)
            return true;
    }
    return false;
}

// Places everything from the current animation values, so it can run at any moment and as often as
// needed. The panel hangs from a fixed lower edge and is as high as the taller of content and
// close button.
void LayerPicker::layoutParts()
{
    const Metrics m = metrics();
    const QSize close = m_closeButton->boxSize();
    const int contentWidth = px(m.contentWidth);
    const int w = contentWidth + 2 + close.width();
    const int contentHeight = px(m_contentHeight);
    const int h = std::max(contentHeight, close.height());
    const int bottom = px(height() - m.triggerBottom);
    m_panel->setGeometry(pickerkit::panelLeft(this, w, m_panelOffset, kPanelRightGap), bottom - h, w, h);
    // The content area grows and shrinks from its bottom-right corner.
    m_contentArea->setGeometry(0, h - contentHeight, contentWidth, contentHeight);
    m_closeButton->setBoxGeometry(QRect(contentWidth + 2, h - close.height(), close.width(), close.height()));

    // Both lists keep their bottom-right corners together while they slide.
    const double dir = m_drillingIn ? 1 : -1;
    if (m_content) {
        // The new list comes in from the right when drilling in and from the left when going back.
        // At width 336 and progress 0.25 it stands 252 to the right while the old one is 84 to the
        // left, so they travel edge to edge.
        const double x = dir * contentWidth * (1 - m_slideProgress);
        // Lists are aligned at the bottom. A list 418 high in an area that has grown to 300 so far
        // sits at y = -118, and the area cuts off its top.
        m_content->move(px(contentWidth - m_content->width() + x), contentHeight - m_content->height());
    }
    if (m_outgoing) {
        const double x = (m_outgoingLeavesLeft ? -1 : 1) * contentWidth * m_slideProgress;
        m_outgoing->move(px(contentWidth - m_outgoing->width() + x), contentHeight - m_outgoing->height());
    }

    m_trigger->setBoxGeometry(pickerkit::triggerBox(this, m_trigger->boxSize(), m.triggerBottom, m_triggerOffset));
    // Has to come last, as the mask is made from the positions just set.
    updateMask();
}

void LayerPicker::updateMask()
{
    // Only the tab and the panel take the pointer; the chart beneath stays reachable elsewhere.
    // Of the panel, only what it draws: the margins beside the rows and above the close button
    // belong to the chart.
    QRegion region = m_trigger->geometry();
    // The parts' positions are relative to the panel, while the mask is in the picker's own
    // coordinates.
    const QPoint panelAt = m_panel->pos();
    region += m_closeButton->geometry().translated(panelAt);
    // During a list change, or without a list, the whole content area takes the pointer, since the
    // parts of two lists are passing through it.
    if (m_outgoing || !m_content) {
        region += m_contentArea->geometry().translated(panelAt);
    } else {
        const QRect area = m_contentArea->geometry().translated(panelAt);
        const QPoint contentAt = area.topLeft() + m_content->pos();
        QRegion drawn;
        for (QWidget *part : {static_cast<QWidget *>(m_content->scroll), static_cast<QWidget *>(m_content->footer),
                              static_cast<QWidget *>(m_content->rail)}) {
            if (part)
                drawn += part->geometry().translated(contentAt);
        }
        // The intersection drops what lies outside the area, such as the scroll view's halo band
        // above the list or rows not yet uncovered while the height grows.
        region += drawn & area;
    }
    pickerkit::takePointerOnlyIn(this, region);
}

// This and the accessors below look at the current list only, never at one that is sliding out.
// Their pointers become stale when refreshContent() replaces the list, so they should be fetched
// again rather than kept.
QList<PickerOptionButton *> LayerPicker::rows() const { return m_content ? m_content->rows : QList<PickerOptionButton *>{}; }
MapButtonHalo *LayerPicker::footer() const { return m_content ? m_content->footer : nullptr; }
QList<MapButtonHalo *> LayerPicker::overlayToggles() const
{
    return m_content ? m_content->toggles : QList<MapButtonHalo *>{};
}
PickerRail *LayerPicker::rail() const { return m_content ? m_content->rail : nullptr; }
QScrollArea *LayerPicker::scrollArea() const { return m_content ? m_content->scroll : nullptr; }

}  // namespace qf
