// Globe atmosphere, layer order, background, bathymetry, depth contours, zone lines, the data
// raster with its cross-fade, and the data and overlay contour lines.
var BACKGROUND_COLOR = '#00021D';
var TILE_SIZE = 256;

var dataLayerGen = 0;
var prevDataLayerId = null;
var prevDataSourceId = null;

function styleLayers() {
  var style = map.getStyle();
  return (style && style.layers) || [];
}

function styleSourceIds() {
  var style = map.getStyle();
  return Object.keys((style && style.sources) || {});
}

function zoomRamp(kind, stops) {
  return ['interpolate', [kind], ['zoom']].concat(stops);
}

function applyGlobeAtmosphere() {
  map.setProjection('globe');
  var fog = function (near, far) {
    return ['interpolate', ['exponential', 1.2], ['zoom'], 5.5, near, 6, far];
  };
  map.setFog({
    range: [-1.2, 8],
    color: fog('hsla(205, 45%, 78%, 0.65)', 'hsla(57, 40%, 96%, 0.5)'),
    'high-color': fog('hsl(205, 50%, 14%)', 'hsl(205, 45%, 58%)'),
    'space-color': fog('hsl(220, 75%, 5%)', 'hsl(205, 40%, 72%)'),
    'horizon-blend': fog(0.05, 0.12),
    'star-intensity': fog(0.28, 0)
  });
}

function ensureBackground() {
  var layers = styleLayers();
  var backgrounds = layers.filter(function (layer) { return layer.type === 'background'; });
  backgrounds.forEach(function (layer) {
    map.setPaintProperty(layer.id, 'background-color', BACKGROUND_COLOR);
    map.setPaintProperty(layer.id, 'background-opacity', 1);
  });
  if (backgrounds.length === 0) {
    map.addLayer({
      id: 'background',
      type: 'background',
      paint: { 'background-color': BACKGROUND_COLOR, 'background-opacity': 1 }
    }, layers.length ? layers[0].id : undefined);
  }
  layers = styleLayers();
  var first = layers.filter(function (layer) { return layer.type === 'background'; })[0];
  if (first && layers[0].id !== first.id) map.moveLayer(first.id, layers[0].id);
}

function hasLayer(id) {
  return !!map.getLayer(id);
}

function countryBoundariesOrTop() {
  return hasLayer(layerIds.countryBoundaries) ? layerIds.countryBoundaries : undefined;
}

function ensureBathymetry() {
  if (!map.getSource(layerIds.bathymetrySource)) {
    map.addSource(layerIds.bathymetrySource,
      { type: 'raster', tiles: [bathymetryTiles], tileSize: TILE_SIZE, maxzoom: 14 });
  }
  if (!hasLayer(layerIds.bathymetryLayer)) {
    map.addLayer({ id: layerIds.bathymetryLayer, type: 'raster', source: layerIds.bathymetrySource },
      countryBoundariesOrTop());
  }
  if (!map.getSource(layerIds.depthContourSource)) {
    map.addSource(layerIds.depthContourSource,
      { type: 'vector', tiles: [depthContourTiles], minzoom: 8, maxzoom: 12 });
  }
  var paint = { 'line-width': 0.75, 'line-color': '#000000', 'line-opacity': isobathLineOpacityExpression };
  if (!hasLayer(layerIds.isobaths)) {
    map.addLayer({
      id: layerIds.isobaths,
      type: 'line',
      source: layerIds.depthContourSource,
      'source-layer': 'contours',
      minzoom: 8,
      maxzoom: 14.1,
      paint: withoutUndefined(paint)
    }, countryBoundariesOrTop());
  } else {
    Object.keys(paint).forEach(function (name) { map.setPaintProperty(layerIds.isobaths, name, paint[name]); });
  }
}

function withoutUndefined(object) {
  var out = {};
  Object.keys(object).forEach(function (key) {
    if (object[key] !== undefined) out[key] = object[key];
  });
  return out;
}

// The layer directly above id, or undefined when id is missing or topmost.
function layerAbove(id) {
  var layers = styleLayers();
  for (var i = 0; i < layers.length - 1; i++) {
    if (layers[i].id === id) return layers[i + 1].id;
  }
  return undefined;
}

