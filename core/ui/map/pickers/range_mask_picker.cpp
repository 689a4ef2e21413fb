// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/pickers/range_mask_picker.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/ui/map/pickers/habitat_range_mask_picker.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/map/pickers/range_sliders.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/picker_kit.h"
#include "core/ui/widgets/text_style.h"
#include "core/utils/rounding.h"

#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace qf {

// Lets the user narrow the value range shown for the current chart layer, with a tab that slides
// away while a slider row slides in. The picker rebuilds when the map or settings view model
// signals a change, and swaps between a standard form, a habitat form and no form. The standard
// form keeps its window as track positions from 0 to 1, turns them into the layer's units for
// labels and rules, and hands the window to the map view model when a drag ends. The shell places
// and slides the parts and reports where it takes the pointer, which the picker passes on to its
// own input region.
RangeMaskPicker::HabitatFormBuilder RangeMaskPicker::habitatFormBuilder;

namespace {

const QString kSst = QStringLiteral("SST");
const QString kChl = QStringLiteral("Chl");
const QString kCurrents = QStringLiteral("Currents");
const QString kSss = QStringLiteral("SSS");
const QString kOxygen = QStringLiteral("Dissolved Oxygen");
const QString kSeaSurfaceHeight = QStringLiteral("Sea Surface Height");
const QString kMixedLayerDepth = QStringLiteral("Mixed Layer Depth");
const QString kProductivity = QStringLiteral("Productivity");

constexpr double kMinPanelWidth = 280;
constexpr double kRightMargin = 10;
// The sea-surface-height window reaches this far to each side of 0 at least and at most.
constexpr double kSlaMinHalfWidth = 0.1;
constexpr double kSlaMaxHalfWidth = 1.5;
// In the data type's units. Turning a position into a value and back can leave rounding noise, so
// a thumb counts as moved only beyond this difference.
constexpr double kMovedEpsilon = 1e-9;


// Slider controls: three rails, each with a knob at a different place.
const QIcon &tuneIcon()
{
    // Built on the first call and shared by later ones.
    static const QIcon icon = kiticons::drawn([](QPainter &p) {
        p.setPen(kiticons::strokePen(2));
        const struct {
            double y;
            double knob;
        } rails[] = {{6, 15}, {12, 8}, {18, 13}};
        // Each rail leaves a gap around its knob: with the knob at 15 the strokes run from 3 to
        // 12.5 and from 17.5 to 21, and the upright stroke at 15 stands in between.
        for (const auto &r : rails) {
            p.drawLine(QPointF(3, r.y), QPointF(r.knob - 2.5, r.y));
            p.drawLine(QPointF(r.knob + 2.5, r.y), QPointF(21, r.y));
            p.drawLine(QPointF(r.knob, r.y - 2.5), QPointF(r.knob, r.y + 2.5));
        }
    });
    return icon;
}

// How the slider differs between the data types: the width of each end's label box, and the step
// the thumbs snap to and the narrowest window, both in the type's own units (0: none).
struct TypeTraits {
    const QString &type;
    double labelBoxWidth;
    double step;
    double minGap;
};

// A type without a row here gets a label box chosen by its scale, no snapping and no narrowest
// window. The gap may span several steps: Currents snaps by 0.1 but keeps its ends 0.3 apart.
const TypeTraits kTypeTraits[] = {
    {kSst, 40, 0, 0},
    {kChl, 42, 0, 0},
    {kCurrents, 48, 0.1, 0.3},
    {kSss, 34, 0.5, 1},
    {kOxygen, 38, 25, 20},
    {kSeaSurfaceHeight, 52, 0.1, 0},
    {kMixedLayerDepth, 44, 0, 0},
    {kProductivity, 34, 0, 0},
};

// A linear search that yields null for a type not in the table, so callers supply their own
// fallback.
const TypeTraits *traitsOf(const QString &type)
{
    for (const TypeTraits &t : kTypeTraits) {
        if (t.type == type)
            return &t;
    }
    return nullptr;
}

double labelBoxWidth(const QString &type, bool divergent, bool logarithmic)
{
    if (const TypeTraits *t = traitsOf(type))
        return t->labelBoxWidth;
    // Divergent layers are asked about first because their labels carry a sign; a layer that is
    // both divergent and logarithmic gets 46.
    return divergent ? 46 : logarithmic ? 40 : 30;
}

std::optional<int> sliderDivisions(const QString &type, double lower, double upper)
{
    const TypeTraits *t = traitsOf(type);
    const double step = t ? t->step : 0;
    if (step <= 0)
        return std::nullopt;
    const double n = std::round((upper - lower) / step);
    // Bounds narrower than one step leave nothing to snap to.
    if (!(n >= 1))
        return std::nullopt;
    return int(n);
}

double minGapLinear(const QString &type)
{
    const TypeTraits *t = traitsOf(type);
    return t ? t->minGap : 0;
}

// Takes v in the unit the layer is stored in and converts for display alone, so the sign and the
// decimals are still decided from v itself.
QString formatValue(const QString &type, const SettingsViewModel &settings, bool isSigned, double v)
{
    double shown = v;
    int decimals = 0;
    QString unit;
    if (type == kSst) {
        const bool celsius = settings.tempUnit() == TempUnit::celsius;
        // Stored temperatures are Fahrenheit: 68 is shown as 20 in Celsius.
        shown = celsius ? (v - 32) * 5 / 9 : v;
        unit = celsius ? QStringLiteral("°C") : QStringLiteral("°F");
    } else if (type == kChl) {
        // Small concentrations would lose their difference with one decimal: 0.25 keeps both
        // digits, while 1.5 is written with one.
        decimals = v >= 1 ? 1 : 2;
    } else if (type == kCurrents) {
        decimals = 1;
        // The factors start from metres per second, so 10 becomes 36 in km/h or about 19.4 in
        // knots.
        switch (settings.speedUnit()) {
        case SpeedUnit::kmh:
            shown = v * 3.6;
            unit = QStringLiteral("km/h");
            break;
        case SpeedUnit::knots:
            shown = v * 1.94384;
            unit = QStringLiteral("kn");
            break;
        case SpeedUnit::mph:
            shown = v * 2.23694;
            unit = QStringLiteral("mph");
            break;
        }
    } else if (type == kSss) {
        decimals = 1;
    } else if (type == kSeaSurfaceHeight) {
        decimals = 1;
        // Formats the magnitude, since the sign is put in front separately when isSigned is set:
        // -0.5 gives 0.5 here and gets its minus sign afterwards.
        shown = std::abs(v);
        unit = QStringLiteral("m");
    } else if (type == kMixedLayerDepth) {
        unit = QStringLiteral("m");
    } else if (type == kProductivity) {
        // Suitability runs from 0 to 1: whole numbers would read 0 ... 1 for every window.
        decimals = 2;
    }
    QString text = formatFixed(shown, decimals);
    // The sign follows what is written: a window end that reads 0 carries none.
    const bool zero = formatFixed(v, decimals).toDouble() == 0;
    if (isSigned && !zero)
        text = (v > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + text;
    // Units of one or two characters, such as °C, kn or m, are written with the number. With km/h,
    // mph or no unit the number stands alone.
    if (unit.size() == 1 || unit.size() == 2)
        return SettingsViewModel::formatWithUnit(text, unit);
    return text;
}

// One end of the window, in its fixed box; the lower end is right-aligned, the upper one left.
class ValueLabel final : public QWidget {
public:
    ValueLabel(Qt::Alignment align, QWidget *parent) : QWidget(parent), m_align(align)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Presses on a label fall through to the panel beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString &text)
    {
        // Called for both labels at every drag step, so unchanged text skips the repaint.
        if (text == m_text)
            return;
        m_text = text;
        update();
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const TextStyle style = TextStyle().withSize(AppScale::of(this, 12)).withWeight(700).withColor(Qt::white);
        // The box has a fixed width, so text that does not fit is shortened instead of running
        // into the slider.
        TextBlock::paint(p, QRectF(rect()), m_text, style, m_align | Qt::AlignVCenter, TextBlock::Mode::Elide);
    }

private:
    Qt::Alignment m_align;
    QString m_text;
};

class PanelBackground final : public PickerPanel {
public:
    explicit PanelBackground(QWidget *parent) : PickerPanel(QStringLiteral("rangeMaskPanel"), parent) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base paints first; drawn before it, the mark would be covered by the panel's
        // background.
        PickerPanel::paintEvent(event);
        if (m_zeroMark) {
            // The value 0 in the middle of a track that is symmetric about it.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(255, 255, 255, 200), 1));
            p.drawLine(QPointF(m_zeroMark->x(), m_zeroMark->y() - 5), QPointF(m_zeroMark->x(), m_zeroMark->y() + 5));
        }
    }

public:
    // In panel coordinates; empty draws no mark. Setting it does not repaint, so the owner calls
    // update() afterwards.
    std::optional<QPointF> m_zeroMark;
};

}  // namespace

