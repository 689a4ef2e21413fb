// Style set-up at every style load, and every message to the app: camera, idle, hover,
// pointer, click and long-press reports on the "quillfin" channel.
var CLICK_DELAY_MS = 300;

var lastHoverPoint = null;
var pointerDown = false;
var pendingRightClick = null;
var clickTimer = null;

function post(message) {
  var channel = window.quillfin;
  if (!channel || typeof channel.postMessage !== 'function') return;
  channel.postMessage(JSON.stringify(message));
}

function overLandAt(point) {
  try {
    if (!hasLayer(layerIds.countryBoundaries)) return false;
    return map.queryRenderedFeatures([point.x, point.y], { layers: [layerIds.countryBoundaries] }).length > 0;
  } catch (e) {
    return false;
  }
}

function postCamera() {
  var center = map.getCenter();
  var bounds = map.getBounds();
  post({
    type: 'camera',
    lng: center.lng,
    lat: center.lat,
    zoom: map.getZoom(),
    bearing: map.getBearing(),
    pitch: map.getPitch(),
    swLng: bounds ? bounds.getWest() : center.lng,
    swLat: bounds ? bounds.getSouth() : center.lat,
    neLng: bounds ? bounds.getEast() : center.lng,
    neLat: bounds ? bounds.getNorth() : center.lat,
    overLand: overLandAt(map.project(center))
  });
}

// Runs report at the next animation frame, once however often it is asked for meanwhile, so
// messages keep to the frame rate.
function oncePerFrame(report) {
  var pending = false;
  return function () {
    if (pending) return;
    pending = true;
    requestAnimationFrame(function () {
      pending = false;
      report();
    });
  };
}

var scheduleCamera = oncePerFrame(postCamera);

function postIdle() {
  post({ type: 'idle' });
}

function postHover() {
  if (lastHoverPoint === null) {
    post({ type: 'hoverEnd' });
    return;
  }
  var point = lastHoverPoint;
  var lngLat = map.unproject([point.x, point.y]);
  post({ type: 'hover', x: point.x, y: point.y, lng: lngLat.lng, lat: lngLat.lat, overLand: overLandAt(point) });
}

var scheduleHover = oncePerFrame(postHover);

function postLongPress(lngLat) {
  post({ type: 'longPress', lng: lngLat.lng, lat: lngLat.lat });
}

// Window coordinates to the map's own, so a drag keeps reporting outside the chart.
function pointFromClient(clientX, clientY) {
  var rect = map.getContainer().getBoundingClientRect();
  return { x: clientX - rect.left, y: clientY - rect.top };
}

window.hoverAtScreen = function (x, y) {
  lastHoverPoint = { x: x, y: y };
  scheduleHover();
};

map.on('mousemove', function (event) {
  lastHoverPoint = { x: event.point.x, y: event.point.y };
  forceDefaultCursor();
  scheduleHover();
});

map.on('mousedown', function (event) {
  post({ type: 'pointerDown' });
  var button = event.originalEvent ? event.originalEvent.button : 0;
  if (button === 0) {
    pointerDown = true;
    lastHoverPoint = { x: event.point.x, y: event.point.y };
    scheduleHover();
  } else if (button === 2) {
    // No right-drag rotation: a right press is a long press at its position.
    event.preventDefault();
    pendingRightClick = { lng: event.lngLat.lng, lat: event.lngLat.lat };
  }
});

map.on('mouseup', function () {
  pointerDown = false;
  if (pendingRightClick) {
    var press = pendingRightClick;
    pendingRightClick = null;
    postLongPress(press);
  }
});

window.addEventListener('mousemove', function (event) {
  if (!pointerDown) return;
  lastHoverPoint = pointFromClient(event.clientX, event.clientY);
  scheduleHover();
});

window.addEventListener('mouseup', function () {
  pointerDown = false;
});

map.on('mouseout', function (event) {
  var buttons = event.originalEvent ? event.originalEvent.buttons : 0;
  if (buttons & 1) return;
  lastHoverPoint = null;
  scheduleHover();
});

map.on('move', function () {
  scheduleCamera();
  if (lastHoverPoint !== null) scheduleHover();
});

map.on('moveend', function () {
  postCamera();
  postIdle();
});

map.on('click', function (event) {
  if (clickTimer !== null) clearTimeout(clickTimer);
  var lngLat = { lng: event.lngLat.lng, lat: event.lngLat.lat };
  clickTimer = setTimeout(function () {
    clickTimer = null;
    post({ type: 'click', lng: lngLat.lng, lat: lngLat.lat });
  }, CLICK_DELAY_MS);
});

map.on('dblclick', function (event) {
  event.preventDefault();
  if (clickTimer !== null) clearTimeout(clickTimer);
  clickTimer = null;
  postLongPress(event.lngLat);
});

map.getCanvas().addEventListener('contextmenu', function (event) {
  event.preventDefault();
});

// Each step stands alone, so one that fails cannot keep the chart from reporting ready.
function setUpStyle() {
  [applyGlobeAtmosphere, ensureBackground, ensureBathymetry, ensureEez, ensureDemSource, ensureOverlayLayers,
    function () { window.setTerrainEnabled(true); }].forEach(function (step) {
    try {
      step();
    } catch (e) {
      console.error('chart style set-up: ' + e);
    }
  });
}

map.on('style.load', setUpStyle);
map.on('load', function () {
  setUpStyle();
  postCamera();
  post({ type: 'styleLoaded', proxy: proxy });
});
