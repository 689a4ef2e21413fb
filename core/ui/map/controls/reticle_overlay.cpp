// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/reticle_overlay.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/map/surface/particle_camera_state.h"
#include "core/ui/map/view_models/reticle_formatters.h"
#include "core/ui/map/view_models/reticle_view_model.h"
#include "core/ui/map/view_models/route_view_model.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/editable_coordinate_text.h"
#include "core/ui/widgets/follow_resizes.h"
#include "core/ui/widgets/info_text_style.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/utils/coordinate_parsing.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace qf {

namespace {

// Draws crosshairs through the pointer over the chart and keeps a column of read-out tabs at its
// left edge: latitude, longitude, depth and, when there is one, a further data value. Changes of
// settings, reticle, route, camera opacity or texts run refresh(), which turns the current state
// into TabSpecs, hands them to Body and its InfoTabs, and ends in place() and followPointer().
// Pointer moves go straight to followPointer(), which repaints the crosshair bands and decides
// whether the overlay takes mouse events. A coordinate typed into a tab takes the opposite way,
// through submitCoordinate() to the map and the reticle view model.
constexpr double kLabelSize = 11;
constexpr double kValueSize = 14;
// What a line edit keeps after right-aligned text: its margin and room for the text cursor.
constexpr int kLineEditInset = 4;  // logical pixels
const QColor kTabColour(255, 255, 255, 128);
const QColor kLabelColour(0, 0, 0, 150);
const QColor kDashColour(0, 0, 0, 97);  // black at 38 %
const QColor kCrosshairColour(255, 255, 255, 0xF2);

// The content of one tab for one refresh, built anew each time; the widgets behind it are reused.
struct TabSpec {
    QString name;  // object name, for finding the tab
    QString label;
    // None is shown as "-" in the fainter dash colour.
    std::optional<QString> value;
    // Not enough alone: InfoTab also wants a non-empty value and a handler before it offers an
    // input field.
    bool editable = false;
    std::function<bool(const QString &)> onSubmit;
};

TextStyle labelStyle(const ScaleContext &c)
{
    InfoTextStyle::Options o;
    o.fontSize = AppScale::of(c, kLabelSize);
    o.fontWeight = 600;
    // An explicit empty list leaves the label without the glow that valueStyle() keeps.
    o.shadows = QList<TextShadow>{};
    TextStyle s = InfoTextStyle::of(c, o).withColor(kLabelColour);
    s.letterSpacing = 0.4;
    return s;
}

// With the overlay style's glow, as the editable coordinates have it.
TextStyle valueStyle(const ScaleContext &c, const QColor &colour)
{
    InfoTextStyle::Options o;
    o.fontSize = AppScale::of(c, kValueSize);
    o.fontWeight = 500;
    return InfoTextStyle::of(c, o).withColor(colour);
}

// Measured against an unlimited width, so the result is the full text's width and never that of an
// elided one.
double textWidth(const QString &text, const TextStyle &style, const QFont &base)
{
    return TextBlock::measure(text, style, std::numeric_limits<double>::infinity(), TextBlock::Mode::Elide, base)
        .width();
}

// One read-out tab: the label at the left, the value right-aligned after it, on a translucent
// white ground whose right-hand corners are rounded.
class InfoTab final : public QWidget {
public:
    InfoTab(QWidget *parent, std::function<void(bool)> onEditingChanged)
        : QWidget(parent), m_onEditingChanged(std::move(onEditingChanged))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        m_label = new KitText(QString(), TextStyle{}, this, TextBlock::Mode::Elide, Qt::AlignLeft | Qt::AlignVCenter);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Shows the value either as an input field or as plain text and deletes the widget of the
    // other kind, so at most one of m_field and m_plain exists afterwards.
    void apply(const TabSpec &spec)
    {
        const ScaleContext ctx = ScaleContext::from(this);
        setObjectName(spec.name);
        // Stored on every call because a field that is kept looks the handler up here at submit
        // time, and so always runs the latest one.
        m_onSubmit = spec.onSubmit;
        m_label->setStyle(labelStyle(ctx));
        m_label->setText(spec.label);
        const bool field = spec.editable && spec.value && !spec.value->isEmpty() && spec.onSubmit;
        if (field) {
            delete m_plain;
            m_plain = nullptr;
            // An existing field is kept and only given the new text; building a new one at each
            // refresh would throw away an edit in progress.
            if (!m_field) {
                EditableCoordinateText::Params p;
                p.text = *spec.value;
                p.editable = true;
                p.textAlign = Qt::AlignRight;
                p.fontSize = AppScale::of(ctx, kValueSize);
                p.color = QColor(Qt::black);
                p.fontWeight = 500;
                p.mouseCursor = Qt::ArrowCursor;
                p.monospace = true;
                p.onSubmit = [this](const QString &text) { return m_onSubmit ? m_onSubmit(text) : false; };
                p.onEditingChanged = m_onEditingChanged;
                m_field = new EditableCoordinateText(std::move(p), this);
                m_field->setObjectName(QStringLiteral("value"));
                m_field->show();
            }
            m_field->setSourceText(*spec.value);
        } else {
            delete m_field;  // tells the read-out it no longer edits, when it had the focus
            m_field = nullptr;
            if (!m_plain) {
                m_plain = new KitText(QString(), TextStyle{}, this, TextBlock::Mode::Elide,
                                      Qt::AlignRight | Qt::AlignVCenter);
                m_plain->setObjectName(QStringLiteral("value"));
                m_plain->setAttribute(Qt::WA_TransparentForMouseEvents);
                m_plain->show();
            }
            m_plain->setStyle(valueStyle(ctx, spec.value ? QColor(Qt::black) : kDashColour));
            m_plain->setText(spec.value.value_or(QStringLiteral("-")));
        }
        layoutContent();
    }

