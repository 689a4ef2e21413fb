// SPDX-License-Identifier: GPL-3.0-or-later
// The particle block's frame loop, stepping and placement, run as the page runs them against a
// stand-in map, animation-frame clock, canvas and tile proxy.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { encodePng } from './chart_page_png.mjs';

const pageDir = process.env.QF_PAGE_DIR ?? path.join(path.dirname(fileURLToPath(import.meta.url)), '../../../../app/ui/map/page');
const source = readFileSync(path.join(pageDir, 'chart_page_particles.js'), 'utf8');

// u = 0.5 m/s east, v = 0.25 m/s north everywhere, as half floats, high byte first.
const velocityPng = (() => {
  const pixels = new Uint8Array(256 * 256 * 4);
  for (let i = 0; i < pixels.length; i += 4) pixels.set([0x38, 0x00, 0x34, 0x00], i);
  return encodePng({ width: 256, height: 256, channels: 4, colorType: 6, pixels, filters: [0] });
})();

function lngSpan(zoom) {
  return 360 / Math.pow(2, zoom) * 2;  // a 1024 px wide view of a 512 px world
}

// A map whose view is a Mercator window around its centre; "move" listeners run on jumpTo.
function fakeMap(lng, lat, zoom) {
  const listeners = {};
  const m = {
    lng, lat, zoom, bearing: 0,
    getZoom: () => m.zoom,
    getCenter: () => ({ lng: m.lng, lat: m.lat }),
    getBearing: () => m.bearing,
    getBounds: () => {
      const half = lngSpan(m.zoom) / 2;
      let west = m.lng - half;
      let east = m.lng + half;
      if (west < -180) west += 360;
      if (east > 180) east -= 360;
      return { getWest: () => west, getEast: () => east, getSouth: () => m.lat - half / 2, getNorth: () => m.lat + half / 2 };
    },
    on: (type, fn) => (listeners[type] = listeners[type] || []).push(fn),
    jumpTo: (to) => {
      Object.assign(m, to);
      (listeners.move || []).forEach((fn) => fn());
    }
  };
  return m;
}

function fakeCanvas() {
  const calls = { clears: 0, strokes: 0, segments: [] };
  let path = [];
  const context = {
    setTransform() {}, beginPath() { path = []; },
    clearRect() { calls.clears++; },
    moveTo(x, y) { path.push([x, y]); },
    lineTo(x, y) { path[path.length - 1].push(x, y); },
    stroke() { calls.strokes++; calls.segments.push(...path); }
  };
  return { calls, element: { clientWidth: 1024, clientHeight: 768, width: 0, height: 0, getContext: () => context } };
}

