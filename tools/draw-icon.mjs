// Draws the application icon (a mouse seen from above on a rounded tile, in the page's
// palette) and encodes it as PNG. Deterministic: the same bytes on every run.
import { deflateSync } from 'node:zlib';

const SIZE = 256;
const SAMPLES = 4; // per axis, for anti-aliased edges

const TILE = [0x12, 0x20, 0x1d];
const BODY = [0x60, 0xd3, 0x94];
const SHADE = [0x22, 0x69, 0x57];
const WHEEL = [0xf4, 0xf7, 0xf5];

function roundedRect(x, y, cx, cy, halfW, halfH, radius) {
  const qx = Math.abs(x - cx) - halfW + radius;
  const qy = Math.abs(y - cy) - halfH + radius;
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - radius;
}

// The mouse body: an egg shape, narrower at the front (top) than at the palm.
function inBody(x, y) {
  const cy = 134;
  const ry = 96;
  const t = (y - cy) / ry;
  if (Math.abs(t) > 1) return false;
  const rx = 66 + 8 * t;
  return ((x - 128) / rx) ** 2 + t * t <= 1;
}

function segmentDistance(x, y, ax, ay, bx, by) {
  const px = x - ax;
  const py = y - ay;
  const dx = bx - ax;
  const dy = by - ay;
  const h = Math.max(0, Math.min(1, (px * dx + py * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - dx * h, py - dy * h);
}

// Colour of one sample point, or null outside the tile.
function sample(x, y) {
  if (roundedRect(x, y, 128, 128, 120, 120, 52) > 0) return null;
  if (!inBody(x, y)) return TILE;
  if (roundedRect(x, y, 128, 84, 7, 17, 7) <= 0) return WHEEL;
  // The seam between the two main buttons and the line behind them.
  if (segmentDistance(x, y, 128, 38, 128, 66) <= 3 || segmentDistance(x, y, 128, 102, 128, 120) <= 3) {
    return SHADE;
  }
  if (Math.abs(y - 120 - ((x - 128) / 66) ** 2 * 10) <= 2.5) return SHADE;
  // A strip along the palm, like the lighting strip of the mouse.
  if (y > 198 && y < 206 && Math.abs(x - 128) < 26) return SHADE;
  return BODY;
}

function rgba() {
  const pixels = Buffer.alloc(SIZE * SIZE * 4);
  for (let py = 0; py < SIZE; py++) {
    for (let px = 0; px < SIZE; px++) {
      let r = 0;
      let g = 0;
      let b = 0;
      let covered = 0;
      for (let sy = 0; sy < SAMPLES; sy++) {
        for (let sx = 0; sx < SAMPLES; sx++) {
          const c = sample(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES);
          if (!c) continue;
          r += c[0];
          g += c[1];
          b += c[2];
          covered++;
        }
      }
      const o = (py * SIZE + px) * 4;
      if (covered) {
        pixels[o] = Math.round(r / covered);
        pixels[o + 1] = Math.round(g / covered);
        pixels[o + 2] = Math.round(b / covered);
        pixels[o + 3] = Math.round((covered * 255) / (SAMPLES * SAMPLES));
      }
    }
  }
  return pixels;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

export function drawIcon() {
  const pixels = rgba();
  const rows = Buffer.alloc(SIZE * (SIZE * 4 + 1));
  for (let y = 0; y < SIZE; y++) {
    rows[y * (SIZE * 4 + 1)] = 0; // filter: none
    pixels.copy(rows, y * (SIZE * 4 + 1) + 1, y * SIZE * 4, (y + 1) * SIZE * 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(SIZE, 0);
  header.writeUInt32BE(SIZE, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
