// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/map_container.h"

#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/widgets/app_scale.h"


namespace qf {

// Hosts the chart view and links a native map to the map view model. MapContainer takes its view
// from the builder hook or falls back to NativeMapView, and keeps it as large as itself.
// NativeMapView has its factory make a controller, announces that controller to the view model,
// forwards map events and window metrics, and withdraws the controller on destruction. Both static
// hooks are read during construction, so setting them later does not affect existing views.
MapContainer::Builder MapContainer::desktopMapBuilder;
NativeMapFactory NativeMapView::factory;

MapContainer::MapContainer(const MapContainerContext &context, QWidget *parent)
    : QWidget(parent), m_view(desktopMapBuilder ? desktopMapBuilder(context, this) : new NativeMapView(context.mapViewModel, this))
{
    setObjectName(QStringLiteral("mapContainer"));
    // A builder may have ignored the parent it was given. Reparenting hides a widget, which is one
    // reason for the explicit show() below.
    if (m_view->parentWidget() != this)
        m_view->setParent(this);
    m_view->setGeometry(rect());
    m_view->show();
}

void MapContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
}

NativeMapView::NativeMapView(MapViewModel &mapViewModel, QWidget *parent)
    : QWidget(parent), m_mapViewModel(&mapViewModel)
{
    setObjectName(QStringLiteral("nativeMapView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x00, 0x02, 0x1D));
    setPalette(pal);
    // m_controller stays null from here on, so resizing and destruction skip the view model.
    if (!factory)
        return;

    // Events can outlive the view model in a platform's queue; they are dropped then.
    QPointer<MapViewModel> vm = m_mapViewModel;
    NativeMapEvents events;
    events.styleLoaded = [vm] {
        if (vm)
            vm->onStyleLoaded();
    };
    events.cameraChanged = [vm](NativeCamera camera) {
        if (vm)
            vm->onCameraChangeListener(camera);
    };
    events.idle = [vm] {
        if (vm)
            vm->onMapIdle();
    };
    events.tap = [vm](double lng, double lat) {
        if (vm)
            vm->handleMapTap(lng, lat);
    };
    events.longPress = [vm](double lng, double lat) {
        if (vm)
            vm->handleMapLongPress(lng, lat);
    };
    m_controller = factory(this, std::move(events));
    // The view model receives only a reference; this view keeps ownership of the controller.
    if (m_controller)
        m_mapViewModel->onMapCreated(*m_controller, metrics());
}

NativeMapView::~NativeMapView()
{
    // The controller member is destroyed after this body, so the view model is told while the
    // reference is still valid.
    if (m_controller && m_mapViewModel)
        m_mapViewModel->onMapDisposed(*m_controller);
}

NativeWindowMetrics NativeMapView::metrics() const
{
    const ScaleContext ctx = ScaleContext::from(this);
    NativeWindowMetrics m;
    // The size reported is that of the whole top-level window, not of this view.
    m.size = window() ? QSizeF(window()->size()) : QSizeF(size());
    m.safeTop = ctx.safeArea.top();
    m.safeBottom = ctx.safeArea.bottom();
    m.devicePixelRatio = devicePixelRatioF();
    return m;
}

void NativeMapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_controller && m_mapViewModel)
        m_mapViewModel->didChangeMetrics(metrics());
}

}  // namespace qf