// --- metrics ---

RangeMaskPickerMetrics RangeMaskPickerMetrics::of(const ScaleContext &c, double maxPanelWidth)
{
    const double gap = AppScale::of(c, 2);
    const double close = AppScale::of(c, 40);
    // A window width that is not finite counts as 0 and so ends at the minimum panel width.
    const double screen = std::isfinite(c.windowWidth) ? c.windowWidth : 0;
    // The panel takes what the margins, gap and close button leave. With a gap of 2 and a button
    // of 40, a window 400 wide leaves 338, and one below 342 stays at 280. The inner max keeps the
    // upper limit from falling below the lower one, which std::clamp requires.
    const double panel = std::clamp(screen - 10 - gap - close - kRightMargin, kMinPanelWidth,
                                    std::max(kMinPanelWidth, maxPanelWidth));
    return {gap, close, panel, panel + gap + close + kRightMargin, pickerkit::triggerColumnBottom(c, 3)};
}

// --- shell ---

RangeMaskPickerShell::RangeMaskPickerShell(Params params, QWidget *panel, QWidget *closeButton, QWidget *stack)
    : QWidget(stack), m_params(std::move(params)), m_panel(panel), m_closePart(closeButton),
      m_triggerAnimation(new QVariantAnimation(this)), m_rowAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("rangeMaskPickerShell"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    // Panel and close button share this parent so that one offset slides them together.
    m_row = new QWidget(this);
    m_row->setObjectName(QStringLiteral("rangeMaskPickerRow"));
    // Reparenting makes the row their owner, so they are destroyed with the shell. Either part may
    // be null.
    if (m_panel)
        m_panel->setParent(m_row);
    if (m_closePart)
        m_closePart->setParent(m_row);
    m_trigger = new PickerTriggerButton({std::nullopt, tuneIcon(), std::nullopt, m_params.isActive, m_params.onToggle},
                                        this);
    m_trigger->setObjectName(QStringLiteral("rangeMaskPickerTrigger"));
    const auto relayout = [this] { layoutParts(); };
    pickerkit::followSlide(m_triggerAnimation, this, &m_triggerOffset, relayout);
    pickerkit::followSlide(m_rowAnimation, this, &m_rowOffset, relayout);
    // The first placement is where the state says, without sliding.
    m_triggerOffset = m_params.isOpen ? 1 : 0;
    // The two offsets run opposite to each other: open means the tab is out at 1 and the row in
    // place at 0.
    m_rowOffset = m_params.isOpen ? 0 : 1;
    pickerkit::coverStack(this, [this] { layoutParts(); });
    layoutParts();
}

