// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/pickers/habitat_range_mask_picker.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/map/pickers/range_mask_picker.h"
#include "core/ui/map/view_models/range_mask_view_model.h"
#include "core/ui/map/pickers/range_maths.h"
#include "core/ui/map/pickers/range_sliders.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_icons.h"
#include "core/ui/widgets/kit_texts.h"
#include "core/ui/widgets/picker_kit.h"
#include "core/utils/rounding.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qf {

namespace {

// Shows a habitat window as five slider rows, two bands and three single beads, with reset and
// close buttons beside them. rebuild takes the stored window into m_shown, the form's working
// copy, and hands each slider its positions, labels and callbacks. A moved slider calls edit,
// which changes m_shown and rebuilds, and the view model gets the window when the drag ends.
// Sliders work from 0 to 1, so values are converted on the way in and back on the way out.
constexpr double kRightMargin = 10;


// The stored value stays in Celsius and just the text is converted: 20 °C reads 68°F.
QString temperatureLabel(double celsius, TempUnit unit)
{
    const bool c = unit == TempUnit::celsius;
    return formatFixed(c ? celsius : celsius * 9 / 5 + 32, 0) + (c ? QStringLiteral("°C") : QStringLiteral("°F"));
}

// Values below 1 get a second decimal, as a small concentration such as 0.05 would lose its
// meaning with one.
QString chlorophyllLabel(double v) { return formatFixed(v, v >= 1 ? 1 : 2); }

// The sign in front tells that the value is a minimum. A stored 100 m reads ">328 ft" or ">55
// ftm".
QString depthLabel(double meters, DepthUnit unit)
{
    double shown = meters;
    QString label = QStringLiteral("m");
    if (unit == DepthUnit::feet) {
        shown = meters * 3.28084;
        label = QStringLiteral("ft");
    } else if (unit == DepthUnit::fathoms) {
        shown = meters * 0.546807;
        label = QStringLiteral("ftm");
    }
    return QLatin1Char('>') + formatFixed(shown, 0) + QLatin1Char(' ') + label;
}

QString shareLabel(double shown) { return formatFixed(shown * 100, 0) + QLatin1Char('%'); }

// A stored value outside the slider's range is held at its nearer end, while the label still shows
// the true number.
double position(bool log, double value, double lower, double upper)
{
    return std::clamp(linearToNormalized(log, value, lower, upper), 0.0, 1.0);
}

// The slider expects a range, so a single bead is one whose two ends are equal.
RangeValues bead(double t) { return {t, t}; }

// The four fields of a band row in thumb order (typical min, ideal min, ideal max, typical max),
// in the window and in an edit of it.
struct BandFields {
    // Pointers to members let one piece of code serve both bands. Entry k must name the same
    // quantity in both arrays, since the thumbs are read from the first and written through the
    // second.
    std::array<double HabitatEnvelope::*, 4> window;
    std::array<std::optional<double> HabitatEdit::*, 4> edit;
};

const BandFields kSstFields{
    {&HabitatEnvelope::sstTypicalMinC, &HabitatEnvelope::sstIdealMinC, &HabitatEnvelope::sstIdealMaxC,
     &HabitatEnvelope::sstTypicalMaxC},
    {&HabitatEdit::sstTypicalMinC, &HabitatEdit::sstIdealMinC, &HabitatEdit::sstIdealMaxC, &HabitatEdit::sstTypicalMaxC},
};
const BandFields kChlFields{
    {&HabitatEnvelope::chlTypicalMinMgPerM3, &HabitatEnvelope::chlIdealMinMgPerM3, &HabitatEnvelope::chlIdealMaxMgPerM3,
     &HabitatEnvelope::chlTypicalMaxMgPerM3},
    {&HabitatEdit::chlTypicalMinMgPerM3, &HabitatEdit::chlIdealMinMgPerM3, &HabitatEdit::chlIdealMaxMgPerM3,
     &HabitatEdit::chlTypicalMaxMgPerM3},
};

QIcon refreshIcon()
{
    static const QIcon icon = kiticons::drawn([](QPainter &p) {
        p.setPen(kiticons::strokePen(2.2));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. The arc
        // starts at 60° and leaves the last 60° open, and the arrowhead sits at its start, near
        // (15.5, 5.9).
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
        kiticons::fillBlack(p, kiticons::polygon({QPointF(13, 2.5), QPointF(19, 6.2), QPointF(13, 9.5)}));
    });
    return icon;
}

}  // namespace