function ensureEez() {
  if (!eezTiles) return;
  if (!map.getSource(layerIds.eezSource)) {
    map.addSource(layerIds.eezSource, { type: 'vector', tiles: [eezTiles], minzoom: 5, maxzoom: 9 });
  }
  var anchor = layerAbove(layerIds.countryBoundaries);
  if (!hasLayer(layerIds.eezLayer)) {
    map.addLayer({
      id: layerIds.eezLayer,
      type: 'line',
      source: layerIds.eezSource,
      'source-layer': 'eez',
      minzoom: 5,
      maxzoom: 14.1,
      paint: {
        'line-color': '#000000',
        'line-width': zoomRamp('linear', [1, 0.0, 10, 1.0]),
        'line-opacity': zoomRamp('linear', [5, 0.0, 10, 1.0])
      }
    }, anchor);
  }
  var layout = {
    'symbol-placement': 'line',
    'symbol-spacing': 400,
    'text-field': ['get', 'LINE_NAME'],
    'text-size': zoomRamp('linear', [9, 8, 13, 14])
  };
  var paint = {
    'text-color': '#ffffff',
    'text-halo-color': 'rgba(0, 0, 0, 0.75)',
    'text-halo-width': zoomRamp('linear', [9, 0.0, 14, 1.0]),
    'text-halo-blur': 0.25,
    'text-opacity': zoomRamp('linear', [9.5, 0.0, 10, 0.8])
  };
  if (!hasLayer(layerIds.eezLabel)) {
    map.addLayer({
      id: layerIds.eezLabel,
      type: 'symbol',
      source: layerIds.eezSource,
      'source-layer': 'eez',
      minzoom: 5,
      maxzoom: 12,
      layout: layout,
      paint: paint
    }, layerAbove(layerIds.eezLayer) || anchor);
  } else {
    Object.keys(layout).forEach(function (name) { map.setLayoutProperty(layerIds.eezLabel, name, layout[name]); });
    Object.keys(paint).forEach(function (name) { map.setPaintProperty(layerIds.eezLabel, name, paint[name]); });
  }
}

function ensureDemSource() {
  if (map.getSource(layerIds.demSource)) return;
  map.addSource(layerIds.demSource, { type: 'raster-dem', tiles: [demTiles], tileSize: TILE_SIZE, maxzoom: 9 });
}

function isContourLayerId(id) {
  return id === layerIds.dataContourLayer ||
    (id.indexOf('overlay-') === 0 && id.indexOf('-layer') === id.length - 6);
}

// Data rasters go under the lowest contour layer, else under the isobaths, else under the land.
function beforeDataLayer() {
  var layers = styleLayers();
  for (var i = 0; i < layers.length; i++) {
    if (isContourLayerId(layers[i].id)) return layers[i].id;
  }
  if (hasLayer(layerIds.isobaths)) return layerIds.isobaths;
  return countryBoundariesOrTop();
}

function beforeContourLayer() {
  return countryBoundariesOrTop();
}

// A source still used by a layer cannot be removed, so the layer always goes first.
function removeDataLayer(layerId, sourceId) {
  if (layerId && hasLayer(layerId)) map.removeLayer(layerId);
  if (sourceId && map.getSource(sourceId)) map.removeSource(sourceId);
}

function isDataLayerId(id) {
  return id === 'data-raster' || id.indexOf('data-layer-') === 0;
}

function isDataSourceId(id) {
  return id === 'data-raster' || id.indexOf('data-source-') === 0;
}

function purgeOtherDataLayers(keepLayerId, keepSourceId) {
  styleLayers().forEach(function (layer) {
    if (isDataLayerId(layer.id) && layer.id !== keepLayerId) map.removeLayer(layer.id);
  });
  styleSourceIds().forEach(function (id) {
    if (isDataSourceId(id) && id !== keepSourceId) map.removeSource(id);
  });
}

// The old raster stays under the new one until the new source has been fully loaded for the
// cross-fade time, or until the safety timer, whichever comes first.
function removeOldDataWhenReady(newSourceId, oldLayerId, oldSourceId) {
  var finished = false;
  var holdStart = null;
  var poll = null;
  var safety = null;

  function finish() {
    if (finished) return;
    finished = true;
    map.off('sourcedata', onSourceData);
    clearInterval(poll);
    clearTimeout(safety);
    removeDataLayer(oldLayerId, oldSourceId);
  }

  function maybeFinish() {
    if (finished) return;
    var loaded = false;
    try {
      loaded = !!map.getSource(newSourceId) && map.isSourceLoaded(newSourceId);
    } catch (e) {
      loaded = false;
    }
    if (!loaded) {
      holdStart = null;
      return;
    }
    var now = performance.now();
    if (holdStart === null) holdStart = now;
    if (now - holdStart >= dataLayerCrossfadeMs) finish();
  }

  function onSourceData(event) {
    if (event && event.sourceId === newSourceId) maybeFinish();
  }

  map.on('sourcedata', onSourceData);
  poll = setInterval(maybeFinish, 50);
  safety = setTimeout(finish, 1500);
  maybeFinish();
}