void RangeMaskPickerShell::setParams(Params params)
{
    // Has to be read before the new parameters replace the old ones, as the slides start only when
    // the open state flips.
    const bool wasOpen = m_params.isOpen;
    m_params = std::move(params);
    m_trigger->setParams({std::nullopt, tuneIcon(), std::nullopt, m_params.isActive, m_params.onToggle});
    if (wasOpen != m_params.isOpen) {
        // Starts from the present offset, not from an end point, so reversing a slide halfway does
        // not make the tab or the row jump.
        pickerkit::runFrom(m_triggerAnimation, m_triggerOffset, m_params.isOpen ? 1.0 : 0.0);
        pickerkit::runFrom(m_rowAnimation, m_rowOffset, m_params.isOpen ? 0.0 : 1.0);
    }
    layoutParts();
}

bool RangeMaskPickerShell::isAnimating() const
{
    return m_triggerAnimation->state() == QAbstractAnimation::Running
        || m_rowAnimation->state() == QAbstractAnimation::Running;
}

// Uses the offset the state leads to rather than the animated one, so the answer is the same
// during a slide and after it.
QRect RangeMaskPickerShell::triggerRestingBox() const
{
    return pickerkit::triggerBox(this, m_trigger->boxSize(), m_params.bottom, m_params.isOpen ? 1 : 0);
}