    // Label, gap, value and both insets, unscaled by any stretching of the column.
    double naturalWidth() const
    {
        const ScaleContext ctx = ScaleContext::from(this);
        double value = 0;
        if (m_field) {
            // The line edit's own margin before its text, and its room after it.
            value = textWidth(m_field->text(), m_field->textStyle(), m_field->font()) + 2 + kLineEditInset;
        } else if (m_plain) {
            value = textWidth(m_plain->text(), m_plain->style(), m_plain->font());
        }
        return 2 * AppScale::of(ctx, ReticleOverlay::kInset) + textWidth(m_label->text(), m_label->style(), font()) +
               AppScale::of(ctx, ReticleOverlay::kLabelGap) + value;
    }

protected:
    void resizeEvent(QResizeEvent *) override { layoutContent(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width(), h = height();
        // The radius is held to half of either side so that the two arcs cannot overlap: a tab 10
        // pixels high gets at most 5.
        const double r = std::min({AppScale::of(this, ReticleOverlay::kCornerRadius), w / 2, h / 2});
        QPainterPath path;
        path.moveTo(0, 0);
        path.lineTo(w - r, 0);
        // Qt counts angles counter-clockwise from three o'clock, so starting at 90 and sweeping
        // -90 runs clockwise from the top edge into the right one.
        path.arcTo(QRectF(w - 2 * r, 0, 2 * r, 2 * r), 90, -90);
        path.lineTo(w, h - r);
        path.arcTo(QRectF(w - 2 * r, h - 2 * r, 2 * r, 2 * r), 0, -90);
        path.lineTo(0, h);
        path.closeSubpath();
        p.fillPath(path, kTabColour);
    }

private:
    void layoutContent()
    {
        const ScaleContext ctx = ScaleContext::from(this);
        const int inset = int(std::round(AppScale::of(ctx, ReticleOverlay::kInset)));
        const int gap = int(std::round(AppScale::of(ctx, ReticleOverlay::kLabelGap)));
        // Rounded up, since losing a fraction of a pixel would be enough to elide the label.
        const int labelWidth = int(std::ceil(textWidth(m_label->text(), m_label->style(), font())));
        m_label->setGeometry(inset, 0, labelWidth, height());
        const int valueLeft = inset + labelWidth + gap;
        // A tab too narrow for its label leaves the value no width rather than a negative one:
        // with inset 8 and valueLeft 60, a width of 100 gives 32, a width of 50 gives 0.
        const QRect valueRect(valueLeft, 0, std::max(0, width() - inset - valueLeft), height());
        // The field reaches into the tab's inset by its own, so all values end at one edge.
        if (m_field)
            m_field->setGeometry(valueRect.adjusted(0, 0, kLineEditInset, 0));
        if (m_plain)
            m_plain->setGeometry(valueRect);
    }

    std::function<void(bool)> m_onEditingChanged;
    std::function<bool(const QString &)> m_onSubmit;
    KitText *m_label;
    KitText *m_plain = nullptr;
    // Stays null while m_plain shows the value, and the other way round.
    EditableCoordinateText *m_field = nullptr;
};

// Where the crosshairs through at are drawn: a whole-pixel band along each axis, the gap left
// out. A pointer move repaints only these, not the chart under the whole overlay.
QRegion crosshairRegion(const QRect &bounds, QPointF at)
{
    // Three pixels cover a one-pixel line wherever the fraction falls: at 100.0 the line spans
    // 99.5 to 100.5 and at 100.9 it spans 100.4 to 101.4, both inside pixels 99 to 101.
    const int x = int(std::floor(at.x())), y = int(std::floor(at.y()));
    // One pixel less than the painted gap, so the band reaches past the inner end of each line and
    // no rest of it stays behind after a move.
    const int gap = int(ReticleOverlay::kCrosshairGap) - 1;
    QRegion r;
    // Both corner points belong to the rectangle. Near an edge the end can lie before the start;
    // such a rectangle is empty and adds nothing.
    r += QRect(QPoint(x - 1, bounds.top()), QPoint(x + 1, y - gap));
    r += QRect(QPoint(x - 1, y + gap), QPoint(x + 1, bounds.bottom()));
    r += QRect(QPoint(bounds.left(), y - 1), QPoint(x - gap, y + 1));
    r += QRect(QPoint(x + gap, y - 1), QPoint(bounds.right(), y + 1));
    return r & bounds;
}

// Four thin lines towards the pointer that stop short of it, bright at the chart's edges.
void paintCrosshairs(QPainter &p, const QRectF &bounds, QPointF at)
{
    const double x = at.x(), y = at.y(), gap = ReticleOverlay::kCrosshairGap;
    const QColor clear(255, 255, 255, 0);
    // Fills one arm with a gradient from a to b over its whole length, so a short arm fades as
    // completely as a long one. Arms without any length are skipped.
    const auto line = [&](const QRectF &rect, QPointF from, QPointF to, const QColor &a, const QColor &b) {
        if (rect.width() <= 0 || rect.height() <= 0)
            return;
        QLinearGradient g(from, to);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        p.fillRect(rect, g);
    };
    const double top = bounds.top(), bottom = bounds.bottom(), left = bounds.left(), right = bounds.right();
    // With the pointer 6 below the top and a gap of 10, the length would be -4; it is clamped to 0
    // and the arm is left out.
    line(QRectF(x - 0.5, top, 1, std::max(0.0, y - gap - top)), {x, top}, {x, y - gap}, kCrosshairColour, clear);
    line(QRectF(x - 0.5, y + gap, 1, std::max(0.0, bottom - y - gap)), {x, y + gap}, {x, bottom}, clear,
         kCrosshairColour);
    line(QRectF(left, y - 0.5, std::max(0.0, x - gap - left), 1), {left, y}, {x - gap, y}, kCrosshairColour, clear);
    line(QRectF(x + gap, y - 0.5, std::max(0.0, right - x - gap), 1), {x + gap, y}, {right, y}, clear,
         kCrosshairColour);
}

}  // namespace

// The column of tabs, all as wide as the widest.
class ReticleOverlay::Body final : public QWidget {
public:
    Body(QWidget *parent, std::function<void(bool)> onEditingChanged)
        : QWidget(parent), m_onEditingChanged(std::move(onEditingChanged))
    {
        setObjectName(QStringLiteral("reticleTabs"));
        setAttribute(Qt::WA_TranslucentBackground);
        // Laid out the same in every language: the tabs hang off the chart's left edge, label
        // first, the value against the rounded end.
        setLayoutDirection(Qt::LeftToRight);
    }

