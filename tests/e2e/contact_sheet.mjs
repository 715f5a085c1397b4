// SPDX-License-Identifier: GPL-3.0-or-later
// Lays screenshots out on one PNG for review: one row per entry, its images side by side,
// each scaled to a common height (area averaging), on a dark grey ground.
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const { PNG } = createRequire(join(root, 'ui', 'package.json'))('pngjs');

const GAP = 12;
const BACKGROUND = [60, 64, 66];

// `image` scaled by `scale` (at most 1), each output pixel the mean of the source pixels
// it covers.
function scaleDown(image, scale) {
  const width = Math.max(1, Math.round(image.width * scale));
  const height = Math.max(1, Math.round(image.height * scale));
  const out = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    const y0 = Math.floor(y / scale);
    const y1 = Math.max(y0 + 1, Math.min(image.height, Math.floor((y + 1) / scale)));
    for (let x = 0; x < width; x++) {
      const x0 = Math.floor(x / scale);
      const x1 = Math.max(x0 + 1, Math.min(image.width, Math.floor((x + 1) / scale)));
      const sum = [0, 0, 0];
      for (let sy = y0; sy < y1; sy++) {
        for (let sx = x0; sx < x1; sx++) {
          const i = (sy * image.width + sx) * 4;
          for (let k = 0; k < 3; k++) sum[k] += image.data[i + k];
        }
      }
      const n = (y1 - y0) * (x1 - x0);
      const o = (y * width + x) * 4;
      for (let k = 0; k < 3; k++) out[o + k] = Math.round(sum[k] / n);
      out[o + 3] = 255;
    }
  }
  return { width, height, data: out };
}

function fill(sheet, left, top, width, height, rgb) {
  for (let y = top; y < top + height; y++) {
    for (let x = left; x < left + width; x++) {
      const o = (y * sheet.width + x) * 4;
      sheet.data[o] = rgb[0];
      sheet.data[o + 1] = rgb[1];
      sheet.data[o + 2] = rgb[2];
      sheet.data[o + 3] = 255;
    }
  }
}

function blit(sheet, image, left, top) {
  for (let y = 0; y < image.height; y++) {
    image.data.copy(
      sheet.data,
      ((top + y) * sheet.width + left) * 4,
      y * image.width * 4,
      (y + 1) * image.width * 4,
    );
  }
}

// Writes `file`: `rows` is a list of lists of PNG paths; every image is scaled to
// `height` pixels tall (never enlarged) and a row's images follow each other left to right.
export function writeContactSheet(file, rows, height = 420) {
  const scaled = rows.map((row) =>
    row.map((path) => {
      const image = PNG.sync.read(readFileSync(path));
      return scaleDown(image, Math.min(1, height / image.height));
    }),
  );
  const width =
    GAP + Math.max(...scaled.map((row) => row.reduce((w, image) => w + image.width + GAP, 0)));
  const sheetHeight =
    GAP + scaled.reduce((h, row) => h + Math.max(...row.map((i) => i.height)) + GAP, 0);
  const sheet = new PNG({ width, height: sheetHeight });
  fill(sheet, 0, 0, width, sheetHeight, BACKGROUND);
  let top = GAP;
  for (const row of scaled) {
    let left = GAP;
    for (const image of row) {
      blit(sheet, image, left, top);
      left += image.width + GAP;
    }
    top += Math.max(...row.map((i) => i.height)) + GAP;
  }
  writeFileSync(file, PNG.sync.write(sheet));
  return { width, height: sheetHeight };
}
