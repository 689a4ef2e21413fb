// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/habitat_envelope.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>

namespace qf {

class DualBeadSlider;
class MapViewModel;
class PickerCloseButton;
class PickerIconButton;
class QuadBandSlider;
class RangeMaskPickerShell;
class SettingsViewModel;

// The range-mask picker's form for a species' habitat-suitability layer: five sliders over the
// twelve numbers of its habitat window (temperature and chlorophyll bands, the least bottom
// depth, and how strong fronts and structure must be), a reset to the species' own values and
// the close button. The chart changes only when a drag ends; the window then goes to the map
// view model. While no drag runs the form follows the stored window, whenever it changes.
class HabitatRangeMaskPicker final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxPanelWidth = 360;
    // Fixed track bounds: °C, mg/m³ (logarithmic), metres (logarithmic), shares of 1.
    static constexpr double kSstMin = 0, kSstMax = 35;
    static constexpr double kChlMin = 0.01, kChlMax = 2;
    static constexpr double kDepthMin = 1, kDepthMax = 2500;

    HabitatRangeMaskPicker(MapViewModel &viewModel, SettingsViewModel &settings, QWidget *stack);
    ~HabitatRangeMaskPicker() override;

    std::optional<HabitatEnvelope> shownHabitat() const { return m_shown; }
    // The shown window differs from the species' own values.
    bool isModified() const;

    RangeMaskPickerShell *shell() const { return m_shell; }
    QuadBandSlider *sstSlider() const { return m_sst; }
    QuadBandSlider *chlSlider() const { return m_chl; }
    DualBeadSlider *depthSlider() const { return m_depth; }
    DualBeadSlider *frontsSlider() const { return m_fronts; }
    DualBeadSlider *structSlider() const { return m_struct; }
    PickerIconButton *resetButton() const { return m_reset; }
    PickerCloseButton *closeButton() const { return m_close; }
    // The labels of a row as shown, in thumb order (0: SST ... 4: Struct).
    QStringList rowLabels(int row) const;

    void reset();

private:
    void rebuild();
    void layoutParts();
    void edit(const HabitatEdit &change, bool ended);

    MapViewModel &m_vm;
    SettingsViewModel &m_settings;
    std::optional<HabitatEnvelope> m_shown;
    std::optional<QString> m_shownSpecies;
    // The view model's window when the form last took it; a different one is taken again.
    std::optional<HabitatEnvelope> m_takenEffective;
    bool m_dragging = false;
    bool m_destroying = false;
    std::array<QStringList, 5> m_labels;

    QWidget *m_panel;
    QuadBandSlider *m_sst;
    QuadBandSlider *m_chl;
    DualBeadSlider *m_depth;
    DualBeadSlider *m_fronts;
    DualBeadSlider *m_struct;
    QWidget *m_closePart;
    PickerIconButton *m_reset;
    PickerCloseButton *m_close;
    RangeMaskPickerShell *m_shell;
};

}  // namespace qf