// The sliders are created empty, and the rebuild at the end gives them their contents. Both view
// models are held by reference and must outlive the picker.
HabitatRangeMaskPicker::HabitatRangeMaskPicker(MapViewModel &viewModel, SettingsViewModel &settings, QWidget *stack)
    : QWidget(stack), m_vm(viewModel), m_settings(settings)
{
    setObjectName(QStringLiteral("HabitatRangeMaskPicker"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    m_panel = new PickerPanel(QStringLiteral("habitatPanel"), nullptr);
    m_sst = new QuadBandSlider({}, m_panel);
    m_sst->setObjectName(QStringLiteral("habitatSst"));
    m_chl = new QuadBandSlider({}, m_panel);
    m_chl->setObjectName(QStringLiteral("habitatChl"));
    m_depth = new DualBeadSlider({}, m_panel);
    m_depth->setObjectName(QStringLiteral("habitatDepth"));
    m_fronts = new DualBeadSlider({}, m_panel);
    m_fronts->setObjectName(QStringLiteral("habitatFronts"));
    m_struct = new DualBeadSlider({}, m_panel);
    m_struct->setObjectName(QStringLiteral("habitatStruct"));

    m_closePart = new QWidget(nullptr);
    m_closePart->setObjectName(QStringLiteral("habitatClosePart"));
    m_reset = new PickerIconButton({refreshIcon(), std::nullopt, [this] { reset(); }}, m_closePart);
    m_reset->setObjectName(QStringLiteral("habitatResetButton"));
    m_close = new PickerCloseButton([vm = &m_vm] { vm->closeRangeMaskPicker(); }, m_closePart);
    // The panel and the close part were created without this widget as their parent and are handed
    // to the shell here.
    m_shell = new RangeMaskPickerShell({}, m_panel, m_closePart, this);
    m_shell->show();

    pickerkit::coverStack(this, [this] { layoutParts(); });
    connect(&m_vm, &MapViewModel::changed, this, &HabitatRangeMaskPicker::rebuild);
    // A change of temperature or depth unit arrives this way and rewrites the labels.
    connect(&m_settings, &SettingsViewModel::changed, this, &HabitatRangeMaskPicker::rebuild);
    followKitTexts(this, [this](const AppLocalizations &) { rebuild(); });
    rebuild();
}

HabitatRangeMaskPicker::~HabitatRangeMaskPicker()
{
    // A drag the sliders cancel on their way out must not reach the view model.
    m_destroying = true;
    // Deleted here rather than with the other children by QWidget, because the sliders' callbacks
    // still read members of this class, which are gone by then.
    delete m_shell;
}

// Compared with a tolerance, since a value that has passed through a slider and back rarely
// matches the preset exactly. Without a preset, or before the first window is taken, nothing
// counts as modified.
bool HabitatRangeMaskPicker::isModified() const
{
    const auto preset = m_vm.rangeMaskViewModel().defaultHabitat();
    return m_shown && preset && !m_shown->nearlyEquals(*preset);
}

// Can run many times during a drag, since edit calls it after each move. With no preset it leaves
// the form as it was.
void HabitatRangeMaskPicker::rebuild()
{
    if (m_destroying)
        return;
    const RangeMaskViewModel &rm = m_vm.rangeMaskViewModel();
    const std::optional<HabitatEnvelope> preset = rm.defaultHabitat();
    if (!preset)
        return;
    const HabitatEnvelope effective = rm.effectiveHabitat();
    const std::optional<QString> species = m_vm.selectedInstrument();
    // A stored window that arrives after the first draw (the restore at start) or changes by
    // itself is taken too; during a drag the form keeps its own.
    if (species != m_shownSpecies || !m_shown || (!m_dragging && m_takenEffective != effective)) {
        m_shownSpecies = species;
        m_shown = effective;
        // Remembers the stored window last taken, not the one shown. Otherwise the form's own
        // edits would look like a change from outside.
        m_takenEffective = effective;
    }
    const HabitatEnvelope &h = *m_shown;
    const AppLocalizations &l = kitTexts(this);
    const TempUnit temp = m_settings.tempUnit();

    // The temperature and chlorophyll rows: four thumbs over four fields of the window.
    auto setBand = [&](int row, QuadBandSlider *s, const QString &title, bool log, double lower, double upper,
                       const BandFields &fields, const std::function<QString(double)> &label) {
        // Picks two of the four fields by index: 0 and 3 are the outer, typical range, 1 and 2 the
        // inner, ideal one.
        auto values = [&](const HabitatEnvelope &w, std::size_t from, std::size_t to) {
            return linearRangeToValues(lower, upper, log, w.*fields.window[from], w.*fields.window[to]);
        };
        QStringList &labels = m_labels[std::size_t(row)];
        labels.clear();
        for (double HabitatEnvelope::*field : fields.window)
            labels << label(h.*field);
        // The sliders keep this callback after rebuild has returned, so it captures copies and no
        // references to locals.
        auto change = [this, fields, log, lower, upper](RangeValues o, RangeValues i, bool ended) {
            // Back in the order of BandFields: outer start, inner start, inner end, outer end.
            const double thumbs[] = {o.start, i.start, i.end, o.end};
            HabitatEdit e;
            // All four fields are written even if one thumb moved, because the slider reports both
            // ranges together.
            for (std::size_t k = 0; k < fields.edit.size(); ++k)
                e.*fields.edit[k] = normalizedToLinear(log, thumbs[k], lower, upper);
            edit(e, ended);
        };
        s->setParams({
            .title = title,
            .outer = values(h, 0, 3),
            .inner = values(h, 1, 2),
            .outerPreset = values(*preset, 0, 3),
            .innerPreset = values(*preset, 1, 2),
            .labels = labels,
            .onChanged = [change](RangeValues o, RangeValues i) { change(o, i, false); },
            .onChangeEnd = [change](RangeValues o, RangeValues i) { change(o, i, true); },
        });
    };
    setBand(0, m_sst, QStringLiteral("SST"), false, kSstMin, kSstMax, kSstFields,
            [temp](double celsius) { return temperatureLabel(celsius, temp); });
    // Chlorophyll uses a logarithmic scale, which gives the small values as much room on the
    // slider as the large ones.
    setBand(1, m_chl, QStringLiteral("Chl"), true, kChlMin, kChlMax, kChlFields, chlorophyllLabel);
    auto setBead = [this](int row, DualBeadSlider *s, const QString &title, bool fill, double t, double presetT,
                          const QString &label, std::function<HabitatEdit(double)> change) {
        // The bead rows keep a single label, held in the same table as the four of a band row, for
        // rowLabels to read.
        m_labels[std::size_t(row)] = {label};
        s->setParams({
            .title = title,
            .values = bead(t),
            .preset = bead(presetT),
            .labels = {label},
            .fill = fill,
            .onChanged = [this, change](RangeValues v) { edit(change(v.start), false); },
            .onChangeEnd = [this, change](RangeValues v) { edit(change(v.start), true); },
        });
    };
    // Depth is a logarithmic minimum. Its label is built from the stored metres in the chosen
    // unit, so changing the unit doesn't move the bead.
    setBead(2, m_depth, l.settingsDepth(), true, position(true, h.bottomDepthMinM, kDepthMin, kDepthMax),
            position(true, preset->bottomDepthMinM, kDepthMin, kDepthMax),
            depthLabel(h.bottomDepthMinM, m_settings.depthUnit()), [](double t) {
                HabitatEdit e;
                e.bottomDepthMinM = normalizedToLinear(true, t, kDepthMin, kDepthMax);
                return e;
            });
    // Fronts and structure show how strong a signal must be: 1 - the stored floor.
    auto setStrengthBead = [&](int row, DualBeadSlider *s, const QString &title, double HabitatEnvelope::*floor,
                               std::optional<double> HabitatEdit::*edited) {
        setBead(row, s, title, false, position(false, 1 - h.*floor, 0, 1), position(false, 1 - (*preset).*floor, 0, 1),
                shareLabel(1 - h.*floor), [edited](double t) {
                    HabitatEdit e;
                    // Reverses the display: a stored floor of 0.3 shows as 70%, and a bead at 0.7
                    // is stored as 0.3 again.
                    e.*edited = 1 - t;
                    return e;
                });
    };
    setStrengthBead(3, m_fronts, l.habitatFronts(), &HabitatEnvelope::aggregationFloor, &HabitatEdit::aggregationFloor);
    setStrengthBead(4, m_struct, l.habitatStruct(), &HabitatEnvelope::structureFloor, &HabitatEdit::structureFloor);
    // Laid out at the end of each rebuild, as the reset button and the shell depend on whether the
    // window is now modified.
    layoutParts();
}

void HabitatRangeMaskPicker::layoutParts()
{
    const ScaleContext ctx = ScaleContext::from(this);
    const RangeMaskPickerMetrics m = RangeMaskPickerMetrics::of(ctx, kMaxPanelWidth);
    const double rowHeight = AppScale::of(ctx, 56);
    const double height = 5 * rowHeight + AppScale::of(ctx, 20);
    const double margin = AppScale::of(ctx, 10);
    m_panel->resize(px(m.panelWidth), px(height));
    const QList<QWidget *> rows{m_sst, m_chl, m_depth, m_fronts, m_struct};
    // At a scale of 1 the panel is 300 high with margins of 10, which leaves each of the five rows
    // 56.
    const double share = (height - 2 * margin) / rows.size();
    for (int i = 0; i < rows.size(); ++i) {
        const int h = rows[i]->sizeHint().height();
        // The slider keeps its preferred height and is centred in its share. With a height of 40,
        // the second row starts at 10 + 56 + 8 = 74.
        const double top = margin + i * share + (share - h) / 2;
        rows[i]->setGeometry(px(margin), px(top), std::max(0, px(m.panelWidth - 2 * margin)), h);
    }
    const int closeHeight = px(height);
    m_closePart->resize(px(m.gap + m.closeButtonWidth + kRightMargin), closeHeight);
    const QSize reset = m_reset->boxSize();
    // Reset sits at the top of the strip and close at the bottom, both starting after the same
    // gap.
    m_reset->setBoxGeometry(QRect(px(m.gap), 0, reset.width(), reset.height()));
    m_reset->setVisible(isModified());
    const QSize close = m_close->boxSize();
    m_close->setBoxGeometry(QRect(px(m.gap), closeHeight - close.height(), close.width(), close.height()));
    m_shell->setParams({m_vm.isRangeMaskPickerOpen(), isModified(), [vm = &m_vm] { vm->toggleRangeMaskPicker(); },
                        m.triggerBottom, m.shellWidth, height});
}

// Called for each slider movement, and with ended set once the thumb is released. Until then the
// change stays in the form.
void HabitatRangeMaskPicker::edit(const HabitatEdit &change, bool ended)
{
    if (!m_shown || m_destroying)
        return;
    // Only the dragged row's fields change, so the other rows keep their edits.
    m_shown = m_shown->copyWith(change);
    // Set before the view model and rebuild are called, since rebuild reads it to decide whether a
    // stored window may replace the shown one.
    m_dragging = !ended;
    if (ended) {
        // A copy is passed on, because a change signal sent during the call makes rebuild assign
        // m_shown anew.
        const HabitatEnvelope chosen = *m_shown;
        m_vm.setProductivityHabitat(chosen);
    }
    // Brings the labels and the reset button up to date during the drag, when the view model
    // hasn't been told of anything yet.
    rebuild();
}

void HabitatRangeMaskPicker::reset()
{
    const auto preset = m_vm.rangeMaskViewModel().defaultHabitat();
    if (!preset)
        return;
    // The form takes the preset itself and doesn't wait for the view model to report the change.
    m_shown = *preset;
    m_vm.resetProductivityHabitat();
    rebuild();
}

// Rows count from 0 in the order SST, chlorophyll, depth, fronts, structure. Any other number
// gives an empty list.
QStringList HabitatRangeMaskPicker::rowLabels(int row) const
{
    return row >= 0 && row < int(m_labels.size()) ? m_labels[std::size_t(row)] : QStringList();
}

}  // namespace qf