window.setDataRaster = function (url, maxZoom, replaceImmediately, isTrueColor, isClarity) {
  dataLayerGen += 1;
  var sourceId = 'data-source-' + dataLayerGen;
  var layerId = 'data-layer-' + dataLayerGen;
  var oldLayerId = prevDataLayerId;
  var oldSourceId = prevDataSourceId;
  prevDataLayerId = layerId;
  prevDataSourceId = sourceId;

  var opacity;
  var sourceMaxZoom;
  if (isTrueColor) {
    opacity = trueColorRasterOpacityExpression;
    sourceMaxZoom = trueColorRasterMaxZoom;
  } else {
    sourceMaxZoom = maxZoom === null || maxZoom === undefined ? 7 : maxZoom;
    opacity = isClarity ? clarityRasterOpacityExpression : rasterOpacityExpression;
  }
  map.addSource(sourceId, { type: 'raster', tiles: [url], tileSize: TILE_SIZE, maxzoom: sourceMaxZoom });
  var layer = { id: layerId, type: 'raster', source: sourceId };
  if (opacity !== undefined) layer.paint = { 'raster-opacity': opacity };
  map.addLayer(layer, beforeDataLayer());

  if (replaceImmediately) purgeOtherDataLayers(layerId, sourceId);
  else if (oldLayerId || oldSourceId) removeOldDataWhenReady(sourceId, oldLayerId, oldSourceId);
};

window.clearDataRaster = function () {
  purgeOtherDataLayers(null, null);
  prevDataLayerId = null;
  prevDataSourceId = null;
};

function upsertContourLayer(sourceId, layerId, url, filter) {
  var source = map.getSource(sourceId);
  if (source) {
    source.setTiles([url]);
    if (hasLayer(layerId)) {
      map.setFilter(layerId, filter === undefined ? null : filter);
      try {
        map.moveLayer(layerId, beforeContourLayer());
      } catch (e) {
        // The layer keeps its place.
      }
      return;
    }
  } else {
    map.addSource(sourceId, { type: 'vector', tiles: [url], minzoom: 3, maxzoom: 7 });
  }
  // Also reached when an earlier layer was refused (a bad filter) and only its source stayed.
  var layer = {
    id: layerId,
    type: 'line',
    source: sourceId,
    'source-layer': 'contours',
    minzoom: 3,
    maxzoom: 13,
    layout: { 'line-join': 'round', 'line-cap': 'round' },
    paint: withoutUndefined({ 'line-color': '#ffffff', 'line-opacity': contourLineOpacityExpression })
  };
  if (filter !== null && filter !== undefined) layer.filter = filter;
  map.addLayer(layer, beforeContourLayer());
}

function removeContourLayer(sourceId, layerId) {
  removeDataLayer(layerId, sourceId);
}

window.setDataContours = function (url, filter) {
  if (url === null || url === undefined || url === '') {
    removeContourLayer(layerIds.dataContourSource, layerIds.dataContourLayer);
    return;
  }
  upsertContourLayer(layerIds.dataContourSource, layerIds.dataContourLayer, url, filter);
};

window.setOverlayContours = function (overlays) {
  var kept = {};
  (overlays || []).forEach(function (item) {
    if (!item || item.id === undefined || item.id === null || typeof item.url !== 'string' || item.url === '') return;
    var sourceId = 'overlay-' + item.id + '-source';
    upsertContourLayer(sourceId, 'overlay-' + item.id + '-layer', item.url, null);
    kept[sourceId] = true;
  });
  styleSourceIds().forEach(function (id) {
    if (id.indexOf('overlay-') !== 0 || id.indexOf('-source') === -1 || kept[id]) return;
    var at = id.lastIndexOf('-source');
    removeContourLayer(id, id.slice(0, at) + '-layer' + id.slice(at + '-source'.length));
  });
};
