// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/ordered_json.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QSizeF>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qf {

// A camera of the native map. Degrees; unset fields are left as they are.
struct NativeCamera {
    std::optional<double> lng, lat, zoom, bearing, pitch;
};

struct NativeEdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;  // logical pixels
};

struct NativeBounds {
    double west = -180, south = -90, east = 180, north = 90;  // degrees
};

enum class NativeScaleUnit { metric, nautical, imperial };

// The ornaments over the map, in logical pixels from the top right corner.
struct NativeOrnaments {
    QPointF compassMargins;  // x from the right, y from the top
    QPointF scaleBarMargins;
    NativeScaleUnit scaleBarUnit = NativeScaleUnit::nautical;
    double scaleBarWidthRatio = 0.5;  // of the map's width
    bool attributionVisible = false;
};

// The SDK's own marker of the device position, drawn with these images.
struct NativeLocationPuck {
    QString aboveLayer;  // the style layer it is placed relative to
    bool bearingEnabled = true;
    QImage topImage, bearingImage, shadowImage;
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
    // The area a camera shows.
    virtual QCoro::Task<NativeBounds> coordinateBoundsForCamera(NativeCamera camera) = 0;
    virtual QCoro::Task<void> setZoomBounds(double minZoom, double maxZoom) = 0;
    virtual QCoro::Task<void> setOrnaments(NativeOrnaments ornaments) = 0;
    virtual QCoro::Task<void> enableLocationPuck(NativeLocationPuck puck) = 0;

    // The loaded style as style-specification JSON text.
    virtual QCoro::Task<QString> styleJson() = 0;
    virtual QCoro::Task<void> addStyleImage(QString id, QImage image) = 0;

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

// What the native map view reports, in the order it happens.
struct NativeMapEvents {
    std::function<void()> styleLoaded;
    std::function<void(NativeCamera)> cameraChanged;
    std::function<void()> idle;
    std::function<void(double lng, double lat)> tap;
    std::function<void(double lng, double lat)> longPress;
};

// The window around the map, in logical pixels.
struct NativeWindowMetrics {
    QSizeF size;
    double safeTop = 0;
    double safeBottom = 0;
    double devicePixelRatio = 1;
};

// Makes the SDK's map inside view, reporting through events.
using NativeMapFactory = std::function<std::unique_ptr<NativeMapController>(QWidget *view, NativeMapEvents events)>;

}  // namespace qf
