#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// The application icon: a mouse seen from above on a rounded tile, in the page's palette.
// One drawing, a list of shapes on a 256-unit square, rendered two ways: as SVG (the
// scalable icon) and rasterised with anti-aliasing into PNG at any size (the page's icon
// and the desktop's fixed sizes). Deterministic: the same bytes on every run.
//
//   node tools/draw-icon.mjs --out DIR --name ICON-NAME
//
// writes the hicolor theme's files: DIR/NxN/apps/ICON-NAME.png for every size in
// ICON_SIZES and DIR/scalable/apps/ICON-NAME.svg.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

const UNITS = 256;
export const ICON_SIZES = [16, 32, 48, 64, 128, 256];

const TILE = [0x12, 0x20, 0x1d];
const BODY = [0x60, 0xd3, 0x94];
const SHADE = [0x22, 0x69, 0x57];
const WHEEL = [0xf4, 0xf7, 0xf5];

// ---- Shapes: each knows whether it covers a point and how to write itself as SVG in a
// given paint (no paint: the bare outline, for a clip path) ------------------------------

function roundedRect(cx, cy, halfW, halfH, radius) {
  return {
    covers(x, y) {
      const qx = Math.abs(x - cx) - halfW + radius;
      const qy = Math.abs(y - cy) - halfH + radius;
      const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
      return outside + Math.min(Math.max(qx, qy), 0) - radius <= 0;
    },
    svg: (paint) =>
      `<rect x="${cx - halfW}" y="${cy - halfH}" width="${2 * halfW}" height="${2 * halfH}"` +
      `${radius ? ` rx="${radius}"` : ''}${paint ? ` fill="${paint}"` : ''}/>`,
  };
}

// A line from (ax, ay) to (bx, by) with round ends, `radius` wide on each side.
function capsule(ax, ay, bx, by, radius) {
  return {
    covers(x, y) {
      const px = x - ax;
      const py = y - ay;
      const dx = bx - ax;
      const dy = by - ay;
      const h = Math.max(0, Math.min(1, (px * dx + py * dy) / (dx * dx + dy * dy)));
      return Math.hypot(px - dx * h, py - dy * h) <= radius;
    },
    svg: (paint) =>
      `<path d="M${ax} ${ay}L${bx} ${by}" fill="none" stroke="${paint}"` +
      ` stroke-width="${2 * radius}" stroke-linecap="round"/>`,
  };
}

const round2 = (v) => Math.round(v * 100) / 100;

// A closed polygon (even-odd). Its points are rounded to what the SVG writes, so both
// renderings use the very same outline. Coverage is answered per row from the sorted
// crossings of that row, which the rasteriser asks for many times.
function polygon(points) {
  const pts = points.map(([x, y]) => [round2(x), round2(y)]);
  const rows = new Map();
  function crossings(y) {
    let xs = rows.get(y);
    if (xs) return xs;
    xs = [];
    for (let i = 0; i < pts.length; i++) {
      const [x1, y1] = pts[i];
      const [x2, y2] = pts[(i + 1) % pts.length];
      if (y1 <= y !== y2 <= y) xs.push(x1 + ((y - y1) / (y2 - y1)) * (x2 - x1));
    }
    xs.sort((a, b) => a - b);
    rows.set(y, xs);
    return xs;
  }
  return {
    covers(x, y) {
      let inside = false;
      for (const cx of crossings(y)) {
        if (cx > x) break;
        inside = !inside;
      }
      return inside;
    },
    svg: (paint) =>
      `<path d="M${pts.map(([x, y]) => `${x} ${y}`).join('L')}Z"${paint ? ` fill="${paint}"` : ''}/>`,
  };
}

// The mouse body: an egg shape, narrower at the front (top) than at the palm.
function body() {
  const steps = 160;
  const points = [];
  for (let i = 0; i < steps; i++) {
    const angle = (2 * Math.PI * i) / steps;
    const t = -Math.cos(angle);
    points.push([128 + (66 + 8 * t) * Math.sin(angle), 134 + 96 * t]);
  }
  return polygon(points);
}

