// SPDX-License-Identifier: GPL-3.0-or-later
// A small PNG encoder for the page script's tests: any filter per row, optionally split image data.
import { deflateSync } from 'node:zlib';

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  return out;  // the decoder ignores the CRC, left 0
}

function filterRow(filter, row, previous, bpp) {
  const out = Buffer.alloc(row.length);
  for (let i = 0; i < row.length; i++) {
    const left = i >= bpp ? row[i - bpp] : 0;
    const up = previous[i];
    const upLeft = i >= bpp ? previous[i - bpp] : 0;
    let predictor = 0;
    if (filter === 1) predictor = left;
    else if (filter === 2) predictor = up;
    else if (filter === 3) predictor = (left + up) >> 1;
    else if (filter === 4) {
      const p = left + up - upLeft;
      const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
      predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
    }
    out[i] = (row[i] - predictor) & 0xff;
  }
  return out;
}

export function encodePng({ width, height, channels, colorType, pixels, filters, bitDepth = 8, interlace = 0, splitIdat = false }) {
  const stride = width * channels;
  const rows = [];
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const row = Buffer.from(pixels.subarray(y * stride, (y + 1) * stride));
    const filter = filters[y % filters.length];
    rows.push(Buffer.from([filter]), filterRow(filter, row, previous, channels));
    previous = row;
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = bitDepth;
  ihdr[9] = colorType;
  ihdr[12] = interlace;
  const data = deflateSync(Buffer.concat(rows));
  const idat = splitIdat ? [chunk('IDAT', data.subarray(0, 5)), chunk('IDAT', data.subarray(5))] : [chunk('IDAT', data)];
  return new Uint8Array(Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), ...idat, chunk('IEND', Buffer.alloc(0))]));
}
