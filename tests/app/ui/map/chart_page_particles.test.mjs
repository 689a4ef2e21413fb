// SPDX-License-Identifier: GPL-3.0-or-later
// The pure parts of the chart page's particle script, run as the page runs them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { encodePng } from './chart_page_png.mjs';

const pageDir = process.env.QF_PAGE_DIR ?? path.join(path.dirname(fileURLToPath(import.meta.url)), '../../../../app/ui/map/page');
const source = readFileSync(path.join(pageDir, 'chart_page_particles.js'), 'utf8');
const particleBoot = {
  particleCount: 1200, speedFactor: 60000.0, referenceZoom: 6.0, minAge: 50, maxAge: 150, tailLength: 8,
  tailStride: 6, globeFadeInStart: 4.5, globeFadeInEnd: 6.0, fadeOutStart: 9.0, fadeOutEnd: 11.5, numAlphaBuckets: 12
};
const page = new Function('window', 'document', 'map', 'proxy', 'particleBoot', 'withoutTrailingSlash',
  source + '\nreturn { halfToFloat, decodePng, isPlausibleTile, particleLayerOpacity };')(
  {}, {}, null, 'http://127.0.0.1:1/tiles', particleBoot, (t) => t);

test('half floats', () => {
  const cases = [
    [0x3c, 0x00, 1], [0xc0, 0x00, -2], [0x38, 0x00, 0.5], [0x7b, 0xff, 65504], [0x00, 0x01, 5.960464477539063e-8],
    [0x83, 0xff, -6.097555160522461e-5], [0x7c, 0x00, 0], [0xfe, 0x00, 0], [0x00, 0x00, 0]
  ];
  for (const [high, low, expected] of cases) assert.equal(page.halfToFloat(high, low), expected, `${high},${low}`);
});

function samplePixels(count) {
  const bytes = new Uint8Array(count);
  let seed = 7;
  for (let i = 0; i < count; i++) {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    bytes[i] = seed >> 16;
  }
  return bytes;
}

function expectedRgba(pixels, channels) {
  const out = [];
  for (let i = 0; i < pixels.length; i += channels) {
    const p = pixels.subarray(i, i + channels);
    if (channels === 4) out.push(...p);
    else if (channels === 3) out.push(p[0], p[1], p[2], 255);
    else if (channels === 2) out.push(p[0], p[0], p[0], p[1]);
    else out.push(p[0], p[0], p[0], 255);
  }
  return out;
}

test('PNG decoding of every accepted colour type and filter', async () => {
  const width = 5, height = 6;
  for (const [colorType, channels] of [[6, 4], [2, 3], [4, 2], [0, 1]]) {
    const pixels = samplePixels(width * height * channels);
    const png = encodePng({ width, height, channels, colorType, pixels, filters: [0, 1, 2, 3, 4, 2], splitIdat: true });
    const image = await page.decodePng(png);
    assert.ok(image, `colour type ${colorType}`);
    assert.equal(image.width, width);
    assert.equal(image.height, height);
    assert.deepEqual(Array.from(image.data), expectedRgba(pixels, channels), `colour type ${colorType}`);
  }
});

test('PNG decoding refuses what it does not handle', async () => {
  const base = { width: 2, height: 2, channels: 4, colorType: 6, pixels: samplePixels(16), filters: [0] };
  const good = encodePng(base);
  const cases = {
    'not a PNG': new Uint8Array([0x47, 0x49, 0x46, 0x38, 0, 0, 0, 0, 0, 0]),
    '16-bit': encodePng({ ...base, bitDepth: 16 }),
    'interlaced': encodePng({ ...base, interlace: 1 }),
    'palette': encodePng({ ...base, colorType: 3, channels: 1, pixels: samplePixels(4) }),
    'truncated chunk': good.subarray(0, 40),
    'no image data': good.subarray(0, 33)
  };
  for (const [name, bytes] of Object.entries(cases)) assert.equal(await page.decodePng(bytes), null, name);
});

test('fade band of the particle layer', () => {
  const cases = [
    [4.5, 0, 0], [5.25, 0, 0.5], [6, 0, 1], [9, 0, 1], [10.25, 0, 0.5], [11.5, 0, 0], [12, 0, 0],
    [5.5, 60, 0], [6.25, 60, 0.5], [7, 60, 1], [6.25, -60, 0.5], [5.25, 30, 0.5]
  ];
  for (const [zoom, lat, expected] of cases) {
    const opacity = page.particleLayerOpacity(zoom, lat);
    assert.ok(Math.abs(opacity - expected) < 1e-9, `zoom ${zoom} lat ${lat}: ${opacity}`);
  }
});

test('plausibility of velocity tiles', () => {
  // 256 samples; more than 2 % of the ocean ones faster than 10 m/s reject the tile.
  const tile = (fastSamples, landOnly = false) => {
    const rgba = new Uint8Array(256 * 256 * 4);
    if (landOnly) return rgba;
    let fast = 0;
    for (let py = 0; py < 256; py++) {
      for (let px = 0; px < 256; px++) {
        const i = (py * 256 + px) * 4;
        const sample = py % 16 === 0 && px % 16 === 0;
        rgba[i] = sample && fast < fastSamples ? 0x49 : 0x38;  // 10.0 or 0.5 m/s east
        if (sample && fast < fastSamples) {
          rgba[i + 1] = 0x01;  // just above 10 m/s
          fast++;
        }
      }
    }
    return rgba;
  };
  assert.equal(page.isPlausibleTile(tile(0, true)), true, 'land only');
  assert.equal(page.isPlausibleTile(tile(5)), true, '5 of 256');
  assert.equal(page.isPlausibleTile(tile(6)), false, '6 of 256');
});
