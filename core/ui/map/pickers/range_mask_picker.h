// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/map/pickers/range_maths.h"
#include "core/ui/widgets/picker_kit.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace qf {

class MapViewModel;
class PickerCloseButton;
class PickerTriggerButton;
class RangeSlider;
class SettingsViewModel;
struct ScaleContext;

// Sizes of the range-mask pickers, logical pixels. The trigger and the panel stand
// triggerBottom above the chart's bottom, the third place of the trigger column.
struct RangeMaskPickerMetrics {
    double gap;
    double closeButtonWidth;
    double panelWidth;  // within [280, maxPanelWidth] whatever the window's width
    double shellWidth;  // the panel, the gap, the close button and 10 at the right
    double triggerBottom;

    static constexpr double kDefaultMaxPanelWidth = 344;
    // From the window's width, as the screen the chart stands on.
    static RangeMaskPickerMetrics of(const ScaleContext &c, double maxPanelWidth = kDefaultMaxPanelWidth);
};

// Places and slides the trigger tab and the panel row of a range-mask picker. It covers the
// chart stack; only the tab and the row take the pointer. The row holds the panel and, at its
// right end, the close part, both bottom-aligned; the owner sizes both (the shell takes them).
class RangeMaskPickerShell final : public QWidget {
    Q_OBJECT
public:
    struct Params {
        bool isOpen = false;
        bool isActive = false;
        std::function<void()> onToggle;
        double bottom = 0;
        double width = 0;
        double height = 0;
    };

    RangeMaskPickerShell(Params params, QWidget *panel, QWidget *closeButton, QWidget *stack);

    void setParams(Params params);
    const Params &params() const { return m_params; }

    PickerTriggerButton *trigger() const { return m_trigger; }
    QWidget *row() const { return m_row; }
    QWidget *panel() const { return m_panel; }
    QWidget *closePart() const { return m_closePart; }
    // Where the tab and the row come to rest, in stack coordinates.
    QRect triggerRestingBox() const;
    QRect rowRestingGeometry() const;
    bool isAnimating() const;
    // What takes the pointer, in this widget.
    QRegion inputRegion() const { return m_inputRegion; }

Q_SIGNALS:
    void inputRegionChanged();

private:
    void layoutParts();

    Params m_params;
    PickerTriggerButton *m_trigger;
    QWidget *m_row;
    QWidget *m_panel;
    QWidget *m_closePart;
    QVariantAnimation *m_triggerAnimation;
    QVariantAnimation *m_rowAnimation;
    double m_triggerOffset = 0;  // 0: in view, 1: out of view
    double m_rowOffset = 1;
    QRegion m_inputRegion;
};

// The chart's range-mask control. While the layer can take no mask it shows nothing; while the
// layer is a species' habitat it shows the habitat editor (when one is hooked in); otherwise a
// tab that opens a panel with a two-thumb slider between the two ends of the value window.
// The chart changes only when a drag ends: the window then goes to the map view model.
class RangeMaskPicker final : public QWidget {
    Q_OBJECT
public:
    // Replaces the habitat editor (HabitatRangeMaskPicker) when set, before the first chart screen.
    using HabitatFormBuilder = std::function<QWidget *(MapViewModel &, SettingsViewModel &, QWidget *stack)>;
    static HabitatFormBuilder habitatFormBuilder;

    RangeMaskPicker(MapViewModel &viewModel, SettingsViewModel &settings, QWidget *stack);
    ~RangeMaskPicker() override;

    enum class Form { none, standard, habitat };
    Form form() const { return m_formKind; }
    QWidget *formWidget() const { return m_form; }

    // Parts of the standard form; nullptr in the other forms.
    RangeMaskPickerShell *shell() const;
    RangeSlider *slider() const;
    PickerCloseButton *closeButton() const;
    QString lowerLabel() const;
    QString upperLabel() const;
    std::optional<RangeValues> sliderValues() const;

private:
    class StandardForm;
    void rebuild();
    void followInputRegion();

    MapViewModel &m_vm;
    SettingsViewModel &m_settings;
    Form m_formKind = Form::none;
    QPointer<QWidget> m_form;
    StandardForm *m_standard = nullptr;
    QPointer<RangeMaskPickerShell> m_followedShell;
};

}  // namespace qf
