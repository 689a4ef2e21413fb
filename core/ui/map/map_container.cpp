// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/map_container.h"

namespace qf {

MapContainer::Builder MapContainer::desktopMapBuilder;

MapContainer::MapContainer(const MapContainerContext &context, QWidget *parent)
    : QWidget(parent), m_view(desktopMapBuilder ? desktopMapBuilder(context, this) : new NativeMapView(this))
{
    setObjectName(QStringLiteral("mapContainer"));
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

NativeMapView::NativeMapView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("nativeMapView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x00, 0x02, 0x1D));
    setPalette(pal);
}

}  // namespace qf
