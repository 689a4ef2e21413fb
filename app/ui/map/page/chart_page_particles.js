// Current particles: velocity tiles fetched through the tile proxy and decoded here, particles
// stepped through the field once per animation frame and drawn as fading trails on the
// "particles" canvas. Velocities are half floats, u in red and green, v in blue and alpha,
// high byte first, in metres per second; a pixel of four zero bytes has no data.
var PARTICLE_TILE_SIZE = 256;
var PARTICLE_MAX_TILE_ZOOM = 7;
var PARTICLE_MAX_CACHED_TILES = 128;
var PARTICLE_MAX_LAT = 85.05;
var PARTICLE_COLORS = ['rgb(255,255,255)', 'rgb(200,230,255)', 'rgb(170,215,255)', 'rgb(230,244,255)',
  'rgb(185,220,245)'];
var METRES_PER_DEGREE = 111320;
var DEG = Math.PI / 180;

var particleCount = particleBoot.particleCount;
var speedFactor = particleBoot.speedFactor;
var referenceZoom = particleBoot.referenceZoom;
var minParticleAge = particleBoot.minAge;
var maxParticleAge = particleBoot.maxAge;
var tailLength = particleBoot.tailLength;
var tailStride = particleBoot.tailStride;
var globeFadeInStart = particleBoot.globeFadeInStart;
var globeFadeInEnd = particleBoot.globeFadeInEnd;
var fadeOutStart = particleBoot.fadeOutStart;
var fadeOutEnd = particleBoot.fadeOutEnd;
var numAlphaBuckets = particleBoot.numAlphaBuckets;

var HALF_POWERS = (function () {
  var powers = [];
  for (var e = 0; e < 31; e++) powers.push(Math.pow(2, e - 15));
  return powers;
})();

function halfToFloat(high, low) {
  var bits = high * 256 + low;
  var sign = bits & 0x8000 ? -1 : 1;
  var exponent = (bits >> 10) & 0x1f;
  var fraction = bits & 0x3ff;
  if (exponent === 0) return sign * fraction * 5.960464477539063e-8;
  if (exponent === 31) return 0;
  return sign * (1 + fraction / 1024) * HALF_POWERS[exponent];
}

