// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace qf {

// A camera of the native map. Degrees; unset fields are left as they are.
struct NativeCamera {
    std::optional<double> lng, lat, zoom, bearing, pitch;
};

struct NativeEdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;  // logical pixels
};

// Where a new style layer goes: above or below a layer id, or at an index of the layer stack.
struct NativeLayerPosition {
    std::optional<QString> above;
    std::optional<QString> below;
    std::optional<int> at;
};

// What the native map surface needs of a native map-rendering SDK's controller. Every call is
// asynchronous; a call the SDK refuses fails its task with an exception. Style sources and
// layers are described by their style-specification JSON ("id", "type", "source", "paint", ...).
class NativeMapController {
public:
    virtual ~NativeMapController();

    virtual QCoro::Task<void> flyTo(NativeCamera camera, int durationMs) = 0;
    virtual QCoro::Task<NativeCamera> cameraForBounds(double west, double south, double east, double north,
                                                      NativeEdgeInsets padding) = 0;
    // The current camera, every field set.
    virtual QCoro::Task<NativeCamera> cameraState() = 0;
    virtual QCoro::Task<QPointF> pixelForCoordinate(double lng, double lat) = 0;
    // The properties of the rendered features of those layers at a view point, top first.
    virtual QCoro::Task<QList<OrderedJson>> queryRenderedFeatureProperties(QPointF at, QStringList layerIds) = 0;
    virtual QCoro::Task<void> setPitchGestureEnabled(bool enabled) = 0;

    virtual QCoro::Task<bool> styleSourceExists(QString id) = 0;
    virtual QCoro::Task<bool> styleLayerExists(QString id) = 0;
    virtual QCoro::Task<void> addStyleSource(QString id, OrderedJson properties) = 0;
    virtual QCoro::Task<void> addStyleLayer(OrderedJson properties, NativeLayerPosition position) = 0;
    virtual QCoro::Task<void> removeStyleLayer(QString id) = 0;
    virtual QCoro::Task<void> removeStyleSource(QString id) = 0;
    virtual QCoro::Task<void> setStyleSourceProperty(QString id, QString property, OrderedJson value) = 0;
    virtual QCoro::Task<void> setStyleLayerProperty(QString id, QString property, OrderedJson value) = 0;
    // The style's terrain as style-specification JSON text.
    virtual QCoro::Task<void> setStyleTerrain(QString json) = 0;
};

}  // namespace qf
