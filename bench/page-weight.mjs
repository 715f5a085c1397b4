// SPDX-License-Identifier: GPL-3.0-or-later
// Page weight: the page files as the app embeds them, brotli-compressed at the quality the
// page build uses: the script, the three style sheets and the document (the icon is left
// out). Then what takes the script's bytes, by package and by source file, from the page
// build's metafile.
//   node bench/page-weight.mjs [PAGE-DIR]     (default build/src/app/page)
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants as zlib } from 'node:zlib';

import { printVerdict } from './lib/figures.mjs';

const LIMIT_BYTES = 80 * 1000;
const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const pageDir = resolve(process.argv[2] ?? join(root, 'build', 'src', 'app', 'page'));
const dist = join(pageDir, 'dist');

const brotli = (bytes) =>
  brotliCompressSync(bytes, {
    params: {
      [zlib.BROTLI_PARAM_QUALITY]: zlib.BROTLI_MAX_QUALITY,
      [zlib.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }).length;
const kb = (bytes) => `${(bytes / 1000).toFixed(1)} KB`;

const files = readdirSync(dist)
  .filter((name) => /\.(js|css|html)$/.test(name))
  .map((name) => {
    const bytes = readFileSync(join(dist, name));
    return { name, raw: bytes.length, compressed: brotli(bytes) };
  })
  .sort((a, b) => b.compressed - a.compressed);
const total = files.reduce((sum, f) => sum + f.compressed, 0);

printVerdict('7. page weight', total / LIMIT_BYTES, 1);
console.log(`  ${kb(total)} compressed of at most ${kb(LIMIT_BYTES)} (icon excluded)`);
for (const f of files)
  console.log(`  ${f.name}: ${kb(f.compressed)} compressed, ${kb(f.raw)} minified`);

// The script's minified bytes by origin. Compression is not additive, so each share is
// of the minified script; the compressed script follows roughly the same split.
const meta = JSON.parse(readFileSync(join(pageDir, 'page-meta.json'), 'utf8'));
const [output] = Object.values(meta.outputs);
const byPackage = new Map();
const bySource = [];
for (const [input, { bytesInOutput }] of Object.entries(output.inputs)) {
  const pkg = /node_modules\/((?:@[^/]+\/)?[^/]+)/.exec(input);
  const group = pkg ? pkg[1] : 'ui/src (the page)';
  byPackage.set(group, (byPackage.get(group) ?? 0) + bytesInOutput);
  if (!pkg) bySource.push([input, bytesInOutput]);
}
const scriptBytes = [...byPackage.values()].reduce((a, b) => a + b, 0);
const share = (bytes) => `${((100 * bytes) / scriptBytes).toFixed(1)}%`;
console.log(`  script by origin (of ${kb(scriptBytes)} minified):`);
for (const [group, bytes] of [...byPackage].sort((a, b) => b[1] - a[1])) {
  console.log(`    ${group}: ${kb(bytes)} (${share(bytes)})`);
}
console.log('  largest page sources:');
for (const [input, bytes] of bySource.sort((a, b) => b[1] - a[1]).slice(0, 10)) {
  console.log(`    ${input}: ${kb(bytes)} (${share(bytes)})`);
}