async function inflateZlib(bytes) {
  var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function paeth(a, b, c) {
  var p = a + b - c;
  var pa = Math.abs(p - a);
  var pb = Math.abs(p - b);
  var pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Decodes an 8-bit, non-interlaced PNG into RGBA; null for anything else.
async function decodePng(bytes) {
  if (!bytes || bytes.length < 8 || bytes[0] !== 0x89 || bytes[1] !== 0x50) return null;
  var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  var width = 0;
  var height = 0;
  var bitDepth = 0;
  var colorType = -1;
  var interlace = 0;
  var parts = [];
  var total = 0;
  var pos = 8;
  while (pos + 8 <= bytes.length) {
    var length = view.getUint32(pos);
    var type = String.fromCharCode(bytes[pos + 4], bytes[pos + 5], bytes[pos + 6], bytes[pos + 7]);
    var start = pos + 8;
    if (start + length > bytes.length) return null;
    if (type === 'IHDR' && length >= 13) {
      width = view.getUint32(start);
      height = view.getUint32(start + 4);
      bitDepth = bytes[start + 8];
      colorType = bytes[start + 9];
      interlace = bytes[start + 12];
    } else if (type === 'IDAT') {
      parts.push(bytes.subarray(start, start + length));
      total += length;
    } else if (type === 'IEND') {
      break;
    }
    pos = start + length + 4;
  }
  var channels = { 6: 4, 2: 3, 4: 2, 0: 1 }[colorType];
  if (!width || !height || bitDepth !== 8 || !channels || interlace !== 0 || total === 0) return null;

  var compressed = new Uint8Array(total);
  for (var i = 0, at = 0; i < parts.length; at += parts[i].length, i++) compressed.set(parts[i], at);
  var raw = await inflateZlib(compressed);
  var stride = width * channels;
  if (raw.length < height * (stride + 1)) return null;

  var out = new Uint8Array(width * height * 4);
  var row = new Uint8Array(stride);
  var previous = new Uint8Array(stride);
  for (var y = 0; y < height; y++) {
    var base = y * (stride + 1);
    var filter = raw[base];
    row.set(raw.subarray(base + 1, base + 1 + stride));
    for (var x = 0; x < stride; x++) {
      var left = x >= channels ? row[x - channels] : 0;
      var up = previous[x];
      var upLeft = x >= channels ? previous[x - channels] : 0;
      if (filter === 1) row[x] = (row[x] + left) & 0xff;
      else if (filter === 2) row[x] = (row[x] + up) & 0xff;
      else if (filter === 3) row[x] = (row[x] + ((left + up) >> 1)) & 0xff;
      else if (filter === 4) row[x] = (row[x] + paeth(left, up, upLeft)) & 0xff;
    }
    for (var px = 0; px < width; px++) {
      var s = px * channels;
      var d = (y * width + px) * 4;
      if (channels >= 3) {
        out[d] = row[s];
        out[d + 1] = row[s + 1];
        out[d + 2] = row[s + 2];
        out[d + 3] = channels === 4 ? row[s + 3] : 255;
      } else {
        out[d] = out[d + 1] = out[d + 2] = row[s];
        out[d + 3] = channels === 2 ? row[s + 1] : 255;
      }
    }
    var swap = previous;
    previous = row;
    row = swap;
  }
  return { width: width, height: height, data: out };
}

// A tile is rejected when more than 2 % of its ocean samples are faster than 10 m/s.
function isPlausibleTile(rgba) {
  var ocean = 0;
  var implausible = 0;
  for (var py = 0; py < PARTICLE_TILE_SIZE; py += 16) {
    for (var px = 0; px < PARTICLE_TILE_SIZE; px += 16) {
      var i = (py * PARTICLE_TILE_SIZE + px) * 4;
      if (rgba[i] === 0 && rgba[i + 1] === 0 && rgba[i + 2] === 0 && rgba[i + 3] === 0) continue;
      ocean++;
      var u = halfToFloat(rgba[i], rgba[i + 1]);
      var v = halfToFloat(rgba[i + 2], rgba[i + 3]);
      if (u * u + v * v > 100) implausible++;
    }
  }
  return ocean === 0 || implausible / ocean <= 0.02;
}

// Particle opacity from the zoom; the fade-in band moves up at high latitudes, where the
// globe's scale grows.
function particleLayerOpacity(zoom, centerLat) {
  var absLat = Math.abs(centerLat);
  var boost = absLat > 30 ? Math.log2(1 / Math.cos(Math.min(absLat, 80) * DEG)) : 0;
  var inStart = globeFadeInStart + boost;
  var inEnd = globeFadeInEnd + boost;
  if (zoom <= inStart || zoom >= fadeOutEnd) return 0;
  if (zoom < inEnd) return (zoom - inStart) / (inEnd - inStart);
  if (zoom > fadeOutStart) return (fadeOutEnd - zoom) / (fadeOutEnd - fadeOutStart);
  return 1;
}

function mercatorX(lng) {
  return (lng + 180) / 360;
}

function mercatorY(lat) {
  return (1 - Math.log(Math.tan(Math.PI / 4 + (lat * DEG) / 2)) / Math.PI) / 2;
}

function clampInt(value, low, high) {
  return Math.max(low, Math.min(high, value));
}

function particleTileZoom() {
  return clampInt(Math.floor(map.getZoom()), 0, PARTICLE_MAX_TILE_ZOOM);
}

// The view's bounds with the east edge unwrapped past the antimeridian.
function viewBounds(into) {
  var bounds = map.getBounds();
  into.west = bounds.getWest();
  into.south = bounds.getSouth();
  into.east = bounds.getEast();
  into.north = bounds.getNorth();
  if (into.west > into.east) into.east += 360;
  return into;
}

var active = false;
var frameRequest = null;
var lastFrameTime = 0;
var backendTemplate = null;
// Bumped at every new template: fetches of an older template never land in the new cache.
var templateGeneration = 0;
var tileCache = new Map();
var tileKeys = [];
var tilesFetching = new Set();
var activeZoom = 0;
var activeN = 1;
var activeTiles = [null];
var activeTileCount = 0;
var loadedBounds = { west: 0, south: 0, east: 0, north: 0 };
var isLoadingTiles = false;
var isLoaded = false;
var particles = [];
var frameBounds = { west: 0, south: 0, east: 0, north: 0 };
var velocityU = 0;
var velocityV = 0;
var bucketCount = PARTICLE_COLORS.length * numAlphaBuckets;
var buckets = [];
var bucketLengths = [];
for (var bucketIndex = 0; bucketIndex < bucketCount; bucketIndex++) {
  buckets.push([]);
  bucketLengths.push(0);
}
var particleCanvas = null;
// Whether the canvas shows any stroke: an empty canvas is never cleared again.
var canvasHasStrokes = false;

function resetParticleState() {
  templateGeneration += 1;
  tileCache = new Map();
  tileKeys = [];
  tilesFetching = new Set();
  activeZoom = 0;
  activeN = 1;
  activeTiles = [null];
  activeTileCount = 0;
  isLoaded = false;
  particles = [];
}

function tileUrl(z, x, y) {
  var upstream = backendTemplate.replace('{z}', z).replace('{x}', x).replace('{y}', y);
  return withoutTrailingSlash(proxy) + '/' + z + '/' + x + '/' + y + '.png?url=' + encodeURIComponent(upstream);
}

async function loadTile(z, x, y) {
  var key = z + '/' + x + '/' + y;
  if (tileCache.has(key) || tilesFetching.has(key)) return;
  var generation = templateGeneration;
  var fetching = tilesFetching;
  fetching.add(key);
  try {
    var response = await fetch(tileUrl(z, x, y));
    if (!response.ok) return;
    var tile = await decodePng(new Uint8Array(await response.arrayBuffer()));
    if (!tile || tile.width !== PARTICLE_TILE_SIZE || tile.height !== PARTICLE_TILE_SIZE) return;
    if (!isPlausibleTile(tile.data) || generation !== templateGeneration) return;
    tileCache.set(key, tile.data);
    tileKeys.push(key);
    while (tileKeys.length > PARTICLE_MAX_CACHED_TILES) tileCache.delete(tileKeys.shift());
  } catch (e) {
    // A missing tile is tried again at the next load.
  } finally {
    fetching.delete(key);
  }
}

function rebuildLookup() {
  activeTiles = new Array(activeN * activeN).fill(null);
  activeTileCount = 0;
  var prefix = activeZoom + '/';
  tileCache.forEach(function (data, key) {
    if (key.indexOf(prefix) !== 0) return;
    var parts = key.split('/');
    var x = Number(parts[1]);
    var y = Number(parts[2]);
    if (x < 0 || x >= activeN || y < 0 || y >= activeN) return;
    activeTiles[y * activeN + x] = data;
    activeTileCount++;
  });
}

function tileColumn(lng, n) {
  return Math.floor(mercatorX(lng) * n);
}

function tileRow(lat, n) {
  return Math.floor(mercatorY(Math.max(-PARTICLE_MAX_LAT, Math.min(PARTICLE_MAX_LAT, lat))) * n);
}

async function loadTiles() {
  if (isLoadingTiles || !backendTemplate) return;
  isLoadingTiles = true;
  var generation = templateGeneration;
  try {
    var view = viewBounds({});
    var z = particleTileZoom();
    var n = Math.pow(2, z);
    var padLng = (view.east - view.west) * 0.1;
    var padLat = (view.north - view.south) * 0.1;
    var x0 = tileColumn(view.west - padLng, n);
    var x1 = Math.min(tileColumn(view.east + padLng, n), x0 + n - 1);
    var y0 = Math.max(0, tileRow(view.north + padLat, n));
    var y1 = Math.min(n - 1, tileRow(view.south - padLat, n));
    var loads = [];
    for (var x = x0; x <= x1; x++) {
      for (var y = y0; y <= y1; y++) loads.push(loadTile(z, ((x % n) + n) % n, y));
    }
    await Promise.all(loads);
    if (generation !== templateGeneration) return;
    activeZoom = z;
    activeN = n;
    rebuildLookup();
    loadedBounds = view;
    isLoaded = tileCache.size > 0;
    if (isLoaded && particles.length === 0) createParticles();
  } catch (e) {
    // The next frame tries again.
  } finally {
    isLoadingTiles = false;
  }
}

function needsReload() {
  if (particleTileZoom() !== activeZoom) return true;
  var width = loadedBounds.east - loadedBounds.west;
  var height = loadedBounds.north - loadedBounds.south;
  if (!(width > 0) || !(height > 0)) return true;
  var view = viewBounds(frameBounds);
  var outLng = Math.max(0, loadedBounds.west - view.west) + Math.max(0, view.east - loadedBounds.east);
  var outLat = Math.max(0, loadedBounds.south - view.south) + Math.max(0, view.north - loadedBounds.north);
  return outLng > 0.3 * width || outLat > 0.3 * height;
}

// Sets velocityU and velocityV and returns true where the field has data.
function getVelocity(lng, lat) {
  if (activeTileCount === 0 || Math.abs(lat) > PARTICLE_MAX_LAT) return false;
  var n = activeN;
  var fx = mercatorX(lng) * n;
  var fy = mercatorY(lat) * n;
  var column = Math.floor(fx);
  var row = Math.floor(fy);
  if (!(row >= 0 && row < n)) return false;
  var tile = activeTiles[row * n + (((column % n) + n) % n)];
  if (!tile) return false;
  var px = clampInt(Math.floor((fx - column) * PARTICLE_TILE_SIZE), 0, PARTICLE_TILE_SIZE - 1);
  var py = clampInt(Math.floor((fy - row) * PARTICLE_TILE_SIZE), 0, PARTICLE_TILE_SIZE - 1);
  var i = (py * PARTICLE_TILE_SIZE + px) * 4;
  if (tile[i] === 0 && tile[i + 1] === 0 && tile[i + 2] === 0 && tile[i + 3] === 0) return false;
  velocityU = halfToFloat(tile[i], tile[i + 1]);
  velocityV = halfToFloat(tile[i + 2], tile[i + 3]);
  return true;
}

function newParticle() {
  return {
    lng: 0, lat: 0, wx: 0, wy: 0, age: 0, maxAge: 0, speed2: 0, color: 0,
    trailX: new Float64Array(tailLength), trailY: new Float64Array(tailLength), trailCount: 0, stride: 0
  };
}

// Places the particle somewhere in the padded view, on water when one of eight tries finds it.
function placeParticle(p, view) {
  var spanLng = view.east - view.west;
  var spanLat = view.north - view.south;
  var west = view.west - 0.2 * spanLng;
  var east = view.east + 0.2 * spanLng;
  var south = view.south - 0.2 * spanLat;
  var north = view.north + 0.2 * spanLat;
  var lng = 0;
  var lat = 0;
  for (var attempt = 0; attempt < 8; attempt++) {
    lng = west + Math.random() * (east - west);
    if (lng > 180) lng -= 360;
    else if (lng < -180) lng += 360;
    lat = Math.min(90, Math.max(-80, south + Math.random() * (north - south)));
    if (getVelocity(lng, lat)) break;
  }
  p.lng = lng;
  p.lat = lat;
  p.age = 0;
  p.maxAge = minParticleAge + Math.floor(Math.random() * (maxParticleAge - minParticleAge));
  p.trailCount = 0;
  p.stride = 0;
  p.speed2 = 0;
  p.color = Math.floor(Math.random() * PARTICLE_COLORS.length);
  p.wx = mercatorX(lng);
  p.wy = mercatorY(lat);
}

function createParticles() {
  var view = viewBounds(frameBounds);
  particles = [];
  for (var i = 0; i < particleCount; i++) {
    var p = newParticle();
    placeParticle(p, view);
    p.age = Math.floor(Math.random() * p.maxAge);
    particles.push(p);
  }
}

function stepParticles(dt) {
  var speedUp = speedFactor * Math.pow(2, referenceZoom - map.getZoom());
  var view = viewBounds(frameBounds);
  for (var i = 0; i < particles.length; i++) {
    var p = particles[i];
    p.age += 1;
    if (p.age > p.maxAge) {
      placeParticle(p, view);
      continue;
    }
    if (!getVelocity(p.lng, p.lat)) {
      p.age = Math.max(p.age, p.maxAge - 60);
      continue;
    }
    var cosLat = Math.cos(p.lat * DEG);
    if (Math.abs(cosLat) < 0.01) {
      placeParticle(p, view);
      continue;
    }
    p.stride += 1;
    if (p.stride >= tailStride) {
      p.stride = 0;
      for (var t = tailLength - 1; t > 0; t--) {
        p.trailX[t] = p.trailX[t - 1];
        p.trailY[t] = p.trailY[t - 1];
      }
      p.trailX[0] = p.wx;
      p.trailY[0] = p.wy;
      if (p.trailCount < tailLength) p.trailCount += 1;
    }
    var speed2 = velocityU * velocityU + velocityV * velocityV;
    p.speed2 = isFinite(speed2) ? speed2 : 0;
    p.lng += (velocityU / METRES_PER_DEGREE / cosLat) * dt * speedUp;
    p.lat += (velocityV / METRES_PER_DEGREE) * dt * speedUp;
    p.wx = mercatorX(p.lng);
    p.wy = mercatorY(p.lat);
  }
}

function particleCanvasElement() {
  if (!particleCanvas) particleCanvas = document.getElementById('particles');
  return particleCanvas;
}

function clearParticleCanvas() {
  var canvas = particleCanvasElement();
  if (!canvas || !canvasHasStrokes) return;
  canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
  canvasHasStrokes = false;
}

// Whether particles can show at the camera now; below the fade-in band and above the fade-out
// band they cannot.
function particlesCanShow() {
  return particleLayerOpacity(map.getZoom(), map.getCenter().lat) > 0;
}

function particleBaseOpacity(p) {
  if (p.age < 15) return p.age / 15;
  if (p.maxAge - p.age < 60) return (p.maxAge - p.age) / 60;
  return 1;
}

var screenX = 0;
var screenY = 0;

function draw() {
  var canvas = particleCanvasElement();
  if (!canvas) return;
  var ratio = window.devicePixelRatio || 1;
  var width = canvas.clientWidth;
  var height = canvas.clientHeight;
  if (canvas.width !== Math.round(width * ratio)) canvas.width = Math.round(width * ratio);
  if (canvas.height !== Math.round(height * ratio)) canvas.height = Math.round(height * ratio);
  var context = canvas.getContext('2d');
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  if (canvasHasStrokes) {
    context.clearRect(0, 0, width, height);
    canvasHasStrokes = false;
  }
  if (particles.length === 0) return;

  var center = map.getCenter();
  var zoom = map.getZoom();
  var layerOpacity = particleLayerOpacity(zoom, center.lat);
  if (layerOpacity <= 0) return;
  var worldSize = 512 * Math.pow(2, zoom);
  var centerX = mercatorX(center.lng) * worldSize;
  var centerY = mercatorY(center.lat) * worldSize;
  var bearing = map.getBearing();
  var rotate = Math.abs(bearing) > 0.01;
  var cosB = Math.cos(-bearing * DEG);
  var sinB = Math.sin(-bearing * DEG);
  var halfWidth = width / 2;
  var halfHeight = height / 2;

  function toScreen(wx, wy) {
    var dx = wx * worldSize - centerX;
    if (dx > worldSize / 2) dx -= worldSize;
    else if (dx < -worldSize / 2) dx += worldSize;
    var dy = wy * worldSize - centerY;
    if (rotate) {
      var rx = dx * cosB - dy * sinB;
      dy = dx * sinB + dy * cosB;
      dx = rx;
    }
    screenX = dx + halfWidth;
    screenY = dy + halfHeight;
  }

  for (var b = 0; b < bucketCount; b++) bucketLengths[b] = 0;
  for (var i = 0; i < particles.length; i++) {
    var p = particles[i];
    var base = particleBaseOpacity(p) * layerOpacity * Math.min(1, p.speed2 * 50);
    if (!isFinite(base) || base <= 0.01 || Math.abs(p.lat) > PARTICLE_MAX_LAT) continue;
    toScreen(p.wx, p.wy);
    var fromX = screenX;
    var fromY = screenY;
    if (fromX < -50 || fromX > width + 50 || fromY < -50 || fromY > height + 50 || p.trailCount === 0) continue;
    var points = p.trailCount + 1;
    for (var t = 0; t < p.trailCount; t++) {
      toScreen(p.trailX[t], p.trailY[t]);
      if (Math.abs(screenX - fromX) > 100 || Math.abs(screenY - fromY) > 100) break;
      var opacity = (base * (points - t - 1)) / points;
      if (opacity <= 0.01) break;
      var alphaClass = clampInt(Math.round(opacity * (numAlphaBuckets - 1)), 0, numAlphaBuckets - 1);
      var index = p.color * numAlphaBuckets + alphaClass;
      var bucket = buckets[index];
      var at = bucketLengths[index];
      bucket[at] = fromX;
      bucket[at + 1] = fromY;
      bucket[at + 2] = screenX;
      bucket[at + 3] = screenY;
      bucketLengths[index] = at + 4;
      fromX = screenX;
      fromY = screenY;
    }
  }

  context.lineWidth = 1.75;
  context.lineCap = 'round';
  for (var alpha = 0; alpha < numAlphaBuckets; alpha++) {
    context.globalAlpha = (alpha + 0.5) / numAlphaBuckets;
    for (var color = 0; color < PARTICLE_COLORS.length; color++) {
      var k = color * numAlphaBuckets + alpha;
      var length = bucketLengths[k];
      if (length === 0) continue;
      var segments = buckets[k];
      canvasHasStrokes = true;
      context.strokeStyle = PARTICLE_COLORS[color];
      context.beginPath();
      for (var s = 0; s < length; s += 4) {
        context.moveTo(segments[s], segments[s + 1]);
        context.lineTo(segments[s + 2], segments[s + 3]);
      }
      context.stroke();
    }
  }
  context.globalAlpha = 1;
}

function requestFrame() {
  if (active && frameRequest === null) frameRequest = requestAnimationFrame(frame);
}

// Frames are asked for only while particles can show; otherwise the loop sleeps until the
// camera moves, and an empty canvas costs nothing.
function frame() {
  frameRequest = null;
  if (!active || !backendTemplate) return;
  if (!particlesCanShow()) {
    clearParticleCanvas();
    return;
  }
  requestFrame();
  if (!isLoaded) {
    loadTiles();
    lastFrameTime = performance.now();
    return;
  }
  if (needsReload()) loadTiles();
  var now = performance.now();
  var dt = (now - lastFrameTime) / 1000;
  lastFrameTime = now;
  if (dt <= 0) return;
  // A late frame does not move the particles (they would jump), but they are drawn at the
  // camera of now, so they slide with the chart under them.
  if (dt <= 0.1) stepParticles(dt);
  draw();
}

function wakeParticles() {
  if (!active || frameRequest !== null) return;
  lastFrameTime = performance.now();
  requestFrame();
}

if (map && typeof map.on === 'function') map.on('move', wakeParticles);

// A start while running goes on; one while the loop sleeps looks at the camera once more.
function startParticles() {
  if (!active) {
    active = true;
    lastFrameTime = performance.now();
  }
  requestFrame();
}

function stopParticles() {
  active = false;
  if (frameRequest !== null) cancelAnimationFrame(frameRequest);
  frameRequest = null;
  clearParticleCanvas();
}

window.setCurrents = function (urlTemplate) {
  if (urlTemplate === null || urlTemplate === undefined || urlTemplate === '') {
    backendTemplate = null;
    stopParticles();
    return;
  }
  if (urlTemplate !== backendTemplate) {
    backendTemplate = urlTemplate;
    resetParticleState();
  }
  startParticles();
};
