// Camera moves asked by the app, GeoJSON data, and the route query.
window.panByKeyboard = function (offsetX, offsetY) {
  try {
    if (!map) return;
    map.easeTo({
      center: map.getCenter(),
      offset: [offsetX, offsetY],
      duration: 300,
      easeId: 'keyboardHandler',
      retainPadding: false
    });
  } catch (e) {
    // The chart stays where it is.
  }
};

// A rebuilt page goes back to the view its predecessor last showed, at once.
window.restoreCamera = function (lng, lat, zoom, bearing, pitch) {
  try {
    map.jumpTo({ center: [lng, lat], zoom: zoom, bearing: bearing, pitch: pitch });
  } catch (e) {
    // The start view stays.
  }
};

window.flyToLngLat = function (lng, lat, zoom, durationMs) {
  try {
    map.stop();
    map.setPadding({ top: 0, bottom: 0, left: 0, right: 0 });
    var options = {
      center: [lng, lat],
      duration: durationMs ? durationMs : 1000,
      essential: true,
      offset: [0, 0],
      retainPadding: false
    };
    if (zoom !== null && zoom !== undefined) options.zoom = zoom;
    map.flyTo(options);
  } catch (e) {
    // The camera stays where it is.
  }
};

window.fitBounds = function (west, south, east, north, durationMs) {
  try {
    map.stop();
    map.fitBounds([[west, south], [east, north]], {
      padding: fitBoundsPadding,
      duration: durationMs === undefined ? 800 : durationMs,
      maxZoom: fitBoundsMaxZoom,
      essential: true,
      retainPadding: false
    });
  } catch (e) {
    // The camera stays where it is.
  }
};

window.setPitchEnabled = function (enabled) {
  try {
    map.dragRotate.enable();
    if (enabled) {
      map.setMaxPitch(85);
      if (map.touchPitch) map.touchPitch.enable();
    } else {
      map.setMaxPitch(0);
      if (map.touchPitch) map.touchPitch.disable();
      map.easeTo({ pitch: 0, duration: 0 });
    }
  } catch (e) {
    // Pitching stays as it was.
  }
};

window.setSourceData = function (sourceId, data) {
  try {
    var source = map.getSource(sourceId);
    if (source && typeof source.setData === 'function') {
      source.setData(typeof data === 'string' ? JSON.parse(data) : data);
    }
  } catch (e) {
    // The source keeps its data.
  }
};

var ROUTE_QUERY_TOLERANCE_PX = 18;

window.queryRouteAtLngLat = function (lng, lat) {
  try {
    var point = map.project([lng, lat]);
    var box = [
      [point.x - ROUTE_QUERY_TOLERANCE_PX, point.y - ROUTE_QUERY_TOLERANCE_PX],
      [point.x + ROUTE_QUERY_TOLERANCE_PX, point.y + ROUTE_QUERY_TOLERANCE_PX]
    ];
    var features = map.queryRenderedFeatures(box,
      { layers: [layerIds.routeLayerHit, layerIds.routeLayerOutline, layerIds.routeLayerCore] });
    if (!features || features.length === 0) return '';
    var properties = features[0].properties || {};
    var routeId = properties.routeId;
    return routeId === undefined || routeId === null ? '' : String(routeId);
  } catch (e) {
    return '';
  }
};
