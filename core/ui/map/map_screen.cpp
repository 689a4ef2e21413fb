// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/map_screen.h"

#include "core/ui/map/pickers/date_picker.h"
#include "core/ui/map/surface/desktop_map_hover_scope.h"
#include "core/ui/map/controls/disclaimer_overlay.h"
#include "core/ui/map/controls/heads_up_display.h"
#include "core/ui/map/controls/layer_loading_indicator.h"
#include "core/ui/map/pickers/layer_picker.h"
#include "core/ui/map/map_container.h"
#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/map/controls/point_details_sheet.h"
#include "core/ui/map/pickers/range_mask_picker.h"
#include "core/ui/map/controls/reticle_overlay.h"
#include "core/ui/map/controls/route_sheets.h"
#include "core/ui/map/controls/toggle_3d_button.h"
#include "core/ui/map/controls/toggle_heads_up_display_button.h"
#include "core/ui/map/controls/toggle_reticle_button.h"
#include "core/ui/map/controls/zoom_to_user_button.h"
#include "core/ui/widgets/menu_button.h"

namespace qf {

namespace {

// Builds the chart screen as a stack of sibling widgets, one for each Element value, and keeps
// them in an array indexed by that value. An element that cannot be built here gets a transparent
// placeholder marked with this property, which isSlot reads back. setElement later swaps a widget
// in at the same stacking height. On a resize only the chart and the placeholders are given the
// full area, since the other elements place themselves.
constexpr const char *kSlotProperty = "qfMapScreenSlot";

// Indexed by Element, so the order must match the enum. Only placeholders take their object name
// from here.
const char *const kElementNames[MapScreen::kElementCount] = {
    "MapContainer",     "ReticleOverlay",    "HeadsUpDisplay",      "MenuButton",         "LayerPicker",
    "LayerLoadingIndicator", "ToggleHeadsUpDisplayButton", "ZoomToUserButton", "ToggleReticleButton",
    "Toggle3DButton",   "RangeMaskPicker",   "AttributionOverlay",  "DatePicker",         "PointDetailsSheet",
    "VesselDetailsSheet", "RouteBuilderBar", "RouteDetailsSheet",   "DisclaimerOverlay",
};

QWidget *emptySlot(const char *name, QWidget *stack)
{
    auto *slot = new QWidget(stack);
    slot->setObjectName(QLatin1String(name));
    slot->setProperty(kSlotProperty, true);
    // A placeholder covers the whole screen, so without this it would swallow the clicks meant for
    // the chart and controls below it.
    slot->setAttribute(Qt::WA_TransparentForMouseEvents);
    slot->setAttribute(Qt::WA_NoSystemBackground);
    return slot;
}

}  // namespace

MapScreen::MapScreen(const MapScreenContext &context, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mapScreen"));
    // The hover callback below outlives this constructor, so it captures this pointer rather than
    // the context, which may be a temporary.
    MapViewModel *vm = &context.mapViewModel;
    // Creation order is stacking order: each new child is drawn above the ones before it.
    for (int i = 0; i < kElementCount; ++i) {
        // Staying null through the switch is what requests a placeholder, either because an
        // optional dependency is absent or because the element has no case, as with
        // vesselDetailsSheet.
        QWidget *w = nullptr;
        switch (Element(i)) {
        case Element::mapContainer:
            w = new MapContainer({context.mapViewModel, context.settingsViewModel}, this);
            break;
        case Element::reticleOverlay:
            w = new ReticleOverlay({context.mapViewModel, context.settingsViewModel}, this);
            break;
        case Element::headsUpDisplay:
            if (context.headsUpDisplayViewModel)
                w = new HeadsUpDisplay(*context.headsUpDisplayViewModel, context.settingsViewModel, this);
            break;
        case Element::menuButton: w = new MenuButton(this); break;
        case Element::layerPicker: w = new LayerPicker(context.mapViewModel, this, context.ownLocationService); break;
        case Element::layerLoadingIndicator: w = new LayerLoadingIndicator(context.inFlightNotifier, this); break;
        case Element::toggleHeadsUpDisplayButton:
            if (context.headsUpDisplayViewModel)
                w = new ToggleHeadsUpDisplayButton(*context.headsUpDisplayViewModel, this);
            break;
        case Element::zoomToUserButton:
            // The button holds the service by reference, so it cannot be built without one.
            if (context.ownLocationService)
                w = new ZoomToUserButton(context.mapViewModel, *context.ownLocationService, context.openLocationSettings, this);
            break;
        case Element::toggleReticleButton: w = new ToggleReticleButton(this); break;
        case Element::toggle3DButton: w = new Toggle3DButton(context.mapViewModel, this); break;
        case Element::rangeMaskPicker:
            w = new RangeMaskPicker(context.mapViewModel, context.settingsViewModel, this);
            break;
        case Element::attributionOverlay: w = new AttributionOverlay(this, context.openUrl); break;
        case Element::datePicker: w = new DatePicker(context.mapViewModel, this); break;
        case Element::pointDetailsSheet:
            w = new PointDetailsSheet({context.mapViewModel, context.settingsViewModel, context.pointDetailsViewModel,
                                       context.ownLocationService, context.headsUpDisplayViewModel,
                                       context.makeWeatherService},
                                      this);
            break;
        case Element::routeBuilderBar:
            // The route elements share the route view model owned by or reached through the map
            // view model, so the bar and the details sheet work on the same routes.
            w = new RouteBuilderBar(context.mapViewModel.routeViewModel(), context.settingsViewModel, this);
            break;
        case Element::routeDetailsSheet:
            w = new RouteDetailsSheet(context.mapViewModel.routeViewModel(), context.mapViewModel.annotationViewModel(),
                                      context.settingsViewModel, this);
            break;
        case Element::disclaimerOverlay: w = new DisclaimerOverlay(context.disclaimerViewModel, this); break;
        default: break;
        }
        if (!w)
            w = emptySlot(kElementNames[i], this);
        // Each entry is non-null after this loop, which lets element(), isSlot() and resizeEvent()
        // use the pointers unchecked.
        m_elements[std::size_t(i)] = w;
    }
    m_hoverScope = new DesktopMapHoverScope(this, [vm](QPointF at) { vm->onDesktopOverlayHover(at); });
}

// A widget without the property yields an invalid variant, which converts to false, so real
// elements need no marking.
bool MapScreen::isSlot(Element which) const { return element(which)->property(kSlotProperty).toBool(); }

void MapScreen::setElement(Element which, QWidget *widget)
{
    QWidget *old = m_elements[std::size_t(which)];
    // Passing the current widget again must stop here, or it would be deleted at the end while
    // still stored.
    if (!widget || widget == old)
        return;
    // Reparenting comes first because stackUnder works only between siblings. It also hides the
    // widget, hence the show() afterwards.
    widget->setParent(this);
    // Placed directly beneath the old widget, the new one inherits its level once that is deleted.
    // A replacement at index 14 thus lies above element 13 and below element 15.
    widget->stackUnder(old);
    widget->show();
    // The array is updated before the deletion, so element() does not return a dying widget while
    // its destructor runs.
    m_elements[std::size_t(which)] = widget;
    delete old;
}

void MapScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The chart is not a placeholder, so the loop below would pass it over.
    element(Element::mapContainer)->setGeometry(rect());
    for (int i = 0; i < kElementCount; ++i) {
        // A widget put in by setElement lacks the mark, so from then on its geometry is left alone
        // here.
        if (isSlot(Element(i)))
            m_elements[std::size_t(i)]->setGeometry(rect());
    }
}

}  // namespace qf
