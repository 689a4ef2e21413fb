// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/content/date_picker_config.h"
#include "core/ui/widgets/picker_kit.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QTimer;
class QVariantAnimation;

namespace qf {

class MapViewModel;
class PickerCloseButton;
class PickerTriggerButton;
struct ScaleContext;

// The chart's date control: a tab in the column of picker triggers at the right edge showing
// the selected date, and a drawer sliding in from the right with a flat horizontal wheel of the
// layer's date slots (days, or hours for the geostationary sources), the date under the
// selection point and a close button. It follows the map view model: the drawer opens and closes
// through it (one side panel at a time) and a chosen slot becomes the view model's date.
//
// The widget covers the whole chart stack and places its parts itself; only the tab and the
// drawer take pointer input, the rest of the chart stays reachable beneath.
class DatePicker final : public QWidget {
    Q_OBJECT
public:
    // Logical pixels, for a chart stack of the given width.
    struct Metrics {
        double drawerWidth;    // W: the stack's width, at most 560
        double drawerHeight;
        double slotWidth;
        double slotSpacing;    // one slot's extent on the wheel
        double rightReserve;   // kept free of slots for the close button
        double triggerBottom;  // the tab's distance from the stack's bottom
        double drawerBottom;
    };
    static Metrics metricsFor(const ScaleContext &c, double stackWidth);

    static constexpr int kMaxDrawerWidth = 560;
    static constexpr int kTriggerSwapMs = 250;
    static constexpr int kTapScrollMs = 300;

    DatePicker(MapViewModel &viewModel, QWidget *stack);
    ~DatePicker() override;

    // Read-outs of the current state.
    int selectedIndex() const { return m_selectedIndex; }
    int slotCount() const { return int(m_slots.size()); }
    QDateTime slotDate(int position) const;
    QString slotLabel(int position) const;
    QString headerText() const;
    // The wheel's position in slots (0: the oldest at the selection point) and its centre item.
    double scrollPosition() const { return m_position; }
    int centreItem() const;
    // Where the wheel's centre item is drawn, in drawer coordinates: W / 2 + the selection shift.
    double selectionPointX() const;
    bool isScrollAnimating() const;

    QWidget *drawer() const { return m_drawer; }
    QWidget *tapOverlay() const;
    PickerCloseButton *closeButton() const { return m_closeButton; }
    PickerTriggerButton *trigger() const { return m_trigger; }
    // The tab's place once its movements end, in stack coordinates.
    QRect triggerRestingBox() const;
    QRect drawerRestingGeometry() const;
    int displayVersion() const { return m_displayVersion; }
    QDateTime displayDate() const { return m_displayDate; }

    // Wheel input, as the tap overlay drives it. Positive deltas move towards newer slots. A
    // scroll settles on a whole slot shortly after the last one unless a drag is still holding it.
    void scrollBy(double deltaPixels, bool settle = true);
    void fling(double velocityPixelsPerSecond);
    void tapAt(double drawerX);

private:
    class Wheel;
    class TapOverlay;
    class Header;
    struct VisualSlot {
        QDateTime date;
        int index;
    };

    void rebuild();
    void rebuildSlots(const DatePickerConfig &config);
    void relabel();
    void updateTrigger();
    void layoutParts();
    void updateMask();
    QString localeName() const;

    void setPosition(double position);
    void animateTo(double position, int durationMs, bool programmatic);
    void onSelectedItemChanged(int position);
    void handleSlotTapped(int position);
    double selectionShift() const;
    int visualIndexFor(int index) const;

    MapViewModel &m_vm;
    std::optional<DatePickerConfig> m_config;
    QList<VisualSlot> m_slots;
    QStringList m_labels;
    QStringList m_headers;
    QString m_labelsLocale;
    bool m_programmaticScroll = false;
    int m_selectedIndex = -1;
    double m_position = 0;
    int m_reportedCentre = -1;
    QVariantAnimation *m_scrollAnimation;
    QTimer *m_settleTimer;

    QWidget *m_drawer;
    Wheel *m_wheel;
    TapOverlay *m_tapOverlay;
    Header *m_header;
    PickerCloseButton *m_closeButton;
    QVariantAnimation *m_drawerAnimation;
    double m_drawerOffset = 0;  // 0: in view; beyond the edge while closed

    PickerTriggerButton *m_trigger = nullptr;
    QPointer<PickerTriggerButton> m_outgoingTrigger;
    QVariantAnimation *m_triggerAnimation;  // out of view and back
    QVariantAnimation *m_swapAnimation;     // 1 -> 0: the new tab slides in, the old one out
    double m_triggerOffset = 0;
    double m_swapProgress = 0;
    int m_displayVersion = 0;
    QDateTime m_displayDate;
    QDateTime m_triggerLabelDate;
    QString m_triggerLabelLocale;
    QString m_triggerLabel;
    bool m_triggerOut = true;
    bool m_drawerOut = true;
};

}  // namespace qf