// Covers the content alone, without the halo band that layoutParts adds above and below. With a
// height of 600, a bottom distance of 100 and a row 40 high, the top is at 460.
QRect RangeMaskPickerShell::rowRestingGeometry() const
{
    const int w = px(m_params.width);
    const int h = px(m_params.height);
    return QRect(pickerkit::panelLeft(this, w, m_params.isOpen ? 0 : 1), px(height() - m_params.bottom) - h, w, h);
}

void RangeMaskPickerShell::layoutParts()
{
    m_trigger->setBoxGeometry(pickerkit::triggerBox(this, m_trigger->boxSize(), m_params.bottom, m_triggerOffset));
    const int w = px(m_params.width);
    const int h = px(m_params.height);
    // The row reaches a halo band above and below its content so the close button's halo is
    // not cut off.
    const int band = pickerkit::kHaloBand;
    // Moving the top up by the band and placing the content a band further down cancel out, so the
    // panel stays where rowRestingGeometry puts it.
    m_row->setGeometry(pickerkit::panelLeft(this, w, m_rowOffset), px(height() - m_params.bottom) - h - band, w,
                       h + 2 * band);
    // The parts are laid from right to left with their lower edges aligned. Without a close part
    // the panel reaches the row's right end.
    int right = w;
    if (m_closePart) {
        const QSize s = m_closePart->size();
        right = w - s.width();
        m_closePart->move(right, band + h - s.height());
    }
    if (m_panel) {
        const QSize s = m_panel->size();
        m_panel->move(right - s.width(), band + h - s.height());
    }

    // Only the tab and the row take the pointer; the chart beneath stays reachable elsewhere.
    const QRegion region = pickerkit::takePointerOnlyIn(this, QRegion(m_trigger->geometry()) + QRegion(m_row->geometry()));
    // Layout runs at every step of a slide; listeners hear of it only when the region really
    // differs.
    if (region != m_inputRegion) {
        m_inputRegion = region;
        Q_EMIT inputRegionChanged();
    }
}

// --- standard form ---

// The value window of a linear or logarithmic layer on a two-thumb slider. _sliderValues may
// run ahead of the view model during a drag; they are computed again whenever the data type or
// the stored ends change.
class RangeMaskPicker::StandardForm final : public QObject {
public:
    explicit StandardForm(RangeMaskPicker *owner)
        : QObject(owner), m_owner(owner), m_vm(owner->m_vm), m_settings(owner->m_settings)
    {
        // Created without a parent because the shell adopts both this panel and the close part.
        // The labels and the slider belong to the panel and go with it.
        m_panel = new PanelBackground(nullptr);
        m_lower = new ValueLabel(Qt::AlignRight, m_panel);
        m_upper = new ValueLabel(Qt::AlignLeft, m_panel);
        m_slider = new RangeSlider({{}, std::nullopt, [this](RangeValues v) { onChanged(v); },
                                    [this](RangeValues v) { onChangeEnd(v); }},
                                   m_panel);
        m_closePart = new QWidget(nullptr);
        m_closePart->setObjectName(QStringLiteral("rangeMaskClosePart"));
        // Captures the view model, not the form, because the button sits in the shell's widget
        // tree, which is deleted after the form.
        m_close = new PickerCloseButton([vm = &m_vm] { vm->closeRangeMaskPicker(); }, m_closePart);
        m_shell = new RangeMaskPickerShell({}, m_panel, m_closePart, owner);
        // The picker may already be visible when a form is swapped in, and Qt does not show a
        // child added to a visible parent by itself.
        m_shell->show();
    }
    // The slider outlives the form by a moment: a drag it cancels then must not call back.
    ~StandardForm() override { m_slider->setParams({m_slider->values(), std::nullopt, {}, {}}); }

