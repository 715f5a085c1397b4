#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the page: bundles ui/src with esbuild, joins and minifies the three style sheets
// (each from one small file per concern under ui/styles/<sheet>/, in file-name order), draws
// the icon, names the script and style sheets by content hash, writes index.html with a sha384
// integrity value for each, and emits a C++ source holding every file brotli-compressed.
//
//   node tools/build-page.mjs --out DIR
//
// writes DIR/dist/ (the files as served) and DIR/page_assets.cpp.
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants as zlib } from 'node:zlib';

import { drawIcon } from './draw-icon.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const ui = join(root, 'ui');

// No inline script, no style attributes, nothing from outside the app's own origin.
export const CONTENT_SECURITY_POLICY = [
  "default-src 'self'",
  "script-src 'self'",
  "style-src 'self'",
  "img-src 'self'",
  "connect-src 'self'",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const STYLE_SHEETS = ['structure', 'panels', 'details'];

// One sheet's source: its files joined in file-name order.
function styleSource(sheet) {
  const dir = join(ui, 'styles', sheet);
  const names = readdirSync(dir)
    .filter((name) => name.endsWith('.css'))
    .sort();
  return names.map((name) => readFileSync(join(dir, name), 'utf8')).join('\n');
}

function parseArgs(argv) {
  const out = argv[argv.indexOf('--out') + 1];
  if (!argv.includes('--out') || !out) {
    console.error('usage: build-page.mjs --out DIR');
    process.exit(2);
  }
  return { out: resolve(out) };
}

function loadEsbuild() {
  if (!existsSync(join(ui, 'node_modules', 'esbuild'))) {
    console.error('build-page: ui/node_modules is missing; run tools/install-deps first.');
    process.exit(1);
  }
  return createRequire(join(ui, 'package.json'))('esbuild');
}

const contentHash = (bytes) => createHash('sha256').update(bytes).digest('hex').slice(0, 16);
const integrity = (bytes) => `sha384-${createHash('sha384').update(bytes).digest('base64')}`;

function escapeAttribute(text) {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

async function buildFiles(esbuild) {
  const bundle = await esbuild.build({
    absWorkingDir: ui,
    entryPoints: ['src/main.tsx'],
    bundle: true,
    format: 'esm',
    platform: 'browser',
    target: ['es2022', 'safari16'],
    jsx: 'automatic',
    jsxImportSource: 'preact',
    minify: true,
    legalComments: 'none',
    charset: 'utf8',
    write: false,
    metafile: true,
    logLevel: 'warning',
  });
  const script = Buffer.from(bundle.outputFiles[0].contents);
  // What each source contributes to the script, for bench/page-weight.mjs.
  mkdirSync(out, { recursive: true });
  writeFileSync(join(out, 'page-meta.json'), JSON.stringify(bundle.metafile));

  const files = [];
  const head = [];
  for (const sheet of STYLE_SHEETS) {
    const css = await esbuild.transform(styleSource(sheet), {
      loader: 'css',
      minify: true,
      charset: 'utf8',
    });
    const bytes = Buffer.from(css.code);
    const name = `/${sheet}-${contentHash(bytes)}.css`;
    files.push({ path: name, mime: 'text/css', bytes });
    head.push(
      `<link rel="stylesheet" href="${name}" integrity="${integrity(bytes)}" crossorigin="anonymous" />`,
    );
  }

  const scriptName = `/tavrik-ui-${contentHash(script)}.js`;
  const scriptIntegrity = integrity(script);
  files.push({ path: scriptName, mime: 'text/javascript', bytes: script });
  head.push(
    `<link rel="modulepreload" href="${scriptName}" integrity="${scriptIntegrity}" crossorigin="anonymous" />`,
    `<script type="module" src="${scriptName}" integrity="${scriptIntegrity}" crossorigin="anonymous"></script>`,
  );

  files.push({ path: '/public/app-icon.png', mime: 'image/png', bytes: drawIcon() });

  const html = readFileSync(join(ui, 'index.html'), 'utf8')
    .replace('@CSP@', escapeAttribute(CONTENT_SECURITY_POLICY))
    .replace('@HEAD@', head.join('\n    ')); // the template indents the first line
  files.unshift({ path: '/index.html', mime: 'text/html', bytes: Buffer.from(html) });
  return files;
}

function cppBytes(bytes) {
  const lines = [];
  for (let i = 0; i < bytes.length; i += 24) {
    lines.push(`    ${Array.from(bytes.subarray(i, i + 24), (b) => `${b},`).join('')}`);
  }
  return lines.join('\n');
}

function cppString(text) {
  return `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;
}

function cppSource(files) {
  const arrays = [];
  const entries = [];
  files.forEach((file, i) => {
    const compressed = brotliCompressSync(file.bytes, {
      params: {
        [zlib.BROTLI_PARAM_QUALITY]: zlib.BROTLI_MAX_QUALITY,
        [zlib.BROTLI_PARAM_SIZE_HINT]: file.bytes.length,
      },
    });
    arrays.push(`// ${file.path}\nconst unsigned char kFile${i}[] = {\n${cppBytes(compressed)}\n};`);
    entries.push(
      `    {${cppString(file.path)}, ${cppString(file.mime)}, kFile${i}, sizeof kFile${i}, ${file.bytes.length}},`,
    );
  });
  return `// Generated by tools/build-page.mjs from ui/. Do not edit.
#include "app/page_assets.h"

namespace tavrik::app {

namespace {

${arrays.join('\n\n')}

const EmbeddedAsset kAssets[] = {
${entries.join('\n')}
};

}  // namespace

std::span<const EmbeddedAsset> page_assets() { return kAssets; }

std::string_view page_content_security_policy() { return ${cppString(CONTENT_SECURITY_POLICY)}; }

}  // namespace tavrik::app
`;
}

const { out } = parseArgs(process.argv.slice(2));
const files = await buildFiles(loadEsbuild());

const dist = join(out, 'dist');
rmSync(dist, { recursive: true, force: true });
for (const file of files) {
  const target = join(dist, file.path);
  mkdirSync(dirname(target), { recursive: true });
  writeFileSync(target, file.bytes);
}

// Rewritten only when it changes, so an unchanged page does not recompile the app.
const cppPath = join(out, 'page_assets.cpp');
const source = cppSource(files);
if (!existsSync(cppPath) || readFileSync(cppPath, 'utf8') !== source) writeFileSync(cppPath, source);