// The block in a page of its own: frames run only when the test ticks the clock.
function loadBlock({ lng = -40, lat = 0, zoom = 6, particleCount = 1200 } = {}) {
  const map = fakeMap(lng, lat, zoom);
  const canvas = fakeCanvas();
  let now = 1000;
  let pending = null;
  let seed = 11;
  const random = Object.create(Math);
  random.random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const requested = [];
  const env = {
    window: {},
    document: { getElementById: (id) => (id === 'particles' ? canvas.element : null) },
    performance: { now: () => now },
    requestAnimationFrame: (fn) => { pending = fn; return 1; },
    cancelAnimationFrame: () => { pending = null; },
    fetch: async (url) => {
      requested.push(url);
      return { ok: true, arrayBuffer: async () => velocityPng.buffer.slice(velocityPng.byteOffset, velocityPng.byteOffset + velocityPng.byteLength) };
    },
    Math: random,
    map,
    proxy: 'http://127.0.0.1:1/tiles',
    withoutTrailingSlash: (t) => t,
    particleBoot: {
      particleCount, speedFactor: 60000.0, referenceZoom: 6.0, minAge: 50, maxAge: 150, tailLength: 8,
      tailStride: 6, globeFadeInStart: 4.5, globeFadeInEnd: 6.0, fadeOutStart: 9.0, fadeOutEnd: 11.5, numAlphaBuckets: 12
    }
  };
  const names = Object.keys(env);
  const block = new Function(...names, source + '\nreturn { particles: () => particles, placeParticle, newParticle,' +
    ' stepParticles, viewBounds, getVelocity, isLoaded: () => isLoaded, activeTiles: () => activeTiles };')(
    ...names.map((n) => env[n]));
  return {
    block, map, canvas: canvas.calls, requested, window: env.window,
    framePending: () => pending !== null,
    // Advances the clock and runs the frame asked for, if any; true when one ran.
    tick(ms = 16) {
      now += ms;
      const fn = pending;
      pending = null;
      if (fn) fn(now);
      return fn !== null;
    }
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

async function running(options) {
  const page = loadBlock(options);
  page.window.setCurrents('https://c.example.test/currents/{z}/{x}/{y}.png');
  for (let i = 0; i < 50 && !page.block.isLoaded(); i++) {
    page.tick();
    await settle();
  }
  assert.ok(page.block.isLoaded(), 'the velocity tiles loaded');
  return page;
}

test('the loop sleeps where no particle can show and wakes when the camera moves', async () => {
  const page = loadBlock({ zoom: 3 });
  page.window.setCurrents('https://c.example.test/currents/{z}/{x}/{y}.png');
  assert.equal(page.tick(), true);
  assert.equal(page.framePending(), false, 'no frame is asked for at zoom 3');
  assert.equal(page.canvas.clears, 0, 'an empty canvas is not cleared');
  assert.equal(page.requested.length, 0, 'no tiles are fetched for nothing to show');

  page.map.jumpTo({ zoom: 6.5 });
  assert.equal(page.framePending(), true, 'a camera move wakes the loop');
  for (let i = 0; i < 40; i++) {
    page.tick();
    await settle();
  }
  assert.ok(page.canvas.strokes > 0, 'particles are drawn at zoom 6.5');
  assert.equal(page.framePending(), true, 'and keep running');

  page.map.jumpTo({ zoom: 12 });
  const clears = page.canvas.clears;
  page.tick();
  assert.equal(page.canvas.clears, clears + 1, 'the streaks left are cleared once');
  assert.equal(page.framePending(), false, 'then the loop sleeps again');

  // Moves while nothing can show run one frame each and no more.
  page.map.jumpTo({ zoom: 11.8 });
  assert.equal(page.tick(), true);
  assert.equal(page.tick(), false);
  assert.equal(page.canvas.clears, clears + 1);
});

test('a late frame moves nothing but draws at the camera of now', async () => {
  const page = await running();
  for (let i = 0; i < 30; i++) page.tick();
  const before = page.block.particles().map((p) => [p.lng, p.lat]);
  const segmentsBefore = page.canvas.segments.length;
  const first = page.canvas.segments[segmentsBefore - 1].slice();

  page.map.lng += 1;  // the chart slid east while the renderer stalled
  page.tick(250);
  assert.deepEqual(page.block.particles().map((p) => [p.lng, p.lat]), before, 'no particle moved');
  assert.ok(page.canvas.segments.length > segmentsBefore, 'the frame was drawn');
  // One degree at zoom 6 is 512 * 64 / 360 px; the particles slide west on the screen by that.
  const shift = (512 * 64) / 360;
  const drawn = page.canvas.segments.slice(segmentsBefore);
  assert.ok(drawn.some((s) => Math.abs(s[0] - (first[0] - shift)) < 1e-6 && Math.abs(s[1] - first[1]) < 1e-6),
    'the last segment is drawn shifted by the camera move');
});

test('stepping follows the current at the speed of the zoom and lays a trail', async () => {
  const page = await running({ lat: 20 });
  const p = page.block.newParticle();
  p.lng = -40; p.lat = 20; p.wx = (p.lng + 180) / 360; p.age = 0; p.maxAge = 140;
  const particles = page.block.particles();
  particles.length = 0;
  particles.push(p);
  page.block.stepParticles(0.016);
  const cos = Math.cos(20 * Math.PI / 180);
  assert.ok(Math.abs(p.lng - (-40 + 0.5 / 111320 / cos * 0.016 * 60000)) < 1e-12, String(p.lng));
  assert.ok(Math.abs(p.lat - (20 + 0.25 / 111320 * 0.016 * 60000)) < 1e-12, String(p.lat));
  assert.equal(p.speed2, 0.3125);
  assert.equal(p.age, 1);
  // At zoom 7 the same water moves half as far.
  page.map.zoom = 7;
  const lng = p.lng;
  const cosBefore = Math.cos(p.lat * Math.PI / 180);
  page.block.stepParticles(0.016);
  assert.ok(Math.abs(p.lng - lng - 0.5 / 111320 / cosBefore * 0.016 * 30000) < 1e-12);
  for (let i = 0; i < 10; i++) page.block.stepParticles(0.016);
  assert.equal(p.trailCount, 2, 'a trail point every sixth frame');
  assert.ok(p.trailX[0] > p.trailX[1], 'newest first, east of the older');
});

test('placement stays inside the padded view, across the antimeridian too', async () => {
  const page = await running({ lng: 179, lat: 10, zoom: 6 });
  const view = page.block.viewBounds({});
  assert.ok(view.east > 180, `the east edge is unwrapped: ${view.east}`);
  const span = view.east - view.west;
  const p = page.block.newParticle();
  let east = 0;
  let west = 0;
  for (let i = 0; i < 300; i++) {
    page.block.placeParticle(p, view);
    const unwrapped = p.lng < 0 ? p.lng + 360 : p.lng;
    assert.ok(unwrapped >= view.west - 0.2 * span - 1e-9 && unwrapped <= view.east + 0.2 * span + 1e-9, String(p.lng));
    assert.ok(p.lng >= -180 && p.lng <= 180);
    assert.equal(p.age, 0);
    assert.ok(p.maxAge >= 50 && p.maxAge < 150);
    if (p.lng < 0) east++;
    else west++;
  }
  assert.ok(east > 30 && west > 30, `both sides: ${west} west, ${east} east of the line`);
  // Tiles of both sides were loaded: the first and the last column at zoom 6.
  const columns = new Set(page.requested.map((u) => Number(u.split('/')[5])));
  assert.ok(columns.has(0) && columns.has(63), [...columns].join(','));
  assert.ok(page.block.getVelocity(-179.9, 10) && page.block.getVelocity(179.9, 10));
});

test('one streak appears and drifts with the water', async () => {
  const page = await running({ particleCount: 1, lat: 0, zoom: 6.5 });
  const p = page.block.particles()[0];
  p.lng = -40; p.lat = 0; p.wx = 140 / 360; p.wy = 0.5; p.age = 20; p.maxAge = 149; p.trailCount = 0; p.stride = 0;
  const heads = [];
  for (let i = 0; i < 40; i++) {
    const segments = page.canvas.segments.length;
    page.tick();
    if (page.canvas.segments.length > segments) heads.push(page.canvas.segments[segments]);
  }
  assert.ok(heads.length > 20, `the streak shows once its trail starts: ${heads.length} frames`);
  const [x0, y0] = heads[0];
  const [x1, y1] = heads[heads.length - 1];
  assert.ok(x1 > x0 + 1, `it drifts east: ${x0} -> ${x1}`);
  assert.ok(y1 < y0 - 0.5, `and north: ${y0} -> ${y1}`);
  assert.ok(Math.abs(x0 - 512) < 5 && Math.abs(y0 - 384) < 5, 'from the view centre');
});