    // Brings the form in line with the view model, the settings and the window size. The bounds
    // and scale flags are stored first, since the conversions below read them, and the shell comes
    // last, since it places the parts by their sizes.
    void rebuild()
    {
        const std::optional<QString> type = m_vm.selectedDataType();
        const QString dataType = type.value_or(QString());
        const ValueRange bounds = m_vm.getRangeMaskBoundsForDataType();
        const ValueRange defaults = m_vm.getDefaultRangeForDataType();
        m_isLog = m_vm.isLogarithmicRange();
        m_isDivergent = m_vm.isDivergentRange();
        m_lowerBound = bounds.min;
        m_upperBound = bounds.max;
        m_dataType = dataType;
        const std::optional<double> min = m_vm.rangeMaskMin();
        const std::optional<double> max = m_vm.rangeMaskMax();
        // A rebuild caused by a resize or a unit change during a drag finds the stored ends
        // unchanged and leaves the dragged positions alone.
        if (!m_sliderValues || type != m_lastDataType || min != m_lastMin || max != m_lastMax) {
            // An end that is not set takes the type's default, independently of the other end.
            const double lo = min.value_or(defaults.min);
            const double hi = max.value_or(defaults.max);
            // The window is made symmetric by its farther end: stored ends of -0.3 and 0.6 show as
            // -0.6 to 0.6, as far as the bounds allow.
            if (dataType == kSeaSurfaceHeight)
                m_sliderValues = centeredSlaValues(std::max(std::abs(lo), std::abs(hi)));
            else
                m_sliderValues = linearRangeToValues(m_lowerBound, m_upperBound, m_isLog, lo, hi);
            m_lastDataType = type;
            m_lastMin = min;
            m_lastMax = max;
        }

        m_slider->setDivisions(sliderDivisions(dataType, m_lowerBound, m_upperBound));
        showValues();

        const ScaleContext ctx = ScaleContext::from(m_owner);
        const RangeMaskPickerMetrics m = RangeMaskPickerMetrics::of(ctx);
        const double height = AppScale::of(ctx, 40);
        m_panel->resize(px(m.panelWidth), px(height));
        const double box = labelBoxWidth(dataType, m_isDivergent, m_isLog);
        const double pad = AppScale::of(ctx, 8);
        const int h = px(height);
        m_lower->setGeometry(px(pad), 0, px(box), h);
        m_upper->setGeometry(px(m.panelWidth - pad - box), 0, px(box), h);
        const int sliderX = px(pad + box);
        // The slider gets what lies between the two label boxes. With a panel of 338, a pad of 8
        // and boxes of 40 it starts at 48 and is 242 wide; the max guards against a negative
        // width.
        m_slider->setGeometry(sliderX, 0, std::max(0, px(m.panelWidth - 2 * (pad + box))), h);
        // xFor gives a place within the slider, so sliderX is added to reach panel coordinates.
        if (dataType == kSeaSurfaceHeight)
            m_panel->m_zeroMark = QPointF(sliderX + m_slider->xFor(0.5), h / 2.0);
        else
            m_panel->m_zeroMark.reset();
        m_panel->update();

        const QSize close = m_close->boxSize();
        // The part includes the gap on its left and the margin on its right, so panel and close
        // part together fill the shell's width.
        m_closePart->resize(px(m.gap + m.closeButtonWidth + kRightMargin), h);
        m_close->setBoxGeometry(QRect(px(m.gap), (h - close.height()) / 2, close.width(), close.height()));

        // Comes after the resizing above, because the shell's layout reads the current sizes of
        // the panel and the close part.
        m_shell->setParams({m_vm.isRangeMaskPickerOpen(), m_vm.rangeMaskEnabled(),
                            [vm = &m_vm] { vm->toggleRangeMaskPicker(); }, m.triggerBottom, m.shellWidth, height});
    }

    RangeMaskPickerShell *shell() const { return m_shell; }
    RangeSlider *slider() const { return m_slider; }
    PickerCloseButton *closeButton() const { return m_close; }
    QString lowerLabel() const { return m_lower->text(); }
    QString upperLabel() const { return m_upper->text(); }
    std::optional<RangeValues> sliderValues() const { return m_sliderValues; }

private:
    // Maps a track position back to the layer's units, undoing linearRangeToValues for the same
    // bounds and scale.
    double valueAt(double t) const { return normalizedToLinear(m_isLog, t, m_lowerBound, m_upperBound); }