    // Tabs are matched to specs by position and added or removed only at the end, so the earlier
    // tabs, with a field being edited in them, survive when a later one comes or goes.
    void apply(const std::vector<TabSpec> &specs)
    {
        while (m_tabs.size() > specs.size()) {
            delete m_tabs.back();
            m_tabs.pop_back();
        }
        while (m_tabs.size() < specs.size()) {
            m_tabs.push_back(new InfoTab(this, m_onEditingChanged));
            m_tabs.back()->show();
        }
        double widest = AppScale::of(this, kTabMinWidth);
        // Each tab must have its new content before it is measured, and all must be measured
        // before any is placed, as they share the widest width.
        for (std::size_t i = 0; i < specs.size(); ++i) {
            m_tabs[i]->apply(specs[i]);
            widest = std::max(widest, m_tabs[i]->naturalWidth());
        }
        const int w = int(std::ceil(widest));
        const double h = AppScale::of(this, kTabHeight), gap = AppScale::of(this, kTabGap);
        for (std::size_t i = 0; i < m_tabs.size(); ++i) {
            // Both edges are rounded from the exact position, so errors do not add up. With h 20.4
            // and gap 2.3 the tabs cover 0 to 20, 23 to 43 and 45 to 66.
            const int top = int(std::round(double(i) * (h + gap)));
            const int bottom = int(std::round(double(i) * (h + gap) + h));
            m_tabs[i]->setGeometry(0, top, w, bottom - top);
        }
        // The empty case is handled apart because size() - 1 is unsigned and would wrap round to a
        // huge number.
        const double total = specs.empty() ? 0 : double(specs.size()) * h + double(specs.size() - 1) * gap;
        resize(w, int(std::round(total)));
    }

