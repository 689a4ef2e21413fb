// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/map/surface/native_map_controller.h"
#include "tests/core/ui/map/async_gate.h"

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qf::test {

// A native map's style held in memory; every call is logged as one line.
class FakeNativeMap final : public NativeMapController {
public:
    // Holds the calls in order. cameraState, pixelForCoordinate, the two exists checks,
    // coordinateBoundsForCamera, styleJson and addStyleImage add no line.
    QStringList log;
    QMap<QString, OrderedJson> sources;
    QStringList layers;  // bottom to top
    // Properties as given to addStyleLayer; later property changes and removal of the layer leave
    // the entry as it is.
    QMap<QString, OrderedJson> layerProperties;
    // The answer to every feature query, whatever the point or the layers asked for.
    QList<OrderedJson> features;
    // Makes pixelForCoordinate throw; feature queries still answer.
    bool failQueries = false;
    // What cameraState returns. flyTo does not change it, so a test sets it by hand.
    NativeCamera camera{0.0, 0.0, 4.5, 0.0, 0.0};

    // Returns the lines so far and empties the log, so the next check sees only newer calls.
    QStringList take() { return std::exchange(log, {}); }

    // An unset zoom or pitch is logged as "-", for example "flyTo zoom=6 pitch=- 2500ms".
    QCoro::Task<void> flyTo(NativeCamera c, int durationMs) override
    {
        log << QStringLiteral("flyTo zoom=%1 pitch=%2 %3ms")
                   .arg(c.zoom ? QString::number(*c.zoom) : QStringLiteral("-"),
                        c.pitch ? QString::number(*c.pitch) : QStringLiteral("-"))
                   .arg(durationMs);
        co_return;
    }
    // Logs the insets alone, as top, left, bottom, right, and returns the same camera for any
    // bounds.
    QCoro::Task<NativeCamera> cameraForBounds(double, double, double, double, NativeEdgeInsets p) override
    {
        log << QStringLiteral("cameraForBounds %1 %2 %3 %4").arg(p.top).arg(p.left).arg(p.bottom).arg(p.right);
        co_return NativeCamera{1.0, 2.0, 6.0, std::nullopt, std::nullopt};
    }
    QCoro::Task<NativeCamera> cameraState() override { co_return camera; }
    QCoro::Task<QPointF> pixelForCoordinate(double lng, double lat) override
    {
        if (failQueries)
            throw std::runtime_error("no view");
        // Longitude and latitude serve directly as x and y, so a test knows the pixel in advance.
        co_return QPointF(lng, lat);
    }
    QCoro::Task<QList<OrderedJson>> queryRenderedFeatureProperties(QPointF, QStringList layerIds) override
    {
        log << QStringLiteral("query ") + layerIds.join(QLatin1Char(','));
        co_return features;
    }
    QCoro::Task<void> setPitchGestureEnabled(bool enabled) override
    {
        log << QStringLiteral("pitchGesture %1").arg(enabled);
        co_return;
    }
    QCoro::Task<bool> styleSourceExists(QString id) override { co_return sources.contains(id); }
    QCoro::Task<bool> styleLayerExists(QString id) override { co_return layers.contains(id); }
    QCoro::Task<void> addStyleSource(QString id, OrderedJson properties) override
    {
        // Throws before logging, so a refused duplicate leaves neither a line nor a change.
        if (sources.contains(id))
            throw std::runtime_error("source exists");
        log << QStringLiteral("addSource ") + id + QLatin1Char(' ') + properties.toJsonString();
        sources.insert(id, properties);
        co_return;
    }
    QCoro::Task<void> addStyleLayer(OrderedJson properties, NativeLayerPosition position) override
    {
        const QString id = properties[u"id"].toString();
        if (layers.contains(id))
            throw std::runtime_error("layer exists");
        log << QStringLiteral("addLayer ") + id + QStringLiteral(" below ") + position.below.value_or(QStringLiteral("-"));
        // The new layer goes on top unless a position applies. below is tried first, then above,
        // then at, and a neighbour that is not in the list is passed over. With a, b, c, below b
        // inserts at 1 and above b at 2; an at of 9 is clamped to 3.
        qsizetype at = layers.size();
        if (position.below && layers.contains(*position.below))
            at = layers.indexOf(*position.below);
        else if (position.above && layers.contains(*position.above))
            at = layers.indexOf(*position.above) + 1;
        else if (position.at)
            at = std::clamp<qsizetype>(*position.at, 0, layers.size());
        layers.insert(at, id);
        layerProperties.insert(id, properties);
        co_return;
    }
    QCoro::Task<void> removeStyleLayer(QString id) override
    {
        // Logged even when there is no such layer, which is not an error here.
        log << QStringLiteral("removeLayer ") + id;
        layers.removeAll(id);
        co_return;
    }
    QCoro::Task<void> removeStyleSource(QString id) override
    {
        log << QStringLiteral("removeSource ") + id;
        sources.remove(id);
        co_return;
    }
    QCoro::Task<void> setStyleSourceProperty(QString id, QString property, OrderedJson value) override
    {
        log << QStringLiteral("sourceProperty %1 %2 %3").arg(id, property, value.toJsonString());
        // QMap's operator[] would create a missing source, so an unknown id is only logged.
        if (sources.contains(id))
            sources[id].insert(property, value);
        co_return;
    }
    // Recorded in the log only.
    QCoro::Task<void> setStyleLayerProperty(QString id, QString property, OrderedJson value) override
    {
        log << QStringLiteral("layerProperty %1 %2 %3").arg(id, property, value.toJsonString());
        co_return;
    }
    QCoro::Task<void> setStyleTerrain(QString json) override
    {
        log << QStringLiteral("terrain ") + json;
        co_return;
    }
    QCoro::Task<NativeBounds> coordinateBoundsForCamera(NativeCamera) override { co_return bounds; }
    QCoro::Task<void> setZoomBounds(double minZoom, double maxZoom) override
    {
        log << QStringLiteral("zoomBounds %1 %2").arg(minZoom).arg(maxZoom);
        co_return;
    }
    QCoro::Task<void> setOrnaments(NativeOrnaments o) override
    {
        // The log has just the word, so the values are kept here for a test to inspect.
        ornaments = o;
        log << QStringLiteral("ornaments");
        co_return;
    }
    QCoro::Task<void> enableLocationPuck(NativeLocationPuck p) override
    {
        puck = p;
        log << QStringLiteral("puck ") + p.aboveLayer;
        co_return;
    }
    QCoro::Task<QString> styleJson() override
    {
        co_await styleGate.wait();
        // Read after the gate opens, so a style set while it was closed is the one returned.
        co_return style;
    }
    QCoro::Task<void> addStyleImage(QString id, QImage image) override
    {
        images.insert(id, image);
        co_return;
    }

    NativeBounds bounds;
    // Empty until setOrnaments is called, which tells "not called" from default values.
    std::optional<NativeOrnaments> ornaments;
    std::optional<NativeLocationPuck> puck;
    QMap<QString, QImage> images;
    QString style = QStringLiteral(R"({"layers": []})");
    AsyncGate styleGate;  // holds the style's reading, and so the base map, while closed
};

}  // namespace qf::test
