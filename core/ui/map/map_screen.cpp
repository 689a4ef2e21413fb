// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/map_screen.h"

#include "core/ui/map/date_picker.h"
#include "core/ui/map/desktop_map_hover_scope.h"
#include "core/ui/map/disclaimer_overlay.h"
#include "core/ui/map/layer_loading_indicator.h"
#include "core/ui/map/layer_picker.h"
#include "core/ui/map/map_container.h"
#include "core/ui/map/map_view_model.h"
#include "core/ui/map/reticle_overlay.h"
#include "core/ui/map/toggle_3d_button.h"
#include "core/ui/map/toggle_reticle_button.h"
#include "core/ui/widgets/menu_button.h"

namespace qf {

namespace {

constexpr const char *kSlotProperty = "qfMapScreenSlot";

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
    slot->setAttribute(Qt::WA_TransparentForMouseEvents);
    slot->setAttribute(Qt::WA_NoSystemBackground);
    return slot;
}

}  // namespace

MapScreen::MapScreen(const MapScreenContext &context, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mapScreen"));
    MapViewModel *vm = &context.mapViewModel;
    // Creation order is stacking order: each new child is drawn above the ones before it.
    for (int i = 0; i < kElementCount; ++i) {
        QWidget *w = nullptr;
        switch (Element(i)) {
        case Element::mapContainer:
            w = new MapContainer({context.mapViewModel, context.settingsViewModel}, this);
            break;
        case Element::reticleOverlay:
            w = new ReticleOverlay({context.mapViewModel, context.settingsViewModel}, this);
            break;
        case Element::menuButton: w = new MenuButton(this); break;
        case Element::layerPicker: w = new LayerPicker(context.mapViewModel, this, context.locationService); break;
        case Element::layerLoadingIndicator: w = new LayerLoadingIndicator(context.inFlightNotifier, this); break;
        case Element::toggleReticleButton: w = new ToggleReticleButton(this); break;
        case Element::toggle3DButton: w = new Toggle3DButton(context.mapViewModel, this); break;
        case Element::attributionOverlay: w = new AttributionOverlay(this, context.openUrl); break;
        case Element::datePicker: w = new DatePicker(context.mapViewModel, this); break;
        case Element::disclaimerOverlay: w = new DisclaimerOverlay(context.disclaimerViewModel, this); break;
        default: w = emptySlot(kElementNames[i], this); break;
        }
        m_elements[std::size_t(i)] = w;
    }
    m_hoverScope = new DesktopMapHoverScope(this, [vm](QPointF at) { vm->onDesktopOverlayHover(at); });
}

bool MapScreen::isSlot(Element which) const { return element(which)->property(kSlotProperty).toBool(); }

void MapScreen::setElement(Element which, QWidget *widget)
{
    QWidget *old = m_elements[std::size_t(which)];
    if (!widget || widget == old)
        return;
    widget->setParent(this);
    widget->stackUnder(old);
    widget->show();
    m_elements[std::size_t(which)] = widget;
    delete old;
}

void MapScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    element(Element::mapContainer)->setGeometry(rect());
    for (int i = 0; i < kElementCount; ++i) {
        if (isSlot(Element(i)))
            m_elements[std::size_t(i)]->setGeometry(rect());
    }
}

}  // namespace qf