    const std::vector<InfoTab *> &tabs() const { return m_tabs; }

private:
    std::function<void(bool)> m_onEditingChanged;
    std::vector<InfoTab *> m_tabs;
};

// Everything that can alter the tabs is tied to refresh(), which reads the whole state afresh, so
// none of the signals has to say what changed. Mouse events pass through until followPointer()
// finds the pointer over a tab.
ReticleOverlay::ReticleOverlay(const ReticleOverlayContext &context, QWidget *stack)
    : QWidget(stack), m_map(context.mapViewModel), m_reticle(context.mapViewModel.reticleViewModel()),
      m_settings(context.settingsViewModel)
{
    setObjectName(QStringLiteral("ReticleOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_settings, &SettingsViewModel::changed, this, &ReticleOverlay::refresh);
    connect(&m_reticle, &ReticleViewModel::changed, this, &ReticleOverlay::refresh);
    connect(&m_map.routeViewModel(), &RouteViewModel::changed, this, &ReticleOverlay::refresh);
    // An exact comparison works because both sides come from the same function, which gives a
    // constant 0 up to zoom 3 and a constant 1 from 4.5; only movement within or across the fade
    // range refreshes.
    connect(&m_map.particleCamera(), &ParticleCameraState::changed, this, [this] {
        // Camera frames come many times a second; only a new opacity changes anything here.
        if (opacityForZoom(m_map.particleCamera().zoom()) != m_opacity)
            refresh();
    });
    m_cursorSubscription = m_reticle.cursorPosition.addListener([this](const auto &) { followPointer(); });
    if (stack)
        followResizes(stack, this, [this] { place(); });
    followKitTexts(this, [this](const AppLocalizations &) { refresh(); });
    // Takes over a pointer position that was already set before the listener was added.
    followPointer();
}

ReticleOverlay::~ReticleOverlay()
{
    // Before the members go: a focused field reports the end of its edit as it is removed.
    delete m_column;
    m_column = nullptr;
}

QWidget *ReticleOverlay::column() const { return m_column; }

// Rises linearly from 0 at zoom 3 to 1 at 4.5, so zoom 3.75 gives 0.5. The negated comparison also
// sends a NaN zoom to 0.
double ReticleOverlay::opacityForZoom(double zoom)
{
    if (!(zoom > 3))
        return 0;
    if (zoom >= 4.5)
        return 1;
    return (zoom - 3) / 1.5;
}

// Brings the tabs in line with the current state; it may be called at any time and as often as
// needed. At zero opacity the column does not exist at all, otherwise it is created on demand and
// filled.
void ReticleOverlay::refresh()
{
    m_opacity = opacityForZoom(m_map.particleCamera().zoom());
    if (m_opacity <= 0) {
        delete m_column;
        m_column = nullptr;
        // With the column gone this resets the pointer-over-readout flag and lets mouse events
        // through again.
        followPointer();
        return;
    }
    if (!m_column) {
        m_column = new Body(this, [this](bool editing) { m_reticle.setEditingCoordinate(editing); });
        m_column->show();
    }
    if (m_opacity < 1) {
        if (!m_fade) {
            // Belongs to the column and is deleted with it.
            m_fade = new QGraphicsOpacityEffect(m_column);
            m_column->setGraphicsEffect(m_fade);
        }
        m_fade->setOpacity(m_opacity);
    } else if (m_fade) {
        m_column->setGraphicsEffect(nullptr);  // deletes the effect; the tabs draw crisp again
    }

    const ReticleState &s = m_reticle.state();
    const AppLocalizations &texts = kitTexts(this);
    // Both halves are required even to edit one, because submitCoordinate() pans to the typed half
    // together with the current other one.
    const bool hasPosition = s.latitude && s.longitude;
    std::vector<TabSpec> specs;
    specs.push_back({QStringLiteral("reticleLatitude"), texts.reticleLat(),
                     s.latitude ? std::optional(m_settings.formatCoordinate(true, *s.latitude)) : std::nullopt,
                     hasPosition, [this](const QString &t) { return submitCoordinate(true, t); }});
    specs.push_back({QStringLiteral("reticleLongitude"), texts.reticleLon(),
                     s.longitude ? std::optional(m_settings.formatCoordinate(false, *s.longitude)) : std::nullopt,
                     hasPosition, [this](const QString &t) { return submitCoordinate(false, t); }});
    specs.push_back({QStringLiteral("reticleDepth"), texts.settingsDepth(),
                     ReticleFormatters::depth(s, m_settings, texts.localeName()), false, {}});
    // Comes last, so that its appearing or vanishing leaves the positions of the other tabs
    // unchanged.
    if (const auto label = ReticleFormatters::dataLabel(texts, s))
        specs.push_back({QStringLiteral("reticleData"), *label, ReticleFormatters::dataValue(s, m_settings), false, {}});
    m_column->apply(specs);
    // Has to follow apply(): the pointer test at its end needs the tabs' new sizes.
    place();
}

// Stretches the overlay over its parent and puts the column at the left edge. Runs after each
// resize of the parent and each refresh that keeps the column.
void ReticleOverlay::place()
{
    if (const QWidget *stack = parentWidget())
        setGeometry(stack->rect());
    if (m_column) {
        const ScaleContext ctx = ScaleContext::from(this);
        // Leaves room for two further rows above the column, below the safe area. At scale 1, a
        // tab height of 20 and a gap of 2 would put it 10 + 2 * 22 = 54 below that area.
        const double top = ctx.safeArea.top() + AppScale::of(ctx, 10 + 2 * (kTabHeight + kTabGap));
        m_column->move(0, int(std::round(top)));
    }
    followPointer();
}

// Repaints the crosshairs if the pointer moved, then works out anew what lies under it. The second
// part also runs for a resting pointer, since the tabs may have moved, grown or gone beneath it.
void ReticleOverlay::followPointer()
{
    const std::optional<QPointF> at = m_reticle.cursorPosition.value();
    const bool moved = at != m_cursor;
    if (moved) {
        const auto local = [this](QPointF p) { return parentWidget() ? mapFromParent(p) : p; };
        QRegion dirty;
        // The old place is repainted as well as the new one, or the previous lines would stay on
        // screen.
        if (m_cursor)
            dirty += crosshairRegion(rect(), local(*m_cursor));
        if (at)
            dirty += crosshairRegion(rect(), local(*at));
        m_cursor = at;
        update(dirty);
    }
    // Only a tab under the pointer takes the pointer; everywhere else the chart keeps it.
    bool overTab = false;
    // Wider than overTab: this one includes the gaps and is reported to the view model, while
    // overTab alone decides about mouse events.
    bool overColumn = false;
    if (m_column && at) {
        // Cursor positions are kept in the parent's coordinates, while the tabs are compared in
        // the overlay's own.
        const QPointF local = parentWidget() ? mapFromParent(*at) : *at;
        QRectF column;
        for (const QWidget *tab : m_column->tabs()) {
            const QRectF box(tab->geometry().translated(m_column->pos()));
            overTab = overTab || box.contains(local);
            // Uniting with the initial null rectangle yields the first box itself, so the origin
            // is not drawn into the column.
            column |= box;
        }
        // The gaps between the tabs count as the column: the pointer crosses them to a field.
        overColumn = column.contains(local);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, !overTab);
    // Written only when it differs, so if the view model answers with a change signal, the way
    // back here through refresh() finds nothing left to set and ends.
    if (overColumn != m_reticle.isPointerOverReadout())
        m_reticle.setPointerOverReadout(overColumn);
    // Only a real move outside the column releases a typed coordinate. The refreshes that follow a
    // submit come through here with the pointer at rest and must not drop it.
    if (moved && at && !overColumn)
        m_reticle.releaseTypedCoordinate();
}

// Replaces one half of the current position and pans there: 54.5 typed as latitude while the
// longitude is 10 leads to 54.5, 10. Returns false and changes nothing when the text does not
// parse or there is no full position to complete it.
bool ReticleOverlay::submitCoordinate(bool isLatitude, const QString &text)
{
    const std::optional<double> parsed = CoordinateParsing::parseSingle(text, isLatitude);
    const ReticleState &s = m_reticle.state();
    if (!parsed || !s.latitude || !s.longitude)
        return false;
    // Copied out of the state before the pan, because s refers to the live state, which the calls
    // below may change.
    const double lng = isLatitude ? *s.longitude : *parsed;
    const double lat = isLatitude ? *parsed : *s.latitude;
    // Takes longitude first, whereas showTypedCoordinate() takes latitude first; both are plain
    // doubles, so the compiler would not notice a swap.
    m_map.panToLngLat(lng, lat);
    m_reticle.showTypedCoordinate(lat, lng);
    return true;
}

void ReticleOverlay::paintEvent(QPaintEvent *)
{
    if (!m_cursor)
        return;
    QPainter p(this);
    // Mapped at paint time from the stored parent position, the same way followPointer() maps it
    // for the regions it repaints.
    const QPointF at = parentWidget() ? mapFromParent(*m_cursor) : *m_cursor;
    paintCrosshairs(p, QRectF(rect()), at);
}

}  // namespace qf
