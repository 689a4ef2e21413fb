// SPDX-License-Identifier: GPL-3.0-or-later
// An independent PNG reader for checking tile outputs: node's zlib inflates the image data and
// the five scanline filters are undone here. Handles 8-bit RGBA (what our encoder writes).
//   node png_pixels.js FILE X,Y [X,Y ...]  ->  JSON: [[r, g, b, a], ...]
'use strict';
const fs = require('fs');
const zlib = require('zlib');

const [file, ...points] = process.argv.slice(2);
const png = fs.readFileSync(file);
if (!png.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])))
  throw new Error('not a PNG');
let width = 0, height = 0;
const idat = [];
for (let at = 8; at < png.length;) {
  const length = png.readUInt32BE(at);
  const type = png.toString('latin1', at + 4, at + 8);
  const data = png.subarray(at + 8, at + 8 + length);
  if (type === 'IHDR') {
    width = data.readUInt32BE(0);
    height = data.readUInt32BE(4);
    if (data[8] !== 8 || data[9] !== 6 || data[12] !== 0)
      throw new Error('expected 8-bit RGBA without interlace');
  } else if (type === 'IDAT') {
    idat.push(data);
  }
  at += 12 + length;
}
const raw = zlib.inflateSync(Buffer.concat(idat));
const stride = width * 4;
const pixels = Buffer.alloc(stride * height);
for (let y = 0; y < height; ++y) {
  const filter = raw[y * (stride + 1)];
  const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
  for (let i = 0; i < stride; ++i) {
    const a = i >= 4 ? pixels[y * stride + i - 4] : 0;
    const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
    const c = i >= 4 && y > 0 ? pixels[(y - 1) * stride + i - 4] : 0;
    let predictor = 0;
    if (filter === 1) predictor = a;
    else if (filter === 2) predictor = b;
    else if (filter === 3) predictor = (a + b) >> 1;
    else if (filter === 4) {
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      predictor = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
    } else if (filter !== 0) throw new Error('bad filter ' + filter);
    pixels[y * stride + i] = (line[i] + predictor) & 255;
  }
}
const out = points.map((p) => {
  const [x, y] = p.split(',').map(Number);
  const o = y * stride + x * 4;
  return [pixels[o], pixels[o + 1], pixels[o + 2], pixels[o + 3]];
});
process.stdout.write(JSON.stringify({width, height, pixels: out}) + '\n');