    // Needs m_sliderValues to be set. Writing the positions back to the slider moves its thumbs to
    // the constrained window, and the labels are computed from the same clamped positions, so both
    // agree.
    void showValues()
    {
        const RangeValues v{std::clamp(m_sliderValues->start, 0.0, 1.0), std::clamp(m_sliderValues->end, 0.0, 1.0)};
        m_slider->setValues(v);
        m_lower->setText(formatValue(m_dataType, m_settings, m_isDivergent, valueAt(v.start)));
        m_upper->setText(formatValue(m_dataType, m_settings, m_isDivergent, valueAt(v.end)));
    }

    RangeValues centeredSlaValues(double h) const
    {
        // The window must fit on both sides of 0, so the nearer bound limits it: bounds of -1 and
        // 1.2 allow a half width of 1.
        const double hi = std::min({m_upperBound, -m_lowerBound, kSlaMaxHalfWidth});
        // The minimum is applied last and wins: 0.03 becomes 0.1, while 2 is cut to the limit
        // above.
        const double half = std::max(kSlaMinHalfWidth, std::min(h, hi));
        return linearRangeToValues(m_lowerBound, m_upperBound, m_isLog, -half, half);
    }

    // Applies the type's rules in its own units and returns track positions. It compares with
    // m_sliderValues to learn which thumb moved, so the caller must assign the result only
    // afterwards.
    RangeValues constrainValues(RangeValues positions) const
    {
        double a = valueAt(positions.start);
        double b = valueAt(positions.end);
        if (m_dataType == kSeaSurfaceHeight) {
            double h = std::max(std::abs(a), std::abs(b));
            if (m_sliderValues) {
                const double movedLower = std::abs(a - valueAt(m_sliderValues->start));
                const double movedUpper = std::abs(b - valueAt(m_sliderValues->end));
                // The thumb that moved further sets the half width. From -0.5 to 0.5, dragging the
                // lower end to -0.2 gives -0.2 to 0.2; taking the larger magnitude would keep 0.5
                // and the window could never shrink. A tie follows the upper end.
                h = movedLower > movedUpper ? std::abs(a) : std::abs(b);
            }
            return centeredSlaValues(h);
        }
        const double gap = minGapLinear(m_dataType);
        if (gap > 0 && b - a < gap) {
            const double previousLower = m_sliderValues ? valueAt(m_sliderValues->start) : a;
            // The dragged thumb is held back and the other stays put. For Currents at 1.0 to 1.5,
            // pulling the upper end to 1.1 stops it at 1.3, and pushing the lower end to 1.4 stops
            // it at 1.2.
            if (std::abs(a - previousLower) > kMovedEpsilon)
                a = b - gap;
            else
                b = a + gap;
        }
        // Applied after the gap, so the bounds have the last word.
        a = std::clamp(a, m_lowerBound, m_upperBound);
        b = std::clamp(b, m_lowerBound, m_upperBound);
        return linearRangeToValues(m_lowerBound, m_upperBound, m_isLog, a, b);
    }

    // Updates the thumbs and labels during a drag; the view model is not told until onChangeEnd.
    void onChanged(RangeValues positions)
    {
        m_sliderValues = constrainValues(positions);
        showValues();
    }

    void onChangeEnd(RangeValues positions)
    {
        // Sea surface height keeps the window its last drag step produced. Other types pass
        // through the rules once more with the final positions.
        if (m_dataType != kSeaSurfaceHeight || !m_sliderValues)
            m_sliderValues = constrainValues(positions);
        showValues();
        const RangeValues v = *m_sliderValues;
        m_vm.setRangeMask(valueAt(v.start), valueAt(v.end));
    }

    RangeMaskPicker *m_owner;
    MapViewModel &m_vm;
    SettingsViewModel &m_settings;
    RangeMaskPickerShell *m_shell;
    PanelBackground *m_panel;
    ValueLabel *m_lower;
    ValueLabel *m_upper;
    RangeSlider *m_slider;
    QWidget *m_closePart;
    PickerCloseButton *m_close;

    // Track positions, where 0 is the lower and 1 the upper bound, not values in the layer's
    // units. Empty until the first rebuild.
    std::optional<RangeValues> m_sliderValues;
    // What the view model held when the positions were last derived. These start empty, as an
    // unset window does, so the first fill relies on m_sliderValues being empty.
    std::optional<QString> m_lastDataType;
    std::optional<double> m_lastMin;
    std::optional<double> m_lastMax;

