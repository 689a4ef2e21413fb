// Boot values, the map, its cursor and controls, and the page functions for the scale bar,
// terrain, pitch and the own-ship marker.
var boot = window.__QUILLFIN_BOOT__ || {};

function bootText(key) {
  var value = boot[key];
  return typeof value === 'string' ? value : '';
}

function bootNumber(key, fallback) {
  var value = boot[key];
  return typeof value === 'number' && isFinite(value) ? value : fallback;
}

function bootValue(key) {
  var value = boot[key];
  return value === undefined || value === null ? undefined : value;
}

function bootTable(key) {
  var value = boot[key];
  return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
}

var token = bootText('token');
var proxy = bootText('proxy');
var styleUri = bootText('styleUri');
var bathymetryBackend = bootText('bathymetryBackend');
var depthContourBackend = bootText('depthContourBackend');
var demBackend = bootText('demBackend');
var eezBackend = bootText('eezBackend');
var dataLayerCrossfadeMs = bootNumber('dataLayerCrossfadeMs', 0);
var terrainExaggeration = bootNumber('terrainExaggeration', 0);
var mapMinZoom = bootNumber('mapMinZoom', 1);
var mapMaxZoom = bootNumber('mapMaxZoom', 13.9);
var fitBoundsMaxZoom = bootNumber('fitBoundsMaxZoom', 13.9);
var fitBoundsPadding = bootValue('fitBoundsPadding');
var rasterOpacityExpression = bootValue('rasterOpacityExpression');
var trueColorRasterOpacityExpression = bootValue('trueColorRasterOpacityExpression');
var clarityRasterOpacityExpression = bootValue('clarityRasterOpacityExpression');
var contourLineOpacityExpression = bootValue('contourLineOpacityExpression');
var isobathLineOpacityExpression = bootValue('isobathLineOpacityExpression');
var trueColorRasterMaxZoom = bootNumber('trueColorRasterMaxZoom', 9);
var particleBoot = bootTable('particles');
var layerIds = bootTable('layerIds');
var overlayExpr = bootTable('overlayExpressions');

function withoutTrailingSlash(text) {
  return text.charAt(text.length - 1) === '/' ? text.slice(0, -1) : text;
}

// The backend template goes after "?url=" unencoded: the map library fills its placeholders
// together with the proxy's own, and the proxy reads the whole remainder as "url".
function proxiedTiles(base, extension, backend) {
  if (proxy === '') return backend;
  return withoutTrailingSlash(base) + '/{z}/{x}/{y}.' + extension + '?url=' + backend;
}

var bathymetryTiles = proxiedTiles(proxy, 'png', bathymetryBackend);
var depthContourTiles = proxiedTiles(proxy, 'pbf', depthContourBackend);
var demTiles = proxiedTiles(proxy.replace('/tiles', '/terrain-dem'), 'png', demBackend);
var eezTiles = proxiedTiles(proxy, 'pbf', eezBackend);

var map = new mapboxgl.Map({
  container: 'map',
  accessToken: token,
  style: styleUri,
  center: [-90, 39.5],
  zoom: 0,
  minZoom: mapMinZoom,
  maxZoom: mapMaxZoom,
  attributionControl: false,
  projection: 'globe'
});
window.map = map;

var scaleControl = new mapboxgl.ScaleControl({ maxWidth: 120, unit: 'nautical' });
map.addControl(scaleControl, 'bottom-right');
map.addControl(new mapboxgl.NavigationControl({ showCompass: true, showZoom: false, visualizePitch: false }),
  'top-right');

function forceDefaultCursor() {
  var elements = [document.documentElement, document.body, map.getCanvas(), map.getCanvasContainer()];
  for (var i = 0; i < elements.length; i++) {
    if (elements[i]) elements[i].style.cursor = 'default';
  }
}

['mousedown', 'mouseup', 'dragstart', 'drag', 'dragend', 'mousemove', 'mouseenter', 'mouseover',
  'dataloading', 'sourcedataloading', 'styledataloading', 'idle'].forEach(function (type) {
  map.on(type, forceDefaultCursor);
});
window.addEventListener('mousemove', function (event) {
  if (event.buttons & 1) forceDefaultCursor();
});
forceDefaultCursor();

// The compass disappears while north is up, within a degree either side.
function updateCompassFade() {
  var button = map.getContainer().querySelector('.mapboxgl-ctrl-compass');
  if (!button) return;
  var bearing = ((map.getBearing() % 360) + 360) % 360;
  if (bearing < 1 || bearing > 359) button.classList.add('compass-faded');
  else button.classList.remove('compass-faded');
}

['rotate', 'pitch', 'move', 'load'].forEach(function (type) {
  map.on(type, updateCompassFade);
});
updateCompassFade();

window.setScaleUnit = function (unit) {
  try {
    if (unit) scaleControl.setUnit(unit);
  } catch (e) {
    // The scale bar keeps its unit.
  }
};

window.setTerrainEnabled = function (enabled) {
  try {
    ensureDemSource();
    map.setTerrain({ source: layerIds.demSource, exaggeration: enabled ? terrainExaggeration : 0 });
  } catch (e) {
    // Terrain stays as it was.
  }
};

window.setMapPitch = function (pitch, durationMs) {
  try {
    map.easeTo({ pitch: pitch, duration: durationMs === undefined || durationMs === null ? 400 : durationMs });
  } catch (e) {
    // The pitch stays as it was.
  }
};

var USER_PUCK_CLASS = 'user-location-puck-v3';
window.__userLocationMarker = null;

function makeUserPuck() {
  var element = document.createElement('div');
  element.className = USER_PUCK_CLASS;
  element.innerHTML =
    '<svg xmlns="http://www.w3.org/2000/svg" width="20" height="28" viewBox="0 0 20 28">' +
    '<path d="M10 1 L17.5 26 L10 19.5 L2.5 26 Z" fill="#000" stroke="#fff" stroke-width="2"' +
    ' stroke-linejoin="miter" stroke-miterlimit="8" paint-order="stroke"/></svg>';
  return element;
}

window.setUserLocation = function (lng, lat, heading) {
  try {
    var marker = window.__userLocationMarker;
    if (marker && !marker.getElement().classList.contains(USER_PUCK_CLASS)) {
      marker.remove();
      marker = window.__userLocationMarker = null;
    }
    if (!marker) {
      marker = new mapboxgl.Marker({
        element: makeUserPuck(),
        anchor: 'center',
        pitchAlignment: 'viewport',
        rotationAlignment: 'map',
        occludedOpacity: 1
      }).setLngLat([lng, lat]).addTo(map);
      window.__userLocationMarker = marker;
    } else {
      marker.setLngLat([lng, lat]);
    }
    if (heading !== null && heading !== undefined && !isNaN(heading) && heading >= 0) marker.setRotation(heading);
  } catch (e) {
    // The marker stays where it was.
  }
};
