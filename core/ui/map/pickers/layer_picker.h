// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/picker_kit.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVariantAnimation;

namespace qf {

class AppLocalizations;
class MapButtonHalo;
class MapViewModel;
class OwnLocationService;
class PickerCloseButton;
class PickerOptionButton;
class PickerRail;
class PickerTriggerButton;
struct ScaleContext;

// The chart's layer control: a tab in the column of picker triggers at the right edge and a
// panel sliding in from the right. The panel lists the data types; a tap drills into the type's
// sources, where a tap chooses the layer and the small button beside a source lays it over the
// chart as well. It follows the map view model, which keeps one side panel open at a time.
//
// The widget covers the whole chart stack and places its parts itself; only the tab and the
// panel take pointer input, the rest of the chart stays reachable beneath.
class LayerPicker final : public QWidget {
    Q_OBJECT
public:
    // Where a selection is reported; empty: the telemetry service.
    using Reporter = std::function<void(const QString &dataType, const QString &source)>;
    static Reporter selectionReporter;

    static constexpr int kSlideMs = pickerkit::kSlideMs;
    static constexpr int kContentMs = 250;
    static constexpr int kPanelRightGap = 10;

    struct TriggerAppearance {
        std::optional<QString> label;
        std::optional<QIcon> icon;
    };

    // The location service gives the own position that decides which geostationary sources are
    // in range; without one no position is known.
    LayerPicker(MapViewModel &viewModel, QWidget *stack, const OwnLocationService *location = nullptr);
    ~LayerPicker() override;

    // The data types offered, top to bottom.
    static QStringList offeredDataTypes(bool experimentalFeatures);
    static bool canCarryOverlays(const QString &dataType);
    // The display name of a data type, or none for an unknown one.
    static std::optional<QString> dataTypeName(const AppLocalizations &texts, const QString &dataType);
    static QString sourceLabel(const AppLocalizations &texts, const QString &dataType, const QString &source);
    static TriggerAppearance triggerAppearance(const AppLocalizations &texts, const std::optional<QString> &dataType,
                                               const std::optional<QString> &source);

    // Read-outs of the current state.
    const QString &drilledDataType() const { return m_drilledDataType; }
    bool drillingIn() const { return m_drillingIn; }
    PickerTriggerButton *trigger() const { return m_trigger; }
    PickerCloseButton *closeButton() const { return m_closeButton; }
    QWidget *panel() const { return m_panel; }
    // The list on show: its option rows top to bottom, the clear button or back header under
    // them, the overlay toggles beside the rows (none where the type carries no overlays) and
    // the rail of a source list.
    QList<PickerOptionButton *> rows() const;
    MapButtonHalo *footer() const;
    QList<MapButtonHalo *> overlayToggles() const;
    PickerRail *rail() const;
    QScrollArea *scrollArea() const;
    // Where the parts stand once their movements end, in stack coordinates.
    QRect triggerRestingBox() const;
    QRect panelRestingGeometry() const;
    bool isAnimating() const;

    void drillIn(const QString &dataType);
    void drillOut();

private:
    class Content;
    class FooterFace;
    class ToggleFace;

    struct Metrics {
        double triggerBottom;  // the tab's and the panel's distance from the stack's bottom
        double contentWidth;
        double maxListHeight;
    };
    Metrics metrics() const;

    void rebuild();
    void refreshContent(bool slide);
    Content *buildContent();
    Content *buildDataTypeList();
    Content *buildInstrumentList(const QString &dataType);
    void updateTrigger();
    void layoutParts();
    void updateMask();
    void report(const QString &dataType, const QString &source) const;
    void clearLayer();
    void chooseSource(const QString &dataType, const QString &source, bool isSelected);
    void toggleOverlay(const QString &dataType, const QString &source);
    std::optional<std::pair<double, double>> ownPosition() const;  // latitude, longitude
    QString stateKey() const;

    MapViewModel &m_vm;
    const OwnLocationService *m_location;
    QString m_drilledDataType;
    bool m_drillingIn = true;
    QString m_shownKey;

    PickerTriggerButton *m_trigger = nullptr;
    QWidget *m_panel;
    QWidget *m_contentArea;  // clips the lists while they slide
    PickerCloseButton *m_closeButton;
    QPointer<Content> m_content;
    QPointer<Content> m_outgoing;
    bool m_outgoingLeavesLeft = true;
    double m_contentHeight = 0;

    QVariantAnimation *m_triggerAnimation;
    QVariantAnimation *m_panelAnimation;
    QVariantAnimation *m_heightAnimation;
    QVariantAnimation *m_slideAnimation;
    double m_triggerOffset = 0;  // 0: in view, 1: out to the right
    double m_panelOffset = 0;
    double m_slideProgress = 1;  // 0 -> 1 while the new list comes in
    bool m_triggerOut = false;
    bool m_panelOut = true;
};

}  // namespace qf