// The line behind the buttons: a shallow arc 5 units thick, across the whole body.
function buttonLine() {
  const steps = 48;
  const top = [];
  const bottom = [];
  for (let i = 0; i <= steps; i++) {
    const x = 56 + (144 * i) / steps;
    const y = 120 + ((x - 128) / 66) ** 2 * 10;
    top.push([x, y - 2.5]);
    bottom.push([x, y + 2.5]);
  }
  return polygon([...top, ...bottom.reverse()]);
}

// ---- The drawing: back to front; `clip` shapes are drawn only inside the body ------------

const BODY_SHAPE = body();
const DRAWING = [
  { shape: roundedRect(128, 128, 120, 120, 52), color: TILE },
  { shape: BODY_SHAPE, color: BODY },
  // A strip along the palm, like the lighting strip of the mouse.
  { shape: roundedRect(128, 202, 26, 4, 0), color: SHADE, clip: true },
  { shape: buttonLine(), color: SHADE, clip: true },
  // The seam between the two main buttons, and its continuation behind the wheel.
  { shape: capsule(128, 38, 128, 66, 3), color: SHADE, clip: true },
  { shape: capsule(128, 102, 128, 120, 3), color: SHADE, clip: true },
  { shape: roundedRect(128, 84, 7, 17, 7), color: WHEEL, clip: true },
];

// Colour of one point (in drawing units), or null where nothing is drawn.
function colorAt(x, y) {
  let inBody = null;
  for (let i = DRAWING.length - 1; i >= 0; i--) {
    const { shape, color, clip } = DRAWING[i];
    if (clip && !(inBody ??= BODY_SHAPE.covers(x, y))) continue;
    if (shape.covers(x, y)) return color;
  }
  return null;
}

const hex = (c) => `#${c.map((v) => v.toString(16).padStart(2, '0')).join('')}`;

export function drawIconSvg() {
  const lines = [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${UNITS}" height="${UNITS}" viewBox="0 0 ${UNITS} ${UNITS}">`,
    `<defs><clipPath id="body">${BODY_SHAPE.svg()}</clipPath></defs>`,
  ];
  const clipped = [];
  for (const { shape, color, clip } of DRAWING) {
    const element = shape.svg(hex(color));
    if (clip) clipped.push(element);
    else lines.push(element);
  }
  lines.push(`<g clip-path="url(#body)">${clipped.join('')}</g>`, '</svg>', '');
  return lines.join('\n');
}

// ---- Raster ------------------------------------------------------------------------------

function rgba(size) {
  // Sample points no further apart than a quarter unit at 256 px, and never fewer than 4x4
  // per pixel, so the small sizes keep the thin lines as soft grey rather than dropping them.
  const samples = Math.max(4, Math.ceil(UNITS / size));
  const scale = UNITS / size;
  const pixels = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0;
      let g = 0;
      let b = 0;
      let covered = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const c = colorAt(
            (px + (sx + 0.5) / samples) * scale,
            (py + (sy + 0.5) / samples) * scale,
          );
          if (!c) continue;
          r += c[0];
          g += c[1];
          b += c[2];
          covered++;
        }
      }
      const o = (py * size + px) * 4;
      if (covered) {
        pixels[o] = Math.round(r / covered);
        pixels[o + 1] = Math.round(g / covered);
        pixels[o + 2] = Math.round(b / covered);
        pixels[o + 3] = Math.round((covered * 255) / (samples * samples));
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

export function drawIcon(size = UNITS) {
  const pixels = rgba(size);
  const stride = size * 4 + 1;
  const rows = Buffer.alloc(size * stride);
  for (let y = 0; y < size; y++) {
    rows[y * stride] = 0; // filter: none
    pixels.copy(rows, y * stride + 1, y * size * 4, (y + 1) * size * 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function writeIconTheme(out, name) {
  for (const size of ICON_SIZES) {
    const dir = join(out, `${size}x${size}`, 'apps');
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `${name}.png`), drawIcon(size));
  }
  const scalable = join(out, 'scalable', 'apps');
  mkdirSync(scalable, { recursive: true });
  writeFileSync(join(scalable, `${name}.svg`), drawIconSvg());
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const value = (flag) => {
    const i = args.indexOf(flag);
    return i >= 0 ? args[i + 1] : undefined;
  };
  const out = value('--out');
  const name = value('--name');
  if (!out || !name) {
    console.error('usage: draw-icon.mjs --out DIR --name ICON-NAME');
    process.exit(2);
  }
  writeIconTheme(out, name);
}