    // Refreshed by each rebuild, so that drag callbacks convert with the bounds and scale the form
    // was last laid out for.
    QString m_dataType;
    bool m_isLog = false;
    bool m_isDivergent = false;
    double m_lowerBound = 0;
    double m_upperBound = 1;
};

// --- picker ---

RangeMaskPicker::RangeMaskPicker(MapViewModel &viewModel, SettingsViewModel &settings, QWidget *stack)
    : QWidget(stack), m_vm(viewModel), m_settings(settings)
{
    setObjectName(QStringLiteral("RangeMaskPicker"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    pickerkit::coverStack(this, [this] {
        if (m_form)
            m_form->setGeometry(rect());
        // The standard form's panel width depends on the window, so new geometry alone is not
        // enough.
        if (m_standard)
            m_standard->rebuild();
    });
    connect(&m_vm, &MapViewModel::changed, this, &RangeMaskPicker::rebuild);
    // A change of unit alters the labels although the window itself stays the same.
    connect(&m_settings, &SettingsViewModel::changed, this, &RangeMaskPicker::rebuild);
    rebuild();
}

RangeMaskPicker::~RangeMaskPicker() = default;

void RangeMaskPicker::rebuild()
{
    Form kind = Form::none;
    if (m_vm.canUseRangeMask())
        kind = m_vm.isProductivityHabitat() ? Form::habitat : Form::standard;
    // The second condition builds the form again if its widget has gone or if the habitat builder
    // returned none the last time.
    if (kind != m_formKind || (kind != Form::none && !m_form)) {
        // Another form starts with a fresh state.
        delete m_standard;
        m_standard = nullptr;
        // Must follow the deletion of the StandardForm, whose destructor still uses the slider
        // inside this widget tree.
        delete m_form.data();
        m_formKind = kind;
        if (kind == Form::standard) {
            m_standard = new StandardForm(this);
            m_form = m_standard->shell();
        } else if (kind == Form::habitat) {
            // A builder that has been set replaces the default habitat form and may return null,
            // which leaves the picker without a form.
            m_form = habitatFormBuilder ? habitatFormBuilder(m_vm, m_settings, this)
                                        : new HabitatRangeMaskPicker(m_vm, m_settings, this);
            if (m_form) {
                // The form is created after the picker was fitted to the stack, so it needs its
                // first geometry here.
                m_form->setGeometry(rect());
                m_form->show();
            }
        }
    }
    if (m_standard)
        m_standard->rebuild();
    followInputRegion();
}

void RangeMaskPicker::followInputRegion()
{
    // Only what the form's shell shows takes the pointer; with no form the whole chart does.
    auto *shell = qobject_cast<RangeMaskPickerShell *>(m_form.data());
    // A form that is not itself a shell may hold one among its children.
    if (!shell && m_form)
        shell = m_form->findChild<RangeMaskPickerShell *>();
    // Connecting only when the shell changes avoids stacking up duplicate connections, as this
    // method runs on every rebuild and on every region change.
    if (shell != m_followedShell) {
        if (m_followedShell)
            disconnect(m_followedShell, nullptr, this, nullptr);
        m_followedShell = shell;
        if (shell)
            connect(shell, &RangeMaskPickerShell::inputRegionChanged, this, &RangeMaskPicker::followInputRegion);
    }
    // The region is in the shell's coordinates and has to be shifted into the picker's.
    pickerkit::takePointerOnlyIn(this, shell ? shell->inputRegion().translated(shell->mapTo(this, QPoint(0, 0))) : QRegion());
}

// These accessors give null or empty results while the habitat form or no form is on show. The
// pointers end with the form, so do not keep them across a rebuild.
RangeMaskPickerShell *RangeMaskPicker::shell() const { return m_standard ? m_standard->shell() : nullptr; }
RangeSlider *RangeMaskPicker::slider() const { return m_standard ? m_standard->slider() : nullptr; }
PickerCloseButton *RangeMaskPicker::closeButton() const { return m_standard ? m_standard->closeButton() : nullptr; }
QString RangeMaskPicker::lowerLabel() const { return m_standard ? m_standard->lowerLabel() : QString(); }
QString RangeMaskPicker::upperLabel() const { return m_standard ? m_standard->upperLabel() : QString(); }
std::optional<RangeValues> RangeMaskPicker::sliderValues() const
{
    return m_standard ? m_standard->sliderValues() : std::nullopt;
}

}  // namespace qf
